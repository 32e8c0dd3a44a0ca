/*
 * Packs ten answers into one decimal number and looks it up in a table holding the codes for no
 * active answer and for exactly one. Any other combination falls through to the ambiguous message
 * and a list of candidate digits.
 */
#include "common/Odpovedi.h"

#include <string>

namespace {

struct Zprava {
    int32_t kod;
    const char* text;
};

// The messages of the report, by answer code.
constexpr Zprava zpravy[] = {
    {0, "Nenalezena žádná podobnost"},         {1, "Znak byl rozpoznán jako 0"},
    {10, "Znak byl rozpoznán jako 1"},         {100, "Znak byl rozpoznán jako 2"},
    {1000, "Znak byl rozpoznán jako 3"},       {10000, "Znak byl rozpoznán jako 4"},
    {100000, "Znak byl rozpoznán jako 5"},     {1000000, "Znak byl rozpoznán jako 6"},
    {10000000, "Znak byl rozpoznán jako 7"},   {100000000, "Znak byl rozpoznán jako 8"},
    {1000000000, "Znak byl rozpoznán jako 9"},
};
constexpr const char* nejednoznacne = "Číslo nebylo jednoznačně rozpoznáno";
constexpr const char* kandidati = "Může to být: ";

}  // namespace

int32_t kodOdpovedi(const int32_t odpovedi[10]) {
    int32_t kod = 0;
    // Answers 6 and 9 active give 1000 + 1 = 1001. Even the largest sum, 1111111111, fits int32_t.
    int32_t rad = 1000000000;
    for (int i = 0; i < 10; ++i, rad /= 10)
        if (odpovedi[i] == 1) kod += rad;
    return kod;
}

void vyhodnoceniOdpovedi(TStrings& view, const int32_t odpovedi[10]) {
    const int32_t kod = kodOdpovedi(odpovedi);
    view.Add("");
    view.Add("");
    for (const Zprava& z : zpravy) {
        if (z.kod == kod) {
            view.Add(z.text);
            return;
        }
    }
    view.Add(nejednoznacne);
    view.Add(kandidati);
    bool prvni = true;
    // Rising i means falling digits, so code 1001 lists "3, 0".
    for (int i = 0; i < 10; ++i) {
        if (odpovedi[i] != 1) continue;
        const std::string cislice(1, static_cast<char>('0' + 9 - i));
        view.AppendText(prvni ? cislice : ", " + cislice);
        prvni = false;
    }
}
