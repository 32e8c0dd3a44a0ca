/*
 * Compares two network records field by field and reads the training pictures. A table of names,
 * offsets and sizes describes the fields, and the comparison walks it in order, so the table
 * decides which difference is reported first. Bytes outside the listed ranges, such as padding,
 * are not compared, and a field added to the record is checked only once it has an entry.
 */
#include "porovnani.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Takes the element as a float, so an array of several dimensions is treated as one flat run of
// floats.
#define POLE(f) \
    PoleSite { #f, offsetof(NeuronovaSit, f), sizeof(NeuronovaSit::f), sizeof(float) }

const std::vector<PoleSite>& poleSite() {
    static const std::vector<PoleSite> pole = {
        POLE(vstup),
        POLE(skrytVystup),
        POLE(vystup),
        POLE(pozadVystup),
        POLE(wSkryt),
        POLE(wVyst),
        POLE(dwSkryt),
        POLE(dwVyst),
        POLE(skrytPrahy),
        POLE(vystPrahy),
        POLE(dSkrytPrahy),
        POLE(dVystPrahy),
        POLE(chybaVyst),
        POLE(koefUceni),
        POLE(chybaE),
        POLE(chybaVzoru),
        PoleSite{"pozadChyba", offsetof(NeuronovaSit, pozadChyba), sizeof(double), sizeof(double)},
        PoleSite{"indexVzoru", offsetof(NeuronovaSit, indexVzoru), 4, 4},
        PoleSite{"pocetEpoch", offsetof(NeuronovaSit, pocetEpoch), 4, 4},
        PoleSite{"casStartu", offsetof(NeuronovaSit, casStartu), sizeof(TDateTime), sizeof(TDateTime)},
        PoleSite{"casUceni", offsetof(NeuronovaSit, casUceni), sizeof(TDateTime), sizeof(TDateTime)},
    };
    return pole;
}

std::string prvniRozdil(const NeuronovaSit& a, const NeuronovaSit& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    for (const PoleSite& p : poleSite()) {
        // Bits count, not values: 0.0f and -0.0f differ, while two NaNs with the same bits are
        // equal.
        if (std::memcmp(pa + p.posun, pb + p.posun, p.velikost) == 0) continue;
        for (std::size_t i = 0; i < p.velikost / p.prvek; ++i) {
            const std::size_t o = p.posun + i * p.prvek;
            if (std::memcmp(pa + o, pb + o, p.prvek) == 0) continue;
            std::ostringstream text;
            text.precision(17);
            text << p.nazev << "[" << i << "]: ";
            // The size alone can't tell a float from the 4-byte indexVzoru and pocetEpoch, so the
            // offset decides; a float field placed after pozadChyba would be reported only as
            // differing bytes.
            if (p.prvek == sizeof(float) && p.posun < offsetof(NeuronovaSit, pozadChyba)) {
                float x, y;
                std::memcpy(&x, pa + o, sizeof x);
                std::memcpy(&y, pb + o, sizeof y);
                text << x << " vs " << y;
            } else {
                text << "bytes differ";
            }
            return text.str();
        }
    }
    return "";
}

std::vector<std::vector<float>> nactiVzory() {
    std::ifstream soubor(WB_DATA_DIR "/Vzory.txt", std::ios::binary);
    if (!soubor) throw std::runtime_error("cannot open " WB_DATA_DIR "/Vzory.txt");
    std::vector<std::vector<float>> vzory;
    std::string radek;
    while (std::getline(soubor, radek)) {
        // Binary mode keeps the '\r' of a CRLF line, which would make 89 characters of 88.
        if (!radek.empty() && radek.back() == '\r') radek.pop_back();
        if (radek.size() != static_cast<std::size_t>(k_neur_vstup))
            throw std::runtime_error("bad line in Vzory.txt: " + radek);
        std::vector<float> vstup(k_neur_vstup);
        for (int j = 0; j < k_neur_vstup; ++j) vstup[j] = radek[j] == '1' ? 1.0f : 0.0f;
        vzory.push_back(vstup);
    }
    return vzory;
}
