/*
 * Loads the digit labels of a picture set and measures how often the nearest picture shows the
 * same digit. nactiStitky needs a set that has been read already, because it compares the number
 * of labels with m.radku. podilSouseduStejneCislice packs the pictures into two words each and
 * passes them to one counting loop, built twice on x86-64 and chosen by the processor at run time.
 */
#include <cstring>

#include "common/Vzor.h"
#include "files/mnozina.h"
#include "platform/rtl/rtl.h"

namespace {
// The Czech form after a count: 1, 2 to 4, the rest.
const char* tvarPoctu(int n, const char* jeden, const char* dva, const char* pet) {
    return n == 1 ? jeden : n >= 2 && n <= 4 ? dva : pet;
}

// A line quoted for a message: a longer one by its first k_citovanychZnaku
// characters and its length.
constexpr std::size_t k_citovanychZnaku = 80;

// Counts characters, not bytes: after each lead byte the UTF-8 continuation bytes (10xxxxxx) are
// taken along, so the cut does not split a letter. The length in the message is in bytes.
std::string citace(std::string_view r) {
    std::size_t konec = 0, znaku = 0;
    while (konec < r.size() && znaku < k_citovanychZnaku) {
        ++konec;
        while (konec < r.size() && (static_cast<unsigned char>(r[konec]) & 0xC0) == 0x80) ++konec;
        ++znaku;
    }
    if (konec == r.size()) return "„" + std::string(r) + "“";
    return "„" + std::string(r.substr(0, konec)) + "…“ (řádek má " + std::to_string(r.size()) + " bajtů)";
}

}  // namespace

void nactiStitky(PopisMnoziny& m, const std::string& soubor) {
    TStrings radky;
    radky.LoadFromFile(soubor);
    int n = radky.Count();
    while (n > 0 && radky.LineView(n - 1).empty()) --n;
    const int radku = m.radku;
    if (n != radku)
        throw Exception(soubor + ": " + std::to_string(n) + " " + tvarPoctu(n, "štítek", "štítky", "štítků") +
                        ", ale množina " + m.soubor + " má " + std::to_string(radku) + " " +
                        tvarPoctu(radku, "řádek", "řádky", "řádků"));
    // Labels are collected aside and moved into m only after the last line has passed, so an
    // exception leaves the old ones in place.
    std::vector<int> stitky;
    stitky.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = radky.LineView(i);
        if (r.size() != 1 || r[0] < '0' || r[0] > '9') {
            const std::string kde = soubor + ": řádek " + std::to_string(i + 1) + ": ";
            // The mark is three bytes that an editor does not show; without this case the message
            // would quote a line that looks like a correct digit.
            if (i == 0 && r.substr(0, 3) == "\xEF\xBB\xBF")
                throw Exception(kde + "soubor začíná značkou BOM (U+FEFF), která není číslice; uložte ho bez BOM");
            throw Exception(kde + citace(r) + " není číslice 0 až 9");
        }
        stitky.push_back(r[0] - '0');
    }
    m.stitky = std::move(stitky);
}

namespace {

// How many pictures' nearest other picture has their digit. Inlined into
// each of the two builds below, so that the count of bits is the machine's
// instruction where the processor has one.
__attribute__((always_inline)) inline int stejnychSousedu(const std::vector<DveSlova>& o, const std::vector<int>& c) {
    int stejnych = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        std::size_t nejblizsi = i;
        // One more than the largest possible distance of 88, so the first other picture is taken
        // in any case and nejblizsi does not stay at i.
        int vzdalenost = k_delkaVzoru + 1;
        for (std::size_t j = 0; j < o.size(); ++j) {
            if (j == i) continue;
            // XOR leaves a 1 for each pixel that differs, and the two counts add up to the
            // distance.
            const int d = __builtin_popcountll(o[i].a ^ o[j].a) + __builtin_popcountll(o[i].b ^ o[j].b);
            // Strictly less: of several equally near pictures the one with the lowest index
            // decides.
            if (d < vzdalenost) {
                vzdalenost = d;
                nejblizsi = j;
            }
        }
        stejnych += c[nejblizsi] == c[i];
    }
    return stejnych;
}

int stejnychSouseduZaklad(const std::vector<DveSlova>& o, const std::vector<int>& c) { return stejnychSousedu(o, c); }

#if defined(__x86_64__)
// Compiled with the popcnt instruction, so it may be called only after the processor check in
// podilSouseduStejneCislice; a processor without it would stop on an illegal instruction.
__attribute__((target("popcnt"))) int stejnychSouseduPopcnt(const std::vector<DveSlova>& o, const std::vector<int>& c) {
    return stejnychSousedu(o, c);
}
#endif

}  // namespace

double podilSouseduStejneCislice(const std::vector<BityObrazku>& obrazky, const std::vector<int>& cislice) {
    if (obrazky.size() < 2) return -1.0;
    std::vector<DveSlova> o(obrazky.size());
    for (std::size_t i = 0; i < obrazky.size(); ++i) o[i] = slovaObrazku(obrazky[i]);
#if defined(__x86_64__)
    const int stejnych =
        __builtin_cpu_supports("popcnt") ? stejnychSouseduPopcnt(o, cislice) : stejnychSouseduZaklad(o, cislice);
#else
    const int stejnych = stejnychSouseduZaklad(o, cislice);
#endif
    return static_cast<double>(stejnych) / static_cast<double>(obrazky.size());
}
