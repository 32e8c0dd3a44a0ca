#include "files/Vahy.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "files/TrenovaciMnozina.h"
#include "platform/rtl/rtl.h"

namespace {

// The word FloatToStr writes for a value that is not a finite number ("NAN",
// "INF" in "-INF"), or a typed "nan"/"inf", when the text holds one: C reads
// none of them as a number.
std::string nekonecneCislo(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto slovni = [&](std::size_t k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            return std::isalnum(c) || c == '_' || c == '.';
        };
        if (!slovni(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && slovni(j)) ++j;
        std::string slovo = text.substr(i, j - i);
        for (char& c : slovo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (slovo == "NAN" || slovo == "INF") return text.substr(i, j - i);
        i = j;
    }
    return std::string();
}

// Refuses an export that would write a value C cannot read; the lists and
// the old file stay as they are.
void overCisla(SeznamyVah s, const std::string& cil) {
    const std::pair<const TStrings*, const char*> seznamy[] = {
        {&s.skryte, "Váhy skryté vrstvy"},
        {&s.vystupni, "Váhy výstupní vrstvy"},
        {&s.skrytePrahy, "Prahy skryté vrstvy"},
        {&s.vystupniPrahy, "Prahy výstupní vrstvy"},
    };
    for (const auto& [seznam, nazev] : seznamy) {
        const std::string slovo = nekonecneCislo(seznam->Text());
        if (slovo.empty()) continue;
        std::error_code ec;
        const std::string soubor = std::filesystem::absolute(cil, ec).string();
        throw Exception("Váhy nelze uložit do souboru \"" + (ec ? cil : soubor) + "\": seznam \"" + nazev +
                        "\" obsahuje " + slovo + ", což není konečné číslo. Soubor zůstal beze změny.");
    }
}

// "{", the values separated by ";", "}".
template <std::size_t N>
std::string radek(const float (&hodnoty)[N]) {
    std::string s = "{";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) s += ';';
        s += FloatToStr(hodnoty[i]);
    }
    s += '}';
    return s;
}

template <std::size_t R, std::size_t N>
void vypisMatici(const float (&matice)[R][N], TStrings& seznam) {
    seznam.Add("{");
    for (std::size_t r = 0; r < R; ++r) seznam.Add(radek(matice[r]) + (r + 1 < R ? ";" : ""));
    seznam.Add("}");
}

}  // namespace

void vypisVah(const NeuronovaSit& sit, SeznamyVah s) {
    s.skryte.Clear();
    s.vystupni.Clear();
    s.skrytePrahy.Clear();
    s.vystupniPrahy.Clear();
    vypisMatici(sit.wSkryt, s.skryte);
    vypisMatici(sit.wVyst, s.vystupni);
    s.skrytePrahy.SetText(radek(sit.skrytPrahy));
    s.vystupniPrahy.SetText(radek(sit.vystPrahy));
}

std::string prevedNaC(const std::string& text) {
    std::string s = text;
    for (char& c : s) {
        if (c == ',') c = '.';
        else if (c == ';') c = ',';
    }
    return s;
}

std::string textKoeficientu(const std::string& skryte, const std::string& vystupni, const std::string& skrytePrahy,
                            const std::string& vystupniPrahy) {
    // Two CR and no LF between the definitions; nothing after the last ";".
    const std::string konec = ";\r\r";
    return "float wSkryt[k_neur_vstup][k_neur_skryt] = " + skryte + konec +
           "float wVyst[k_neur_skryt][k_neur_vystup] = " + vystupni + konec +
           "float skrytPrahy[k_neur_skryt] = " + skrytePrahy + konec +
           "float vystPrahy[k_neur_vystup] = " + vystupniPrahy + ";";
}

std::string ExportVah::uloz(SeznamyVah s, const std::string& soubor) {
    if (!zapsano_ || s.skryte.Text() != zapsanyText_) {
        overCisla(s, soubor);
        const std::string t1 = prevedNaC(s.skryte.Text());
        const std::string t2 = prevedNaC(s.vystupni.Text());
        const std::string t3 = prevedNaC(s.skrytePrahy.Text());
        const std::string t4 = prevedNaC(s.vystupniPrahy.Text());
        zapsanyText_ = textKoeficientu(t1, t2, t3, t4);
        s.skryte.Clear();
        s.vystupni.Clear();
        s.skrytePrahy.Clear();
        s.vystupniPrahy.Clear();
        s.skryte.SetText(zapsanyText_);
        // From here on the first list holds C text, whether or not the write
        // below succeeds.
        zapsano_ = true;
    }
    const std::string varovani = zalohuj(soubor, s.skryte.Text());
    s.skryte.SaveToFile(soubor);
    return varovani;
}
