#include "tests/firmware/koeficienty.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "network/trenink.h"
#include "platform/rtl/rtl.h"
#include "trainer/Vahy.h"
#include "tests/firmware/proces.h"

namespace test_mcu {

bool nactiKoeficienty(const std::string& soubor, NeuronovaSit& sit)
{
    std::ifstream in(soubor, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();

    // Numbers stand only inside the braces; the names before "=" hold digits
    // of their own (none here, but skip them to be safe).
    std::vector<float> cisla;
    bool vInicializaci = false;
    const char* p = text.c_str();
    while (*p) {
        if (*p == '=') vInicializaci = true;
        if (*p == ';') vInicializaci = false;
        if (vInicializaci && (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9'))) {
            char* konec = nullptr;
            const double d = std::strtod(p, &konec);
            if (konec == p) return false;
            // As a C compiler does: the constant is a double, stored as float.
            cisla.push_back(static_cast<float>(d));
            p = konec;
            continue;
        }
        ++p;
    }
    const std::size_t ocekavano = k_neur_vstup * k_neur_skryt + k_neur_skryt * k_neur_vystup +
                                  k_neur_skryt + k_neur_vystup;
    if (cisla.size() != ocekavano) return false;
    std::size_t i = 0;
    for (auto& radek : sit.wSkryt)
        for (float& w : radek) w = cisla[i++];
    for (auto& radek : sit.wVyst)
        for (float& w : radek) w = cisla[i++];
    for (float& w : sit.skrytPrahy) w = cisla[i++];
    for (float& w : sit.vystPrahy) w = cisla[i++];
    return true;
}

namespace {
// Counts the epochs; the driver needs a timer, the loop below is it.
class PocitadloEpoch : public PozorovatelTreninku {
public:
    void casovac(bool zapnout) override { bezi = zapnout; }
    void povolTlacitka(bool) override {}
    void epochaPokracuje(float, std::int32_t) override {}
    void uceniDokonceno(float, std::int32_t, TDateTime) override { bezi = false; }
    bool bezi = false;
};
}  // namespace

void natrenuj(NeuronovaSit& sit, const std::string& vzory, int epoch)
{
    inicializujSit(sit, [] { return std::time_t(1700000000); });
    TStrings mnozina, vysledky;
    mnozina.LoadFromFile(vzory);
    PocitadloEpoch pozorovatel;
    Trenink trenink(sit, mnozina, vysledky, pozorovatel, PravidloUceni::CelaCast);
    sit.pozadChyba = 0.0;
    trenink.ucit();
    while (pozorovatel.bezi && sit.pocetEpoch < epoch) trenink.tik();
}

}  // namespace test_mcu

namespace test_mcu {

std::string exportuj(const NeuronovaSit& sit, const std::string& slozka)
{
    // As a Czech user runs it: the listing writes decimal commas and the
    // export turns them into C text.
    const char oddelovac = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = ',';
    TStrings skryte, vystupni, skrytePrahy, vystupniPrahy;
    SeznamyVah seznamy{skryte, vystupni, skrytePrahy, vystupniPrahy};
    vypisVah(sit, seznamy);
    FormatSettings.DecimalSeparator = oddelovac;

    // The export writes into the current directory, as the program does.
    const std::filesystem::path puvodni = std::filesystem::current_path();
    std::filesystem::current_path(slozka);
    ExportVah exportVah;
    exportVah.vypsano();
    try {
        exportVah.uloz(seznamy);
    } catch (...) {
        std::filesystem::current_path(puvodni);
        throw;
    }
    std::filesystem::current_path(puvodni);
    return slozka + "/" + souborKoeficientu;
}

}  // namespace test_mcu
