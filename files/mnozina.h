// A training set file read for the command line: its lines, the inputs a
// presentation makes of each, and the lines that do not decode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Vzor.h"
#include "network/trenink.h"
#include "platform/toolkit/core/LineReader.h"
#include "platform/toolkit/core/TStrings.h"

// A line that does not decode: where (both counted from 1) and the message
// of the conversion that failed.
struct ChybnyRadek {
    int radek;
    int znak;
    std::string zprava;
};

// The bad lines listed by name; the rest are only counted.
constexpr int k_hlasenychChyb = 100;

// What reading a set found, without its lines.
struct PopisMnoziny {
    std::string soubor;
    int radku = 0;                    // without the empty lines at the end
    std::vector<ChybnyRadek> chybne;  // the first k_hlasenychChyb bad lines
    int chybnych = 0;                 // all of them
    // Empty lines at the end of the file, left out of the lines (an editor's
    // last line break too many is not a picture).
    int prazdnychNaKonci = 0;
    // The digit of every line from a label file (nactiStitky); empty: line i
    // is the digit i mod 10.
    std::vector<int> stitky;
};

struct Mnozina : PopisMnoziny {
    TStrings radky;  // the file as the window's list holds it
    // Line i as a presentation decodes it; filled only when every line
    // decodes (a set with a bad line is refused whole).
    DekodovanaMnozina vstupy;
};

// The digit line i (from 0) shows.
inline int cisliceRadku(const PopisMnoziny& m, int i) {
    return m.stitky.empty() ? i % 10 : m.stitky[static_cast<std::size_t>(i)];
}

// A picture as scoring sees it: pixel k ('1' black, any other digit white)
// in bit k & 7 of byte k >> 3.
using BityObrazku = std::array<std::uint8_t, (k_delkaVzoru + 7) / 8>;
inline bool cerny(const BityObrazku& o, int k) { return (o[static_cast<std::size_t>(k >> 3)] >> (k & 7)) & 1u; }
// Every pixel of the picture, black (true) or white; pixely has k_delkaVzoru.
inline void pixelyObrazku(const BityObrazku& o, bool* pixely) {
    for (int k = 0; k < k_delkaVzoru; ++k) pixely[k] = cerny(o, k);
}

// A picture as two words: pixels 0 to 63 (its first eight bytes as they lie
// in memory), and 64 to 87 in the low 24 bits.
struct DveSlova {
    std::uint64_t a, b;
};
DveSlova slovaObrazku(const BityObrazku& o);
BityObrazku obrazekZeSlov(const DveSlova& s);

// Whether the line decodes (radekJdeDekodovat), and then its pixels and
// whether its first 88 characters are all '0' or '1'. 16 characters at a
// time where the build has SSE2, zkontrolujRadekProste elsewhere.
bool zkontrolujRadek(std::string_view radek, BityObrazku& obrazek, bool& jenNulyAJednicky);
bool zkontrolujRadekProste(std::string_view radek, BityObrazku& obrazek, bool& jenNulyAJednicky);

// A set file read a block at a time (the checks and errors of a load), its
// lines split as the trainer's list splits them: only the line under way is
// held, never the file. Lines that do not decode are noted, not returned.
class CteniMnoziny {
public:
    // EFOpenError when the file cannot be read.
    explicit CteniMnoziny(const std::string& soubor, std::size_t blok = std::size_t(1) << 18);
    // The next line that decodes: its pixels, its number cislo() and its
    // text text() (valid until the next call). False after the last line;
    // popis() is then complete. EFOpenError when a read fails.
    bool dalsi(BityObrazku& obrazek);
    int cislo() const { return cislo_; }
    std::string_view text() const { return text_; }
    bool jenNulyAJednicky() const { return jenNulyAJednicky_; }
    // Lines longer than 88 characters (the rest is not read), bad ones too.
    int delsichRadku() const { return delsich_; }
    std::size_t velikostSouboru() const { return radky_.FileSize(); }
    PopisMnoziny& popis() { return popis_; }

private:
    void chybny(std::string_view radek);

    LineReader radky_;
    PopisMnoziny popis_;
    std::string_view text_;
    int cislo_ = 0;
    int prazdnych_ = 0;  // empty lines not yet known to be inside the set
    int delsich_ = 0;
    bool jenNulyAJednicky_ = false;
};

// Every line of the file that decodes, and what the reading found; the
// lines themselves are not kept. EFOpenError when it cannot be read.
struct ObrazkyMnoziny {
    PopisMnoziny popis;
    std::vector<BityObrazku> obrazky;  // when every line decodes: line i + 1 is obrazky[i]
};
ObrazkyMnoziny nactiObrazky(const std::string& soubor);

// Reads a label file for the set: one digit 0 to 9 a line (empty lines at
// the end are left out), as many lines as the set has. EFOpenError when it cannot be read; an Exception naming the
// file and the line for anything else.
void nactiStitky(PopisMnoziny& m, const std::string& soubor);

// Whether a presentation decodes the line: its first 88 characters are
// decimal digits.
bool radekJdeDekodovat(std::string_view radek);

// Loads the file as the trainer loads "Vzory.txt" and decodes every line.
// EFOpenError when it cannot be read.
// Without dekodovat the lines are only checked and vstupy stays empty. What
// only scores a set (eval, info, verify, export) reads it with CteniMnoziny.
Mnozina nactiMnozinuSouboru(const std::string& soubor, bool dekodovat = true);

// "soubor: řádek 15, znak 31: 'x' is not a valid integer value"
std::string popisChyby(const std::string& soubor, const ChybnyRadek& chyba);

// The share of the pictures whose most alike other picture (fewest pixels
// apart) is of the same digit; -1 for fewer than two. About a tenth for a
// set whose lines are not in the order their digits assume.
double podilSouseduStejneCislice(const std::vector<BityObrazku>& obrazky, const std::vector<int>& cislice);

// What `info` reports.
struct PrehledMnoziny {
    int radku = 0;
    int uplnychRad = 0;
    int delsichRadku = 0;                         // longer than 88 characters: the rest is not read
    std::vector<std::vector<int>> stejneObrazky;  // groups of line numbers (from 1) with the same picture
    int poCislicich[10] = {};                     // lines that decode, per digit
    // The set is not in series of 0 to 9: with labels, they are not in that
    // order; the digit counts differ by more than one.
    bool stitkyMimoRady = false;
    bool nerovnomerne = false;
    double sousedu = -1.0;  // podilSouseduStejneCislice of the first 2000 pictures
};

// The pictures of a set as info keeps them: each packed with its line
// number, the text only of the few with digits other than 0 and 1.
struct ObrazkyPrehledu {
    struct Zaznam {
        std::uint64_t prvni;  // pixels 0 to 63
        // Pixels 64 to 87 from bit 40, bit 32: a digit other than 0 or 1;
        // the line number (from 1) in the low bits.
        std::uint64_t zbytek;
    };
    std::vector<Zaznam> zaznamy;                           // in line order
    std::vector<std::pair<int, std::string>> jineCislice;  // line number, its first 88 characters
    int delsichRadku = 0;
};
// Reads the set for info: its pictures, and in the reader's popis() what
// else was found.
ObrazkyPrehledu nactiProPrehled(CteniMnoziny& cteni);

// The report of the set; m holds the labels if there are some.
PrehledMnoziny prehledMnoziny(const PopisMnoziny& m, ObrazkyPrehledu& obrazky);
