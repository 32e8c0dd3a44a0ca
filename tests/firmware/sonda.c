/* Test probe around the recogniser core: each line of 88 characters on stdin
 * gives one line on stdout. Float builds: the bits of the 14 hidden and 10
 * output values in hex; int8 and int16 builds (SONDA_INT8): the 14 hidden outputs and
 * the 10 output sums in decimal. Then the ten answer characters of the frame
 * reader. A line starting with '?' gives the answer to the query. */
#include "rozpoznavac_vnitrek.h"

#include <stdio.h>
#include <string.h>

int main(void) {
    char radek[256];
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    while (fgets(radek, sizeof radek, stdin)) {
        char odpoved[ROZPOZNAVAC_ODPOVEDI + 1] = "??????????";
        int i;
        if (radek[0] ==
            ROZPOZNAVAC_DOTAZ) { /* the query's answer, with 0x12ab line errors or, after "?-", none counted */
            char text[ROZPOZNAVAC_DOTAZ_DELKA];
            fwrite(text, 1, rozpoznavac_dotaz(text, radek[1] == '-' ? ROZPOZNAVAC_CHYBY_NEZNAME : 0x12ab), stdout);
            continue;
        }
        if (strlen(radek) < ROZPOZNAVAC_PIXELU) continue;
#ifdef SONDA_INT8
        {
            unsigned char pixely[ROZPOZNAVAC_BAJTU] = {0};
            uint8_t skryt[ROZPOZNAVAC_SKRYTYCH];
            int32_t vystup[ROZPOZNAVAC_ODPOVEDI];
            for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i)
                if (radek[i] == '1') pixely[i >> 3] |= (unsigned char)(1u << (i & 7));
            rozpoznavac_vypocet8(pixely, skryt, vystup);
            for (i = 0; i < ROZPOZNAVAC_SKRYTYCH; ++i) printf("%u ", (unsigned)skryt[i]);
            for (i = 0; i < ROZPOZNAVAC_ODPOVEDI; ++i) printf("%ld ", (long)vystup[i]);
        }
#else
        {
            float vstup[ROZPOZNAVAC_PIXELU], skryt[ROZPOZNAVAC_SKRYTYCH], vystup[ROZPOZNAVAC_ODPOVEDI];
            unsigned long bity;
            for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i) vstup[i] = radek[i] == '1' ? 1.0f : 0.0f;
            rozpoznavac_vypocet(vstup, skryt, vystup);
            for (i = 0; i < ROZPOZNAVAC_SKRYTYCH; ++i) {
                unsigned int b;
                memcpy(&b, &skryt[i], sizeof b);
                bity = b;
                printf("%08lx ", bity);
            }
            for (i = 0; i < ROZPOZNAVAC_ODPOVEDI; ++i) {
                unsigned int b;
                memcpy(&b, &vystup[i], sizeof b);
                bity = b;
                printf("%08lx ", bity);
            }
        }
#endif
        for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i) rozpoznavac_znak(&r, (unsigned char)radek[i], odpoved);
        printf("%s\n", odpoved);
    }
    return 0;
}
