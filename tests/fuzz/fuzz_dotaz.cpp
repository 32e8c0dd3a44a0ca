// libFuzzer target: the target's answer to the query byte as verify reads
// it ("?PROFIL KKKKKKKK CCCC", "----" for a count the target cannot keep).
// What is taken is exactly a line of that form: written again from its
// parts, it is the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "target/spojeni.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_dotaz: %s\n", what);
        std::abort();
    }
}

std::string hex(std::uint32_t v, int digits) {
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = "0123456789abcdef"[v & 15];
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    OdpovedDotazu o;
    o.profil = "unchanged";
    if (!rozeberDotaz(line, o)) return 0;
    check(!o.profil.empty(), "an empty profile name");
    for (unsigned char c : o.profil)
        check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), "a profile name not alnum");
    check(o.chyby <= 0xffff, "more errors than four hex digits hold");
    check(o.chybyZnamy || o.chyby == 0, "an error count the target cannot keep");
    check("?" + o.profil + " " + hex(o.kontrola, 8) + " " + (o.chybyZnamy ? hex(o.chyby, 4) : "----") == line,
          "the parts do not make the line again");
    return 0;
}
