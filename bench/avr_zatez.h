// The work the AVR firmware is measured on: the bundled set, random pictures
// of every density, the all-black and all-white ones, and the query, on the
// simulated chip (sim/avr_cip.h).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/avr_cip.h"
#include "tests/support/TempDir.h"

namespace avr_zatez {

inline std::vector<std::string> obrazky(int nahodnych, unsigned seed) {
    std::vector<std::string> o = wbtest::readLines(WB_SOURCE_DIR "/data/Vzory.txt");
    std::mt19937 g(seed);
    for (int i = 0; i < nahodnych; ++i) {
        std::string s;
        const unsigned hustota = g() % 101;
        for (int p = 0; p < 88; ++p) s += g() % 100 < hustota ? '1' : '0';
        o.push_back(s);
    }
    o.push_back(std::string(88, '0'));
    o.push_back(std::string(88, '1'));  // last: the all-black one
    return o;
}

// Sends `dotaz` and waits up to half a second for `n` bytes back.
inline std::string vymena(AvrCip* c, const std::string& dotaz, std::size_t n) {
    avr_cip_prijmi(c, reinterpret_cast<const unsigned char*>(dotaz.data()), dotaz.size());
    std::string odpoved;
    const std::uint64_t konec = avr_cip_cyklus(c) + AVR_CIP_FREKVENCE / 2;
    while (odpoved.size() < n && avr_cip_cyklus(c) < konec) {
        if (avr_cip_bez(c, avr_cip_cyklus(c) + 4000) != 0) break;
        unsigned char b[64];
        odpoved.append(reinterpret_cast<char*>(b), avr_cip_odeslane(c, b, sizeof b));
    }
    return odpoved;
}

// The chip's answers and cycles for the pictures, then a query; false with
// `chyba` when it failed. `zasobnik`: the stack's measured peak in bytes,
// `ram`: data and bss.
inline bool naCipu(const char* elf, const std::vector<std::string>& o, std::vector<std::string>& odpovedi,
                   std::vector<std::uint64_t>& cykly, unsigned& zasobnik, unsigned& ram, std::string& chyba) {
    char text[256] = "";
    AvrCip* c = avr_cip_otevri(elf, text, sizeof text);
    if (!c) {
        chyba = text;
        return false;
    }
    for (const std::string& s : o) {
        const std::string odpoved = vymena(c, s, 10);
        std::uint64_t n = 0;
        if (odpoved.size() != 10 || !avr_cip_mereni(c, &n)) {
            chyba = "no answer to " + s;
            avr_cip_zavri(c);
            return false;
        }
        odpovedi.push_back(odpoved);
        cykly.push_back(n);
    }
    if (vymena(c, "?", 32).find('\n') == std::string::npos) {
        chyba = "no answer to the query";
        avr_cip_zavri(c);
        return false;
    }
    zasobnik = avr_cip_zasobnik(c);
    ram = avr_cip_ram(c);
    avr_cip_zavri(c);
    return true;
}

}  // namespace avr_zatez
