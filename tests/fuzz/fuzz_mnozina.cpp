// libFuzzer target: nettrain-cli's set reader with a label file. The bytes
// up to the first NUL are a set, the rest (after it) its labels. A set is
// read whole with its bad lines counted and the first ones listed, exactly
// the lines a presentation cannot decode; decoded, it has an input for each
// line; labels are refused with a message or give a digit for every line.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/mnozina.h"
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

void checkSet(const Mnozina& m, bool decoded) {
    const int n = m.radky.Count();
    check(m.chybnych >= static_cast<int>(m.chybne.size()), "more bad lines listed than counted");
    check(m.chybne.size() <= static_cast<std::size_t>(k_hlasenychChyb), "more bad lines listed than the limit");
    check(m.prazdnychNaKonci >= 0, "a negative count of empty lines");
    int bad = 0;
    std::size_t listed = 0;
    for (int i = 0; i < n; ++i) {
        if (radekJdeDekodovat(m.radky.LineView(i))) continue;
        ++bad;
        if (listed < m.chybne.size()) {
            const ChybnyRadek& c = m.chybne[listed++];
            check(c.radek == i + 1, "a listed bad line is not the next line that does not decode");
            check(c.znak >= 1 && c.znak <= 88, "a bad line's character outside the picture");
            check(!c.zprava.empty() && !popisChyby("x", c).empty(), "a bad line without a message");
        }
    }
    check(bad == m.chybnych, "the bad lines counted are not the lines that do not decode");
    if (decoded && bad == 0) {
        check(m.vstupy.vstupy.size() == static_cast<std::size_t>(n), "not an input for every line");
        for (const auto& v : m.vstupy.vstupy)
            for (float x : v) check(x >= 0.0f && x <= 9.0f, "a decoded value out of range");
    }
    const PrehledMnoziny p = prehledMnoziny(m);
    int perDigit = 0;
    for (int d : p.poCislicich) perDigit += d;
    check(p.radku == n && perDigit == n - bad, "the overview does not count the lines");
    check(p.sousedu == -1.0 || (p.sousedu >= 0.0 && p.sousedu <= 1.0), "a share outside 0 to 1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string set(all.substr(0, nul));
    const bool withLabels = nul != std::string_view::npos;
    const std::string sada = in("sada.txt"), stitky = in("stitky.txt");
    check(wbtest::writeFile(sada, set), "cannot write the set");
    for (bool decode : {false, true}) {
        Mnozina m = nactiMnozinuSouboru(sada, decode);
        checkSet(m, decode);
        if (!withLabels) continue;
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
        checkSet(m, decode);
    }
    return 0;
}
