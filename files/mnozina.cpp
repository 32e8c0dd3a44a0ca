/*
 * Reads a set of pictures written as lines of digits and turns the good lines into network inputs
 * or packed pixels. nactiMnozinuSouboru holds the whole file in memory, while CteniMnoziny hands
 * out one good line at a time; nactiObrazky and nactiProPrehled call it until it returns false,
 * which is when its totals are filled in. prehledMnoziny then works on the packed records, first
 * in line order and then sorted, and leaves its argument reordered.
 */
#include "files/mnozina.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Vzor.h"

// Has to accept the same lines as dekodujCislice and the two zkontrolujRadek variants, which
// repeat the test in their own way. Otherwise one file would be good for one reader and bad for
// another.
bool radekJdeDekodovat(std::string_view radek) {
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    // StrToInt takes one character only when it is a decimal digit.
    for (int k = 0; k < k_delkaVzoru; ++k)
        if (radek[static_cast<std::size_t>(k)] < '0' || radek[static_cast<std::size_t>(k)] > '9') return false;
    return true;
}

namespace {

// Where and why the line fails, in the words of the conversion itself.
ChybnyRadek chybaRadku(std::string_view radek, int cislo) {
    // Counts the values handed over before the conversion throws, so the failing character is the
    // next one: with 30 stored, znak is 31. If nothing is thrown, znak is 0 and the message empty.
    int ulozeno = 0;
    try {
        hodnotyVzoru(radek, [&](int k, int) { ulozeno = k + 1; });
    } catch (const EConvertError& e) {
        return {cislo, ulozeno + 1, e.Message()};
    }
    return {cislo, 0, ""};
}

// Checks and decodes the line in one pass: what dekodujRadek stores for a
// line radekJdeDekodovat accepts. False (vstup spoiled) for any other line.
bool dekodujCislice(std::string_view radek, float* vstup) {
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    unsigned spatne = 0;
    for (int k = 0; k < k_delkaVzoru; ++k) {
        // The subtraction is unsigned, so a character below '0' wraps to a huge number ('/' gives
        // 4294967295) and the single test against 9 catches both sides.
        const unsigned cislice = static_cast<unsigned char>(radek[static_cast<std::size_t>(k)]) - unsigned{'0'};
        // Faults are gathered instead of leaving the loop early, so a bad line still has all its
        // values written and the caller must discard them.
        spatne |= cislice > 9u;
        vstup[k] = static_cast<float>(cislice);
    }
    return spatne == 0;
}

}  // namespace

// A line that is too short leaves both outputs untouched; one with a wrong character overwrites
// them although the result is false. Use them only after true.
bool zkontrolujRadekProste(std::string_view radek, BityObrazku& obrazek, bool& jenNulyAJednicky) {
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    obrazek.fill(0);
    bool cislice = true, nulyAJednicky = true;
    for (int k = 0; k < k_delkaVzoru; ++k) {
        const char c = radek[static_cast<std::size_t>(k)];
        cislice = cislice && c >= '0' && c <= '9';
        nulyAJednicky = nulyAJednicky && (c == '0' || c == '1');
        // Pixel 10, for example, goes to byte 1 (10 >> 3), bit 2 (10 & 7).
        if (c == '1') obrazek[static_cast<std::size_t>(k >> 3)] |= static_cast<std::uint8_t>(1u << (k & 7));
    }
    jenNulyAJednicky = nulyAJednicky;
    return cislice;
}

