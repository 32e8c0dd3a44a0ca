/*
 * Attaches a file of digit labels to a loaded set, and measures how often a picture's nearest
 * neighbour in a set carries the same digit. nactiStitky takes one label a line, in the order of
 * the set's lines, and replaces the set's labels only after the whole file has passed.
 * podilSouseduStejneCislice gets its digits through cisliceRadku and compares pictures bit by bit.
 */
#include <bitset>

#include "cli/mnozina.h"
#include "common/Vzor.h"
#include "platform/rtl/rtl.h"

namespace {

// A line quoted for a message: a longer one by its first k_citovanychZnaku
// characters and its length.
constexpr std::size_t k_citovanychZnaku = 80;

std::string citace(std::string_view r) {
    std::size_t konec = 0, znaku = 0;
    while (konec < r.size() && znaku < k_citovanychZnaku) {
        // Takes a lead byte and then its continuation bytes, so the cut never splits a UTF-8
        // character.
        ++konec;
        while (konec < r.size() && (static_cast<unsigned char>(r[konec]) & 0xC0) == 0x80) ++konec;
        ++znaku;
    }
    if (konec == r.size()) return "„" + std::string(r) + "“";
    return "„" + std::string(r.substr(0, konec)) + "…“ (řádek má " + std::to_string(r.size()) + " bajtů)";
}

}  // namespace

void nactiStitky(Mnozina& m, const std::string& soubor) {
    TStrings radky;
    radky.LoadFromFile(soubor);
    // Empty lines at the end do not count as labels; one in the middle stays and is refused below
    // as not a digit.
    int n = radky.Count();
    while (n > 0 && radky.LineView(n - 1).empty()) --n;
    const int radku = m.radky.Count();
    if (n != radku)
        throw Exception(soubor + ": " + std::to_string(n) + " štítků, ale množina " + m.soubor + " má " +
                        std::to_string(radku) + " řádků");
    std::vector<int> stitky;
    stitky.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = radky.LineView(i);
        if (r.size() != 1 || r[0] < '0' || r[0] > '9') {
            const std::string kde = soubor + ": řádek " + std::to_string(i + 1) + ": ";
            // The mark sits in front of the first digit and is invisible in most editors, so
            // quoting the line would not show what is wrong.
            if (i == 0 && r.substr(0, 3) == "\xEF\xBB\xBF")
                throw Exception(kde + "soubor začíná značkou BOM (U+FEFF), která není číslice; uložte ho bez BOM");
            throw Exception(kde + citace(r) + " není číslice 0 až 9");
        }
        stitky.push_back(r[0] - '0');
    }
    m.stitky = std::move(stitky);
}

// Uses the first nejvice lines that decode; skipped lines do not use up the limit. Each picture is
// compared with each other one, so the work grows with the square of that number. With 4 pictures
// of which 3 have a matching neighbour the result is 0.75; fewer than two pictures give -1.
double podilSouseduStejneCislice(const Mnozina& m, int nejvice) {
    std::vector<std::bitset<k_delkaVzoru>> obrazy;
    std::vector<int> cislice;
    for (int i = 0; i < m.radky.Count() && static_cast<int>(obrazy.size()) < nejvice; ++i) {
        const std::string_view r = m.radky.LineView(i);
        if (!radekJdeDekodovat(r)) continue;
        std::bitset<k_delkaVzoru> b;
        for (int k = 0; k < k_delkaVzoru; ++k) b[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k)] == '1';
        obrazy.push_back(b);
        cislice.push_back(cisliceRadku(m, i));
    }
    if (obrazy.size() < 2) return -1.0;
    int stejnych = 0;
    for (std::size_t i = 0; i < obrazy.size(); ++i) {
        // One more than the largest possible distance, so the first other picture is always taken;
        // later ties keep the lower index.
        std::size_t nejblizsi = i, vzdalenost = k_delkaVzoru + 1;
        for (std::size_t j = 0; j < obrazy.size(); ++j) {
            if (j == i) continue;
            const std::size_t d = (obrazy[i] ^ obrazy[j]).count();
            if (d < vzdalenost) {
                vzdalenost = d;
                nejblizsi = j;
            }
        }
        stejnych += cislice[nejblizsi] == cislice[i];
    }
    return static_cast<double>(stejnych) / static_cast<double>(obrazy.size());
}
