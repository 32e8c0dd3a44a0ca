// One picture held in the sketch, recognised at start and again whenever a
// byte comes in: the picture and what the network makes of it go out over
// Serial at 9600 baud.
#include <rozpoznavac.h>
#ifdef __AVR__
#include <avr/pgmspace.h>  // the picture stays in flash
#else
#ifndef PROGMEM
#define PROGMEM
#endif
#ifndef pgm_read_byte
#define pgm_read_byte(p) (*(const unsigned char*)(p))
#endif
#endif

// A "2" as drawn in mcu-link: 11 rows of 8 pixels, top row first, '1' black.
static const char obrazek[ROZPOZNAVAC_PIXELU + 1] PROGMEM =
    "00000000"
    "00111110"
    "01100011"
    "01000001"
    "00000001"
    "00000001"
    "00000011"
    "00001110"
    "01111000"
    "01111110"
    "00000000";

static void rozpoznejObrazek() {
    Rozpoznavac r;
    rozpoznavac_zacni(&r);
    char odpoved[ROZPOZNAVAC_ODPOVEDI];
    for (int p = 0; p < ROZPOZNAVAC_PIXELU; ++p) {
        const char znak = (char)pgm_read_byte(obrazek + p);
        if (p % 8 == 0) Serial.println();
        Serial.print(znak == '1' ? '#' : '.');
        rozpoznavac_znak(&r, (unsigned char)znak, odpoved);
    }
    Serial.println();
    Serial.print(F("Odpověď: "));
    Serial.write(odpoved, ROZPOZNAVAC_ODPOVEDI);
    Serial.println();
    // As mcu-link reads the answer: output o stands for the digit 9 - o.
    int aktivnich = 0, cislice = 0;
    for (int o = 0; o < ROZPOZNAVAC_ODPOVEDI; ++o)
        if (odpoved[o] == '1') ++aktivnich, cislice = 9 - o;
    if (aktivnich == 1) {
        Serial.print(F("Znak byl rozpoznán jako "));
        Serial.println(cislice);
    } else if (aktivnich == 0) {
        Serial.println(F("Nenalezena žádná podobnost"));
    } else {
        Serial.println(F("Číslo nebylo jednoznačně rozpoznáno"));
    }
}

void setup() {
    Serial.begin(9600);
    rozpoznejObrazek();
}

void loop() {
    if (Serial.available() <= 0) return;
    while (Serial.available() > 0) Serial.read();
    rozpoznejObrazek();
}
