/* Test probe around the recogniser core: each line of 88 characters on stdin
 * gives one line on stdout with the bits of the 14 hidden and 10 output
 * values in hex, then the ten answer characters of the frame reader. */
#include "rozpoznavac.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    char radek[256];
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    while (fgets(radek, sizeof radek, stdin)) {
        float vstup[ROZPOZNAVAC_PIXELU], skryt[ROZPOZNAVAC_SKRYTYCH], vystup[ROZPOZNAVAC_ODPOVEDI];
        char odpoved[ROZPOZNAVAC_ODPOVEDI + 1] = "??????????";
        unsigned long bity;
        int i;
        if (strlen(radek) < ROZPOZNAVAC_PIXELU) continue;
        for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i) vstup[i] = radek[i] == '1' ? 1.0f : 0.0f;
        rozpoznavac_vypocet(vstup, skryt, vystup);
        for (i = 0; i < ROZPOZNAVAC_PIXELU; ++i) rozpoznavac_znak(&r, (unsigned char)radek[i], odpoved);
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
        printf("%s\n", odpoved);
    }
    return 0;
}
