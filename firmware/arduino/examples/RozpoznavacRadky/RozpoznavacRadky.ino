// A picture built in the sketch as 11 rows of 8 pixels, one byte a row
// (bit 7 the leftmost pixel, 1 black), as a touch grid, a camera or another
// program would hand it over, recognised with one call. Over Serial at 9600
// baud: the sketch's own picture at start and after an empty line, and one
// picture per line sent as 22 hex digits (the 11 rows), each answered with
// the ten answer characters and the digit (-1: none or not one).
#include <rozpoznavac.h>

// The profile is known when the sketch compiles, too.
#if defined(ROZPOZNAVAC_PROFIL_AVR)
#define VYPOCET "float ve flash"
#else
#define VYPOCET "celá čísla"
#endif

// A "1" drawn row by row, top row first.
static const RozpoznavacObrazek jednicka = {
    0x00,  // ........
    0x0c,  // ....##..
    0x1c,  // ...###..
    0x3c,  // ..####..
    0x0c,  // ....##..
    0x0c,  // ....##..
    0x0c,  // ....##..
    0x0c,  // ....##..
    0x0c,  // ....##..
    0x3f,  // ..######
    0x00,  // ........
};

static void vypisOdpoved(const RozpoznavacObrazek obrazek) {
    char odpoved[ROZPOZNAVAC_ODPOVEDI];
    rozpoznavac_obrazek(obrazek, odpoved);  // output o stands for the digit 9 - o
    Serial.write(odpoved, ROZPOZNAVAC_ODPOVEDI);
    Serial.print(' ');
    Serial.println(rozpoznavac_cislice(obrazek));
}

static int hex(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static RozpoznavacObrazek prijaty;
static int cislic;  // hex digits of the current line; -1 after a bad character

static void ukazVlastni() {
    Serial.print(F("Profil "));
    Serial.print(rozpoznavac_profil());
    Serial.println(F(" (" VYPOCET ")"));
    for (int r = 0; r < ROZPOZNAVAC_BAJTU; ++r) {
        for (int s = 0; s < 8; ++s) Serial.print(jednicka[r] & (0x80 >> s) ? '#' : '.');
        Serial.println();
    }
    vypisOdpoved(jednicka);
}

void setup() {
    Serial.begin(9600);
    ukazVlastni();
}

void loop() {
    if (Serial.available() <= 0) return;
    const int c = Serial.read();
    if (c == '\n') {
        if (cislic == 2 * ROZPOZNAVAC_BAJTU) vypisOdpoved(prijaty);
        else if (cislic == 0) ukazVlastni();
        else Serial.println(F("? 22 hex číslic, řádek po řádku"));
        cislic = 0;
        return;
    }
    const int h = hex(c);
    if (h < 0) {
        if (c != '\r' && c != ' ') cislic = -1;
        return;
    }
    if (cislic < 0 || cislic >= 2 * ROZPOZNAVAC_BAJTU) {
        cislic = -1;
        return;
    }
    if (cislic % 2 == 0) prijaty[cislic / 2] = (unsigned char)(h << 4);
    else prijaty[cislic / 2] |= (unsigned char)h;
    ++cislic;
}