bool zkontrolujRadek(std::string_view radek, BityObrazku& obrazek, bool& jenNulyAJednicky) {
#if defined(__SSE2__)
    // The loop below and the separate load at offset 80 are written for exactly 88 characters;
    // another length needs other blocks.
    static_assert(k_delkaVzoru == 5 * 16 + 8, "five blocks of 16 and one of 8");
    if (radek.size() < static_cast<std::size_t>(k_delkaVzoru)) return false;
    const char* p = radek.data();
    const __m128i nula = _mm_set1_epi8('0'), jedna = _mm_set1_epi8('1'), devet = _mm_set1_epi8(9);
    unsigned necislice = 0, jine = 0;
    // 16 characters: the digits, the '1's and the '0' or '1's as bit masks.
    auto blok = [&](__m128i v, unsigned platne) {
        // SSE2 compares bytes only as signed, so "d <= 9" is written as min(d, 9) == d on unsigned
        // bytes. For '/' d wraps to 255, the minimum is 9, and the character counts as no digit.
        const __m128i d = _mm_sub_epi8(v, nula);
        const unsigned cislice = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, devet), d)));
        const __m128i jednicky = _mm_cmpeq_epi8(v, jedna);
        const unsigned nulyAJednicky =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(jednicky, _mm_cmpeq_epi8(v, nula))));
        // platne limits the result to the characters really loaded. The last block fills only 8 of
        // its 16 bytes; the zeros in the rest are no digits and would make a good line bad.
        necislice |= ~cislice & platne;
        jine |= ~nulyAJednicky & platne;
        return static_cast<unsigned>(_mm_movemask_epi8(jednicky)) & platne;
    };
    for (int b = 0; b < 5; ++b) {
        // A line can start at any address, hence the unaligned load. Bit i of the mask is
        // character i of the block, so the low and high halves are two finished bytes in the
        // layout of BityObrazku.
        const unsigned m = blok(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b)), 0xFFFFu);
        obrazek[static_cast<std::size_t>(2 * b)] = static_cast<std::uint8_t>(m);
        obrazek[static_cast<std::size_t>(2 * b + 1)] = static_cast<std::uint8_t>(m >> 8);
    }
    // Loads just 8 bytes, characters 80 to 87, so a line of exactly 88 is not read past its end.
    obrazek[10] = static_cast<std::uint8_t>(blok(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 80)), 0xFFu));
    jenNulyAJednicky = jine == 0;
    return necislice == 0;
#else
    return zkontrolujRadekProste(radek, obrazek, jenNulyAJednicky);
#endif
}

CteniMnoziny::CteniMnoziny(const std::string& soubor, std::size_t blok) : radky_(soubor, blok) {
    popis_.soubor = soubor;
}

// Takes the line number from cislo_, which must therefore be raised before the call. Only a line
// that still fits in the list is converted again for its message; after that the cost is one
// increment.
void CteniMnoziny::chybny(std::string_view radek) {
    if (popis_.chybne.size() < static_cast<std::size_t>(k_hlasenychChyb))
        popis_.chybne.push_back(chybaRadku(radek, cislo_));
    ++popis_.chybnych;
}

bool CteniMnoziny::dalsi(BityObrazku& obrazek) {
    for (std::string_view r; radky_.Next(r);) {
        // Empty lines are held back until a line follows them: at the end of
        // the file they are no lines of the set.
        if (r.empty()) {
            ++prazdnych_;
            continue;
        }
        for (; prazdnych_ > 0; --prazdnych_) {
            ++cislo_;
            chybny(std::string_view());
        }
        ++cislo_;
        if (r.size() > static_cast<std::size_t>(k_delkaVzoru)) ++delsich_;
        if (zkontrolujRadek(r, obrazek, jenNulyAJednicky_)) {
            text_ = r;
            return true;
        }
        chybny(r);
    }
    popis_.radku = cislo_;
    popis_.prazdnychNaKonci = prazdnych_;
    text_ = std::string_view();
    return false;
}

ObrazkyMnoziny nactiObrazky(const std::string& soubor) {
    CteniMnoziny c(soubor);
    ObrazkyMnoziny m;
    BityObrazku o;
    // After the first bad line the set is refused: its pictures are dropped.
    while (c.dalsi(o))
        if (c.popis().chybnych == 0) m.obrazky.push_back(o);
    m.popis = std::move(c.popis());
    // Swapping with a temporary gives the memory back, which clear() would not do.
    if (m.popis.chybnych) std::vector<BityObrazku>().swap(m.obrazky);
    return m;
}

