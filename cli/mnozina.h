// A training set file read for the command line: its lines, the inputs a
// presentation makes of each, and the lines that do not decode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "network/trenink.h"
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

struct Mnozina {
    std::string soubor;
    TStrings radky;  // the file as the window's list holds it
    // Line i as a presentation decodes it; filled only when every line
    // decodes (a set with a bad line is refused whole).
    DekodovanaMnozina vstupy;
    std::vector<ChybnyRadek> chybne;  // the first k_hlasenychChyb bad lines
    int chybnych = 0;                 // all of them
    // Empty lines at the end of the file, left out of radky (an editor's
    // last line break too many is not a picture).
    int prazdnychNaKonci = 0;
    // The digit of every line from a label file (nactiStitky); empty: line i
    // is the digit i mod 10.
    std::vector<int> stitky;
};

// The digit line i (from 0) shows.
inline int cisliceRadku(const Mnozina& m, int i) {
    return m.stitky.empty() ? i % 10 : m.stitky[static_cast<std::size_t>(i)];
}

// Reads a label file for the set: one digit 0 to 9 a line (empty lines at
// the end are left out), as many lines as the set has. EFOpenError when it cannot be read; an Exception naming the
// file and the line for anything else.
void nactiStitky(Mnozina& m, const std::string& soubor);

// Whether a presentation decodes the line: its first 88 characters are
// decimal digits.
bool radekJdeDekodovat(std::string_view radek);

// Loads the file as the trainer loads "Vzory.txt" and decodes every line.
// EFOpenError when it cannot be read.
// Without dekodovat the lines are only checked and vstupy stays empty: what
// scores a set reads its lines (eval, info, verify), and a big set then
// takes little more memory than its text.
Mnozina nactiMnozinuSouboru(const std::string& soubor, bool dekodovat = true);

// "soubor: řádek 15, znak 31: 'x' is not a valid integer value"
std::string popisChyby(const std::string& soubor, const ChybnyRadek& chyba);

// The share of the first `nejvice` pictures whose most alike other picture
// (fewest pixels apart) is of the same digit; -1 for fewer than two. About
// a tenth for a set whose lines are not in the order their digits assume.
double podilSouseduStejneCislice(const Mnozina& m, int nejvice);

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

PrehledMnoziny prehledMnoziny(const Mnozina& m);
