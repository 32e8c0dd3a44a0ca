// libFuzzer target: nettrain-cli's set readers with a label file. The first
// byte picks the block reader's block size (1 to 64 bytes, so lines cross
// blocks everywhere); the bytes after it up to the first NUL are a set, the
// rest its labels. The whole-file reader counts and lists exactly the lines
// a presentation cannot decode and decodes the others; the block reader
// finds the same lines, numbers, pixels and counts; labels are refused with
// a message or give a digit for every line; info's overview adds up.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/mnozina.h"
#include "platform/rtl/rtl.h"
#include "tests/support/TempDir.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_mnozina: %s\n", what);
        std::abort();
    }
}

// A file in a private folder by absolute path (in memory where there is
// one); the working directory never changes. Removed at exit.
std::string in(const char* name) {
    static const wbtest::TempDir folder("fuzz-mnozina", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    return folder / name;
}

void checkWhole(const Mnozina& m, bool decoded) {
    const int n = m.radky.Count();
    check(m.radku == n, "the count of lines is not the list's");
    check(m.chybnych >= static_cast<int>(m.chybne.size()), "more bad lines listed than counted");
    check(m.chybne.size() <= static_cast<std::size_t>(k_hlasenychChyb), "more bad lines listed than the limit");
    int bad = 0;
    std::size_t listed = 0;
    for (int i = 0; i < n; ++i) {
        if (radekJdeDekodovat(m.radky.LineView(i))) continue;
        ++bad;
        if (listed < m.chybne.size()) {
            const ChybnyRadek& c = m.chybne[listed++];
            check(c.radek == i + 1, "a listed bad line is not the next line that does not decode");
            check(c.znak >= 1 && c.znak <= k_delkaVzoru, "a bad line's character outside the picture");
            check(!c.zprava.empty() && !popisChyby("x", c).empty(), "a bad line without a message");
        }
    }
    check(bad == m.chybnych, "the bad lines counted are not the lines that do not decode");
    if (decoded && bad == 0) {
        check(m.vstupy.vstupy.size() == static_cast<std::size_t>(n), "not an input for every line");
        for (const auto& v : m.vstupy.vstupy)
            for (float x : v) check(x >= 0.0f && x <= 9.0f, "a decoded value out of range");
    }
}

// The block reader against the whole file's list.
void checkBlocks(const Mnozina& m, const std::string& file, std::size_t block) {
    CteniMnoziny c(file, block);
    BityObrazku o{};
    int i = 0;
    while (c.dalsi(o)) {
        while (i < m.radky.Count() && !radekJdeDekodovat(m.radky.LineView(i))) ++i;
        check(i < m.radky.Count(), "the block reader found a line the list does not have");
        check(c.cislo() == i + 1, "the block reader numbers a line otherwise");
        const std::string_view line = m.radky.LineView(i);
        check(c.text() == line, "the block reader's line differs from the list's");
        bool binary = true;
        for (int k = 0; k < k_delkaVzoru; ++k) {
            check(cerny(o, k) == (line[static_cast<std::size_t>(k)] == '1'), "a pixel differs");
            binary = binary && (line[static_cast<std::size_t>(k)] == '0' || line[static_cast<std::size_t>(k)] == '1');
        }
        check(c.jenNulyAJednicky() == binary, "the 0-and-1 flag is wrong");
        ++i;
    }
    while (i < m.radky.Count()) check(!radekJdeDekodovat(m.radky.LineView(i++)), "the block reader missed a line");
    const PopisMnoziny& p = c.popis();
    check(p.radku == m.radku && p.chybnych == m.chybnych && p.prazdnychNaKonci == m.prazdnychNaKonci,
          "the block reader counts otherwise");
    check(p.chybne.size() == m.chybne.size(), "the block reader lists another number of bad lines");
    for (std::size_t k = 0; k < p.chybne.size(); ++k)
        check(p.chybne[k].radek == m.chybne[k].radek && p.chybne[k].znak == m.chybne[k].znak &&
                  p.chybne[k].zprava == m.chybne[k].zprava,
              "the block reader lists a bad line otherwise");
}

void checkOverview(const PopisMnoziny& labels, const std::string& file, std::size_t block) {
    CteniMnoziny c(file, block);
    ObrazkyPrehledu o = nactiProPrehled(c);
    PopisMnoziny m = c.popis();
    m.stitky = labels.stitky;
    const PrehledMnoziny p = prehledMnoziny(m, o);
    int perDigit = 0;
    for (int d : p.poCislicich) perDigit += d;
    check(p.radku == m.radku && perDigit == m.radku - m.chybnych, "the overview does not count the lines");
    check(p.sousedu == -1.0 || (p.sousedu >= 0.0 && p.sousedu <= 1.0), "a share outside 0 to 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = 1 + (data[0] & 63);
    const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t nul = all.find('\0');
    const std::string sada = in("sada.txt"), stitky = in("stitky.txt");
    check(wbtest::writeFile(sada, std::string(all.substr(0, nul))), "cannot write the set");
    for (bool decode : {false, true}) {
        Mnozina m = nactiMnozinuSouboru(sada, decode);
        checkWhole(m, decode);
        if (!decode) checkBlocks(m, sada, block);
        if (nul == std::string_view::npos) {
            if (decode) checkOverview(m, sada, block);
            continue;
        }
        check(wbtest::writeFile(stitky, std::string(all.substr(nul + 1))), "cannot write the labels");
        try {
            nactiStitky(m, stitky);
        } catch (const Exception& e) {
            check(!e.Message().empty() && m.stitky.empty(), "labels refused without a message, or kept");
            continue;
        }
        check(m.stitky.size() == static_cast<std::size_t>(m.radky.Count()), "not a label for every line");
        for (int i = 0; i < m.radky.Count(); ++i)
            check(cisliceRadku(m, i) >= 0 && cisliceRadku(m, i) <= 9, "a label that is not a digit");
        if (decode) checkOverview(m, sada, block);
    }
    return 0;
}
