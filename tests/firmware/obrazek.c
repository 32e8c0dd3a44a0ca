/* Test probe of the picture calls: each line of 88 characters on stdin is
 * made an 11-byte picture (bit 7 the leftmost pixel) and gives one line:
 * rozpoznavac_obrazek()'s answer, rozpoznavac_cislice(), the answer of the
 * frame reader to the same characters, rozpoznavac_profil() and the macro
 * ROZPOZNAVAC_NAZEV ("-" where rozpoznavac.h does not see the profile). */
#include "rozpoznavac.h"

#include <stdio.h>
#include <string.h>

#ifndef ROZPOZNAVAC_NAZEV
#define ROZPOZNAVAC_NAZEV "-"
#endif

int main(void) {
    char radek[256];
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    while (fgets(radek, sizeof radek, stdin)) {
        RozpoznavacObrazek obrazek;
        char odpoved[ROZPOZNAVAC_ODPOVEDI + 1] = "??????????", ramec[ROZPOZNAVAC_ODPOVEDI + 1] = "??????????";
        int i;
        if (strlen(radek) < ROZPOZNAVAC_PIXELU) continue;
        memset(obrazek, 0, sizeof obrazek);
        for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i)
            if (radek[i] == '1') obrazek[i / 8] |= (unsigned char)(0x80u >> (i % 8));
        rozpoznavac_obrazek(obrazek, odpoved);
        for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i) rozpoznavac_znak(&r, (unsigned char)radek[i], ramec);
        printf("%s %d %s %s %s\n", odpoved, rozpoznavac_cislice(obrazek), ramec, rozpoznavac_profil(),
               ROZPOZNAVAC_NAZEV);
    }
    return 0;
}
