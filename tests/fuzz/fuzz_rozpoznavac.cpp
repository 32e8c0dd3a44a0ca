// libFuzzer target: the firmware core's byte feed. Whatever bytes arrive,
// a frame completes exactly at every 88th "0"/"1" since the last query byte,
// its ten answers are "0"/"1" and equal the forward pass on the frame's
// pixels; the query byte drops a half-received frame, other bytes change
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "firmware/rozpoznavac_vnitrek.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_rozpoznavac: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    float pixely[ROZPOZNAVAC_PIXELU] = {};
    int pocet = 0;
    for (size_t i = 0; i < size; ++i) {
        char odpoved[ROZPOZNAVAC_ODPOVEDI];
        std::memset(odpoved, '?', sizeof odpoved);
        const int hotovo = rozpoznavac_znak(&r, data[i], odpoved);
        if (data[i] != '0' && data[i] != '1') {
            check(hotovo == 0, "a byte that is no pixel completed a frame");
            for (char c : odpoved) check(c == '?', "a byte that is no pixel wrote an answer");
            if (data[i] == ROZPOZNAVAC_DOTAZ) pocet = 0;
            continue;
        }
        pixely[pocet++] = data[i] == '1' ? 1.0f : 0.0f;
        check(hotovo == (pocet == ROZPOZNAVAC_PIXELU), "frame completed at the wrong pixel");
        if (!hotovo) continue;
        float skryt[ROZPOZNAVAC_SKRYTYCH], vystup[ROZPOZNAVAC_ODPOVEDI];
        rozpoznavac_vypocet(pixely, skryt, vystup);
        for (int o = 0; o < ROZPOZNAVAC_ODPOVEDI; ++o) {
            check(odpoved[o] == '0' || odpoved[o] == '1', "answer is not 0/1");
            check((odpoved[o] == '1') == (vystup[o] >= 0.5f), "answer differs from the forward pass");
        }
        pocet = 0;
    }
    return 0;
}
