/* A simulated ATmega328P over simavr; see avr_cip.h. */
#define _POSIX_C_SOURCE 200809L
#include "sim/avr_cip.h"
#include "sim/avr_elf.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_io.h>
#include <sim_irq.h>

#define FRONTA 4096 /* a power of two */

struct AvrCip {
    avr_t* avr;
    avr_uart_t* uart;
    avr_irq_t* vstup;
    unsigned char prijem[FRONTA];
    size_t prijemOd, prijemDo;
    /* Each sent byte with the cycle its stop bit ends: it reaches the
     * line's far end then, not at the UDR0 write. */
    unsigned char odeslano[FRONTA];
    uint64_t dorazi[FRONTA];
    size_t odeslanoOd, odeslanoDo;
    uint64_t linkaVolna; /* when the last byte sent has left the line */
    uint64_t zacatekVypoctu, mereni;
    int maMereni, pocita, ledSviti;
    uint16_t volnaOd;        /* the first RAM address above data and bss */
    elf_firmware_t firmware; /* kept for a fresh chip */
};

/* The ATmega328P's memories. */
#define FLASH_BAJTU 32768u
#define RAM_BAJTU 2048u
#define EEPROM_BAJTU 1024u
/* Where RAM starts in the data space, and the pattern the free RAM is
 * filled with at load, to see how deep the stack went. */
#define RAM_OD 0x100u
#define VZOR_ZASOBNIKU 0xa5u
/* GPIOR0 in the data space: the firmware's "computing" marker. */
#define GPIOR0_ADRESA 0x3E

/* simavr's messages without its colour codes (ESC [ … letter) and with
 * any other control byte shown as \xHH, a line each. */
static void zaznam(avr_t* avr, const int uroven, const char* format, va_list ap) {
    char text[512], cisty[512], vypis[2048];
    size_t i = 0, n = 0;
    int delka;
    /* simavr's own chatter (configuration, traces) is not for the user. */
    (void)avr;
    if (uroven > LOG_ERROR || uroven == LOG_OUTPUT) return;
    delka = vsnprintf(text, sizeof text, format, ap);
    if (delka < 0) return;
    delka = delka < (int)sizeof text ? delka : (int)sizeof text - 1;
    while (i < (size_t)delka) {
        if (text[i] == '\033' && i + 1 < (size_t)delka && text[i + 1] == '[') {
            i += 2;
            while (i < (size_t)delka && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] < 0x40) ++i;
            if (i < (size_t)delka) ++i; /* the final letter */
        } else if (text[i] == '\n' || text[i] == '\r') {
            ++i; /* one line: the newline is added below */
        } else {
            cisty[n++] = text[i++];
        }
    }
    if (n == 0) return;
    fprintf(stderr, "mcu-avr: simavr: %s\n", avr_tisknutelne(vypis, sizeof vypis, cisty, n));
}

/* The pacing of a run is the caller's: a sleeping chip costs no waiting. */
static void spanek(avr_t* avr, avr_cycle_count_t jak_dlouho) {
    (void)avr;
    (void)jak_dlouho;
}

/* A cycle timer every 0.1 ms: a sleeping chip jumps to its next timer
 * event, which may be seconds away, and a caller that paces the run or
 * feeds bytes needs it to come back sooner. */
#define TIK_CYKLU (AVR_CIP_FREKVENCE / 10000)
static avr_cycle_count_t tik(avr_t* avr, avr_cycle_count_t kdy, void* param) {
    (void)avr;
    (void)param;
    return kdy + TIK_CYKLU;
}

static void na_vystup(struct avr_irq_t* irq, uint32_t hodnota, void* param) {
    AvrCip* c = param;
    /* On the line once the bytes before it have left, for as long as the
     * UART's frame takes at its baud rate. */
    const uint64_t od = c->avr->cycle > c->linkaVolna ? c->avr->cycle : c->linkaVolna;
    (void)irq;
    c->linkaVolna = od + c->uart->cycles_per_byte;
    if (c->odeslanoDo - c->odeslanoOd < FRONTA) { /* a full queue drops, like a line nobody reads */
        c->dorazi[c->odeslanoDo % FRONTA] = c->linkaVolna;
        c->odeslano[c->odeslanoDo++ % FRONTA] = (unsigned char)hodnota;
    }
}

static void na_led(struct avr_irq_t* irq, uint32_t hodnota, void* param) {
    AvrCip* c = param;
    (void)irq;
    c->ledSviti = hodnota != 0;
}

