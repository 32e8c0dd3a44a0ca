/* Digit recogniser core; see rozpoznavac.h. */
#include "rozpoznavac.h"

/* The export names its array sizes but leaves their values to the includer. */
#define k_neur_vstup 88
#define k_neur_skryt 14
#define k_neur_vystup 10

#ifndef KOEFICIENTY
#define KOEFICIENTY "Koeficienty.txt"
#endif
#include KOEFICIENTY

#ifdef FIRMWARE_FLOAT_ONLY
typedef float Suma;
#else
typedef double Suma;
#endif

/* s / 16 clipped to [0, 1]; a NaN sum yields 0 like a negative one. */
static float aktivace(Suma s)
{
    s = s * (Suma)0.0625;
    if (s > 1) return 1.0f;
    if (s > 0) return (float)s;
    return 0.0f;
}

static float pixel(const float *vstup, const unsigned char *bity, int j)
{
    if (vstup) return vstup[j];
    return ((bity[j >> 3] >> (j & 7)) & 1u) ? 1.0f : 0.0f;
}

/* Inputs from vstup when given, else from the frame's bits (saves the 352
 * bytes of a float copy on a small stack). Every product is formed, zero
 * inputs included, so that a non-finite weight gives what the trainer gets. */
static void vypocet(const float *vstup, const unsigned char *bity,
                    float skryt[k_neur_skryt], float vystup[k_neur_vystup])
{
    int h, j, o;
    for (h = 0; h < k_neur_skryt; ++h) {
        Suma s = 0;
        for (j = 0; j < k_neur_vstup; ++j)
            s = s + (Suma)pixel(vstup, bity, j) * (Suma)wSkryt[j][h];
        s = s + (Suma)skrytPrahy[h];
        skryt[h] = aktivace(s);
    }
    for (o = 0; o < k_neur_vystup; ++o) {
        Suma s = 0;
        for (h = 0; h < k_neur_skryt; ++h)
            s = s + (Suma)skryt[h] * (Suma)wVyst[h][o];
        s = s + (Suma)vystPrahy[o];
        vystup[o] = aktivace(s);
    }
}

void rozpoznavac_vypocet(const float vstup[ROZPOZNAVAC_PIXELU],
                         float skryt[ROZPOZNAVAC_SKRYTYCH],
                         float vystup[ROZPOZNAVAC_ODPOVEDI])
{
    vypocet(vstup, 0, skryt, vystup);
}

void rozpoznavac_zacni(Rozpoznavac *r)
{
    unsigned i;
    for (i = 0; i < sizeof r->pixely; ++i) r->pixely[i] = 0;
    r->pocet = 0;
}

int rozpoznavac_znak(Rozpoznavac *r, unsigned char znak,
                     char odpoved[ROZPOZNAVAC_ODPOVEDI])
{
    float skryt[k_neur_skryt], vystup[k_neur_vystup];
    int o;
    if (znak != '0' && znak != '1') return 0;
    if (r->pocet >= ROZPOZNAVAC_PIXELU) rozpoznavac_zacni(r); /* a corrupted state */
    if (znak == '1') r->pixely[r->pocet >> 3] |= (unsigned char)(1u << (r->pocet & 7));
    if (++r->pocet < ROZPOZNAVAC_PIXELU) return 0;

    vypocet(0, r->pixely, skryt, vystup);
    for (o = 0; o < k_neur_vystup; ++o) odpoved[o] = vystup[o] >= 0.5f ? '1' : '0';
    rozpoznavac_zacni(r);
    return 1;
}