Mnozina nactiMnozinuSouboru(const std::string& soubor, bool dekodovat) {
    Mnozina m;
    m.soubor = soubor;
    m.radky.LoadFromFile(soubor);
    while (m.radky.Count() > 0 && m.radky.LineView(m.radky.Count() - 1).empty()) {
        m.radky.Delete(m.radky.Count() - 1);
        ++m.prazdnychNaKonci;
    }
    const int n = m.radky.Count();
    m.radku = n;
    // Without a bad line so far the inputs are decoded on the way; the
    // first bad line drops them (a huge file of empty lines stays cheap).
    if (dekodovat) m.vstupy.vstupy.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::string_view r = m.radky.LineView(i);
        bool dobry;
        if (dekodovat && m.chybnych == 0) {
            // Decodes straight into the new element, which is removed again if the line is bad. As
            // this branch runs only before the first bad line, element i belongs to line i.
            dobry = dekodujCislice(r, m.vstupy.vstupy.emplace_back().data());
            if (!dobry) m.vstupy.vstupy.pop_back();
        } else {
            dobry = radekJdeDekodovat(r);
        }
        if (!dobry) {
            // The increment is in the test, so the swap runs once, at the first bad line; the
            // temporary takes over the decoded inputs and frees them.
            if (m.chybnych++ == 0) DekodovanaMnozina().vstupy.swap(m.vstupy.vstupy);
            if (m.chybne.size() < static_cast<std::size_t>(k_hlasenychChyb)) m.chybne.push_back(chybaRadku(r, i + 1));
        }
    }
    return m;
}

std::string popisChyby(const std::string& soubor, const ChybnyRadek& c) {
    return soubor + ": řádek " + std::to_string(c.radek) + ", znak " + std::to_string(c.znak) + ": " + c.zprava;
}

DveSlova slovaObrazku(const BityObrazku& o) {
    DveSlova s;
    std::memcpy(&s.a, o.data(), 8);
    // Built by shifts, so bits 24 to 63 stay zero. nactiProPrehled relies on that when it moves b
    // up by 40 bits, and obrazekZeSlov must remain the exact reverse.
    s.b = o[8] | static_cast<std::uint64_t>(o[9]) << 8 | static_cast<std::uint64_t>(o[10]) << 16;
    return s;
}

BityObrazku obrazekZeSlov(const DveSlova& s) {
    BityObrazku o;
    std::memcpy(o.data(), &s.a, 8);
    for (int b = 0; b < 3; ++b) o[static_cast<std::size_t>(8 + b)] = static_cast<std::uint8_t>(s.b >> (8 * b));
    return o;
}

ObrazkyPrehledu nactiProPrehled(CteniMnoziny& c) {
    ObrazkyPrehledu p;
    // A line that decodes takes 88 characters and a break: no more records
    // than that, and no copy on the way.
    p.zaznamy.reserve(std::min(c.velikostSouboru(), k_largestLoad) / (k_delkaVzoru + 1) + 1);
    BityObrazku o;
    while (c.dalsi(o)) {
        const DveSlova slova = slovaObrazku(o);
        ObrazkyPrehledu::Zaznam z;
        z.prvni = slova.a;
        const bool jine = !c.jenNulyAJednicky();
        z.zbytek = slova.b << 40 | static_cast<std::uint64_t>(jine) << 32 | static_cast<std::uint32_t>(c.cislo());
        p.zaznamy.push_back(z);
        // The text is copied because the view ends with the next dalsi. Entries arrive with rising
        // line numbers, which the binary search in prehledMnoziny needs.
        if (jine) p.jineCislice.emplace_back(c.cislo(), std::string(c.text().substr(0, k_delkaVzoru)));
    }
    p.delsichRadku = c.delsichRadku();
    return p;
}

namespace {

int radekZaznamu(const ObrazkyPrehledu::Zaznam& z) { return static_cast<int>(z.zbytek & 0xFFFFFFFFu); }

BityObrazku bityZaznamu(const ObrazkyPrehledu::Zaznam& z) { return obrazekZeSlov({z.prvni, z.zbytek >> 40}); }

}  // namespace