/* simavr leaves a written register's value to the hook. */
static void na_znacku(avr_t* avr, avr_io_addr_t adresa, uint8_t hodnota, void* param) {
    AvrCip* c = param;
    avr->data[adresa] = hodnota;
    if (hodnota && !c->pocita) {
        c->zacatekVypoctu = avr->cycle;
    } else if (!hodnota && c->pocita) {
        c->mereni = avr->cycle - c->zacatekVypoctu;
        c->maMereni = 1;
    }
    c->pocita = hodnota != 0;
}

/* errno as the Czech reason after "nelze číst: ". */
static const char* duvod(int chyba) {
    switch (chyba) {
    case ENOENT: return "soubor nebo složka neexistuje";
    case EACCES: return "přístup odepřen";
    case ENOTDIR: return "část cesty není složka";
    case ELOOP: return "příliš mnoho symbolických odkazů";
    case ENAMETOOLONG: return "jméno je příliš dlouhé";
    case EIO: return "chyba vstupu nebo výstupu";
    case ENOMEM: return "nedostatek paměti";
    default: return strerror(chyba);
    }
}

static const char* co_to_je(mode_t m) {
    return S_ISDIR(m)                 ? "složka"
           : S_ISFIFO(m)              ? "roura"
           : S_ISSOCK(m)              ? "soket"
           : S_ISCHR(m) || S_ISBLK(m) ? "zařízení"
                                      : "zvláštní soubor";
}

/* The file, a regular one (a FIFO or a device is not opened, where the open
 * itself could wait or act), whole in *data, its descriptor open for
 * simavr to read the same file. The descriptor, or -1 with a message. */
