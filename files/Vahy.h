// The weights listing and its export to "Koeficienty.txt" as four C array
// definitions. Qt-free: the weights window (Unit3) passes its four lists.
#pragma once

#include <string>

#include "network/NeuronovaSit.h"
#include "platform/toolkit/core/TStrings.h"

// The four lists of the weights window, in their order Memo1 .. Memo4.
struct SeznamyVah {
    TStrings& skryte;         // wSkryt, 90 lines
    TStrings& vystupni;       // wVyst, 16 lines
    TStrings& skrytePrahy;    // skrytPrahy, one line, no line break
    TStrings& vystupniPrahy;  // vystPrahy, one line, no line break
};

// Empties the lists and writes the four arrays into them, values in the
// locale's number format separated by ";".
void vypisVah(const NeuronovaSit& sit, SeznamyVah seznamy);

// "," becomes "." and ";" becomes ",", each character changed at most once.
std::string prevedNaC(const std::string& text);

// The file text from the four (already converted) list texts.
std::string textKoeficientu(const std::string& skryte, const std::string& vystupni, const std::string& skrytePrahy,
                            const std::string& vystupniPrahy);

constexpr const char* souborKoeficientu = "Koeficienty.txt";

// "Uložit": converts the lists, puts the whole file text into the first list
// (emptying the other three) and writes it to "Koeficienty.txt".
//
// After an export the first list holds C text that must not be converted a
// second time (its "," would turn into "."), so a further export without a
// new listing writes that same text again as it stands.
class ExportVah {
public:
    // Called after every listing: the lists hold listing text again.
    void vypsano() { zapsano_ = false; }
    // EFCreateError when the file cannot be written; the lists have been
    // converted by then, and a retry writes the same text. A list that holds
    // a value that is not a finite number ("NAN", "INF", which C cannot read)
    // is refused first with an Exception naming the list; the lists and the
    // old file then stay as they are. The command line names another file;
    // the window always writes "Koeficienty.txt". An older file that the
    // export changes is kept as "<soubor>~" first (zalohuj); the returned
    // message says when it could not be ("" otherwise).
    std::string uloz(SeznamyVah seznamy, const std::string& soubor = souborKoeficientu);

private:
    bool zapsano_ = false;
    std::string zapsanyText_;
};
