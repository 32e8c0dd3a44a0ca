/*
 * The forward passes behind the answers, for the host's tests and probes:
 * not part of the recogniser's interface (rozpoznavac.h), since each is
 * defined only by the builds it names.
 */
#ifndef FIRMWARE_ROZPOZNAVAC_VNITREK_H
#define FIRMWARE_ROZPOZNAVAC_VNITREK_H

#include "rozpoznavac.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A plain export and the float and avr profiles: the forward pass on 88
 * input values (pixel p = row * 8 + column, 1 black): the outputs of the
 * hidden and of the output layer, each in [0, 1]. */
void rozpoznavac_vypocet(const float vstup[ROZPOZNAVAC_PIXELU], float skryt[ROZPOZNAVAC_SKRYTYCH],
                         float vystup[ROZPOZNAVAC_ODPOVEDI]);

/* The int8 and int16 profiles: the forward pass on a frame's pixels (as in
 * Rozpoznavac, pixel p in bit p & 7 of byte p >> 3): the hidden outputs
 * 0..255 and each output's integer sum; output o is active when its sum
 * reaches the profile's limit. */
void rozpoznavac_vypocet8(const unsigned char pixely[ROZPOZNAVAC_BAJTU], uint8_t skryt[ROZPOZNAVAC_SKRYTYCH],
                          int32_t vystup[ROZPOZNAVAC_ODPOVEDI]);

#ifdef __cplusplus
}
#endif

#endif