PrehledMnoziny prehledMnoziny(const PopisMnoziny& m, ObrazkyPrehledu& obrazky) {
    PrehledMnoziny p;
    p.radku = m.radku;
    p.uplnychRad = p.radku / 10;
    p.delsichRadku = obrazky.delsichRadku;
    std::vector<ObrazkyPrehledu::Zaznam>& z = obrazky.zaznamy;
    {
        // The neighbour search compares each picture with every other one, so its cost grows with
        // the square: 2000 pictures already take about 4 million distances. The sample must be
        // taken before the sort below, while the records are in line order.
        constexpr std::size_t k_podobnost = 2000;
        std::vector<BityObrazku> prvni;
        std::vector<int> cislice;
        for (const ObrazkyPrehledu::Zaznam& x : z) {
            // The digit comes from the line number, not the position in z: bad lines have no
            // record, and counting positions would shift the digits after them.
            const int i = radekZaznamu(x) - 1;
            ++p.poCislicich[cisliceRadku(m, i)];
            // Not a break, since the digit counts above cover all records.
            if (prvni.size() == k_podobnost) continue;
            prvni.push_back(bityZaznamu(x));
            cislice.push_back(cisliceRadku(m, i));
        }
        p.sousedu = podilSouseduStejneCislice(prvni, cislice);
    }
    // Lines alike in their 88 characters show the same picture: sorted by
    // their pixels, alike lines fall together in line order; the text decides
    // only between lines with other digits than 0 and 1.
    std::sort(z.begin(), z.end(), [](const ObrazkyPrehledu::Zaznam& a, const ObrazkyPrehledu::Zaznam& b) {
        return a.prvni != b.prvni ? a.prvni < b.prvni : a.zbytek < b.zbytek;
    });
    // May be asked only for a line whose bit 32 is set, as only those have an entry; the iterator
    // is used without a test for the end.
    auto text = [&](int radek) -> const std::string& {
        const auto it = std::lower_bound(obrazky.jineCislice.begin(), obrazky.jineCislice.end(), radek,
                                         [](const std::pair<int, std::string>& j, int r) { return j.first < r; });
        return it->second;
    };
    std::vector<int> skupina;
    std::vector<char> zarazen;
    for (std::size_t a = 0; a < z.size();) {
        // The shift drops the line number, so a to b - 1 covers records with equal pixels and an
        // equal flag.
        std::size_t b = a + 1;
        while (b < z.size() && z[b].prvni == z[a].prvni && (z[b].zbytek >> 32) == (z[a].zbytek >> 32)) ++b;
        // With only 0 and 1, equal pixels mean equal text and the run is one group. With other
        // digits they do not: '0' and '2' are both white.
        if (b - a > 1 && !((z[a].zbytek >> 32) & 1u)) {
            skupina.clear();
            for (std::size_t u = a; u < b; ++u) skupina.push_back(radekZaznamu(z[u]));
            p.stejneObrazky.push_back(skupina);
        } else if (b - a > 1) {
            // Each line starts the group of the later ones with its text.
            zarazen.assign(b - a, 0);
            for (std::size_t u = a; u < b; ++u) {
                if (zarazen[u - a]) continue;
                skupina = {radekZaznamu(z[u])};
                for (std::size_t v = u + 1; v < b; ++v) {
                    if (zarazen[v - a] || text(radekZaznamu(z[u])) != text(radekZaznamu(z[v]))) continue;
                    zarazen[v - a] = 1;
                    skupina.push_back(radekZaznamu(z[v]));
                }
                if (skupina.size() > 1) p.stejneObrazky.push_back(skupina);
            }
        }
        a = b;
    }
    // In the order of their first lines.
    std::sort(p.stejneObrazky.begin(), p.stejneObrazky.end(),
              [](const std::vector<int>& x, const std::vector<int>& y) { return x.front() < y.front(); });
    for (int i = 0; i < static_cast<int>(m.stitky.size()); ++i)
        if (m.stitky[static_cast<std::size_t>(i)] != i % 10) p.stitkyMimoRady = true;
    const auto [nejmene, nejvice] = std::minmax_element(p.poCislicich, p.poCislicich + 10);
    // 25 good lines without labels give the digits 0 to 4 three lines and 5 to 9 two, a difference
    // of 1, which still passes. Bad lines are missing from the counts, so a set that has some is
    // not judged.
    p.nerovnomerne = m.chybnych == 0 && *nejvice - *nejmene > 1;
    return p;
}