static int nacti_soubor(const char* elf, const char* jmeno, unsigned char** data, size_t* delka, char* chyba,
                        size_t velikost) {
    struct stat st;
    int fd;
    size_t n = 0;
    if (stat(elf, &st) != 0) {
        snprintf(chyba, velikost, "soubor „%s“ nelze číst: %s", jmeno, duvod(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(chyba, velikost, "„%s“ není soubor s firmwarem: je to %s", jmeno, co_to_je(st.st_mode));
        return -1;
    }
    /* Non-blocking: a FIFO put in its place meanwhile does not hold the open. */
    fd = open(elf, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        snprintf(chyba, velikost, "soubor „%s“ nelze číst: %s", jmeno, duvod(errno));
        if (fd >= 0) close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(chyba, velikost, "„%s“ není soubor s firmwarem: je to %s", jmeno, co_to_je(st.st_mode));
        close(fd);
        return -1;
    }
    if ((uint64_t)st.st_size > AVR_ELF_NEJVIC) {
        snprintf(chyba, velikost, "soubor „%s“ je příliš velký na firmware (%lld bajtů, nejvýš %u)", jmeno,
                 (long long)st.st_size, AVR_ELF_NEJVIC);
        close(fd);
        return -1;
    }
    /* One byte more than it says it has: a file that grows is seen. */
    *data = malloc((size_t)st.st_size + 1);
    if (!*data) {
        snprintf(chyba, velikost, "soubor „%s“ nelze číst: %s", jmeno, duvod(ENOMEM));
        close(fd);
        return -1;
    }
    for (;;) {
        const ssize_t r = read(fd, *data + n, (size_t)st.st_size + 1 - n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            snprintf(chyba, velikost, "soubor „%s“ nelze číst: %s", jmeno, duvod(errno));
            free(*data);
            close(fd);
            return -1;
        }
        if (r == 0 || (n += (size_t)r) > (size_t)st.st_size) break;
    }
    if (n != (size_t)st.st_size) {
        snprintf(chyba, velikost, "soubor „%s“ se mění, zatímco se čte", jmeno);
        free(*data);
        close(fd);
        return -1;
    }
    *delka = n;
    return fd;
}

/* The firmware read by simavr from the file checked, through its open
 * descriptor (a name could meanwhile name another file). 0 or -1 with a
 * message. */
static int nacti_firmware(const char* elf, elf_firmware_t* f, char* chyba, size_t velikost) {
    char jmeno[256], cesta[64];
    unsigned char* data = NULL;
    size_t delka = 0;
    char proc[256];
    int fd, vysledek;
    avr_tisknutelne(jmeno, sizeof jmeno, elf, strlen(elf));
    fd = nacti_soubor(elf, jmeno, &data, &delka, chyba, velikost);
    if (fd < 0) return -1;
    vysledek = avr_elf_over(data, delka, proc, sizeof proc);
    free(data);
    if (vysledek != 0) {
        snprintf(chyba, velikost, "soubor „%s“ %s", jmeno, proc);
        close(fd);
        return -1;
    }
    snprintf(cesta, sizeof cesta, "/proc/self/fd/%d", fd);
    vysledek = elf_read_firmware(access(cesta, R_OK) == 0 ? cesta : elf, f);
    close(fd);
    if (vysledek != 0) {
        snprintf(chyba, velikost, "soubor „%s“ není ELF firmwaru AVR, který simavr přečte", jmeno);
        return -1;
    }
    /* Code and the start values of data both lie in flash. */
    if (f->flashbase != 0 || f->flashsize > FLASH_BAJTU || (uint64_t)f->datasize + f->bsssize > RAM_BAJTU ||
        f->eesize > EEPROM_BAJTU) {
        snprintf(chyba, velikost,
                 "soubor „%s“ se nevejde do ATmega328P: %lu bajtů flash (má %u), %lu RAM (%u), %lu EEPROM (%u)", jmeno,
                 (unsigned long)f->flashbase + f->flashsize, FLASH_BAJTU, (unsigned long)f->datasize + f->bsssize,
                 RAM_BAJTU, (unsigned long)f->eesize, EEPROM_BAJTU);
        return -1;
    }
    return 0;
}
/* simavr times a received or sent byte as start + data + parity + stop bits
 * whether or not parity is on; a real 8N1 line has no parity bit. */
static void oprav_delku_bajtu(AvrCip* c) {
    avr_t* avr = c->avr;
    avr_uart_t* u = c->uart;
    const uint32_t ubrr = avr_regbit_get(avr, u->ubrrl) | ((uint32_t)avr_regbit_get(avr, u->ubrrh) << 8);
    static const int datove[] = {5, 6, 7, 8, 8, 8, 8, 9};
    const int bity = datove[avr_regbit_get(avr, u->ucsz) | (avr_regbit_get(avr, u->ucsz2) << 2)];
    const int parita = u->r_ucsrc && (avr->data[u->r_ucsrc] & 0x30) != 0; /* UPMn1:0 */
    const int slovo = 1 + bity + parita + 1 + avr_regbit_get(avr, u->usbs);
    const avr_cycle_count_t bit = (avr_cycle_count_t)(ubrr + 1) * (avr_regbit_get(avr, u->u2x) ? 8 : 16);
    u->cycles_per_byte = bit * (avr_cycle_count_t)slovo;
}

/* What elf_read_firmware allocated. */
static void uvolni_firmware(elf_firmware_t* f) {
    uint32_t i;
    free(f->flash);
    free(f->eeprom);
    free(f->fuse);
    free(f->lockbits);
    for (i = 0; i < f->symbolcount; ++i) free(f->symbol[i]);
    free(f->symbol);
    memset(f, 0, sizeof *f);
}

/* A new chip in c->avr with the firmware loaded, at cycle 0, its UART and
 * GPIOR0 hooked up; the queues and the measurement empty. 0 or -1 with a
 * message. */
static int postav_cip(AvrCip* c, char* chyba, size_t velikost) {
    uint32_t priznaky = 0;
    avr_io_t* io;
    c->prijemOd = c->prijemDo = c->odeslanoOd = c->odeslanoDo = 0;
    c->zacatekVypoctu = c->mereni = c->linkaVolna = 0;
    c->maMereni = c->pocita = c->ledSviti = 0;
    c->avr = avr_make_mcu_by_name("atmega328p");
    if (!c->avr || avr_init(c->avr) != 0) {
        snprintf(chyba, velikost, "simavr nemá ATmega328P");
        free(c->avr);
        c->avr = NULL;
        return -1;
    }
    c->firmware.frequency = AVR_CIP_FREKVENCE;
    strcpy(c->firmware.mmcu, "atmega328p");
    avr_load_firmware(c->avr, &c->firmware);
    c->avr->frequency = AVR_CIP_FREKVENCE;
    c->volnaOd = (uint16_t)(RAM_OD + c->firmware.datasize + c->firmware.bsssize);
    memset(c->avr->data + c->volnaOd, VZOR_ZASOBNIKU, RAM_OD + RAM_BAJTU - c->volnaOd);
    c->avr->sleep = spanek;
    c->avr->log = LOG_ERROR;

    /* No console echo of the UART and no sleeps in polling loops. */
    avr_ioctl(c->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &priznaky);
    c->uart = NULL;
    for (io = c->avr->io_port; io; io = io->next)
        if (io->kind && strcmp(io->kind, "uart") == 0 && ((avr_uart_t*)io)->name == '0') c->uart = (avr_uart_t*)io;
    if (!c->uart) {
        snprintf(chyba, velikost, "ATmega328P v simavr nemá UART0");
        avr_terminate(c->avr);
        free(c->avr);
        c->avr = NULL;
        return -1;
    }
    c->vstup = avr_io_getirq(c->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(c->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), na_vystup, c);
    avr_irq_register_notify(avr_io_getirq(c->avr, AVR_IOCTL_IOPORT_GETIRQ('B'), IOPORT_IRQ_PIN5), na_led, c);
    avr_register_io_write(c->avr, GPIOR0_ADRESA, na_znacku, c);
    avr_cycle_timer_register(c->avr, TIK_CYKLU, tik, c);
    return 0;
}

AvrCip* avr_cip_otevri(const char* elf, char* chyba, size_t velikost) {
    AvrCip* c = calloc(1, sizeof *c);
    avr_global_logger_set(zaznam);
    if (!c) {
        snprintf(chyba, velikost, "nedostatek paměti");
        return NULL;
    }
    if (nacti_firmware(elf, &c->firmware, chyba, velikost) != 0 || postav_cip(c, chyba, velikost) != 0) {
        uvolni_firmware(&c->firmware);
        free(c);
        return NULL;
    }
    return c;
}

int avr_cip_znovu(AvrCip* c, char* chyba, size_t velikost) {
    avr_terminate(c->avr);
    free(c->avr);
    c->avr = NULL;
    return postav_cip(c, chyba, velikost);
}

void avr_cip_zavri(AvrCip* c) {
    if (!c) return;
    if (c->avr) {
        avr_terminate(c->avr);
        free(c->avr);
    }
    uvolni_firmware(&c->firmware);
    free(c);
}

size_t avr_cip_prijmi(AvrCip* c, const unsigned char* data, size_t delka) {
    size_t n = 0;
    while (n < delka && c->prijemDo - c->prijemOd < FRONTA) c->prijem[c->prijemDo++ % FRONTA] = data[n++];
    return n;
}

size_t avr_cip_odeslane(AvrCip* c, unsigned char* data, size_t max) {
    size_t n = 0;
    while (n < max && c->odeslanoOd < c->odeslanoDo && c->dorazi[c->odeslanoOd % FRONTA] <= c->avr->cycle)
        data[n++] = c->odeslano[c->odeslanoOd++ % FRONTA];
    if (c->odeslanoOd == c->odeslanoDo) c->odeslanoOd = c->odeslanoDo = 0;
    return n;
}

int avr_cip_bez(AvrCip* c, uint64_t do_cyklu) {
    while (c->avr->cycle < do_cyklu) {
        int stav;
        /* Into the UART's receive queue while it has room and the receiver is
         * on (simavr drops what comes before); its XON/XOFF signals are not
         * raised before the firmware first reads the UART. */
        while (c->prijemOd < c->prijemDo && avr_regbit_get(c->avr, c->uart->rxen) &&
               ((c->uart->input.write + 1) & (uart_fifo_fifo_size - 1)) != c->uart->input.read)
            avr_raise_irq(c->vstup, c->prijem[c->prijemOd++ % FRONTA]);
        if (c->prijemOd == c->prijemDo) c->prijemOd = c->prijemDo = 0;
        oprav_delku_bajtu(c);
        stav = avr_run(c->avr);
        if (stav == cpu_Done || stav == cpu_Crashed) return -1;
    }
    return 0;
}

uint64_t avr_cip_cyklus(const AvrCip* c) { return c->avr->cycle; }

size_t avr_cip_ve_fronte(const AvrCip* c) { return c->prijemDo - c->prijemOd; }

void avr_cip_zahod(AvrCip* c) {
    c->prijemOd = c->prijemDo = 0;
    c->odeslanoOd = c->odeslanoDo = 0;
}

int avr_cip_led(const AvrCip* c) { return c->ledSviti; }

const char* avr_cip_stav(const AvrCip* c) {
    switch (c->avr->state) {
    case cpu_Done: return "firmware se zastavil (spí nebo se točí s vypnutým přerušením)";
    case cpu_Crashed: return "firmware havaroval";
    case cpu_Sleeping: return "spí";
    default: return "běží";
    }
}

int avr_cip_ceka(const AvrCip* c) {
    /* A byte still in UDR0 goes out while the chip sleeps (a firmware that
     * sends by interrupt sleeps between bytes): not idle yet. */
    const int vysila = !avr_regbit_get(c->avr, c->uart->udrc.raised);
    return c->avr->state == cpu_Sleeping && !vysila && c->linkaVolna <= c->avr->cycle && c->prijemOd == c->prijemDo &&
           c->uart->input.read == c->uart->input.write;
}

int avr_cip_mereni(AvrCip* c, uint64_t* cyklu) {
    if (!c->maMereni) return 0;
    c->maMereni = 0;
    *cyklu = c->mereni;
    return 1;
}

unsigned avr_cip_zasobnik(const AvrCip* c) {
    unsigned a = c->volnaOd;
    while (a < RAM_OD + RAM_BAJTU && c->avr->data[a] == VZOR_ZASOBNIKU) ++a;
    return RAM_OD + RAM_BAJTU - a;
}

unsigned avr_cip_ram(const AvrCip* c) { return (unsigned)(c->volnaOd - RAM_OD); }
