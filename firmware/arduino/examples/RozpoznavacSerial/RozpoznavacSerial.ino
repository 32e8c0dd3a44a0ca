// The recogniser as a sketch: frames of 88 characters '0'/'1' come in over
// Serial at 9600 baud (8N1) and each gets ten characters '0'/'1' back, as
// mcu-link and nettrain-cli verify expect; '?' asks which network the board
// runs. The LED toggles with every answer; between bytes an AVR sleeps.
#include <rozpoznavac.h>
#ifdef __AVR__
#include <avr/sleep.h>
#endif

static Rozpoznavac r;
static unsigned long posledniBajt;  // millis() when the last byte came

void setup() {
    Serial.begin(9600);
    pinMode(LED_BUILTIN, OUTPUT);
    rozpoznavac_zacni(&r);
}

void loop() {
    // A frame left unfinished for a second is dropped: a byte lost on the way
    // then spoils one frame, not every later one.
    if (r.pocet > 0 && millis() - posledniBajt > 1000) rozpoznavac_zacni(&r);
    if (Serial.available() <= 0) {
#ifdef __AVR__
        // Until the next interrupt: a received byte, or the millisecond tick.
        set_sleep_mode(SLEEP_MODE_IDLE);
        sleep_mode();
#endif
        return;
    }
    const int c = Serial.read();
    posledniBajt = millis();
    char odpoved[ROZPOZNAVAC_DOTAZ_DELKA];
    // Serial drops a byte it has no room for without a word: the sketch cannot
    // count line errors, and says so.
    if (c == ROZPOZNAVAC_DOTAZ) Serial.write(odpoved, rozpoznavac_dotaz(odpoved, ROZPOZNAVAC_CHYBY_NEZNAME));
    if (rozpoznavac_znak(&r, (unsigned char)c, odpoved)) {
        Serial.write(odpoved, ROZPOZNAVAC_ODPOVEDI);
        digitalWrite(LED_BUILTIN, !digitalRead(LED_BUILTIN));
    }
}
