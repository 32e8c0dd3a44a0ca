/* The firmware file's checks before simavr reads it; see avr_elf.h. */
#include "sim/avr_elf.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The ELF format's numbers used here (as in <elf.h>, kept here so the check
 * reads the bytes alone, on any host). */
enum {
    HLAVICKA_BAJTU = 52, /* Elf32_Ehdr */
    SEKCE_BAJTU = 40,    /* Elf32_Shdr */
    SEGMENT_BAJTU = 32,  /* Elf32_Phdr */
    SYMBOL_BAJTU = 16,   /* Elf32_Sym */
    TRIDA_32 = 1,
    DATA_LSB = 1,
    STROJ_AVR = 83,
    SEKCE_NULL = 0,
    SEKCE_PROGBITS = 1,
    SEKCE_SYMTAB = 2,
    SEKCE_STRTAB = 3,
    SEKCE_NOTE = 7,
    SEKCE_NOBITS = 8,
    SEKCE_KOMPRIMOVANA = 0x800 /* SHF_COMPRESSED: libelf hands out the packed bytes */
};

/* e_flags' low bits name the AVR family (avr-gcc's -mmcu picks it). An
 * ATmega328P is avr5; code for the smaller families uses only instructions
 * it has. 0: a file that does not say. */
#define RODINA_MASKA 0x7fu
enum {
    RODINA_NEUVEDENA = 0,
    RODINA_AVR1 = 1,
    RODINA_AVR2 = 2,
    RODINA_AVR25 = 25,
    RODINA_AVR3 = 3,
    RODINA_AVR31 = 31,
    RODINA_AVR35 = 35,
    RODINA_AVR4 = 4,
    RODINA_AVR5 = 5
};
static const unsigned rodiny_cipu[] = {RODINA_NEUVEDENA, RODINA_AVR1,  RODINA_AVR2, RODINA_AVR25, RODINA_AVR3,
                                       RODINA_AVR31,     RODINA_AVR35, RODINA_AVR4, RODINA_AVR5};

/* The chip by the names avr-gcc writes into the device note and simavr's
 * .mmcu section. */
#define CIP "atmega328p"

/* simavr keeps every symbol in an array it sorts by insertion: more than
 * this many would take it seconds. A sketch's ELF has a few thousand. */
#define NEJVIC_SYMBOLU 16384u

/* simavr's .mmcu tags (avr_mcu_section.h) and the room it copies them into. */
enum {
    MMCU_NAZEV = 1,
    MMCU_FREKVENCE = 2,
    MMCU_AREF = 5,
    MMCU_PRIKAZ = 10,
    MMCU_VCD_IRQ = 16,
    MMCU_PULL_UP = 17,
    MMCU_NAZEV_BAJTU = 64
};

typedef struct {
    const unsigned char* data;
    size_t delka;
    char* proc;
    size_t velikost;
    uint32_t shoff, phoff;
    unsigned shnum, phnum, shstrndx;
} Soubor;

typedef struct {
    uint32_t jmeno, typ, priznaky, offset, velikost, odkaz, polozka;
} Sekce;

