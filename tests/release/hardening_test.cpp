// Each shipped program of a release build is a position-independent
// executable with full RELRO (read-only relocations, bound at start), a
// non-executable stack, and code built with the stack protector and
// fortified library calls (it imports their checking entry points); every
// object compiled into it records stack clash probes and control-flow
// protection among its options (.GCC.command.line).
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the whole file in memory. Pointers handed out by at() point into bytes, so they are good
// only while this object lives and bytes is left unchanged.
struct Elf {
    std::string bytes;
    template <class T>
    const T* at(std::size_t offset, std::size_t count = 1) const {
        // Comparing the offset first keeps the subtraction from wrapping below zero. In a file of
        // 100 bytes, offset 90 leaves 10, so a request for 16 gives null.
        if (offset > bytes.size() || count * sizeof(T) > bytes.size() - offset) return nullptr;
        return reinterpret_cast<const T*>(bytes.data() + offset);
    }
};

// Starts out as the failing answer in each field, so whatever inspect() does not find in the file
// counts against the program.
struct Hardening {
    bool readable = false;
    bool pie = false;
    bool relro = false;
    bool bindNow = false;
    bool execStack = true;
    std::set<std::string> imports;
    std::vector<std::string> compiles;  // each object's recorded compiler and options
};

// Fills the result in stages and returns early when a table does not fit in the file; readable
// then says only that the ELF header was recognised.
Hardening inspect(const std::string& path) {
    Hardening h;
    std::ifstream f(path, std::ios::binary);
    Elf e{std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())};
    const auto* eh = e.at<Elf64_Ehdr>(0);
    if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) return h;
    h.readable = true;
    const auto* ph = e.at<Elf64_Phdr>(eh->e_phoff, eh->e_phnum);
    const auto* sh = e.at<Elf64_Shdr>(eh->e_shoff, eh->e_shnum);
    if (!ph || !sh) return h;
    bool interp = false;
    for (int i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type == PT_INTERP) interp = true;
        if (ph[i].p_type == PT_GNU_RELRO) h.relro = true;
        if (ph[i].p_type == PT_GNU_STACK) h.execStack = (ph[i].p_flags & PF_X) != 0;
        if (ph[i].p_type == PT_DYNAMIC) {
            const auto* d = e.at<Elf64_Dyn>(ph[i].p_offset, ph[i].p_filesz / sizeof(Elf64_Dyn));
            // DT_NULL ends the dynamic array, and entries after it are padding. The test of d
            // covers a table that does not fit in the file.
            for (std::size_t k = 0; d && k < ph[i].p_filesz / sizeof(Elf64_Dyn) && d[k].d_tag != DT_NULL; ++k) {
                // Binding at start can be recorded in three ways, as a tag of its own or as a bit
                // in either flags entry; one is enough.
                if (d[k].d_tag == DT_BIND_NOW) h.bindNow = true;
                if (d[k].d_tag == DT_FLAGS && (d[k].d_un.d_val & DF_BIND_NOW)) h.bindNow = true;
                if (d[k].d_tag == DT_FLAGS_1 && (d[k].d_un.d_val & DF_1_NOW)) h.bindNow = true;
            }
        }
    }
    // Shared libraries are ET_DYN too; the request for an interpreter is what marks an executable
    // here.
    h.pie = eh->e_type == ET_DYN && interp;
    const Elf64_Shdr* names = eh->e_shstrndx < eh->e_shnum ? &sh[eh->e_shstrndx] : nullptr;
    for (int i = 0; names && i < eh->e_shnum; ++i) {
        const char* name = sh[i].sh_name < names->sh_size ? e.at<char>(names->sh_offset + sh[i].sh_name) : nullptr;
        if (!name || std::string(name, strnlen(name, names->sh_size - sh[i].sh_name)) != ".GCC.command.line") continue;
        const char* text = e.at<char>(sh[i].sh_offset, sh[i].sh_size);
        if (!text) continue;
        // The section holds strings separated by zero bytes, so the text is built with its
        // explicit size. "a", two zeros and "b" give two entries, since empty pieces are dropped.
        std::stringstream lines(std::string(text, sh[i].sh_size));
        for (std::string line; std::getline(lines, line, '\0');)
            if (!line.empty()) h.compiles.push_back(line);
    }
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
        // For a dynamic symbol table, sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strings = sh[sh[i].sh_link];
        const auto* sym = e.at<Elf64_Sym>(sh[i].sh_offset, sh[i].sh_size / sizeof(Elf64_Sym));
        for (std::size_t k = 0; sym && k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
            // An undefined symbol is one the program expects from a library, hence an import.
            if (sym[k].st_shndx != SHN_UNDEF || sym[k].st_name >= strings.sh_size) continue;
            const char* name = e.at<char>(strings.sh_offset + sym[k].st_name);
            if (name) h.imports.insert(std::string(name, strnlen(name, strings.sh_size - sym[k].st_name)));
        }
    }
    return h;
}

// Looks for names such as "__memcpy_chk". The length test demands at least one character between
// the leading "__" and the closing "_chk", so "___chk" with its 6 characters does not count.
bool fortified(const std::set<std::string>& imports) {
    for (const std::string& n : imports)
        if (n.rfind("__", 0) == 0 && n.size() > 6 && n.compare(n.size() - 4, 4, "_chk") == 0 && n != "__stack_chk_fail")
            return true;
    return false;
}

std::vector<std::string> programs() {
    std::vector<std::string> list;
    std::stringstream s(WB_PROGRAMS);
    for (std::string p; std::getline(s, p, ',');)
        if (!p.empty()) list.push_back(p);
    return list;
}

TEST(ReleaseHardening, EveryShippedProgramIsHardened) {
    const std::vector<std::string> list = programs();
    // A list that came out empty or cut short would otherwise let the loop pass with little or
    // nothing inspected.
    ASSERT_GE(list.size(), 4u) << WB_PROGRAMS;
    for (const std::string& p : list) {
        SCOPED_TRACE(p);
        const Hardening h = inspect(p);
        ASSERT_TRUE(h.readable);
        EXPECT_TRUE(h.pie) << "not a position-independent executable";
        EXPECT_TRUE(h.relro) << "no RELRO segment";
        EXPECT_TRUE(h.bindNow) << "relocations not bound at start (-z now)";
        EXPECT_FALSE(h.execStack);
        EXPECT_TRUE(h.imports.count("__stack_chk_fail")) << "no stack protector";
        EXPECT_TRUE(fortified(h.imports)) << "no fortified library call (_FORTIFY_SOURCE)";
        ASSERT_FALSE(h.compiles.empty()) << "no compile options recorded (-frecord-gcc-switches)";
        for (const std::string& c : h.compiles) {
            const bool ours = c.rfind("GNU C", 0) == 0;  // a C or C++ object, not assembly
            if (!ours) continue;
            // The leading space ties the match to the start of an option, so
            // "-fno-stack-clash-protection" does not satisfy it.
            EXPECT_NE(c.find(" -fstack-clash-protection"), std::string::npos) << c;
#if defined(__x86_64__) || defined(__i386__)
            EXPECT_NE(c.find(" -fcf-protection"), std::string::npos) << c;
#endif
        }
    }
}

}  // namespace