static uint32_t u16(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t u32(const unsigned char* p) { return u16(p) | u16(p + 2) << 16; }

static int chyba(const Soubor* s, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(s->proc, s->velikost, format, ap);
    va_end(ap);
    return -1;
}

static int v_souboru(const Soubor* s, uint64_t od, uint64_t kolik) { return od <= s->delka && kolik <= s->delka - od; }

static Sekce sekce(const Soubor* s, unsigned i) {
    const unsigned char* p = s->data + s->shoff + (size_t)i * SEKCE_BAJTU;
    Sekce v;
    v.jmeno = u32(p);
    v.typ = u32(p + 4);
    v.priznaky = u32(p + 8);
    v.offset = u32(p + 16);
    v.velikost = u32(p + 20);
    v.odkaz = u32(p + 24);
    v.polozka = u32(p + 36);
    return v;
}

/* A string table every name in which ends inside it. */
static int je_tabulka_jmen(const Soubor* s, const Sekce* t) {
    return t->typ == SEKCE_STRTAB && !(t->priznaky & SEKCE_KOMPRIMOVANA) && t->velikost > 0 &&
           s->data[t->offset + t->velikost - 1] == '\0';
}

static int over_hlavicku(Soubor* s) {
    const unsigned char* h = s->data;
    if (s->delka < 4 || memcmp(h, "\177ELF", 4) != 0) return chyba(s, "není ELF firmwaru AVR (chybí hlavička ELF)");
    if (s->delka < 6 || h[4] != TRIDA_32 || h[5] != DATA_LSB)
        return chyba(s, "není ELF firmwaru AVR (není 32bitový little-endian jako ELF pro AVR)");
    if (s->delka < HLAVICKA_BAJTU) return chyba(s, "je zkrácený (hlavička ELF je neúplná)");
    if (u16(h + 18) != STROJ_AVR)
        return chyba(s, "není ELF firmwaru AVR (je pro stroj %u, ne pro AVR, %u)", (unsigned)u16(h + 18),
                     (unsigned)STROJ_AVR);
    s->phoff = u32(h + 28);
    s->shoff = u32(h + 32);
    s->phnum = u16(h + 44);
    s->shnum = u16(h + 48);
    s->shstrndx = u16(h + 50);
    return 0;
}

static int over_rodinu(const Soubor* s) {
    const unsigned rodina = u32(s->data + 36) & RODINA_MASKA;
    size_t i;
    for (i = 0; i < sizeof rodiny_cipu / sizeof rodiny_cipu[0]; ++i)
        if (rodina == rodiny_cipu[i]) return 0;
    return chyba(s, "je pro jinou rodinu AVR (avr%u), ne pro avr5 čipu ATmega328P", rodina);
}

/* The program and section header tables inside the file; the section
 * names' table a string table. */
static int over_tabulky(const Soubor* s) {
    const unsigned char* h = s->data;
    Sekce jmena;
    unsigned i;
    if ((s->phnum && (u16(h + 42) != SEGMENT_BAJTU || !v_souboru(s, s->phoff, (uint64_t)s->phnum * SEGMENT_BAJTU))) ||
        !s->shnum || u16(h + 46) != SEKCE_BAJTU || !v_souboru(s, s->shoff, (uint64_t)s->shnum * SEKCE_BAJTU))
        return chyba(s, "je zkrácený nebo poškozený (jeho tabulky hlaviček leží mimo jeho %zu bajtů)", s->delka);
    for (i = 0; i < s->phnum; ++i) {
        const unsigned char* p = h + s->phoff + (size_t)i * SEGMENT_BAJTU;
        if (!v_souboru(s, u32(p + 4), u32(p + 16)))
            return chyba(s, "je zkrácený nebo poškozený (segment %u leží mimo jeho %zu bajtů)", i, s->delka);
    }
    for (i = 0; i < s->shnum; ++i) {
        const Sekce x = sekce(s, i);
        if (x.typ == SEKCE_NULL && x.velikost != 0)
            return chyba(s, "je poškozený (sekce %u typu NULL má velikost %lu)", i, (unsigned long)x.velikost);
        if (x.typ != SEKCE_NOBITS && !v_souboru(s, x.offset, x.velikost))
            return chyba(s, "je zkrácený nebo poškozený (sekce %u leží mimo jeho %zu bajtů)", i, s->delka);
    }
    if (s->shstrndx >= s->shnum || (jmena = sekce(s, s->shstrndx), !je_tabulka_jmen(s, &jmena)))
        return chyba(s, "je poškozený (nemá tabulku jmen sekcí)");
    for (i = 0; i < s->shnum; ++i)
        if (sekce(s, i).jmeno >= jmena.velikost)
            return chyba(s, "je poškozený (jméno sekce %u leží mimo tabulku jmen)", i);
    return 0;
}

static int over_symboly(const Soubor* s, const Sekce* t, unsigned i, uint64_t* symbolu) {
    Sekce jmena;
    uint32_t k;
    if (t->polozka != SYMBOL_BAJTU || (t->priznaky & SEKCE_KOMPRIMOVANA) || t->odkaz >= s->shnum ||
        (jmena = sekce(s, t->odkaz), !je_tabulka_jmen(s, &jmena)))
        return chyba(s, "je poškozený (tabulka symbolů v sekci %u)", i);
    for (k = 0; k + SYMBOL_BAJTU <= t->velikost; k += SYMBOL_BAJTU)
        if (u32(s->data + t->offset + k) >= jmena.velikost)
            return chyba(s, "je poškozený (jméno symbolu v sekci %u leží mimo tabulku jmen)", i);
    *symbolu += t->velikost / SYMBOL_BAJTU;
    if (*symbolu > NEJVIC_SYMBOLU) return chyba(s, "má příliš mnoho symbolů (víc než %u)", NEJVIC_SYMBOLU);
    return 0;
}

/* simavr's own section: tags of a type byte and a length byte. Only the
 * chip's description is taken; a trace file or a console that simavr would
 * open for the firmware is not mcu-avr's to give. */
static int over_mmcu(const Soubor* s, const Sekce* t) {
    const unsigned char* p = s->data + t->offset;
    uint32_t zbyva = t->velikost;
    while (zbyva > 0) {
        unsigned znacka, delka;
        if (zbyva < 2 || (uint32_t)(delka = p[1]) + 2 > zbyva)
            return chyba(s, "je poškozený (sekce .mmcu končí uprostřed položky)");
        znacka = p[0];
        if (znacka >= MMCU_PRIKAZ && znacka <= MMCU_VCD_IRQ)
            return chyba(s, "žádá simavr o stopu VCD nebo konzoli (sekce .mmcu), což mcu-avr nedává");
        if (znacka > MMCU_PULL_UP) return chyba(s, "je poškozený (neznámá položka %u v sekci .mmcu)", znacka);
        if ((znacka >= MMCU_FREKVENCE && znacka <= MMCU_AREF && delka < 4) || (znacka == MMCU_PULL_UP && delka < 3))
            return chyba(s, "je poškozený (krátká položka %u v sekci .mmcu)", znacka);
        if (znacka == MMCU_NAZEV) {
            const unsigned char* konec = memchr(p + 2, '\0', delka < MMCU_NAZEV_BAJTU ? delka : MMCU_NAZEV_BAJTU);
            char nazev[2 * MMCU_NAZEV_BAJTU];
            if (!konec) return chyba(s, "je poškozený (název čipu v sekci .mmcu)");
            if (strcmp((const char*)p + 2, CIP) != 0)
                return chyba(s, "je pro čip %s (sekce .mmcu), ne pro ATmega328P",
                             avr_tisknutelne(nazev, sizeof nazev, (const char*)p + 2, (size_t)(konec - p - 2)));
        }
        p += 2 + delka;
        zbyva -= 2 + delka;
    }
    return 0;
}

/* avr-gcc's device note: "AVR" and the memories' bounds, then a table of
 * string offsets and the strings, the first of which names the device. */
static int over_poznamku_cipu(const Soubor* s, const Sekce* t) {
    const unsigned char* p = s->data + t->offset;
    const uint32_t n = t->velikost;
    uint32_t jmeno, popis, tabulka, retezce, od;
    const unsigned char* konec;
    char nazev[128];
    if (t->typ != SEKCE_NOTE || n < 16 || u32(p) != 4 || (popis = u32(p + 4)) > n - 16 ||
        memcmp(p + 12, "AVR", 4) != 0 || popis < 32 || (tabulka = u32(p + 40)) < 8 || tabulka > popis - 24)
        return chyba(s, "je poškozený (poznámka o čipu)");
    jmeno = u32(p + 44);
    retezce = 24 + tabulka;
    if (jmeno >= popis - retezce) return chyba(s, "je poškozený (poznámka o čipu)");
    od = 16 + retezce + jmeno;
    konec = memchr(p + od, '\0', popis - retezce - jmeno);
    if (!konec) return chyba(s, "je poškozený (poznámka o čipu)");
    if (strcmp((const char*)p + od, CIP) == 0) return 0;
    return chyba(s, "je pro čip %s, ne pro ATmega328P",
                 avr_tisknutelne(nazev, sizeof nazev, (const char*)p + od, (size_t)(konec - p - od)));
}

/* The sections simavr looks up by name hold data of the kind it copies.
 * Like simavr (libelf's walk), from section 1: section 0 is the table's
 * reserved entry. */
static int over_sekce(const Soubor* s) {
    static const char* const sdaty[] = {".text", ".data", ".eeprom", ".fuse", ".lock", ".mmcu"};
    const Sekce jmena = sekce(s, s->shstrndx);
    uint64_t symbolu = 0;
    int fuse = 0, lock = 0;
    unsigned i;
    size_t k;
    for (i = 1; i < s->shnum; ++i) {
        const Sekce x = sekce(s, i);
        const char* nazev = (const char*)s->data + jmena.offset + x.jmeno;
        for (k = 0; k < sizeof sdaty / sizeof sdaty[0]; ++k)
            if (strcmp(nazev, sdaty[k]) == 0 && (x.typ != SEKCE_PROGBITS || (x.priznaky & SEKCE_KOMPRIMOVANA)))
                return chyba(s, "je poškozený (sekce %s nemá data)", sdaty[k]);
        if (strcmp(nazev, ".bss") == 0 && x.typ != SEKCE_NOBITS && x.typ != SEKCE_PROGBITS)
            return chyba(s, "je poškozený (sekce .bss)");
        fuse |= strcmp(nazev, ".fuse") == 0;
        lock |= strcmp(nazev, ".lock") == 0;
        if (x.typ == SEKCE_SYMTAB && over_symboly(s, &x, i, &symbolu) != 0) return -1;
        if (strcmp(nazev, ".mmcu") == 0 && over_mmcu(s, &x) != 0) return -1;
        if (strcmp(nazev, ".note.gnu.avr.deviceinfo") == 0 && over_poznamku_cipu(s, &x) != 0) return -1;
    }
    /* simavr takes the lock bits from the fuses' section. */
    if (lock && !fuse) return chyba(s, "je poškozený (sekce .lock bez sekce .fuse)");
    return 0;
}

int avr_elf_over(const unsigned char* data, size_t delka, char* proc, size_t velikost) {
    Soubor s;
    memset(&s, 0, sizeof s);
    s.data = data;
    s.delka = delka;
    s.proc = proc;
    s.velikost = velikost;
    if (delka > AVR_ELF_NEJVIC)
        return chyba(&s, "je příliš velký na firmware (%zu bajtů, nejvýš %u)", delka, AVR_ELF_NEJVIC);
    if (over_hlavicku(&s) != 0 || over_rodinu(&s) != 0 || over_tabulky(&s) != 0 || over_sekce(&s) != 0) return -1;
    return 0;
}

/* The length of the UTF-8 character at p (at most n bytes), 0 when it is
 * none or a C1 control. */
static size_t znak_utf8(const unsigned char* p, size_t n) {
    size_t delka, i;
    uint32_t kod;
    if (p[0] < 0xC2 || p[0] > 0xF4) return 0;
    delka = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    if (delka > n) return 0;
    kod = p[0] & (0x7Fu >> delka);
    for (i = 1; i < delka; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        kod = kod << 6 | (p[i] & 0x3Fu);
    }
    if ((delka == 3 && kod < 0x800) || (delka == 4 && (kod < 0x10000 || kod > 0x10FFFF)) ||
        (kod >= 0xD800 && kod <= 0xDFFF) || (kod >= 0x80 && kod <= 0x9F))
        return 0;
    return delka;
}

char* avr_tisknutelne(char* kam, size_t velikost, const char* text, size_t delka) {
    const unsigned char* p = (const unsigned char*)text;
    size_t i = 0, n = 0;
    if (velikost == 0) return kam;
    while (i < delka) {
        const size_t znak = p[i] >= 0x20 && p[i] < 0x7F ? 1 : znak_utf8(p + i, delka - i);
        if (znak > 0) {
            if (n + znak >= velikost) break;
            memcpy(kam + n, p + i, znak);
            n += znak;
            i += znak;
        } else {
            if (n + 4 >= velikost) break;
            snprintf(kam + n, 5, "\\x%02x", p[i]);
            n += 4;
            ++i;
        }
    }
    kam[n] = '\0';
    return kam;
}
