/*
 * mcu-arm: a Cortex-M3 firmware on qemu's lm3s6965evb board (Debian's
 * qemu-system-arm), with UART0 on a pseudo-terminal.
 *
 *   mcu-arm [--stack] FIRMWARE.elf
 *
 * The first line on stdout is the pseudo-terminal a client opens (as with
 * mcu-sim and mcu-avr). The emulated chip runs as fast as qemu runs it and
 * its UART has no baud rate, so times measured over the terminal are not a
 * board's. Input is taken as fast as the firmware takes it (the terminal
 * holds a writer back meanwhile); when the last client closes the terminal,
 * what it left unread or unsent is dropped. qemu's own messages are shown
 * only when it ends by itself. With --stack it reports at the end how much
 * of the SRAM above .bss the stack has ever reached: the firmware's start-up
 * fills that with a pattern, and the words that lost it are read through
 * qemu's monitor.
 * SIGTERM, SIGINT and SIGHUP end qemu and then mcu-arm with status 0; qemu
 * ending by itself, or a failing terminal, with 1; bad arguments, a missing
 * qemu-system-arm and a file that is not a firmware for this board (not an
 * ARM ELF executable, truncated, outside the chip's flash and SRAM, no
 * vector table at address 0) with 2.
 */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE
#define _GNU_SOURCE

#include "terminal.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The LM3S6965's memories. */
#define FLASH_OD 0x00000000u
#define FLASH_DELKA (256u * 1024u)
#define SRAM_OD 0x20000000u
#define SRAM_DELKA (64u * 1024u)
/* Bytes handed to qemu ahead of the firmware at most: the rest waits in the
 * terminal, and is dropped there if the client leaves. */
#define PRIJEM_NAJEDNOU 64
/* qemu's messages kept for the report when it ends. */
#define ZPRAVY 2048
/* What the firmware's start-up leaves in free SRAM (firmware/cortex_m3.c). */
#define ZASOBNIK_VZOR 0x5AA5C33Cu

static const char k_qemu[] = "qemu-system-arm";

static void pouziti(FILE* kam) {
    fprintf(kam,
            "usage: mcu-arm [--stack] FIRMWARE.elf\n"
            "Runs a Cortex-M3 firmware on qemu's lm3s6965evb board (qemu-system-arm) with\n"
            "UART0 on a new pseudo-terminal, whose path is the first line printed.\n"
            "  --stack  at the end, the most stack the firmware used (on stderr)\n");
}

static int v_pameti(uint32_t od, uint32_t delka, uint32_t zacatek, uint32_t velikost) {
    return od >= zacatek && od - zacatek <= velikost && delka <= velikost - (od - zacatek);
}

/* Whether the file is a firmware this board can start: 0, or -1 and what
 * is wrong in chyba. *konecDat: where its SRAM segments end. */
static int zkontroluj_elf(const char* soubor, char* chyba, size_t mez, uint32_t* konecDat) {
    struct stat st;
    Elf32_Ehdr h;
    unsigned char* data = NULL;
    size_t velikost;
    int fd, i, vektory = 0;
    uint32_t sp = 0, start = 0;
    *konecDat = SRAM_OD;

    /* A FIFO or a device would block or never end: refused before opening. */
    if (stat(soubor, &st) != 0) {
        snprintf(chyba, mez, "%s: %s", soubor, strerror(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(chyba, mez, "%s: not a regular file", soubor);
        return -1;
    }
    if (st.st_size > 16 * 1024 * 1024) {
        snprintf(chyba, mez, "%s: too large for a firmware (%lld bytes)", soubor, (long long)st.st_size);
        return -1;
    }
    velikost = (size_t)st.st_size;
    fd = open(soubor, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        snprintf(chyba, mez, "%s: %s", soubor, strerror(errno));
        return -1;
    }
    data = malloc(velikost ? velikost : 1);
    if (!data || read(fd, data, velikost) != (ssize_t)velikost) {
        snprintf(chyba, mez, "%s: cannot read it", soubor);
        free(data);
        close(fd);
        return -1;
    }
    close(fd);

    if (velikost < sizeof h || memcmp(data, ELFMAG, SELFMAG) != 0) {
        snprintf(chyba, mez, "%s: not an ELF file", soubor);
        goto spatne;
    }
    memcpy(&h, data, sizeof h);
    if (h.e_ident[EI_CLASS] != ELFCLASS32 || h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_machine != EM_ARM ||
        h.e_type != ET_EXEC) {
        snprintf(chyba, mez, "%s: not an ARM firmware ELF file (not a 32-bit little-endian ARM executable)", soubor);
        goto spatne;
    }
    if (h.e_phnum == 0 || h.e_phnum > 64 || h.e_phentsize != sizeof(Elf32_Phdr) || h.e_phoff > velikost ||
        (size_t)h.e_phnum * sizeof(Elf32_Phdr) > velikost - h.e_phoff) {
        snprintf(chyba, mez, "%s: damaged ELF file (program headers outside the file)", soubor);
        goto spatne;
    }
    for (i = 0; i < h.e_phnum; ++i) {
        Elf32_Phdr p;
        memcpy(&p, data + h.e_phoff + (size_t)i * sizeof p, sizeof p);
        if (p.p_type != PT_LOAD || p.p_memsz == 0) continue;
        if (p.p_offset > velikost || p.p_filesz > velikost - p.p_offset || p.p_filesz > p.p_memsz) {
            snprintf(chyba, mez, "%s: damaged ELF file (a segment outside the file)", soubor);
            goto spatne;
        }
        if (!v_pameti(p.p_paddr, p.p_filesz, FLASH_OD, FLASH_DELKA) ||
            !(v_pameti(p.p_vaddr, p.p_memsz, FLASH_OD, FLASH_DELKA) ||
              v_pameti(p.p_vaddr, p.p_memsz, SRAM_OD, SRAM_DELKA))) {
            snprintf(chyba, mez,
                     "%s: does not fit the LM3S6965 (%u bytes at 0x%08x; flash is 256 KB at 0, SRAM 64 KB at "
                     "0x20000000)",
                     soubor, (unsigned)p.p_memsz, (unsigned)p.p_vaddr);
            goto spatne;
        }
        if (v_pameti(p.p_vaddr, p.p_memsz, SRAM_OD, SRAM_DELKA) && p.p_vaddr + p.p_memsz > *konecDat)
            *konecDat = p.p_vaddr + p.p_memsz;
        if (p.p_paddr == FLASH_OD && p.p_filesz >= 8) {
            memcpy(&sp, data + p.p_offset, 4);
            memcpy(&start, data + p.p_offset + 4, 4);
            vektory = 1;
        }
    }
    /* The core starts with the stack pointer and the reset handler (a
     * Thumb address, odd) from the first two words of flash. */
    if (!vektory || !v_pameti(sp, 0, SRAM_OD, SRAM_DELKA) || !(start & 1u) ||
        !v_pameti(start & ~1u, 2, FLASH_OD, FLASH_DELKA)) {
        snprintf(chyba, mez, "%s: no vector table at address 0 (not a firmware for this board)", soubor);
        goto spatne;
    }
    free(data);
    return 0;
spatne:
    free(data);
    return -1;
}

/* Whether a program of that name is on PATH. */
static int na_ceste(const char* program) {
    const char* cesta = getenv("PATH");
    char kandidat[PATH_MAX];
    while (cesta && *cesta) {
        const char* konec = strchr(cesta, ':');
        const size_t n = konec ? (size_t)(konec - cesta) : strlen(cesta);
        if (n > 0 && snprintf(kandidat, sizeof kandidat, "%.*s/%s", (int)n, cesta, program) < (int)sizeof kandidat &&
            access(kandidat, X_OK) == 0)
            return 1;
        cesta = konec ? konec + 1 : NULL;
    }
    return 0;
}

typedef struct {
    int fd;            /* the terminal's master */
    const char* jmeno; /* its slave, the client's end */
    int klient;        /* a client has the slave open */
    pid_t qemu;
    int doQemu, doQemuCteni, zQemu, zpravyQemu; /* its stdin (both ends), stdout, stderr */
    unsigned char ven[4096];                    /* the firmware's bytes not yet written to the terminal */
    size_t venOd, venDo;
    char zpravy[ZPRAVY + 1];
    size_t zpravDelka;
    char monitor[sizeof(((struct sockaddr_un*)0)->sun_path)]; /* qemu's monitor socket, or "" */
} Most;

static void nastav_neblokujici(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

/* qemu with the board's UART0 on its stdin and stdout. 0, or -1 with errno. */
static int spust_qemu(Most* m, const char* elf, const sigset_t* puvodni) {
    int vstup[2], vystup[2], zpravy[2];
    char monitor[sizeof m->monitor + 32] = "none";
    if (m->monitor[0]) snprintf(monitor, sizeof monitor, "unix:%s,server=on,wait=off", m->monitor);
    if (pipe(vstup) != 0) return -1;
    if (pipe(vystup) != 0 || pipe(zpravy) != 0) return -1;
    m->qemu = fork();
    if (m->qemu < 0) return -1;
    if (m->qemu == 0) {
        char* argv[] = {(char*)k_qemu,
                        "-M",
                        "lm3s6965evb",
                        "-nodefaults",
                        "-nic",
                        "none",
                        "-display",
                        "none",
                        "-monitor",
                        monitor,
                        "-no-reboot",
                        "-chardev",
                        "stdio,id=uart0,signal=off",
                        "-serial",
                        "chardev:uart0",
                        "-kernel",
                        (char*)elf,
                        NULL};
        /* qemu goes with mcu-arm, however mcu-arm ends. */
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1) _exit(127);
        dup2(vstup[0], 0);
        dup2(vystup[1], 1);
        dup2(zpravy[1], 2);
        close(vstup[0]);
        close(vstup[1]);
        close(vystup[0]);
        close(vystup[1]);
        close(zpravy[0]);
        close(zpravy[1]);
        close(m->fd);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        sigprocmask(SIG_SETMASK, puvodni, NULL);
        execvp(k_qemu, argv);
        fprintf(stderr, "%s: %s\n", k_qemu, strerror(errno));
        _exit(127);
    }
    close(vystup[1]);
    close(zpravy[1]);
    m->doQemu = vstup[1];
    m->doQemuCteni = vstup[0]; /* kept to drop what a leaving client sent */
    m->zQemu = vystup[0];
    m->zpravyQemu = zpravy[0];
    nastav_neblokujici(m->doQemu);
    nastav_neblokujici(m->doQemuCteni);
    nastav_neblokujici(m->zQemu);
    nastav_neblokujici(m->zpravyQemu);
    return 0;
}

/* Bytes waiting in the pipe to qemu. */
static int ve_fronte(const Most* m) {
    int n = 0;
    if (ioctl(m->doQemu, FIONREAD, &n) != 0) return 0;
    return n;
}

/* Whether a client is there (with no slave open the master reads as hung
 * up); when it has gone, nothing it left is for the next one. 0, or -1. */
static int hlidej_klienta(Most* m) {
    struct pollfd stav = {0, POLLIN, 0};
    stav.fd = m->fd;
    if (poll(&stav, 1, 0) < 0 && errno != EINTR) return -1;
    if (!(stav.revents & POLLHUP)) {
        m->klient = 1;
    } else if (m->klient) {
        unsigned char zahod[256];
        int s;
        m->klient = 0;
        tcflush(m->fd, TCIOFLUSH);
        /* What has reached the slave's input queue only the slave can drop. */
        if ((s = open(m->jmeno, O_RDWR | O_NOCTTY | O_NONBLOCK)) >= 0) {
            tcflush(s, TCIFLUSH);
            close(s);
        }
        while (read(m->doQemuCteni, zahod, sizeof zahod) > 0) {}
    }
    if (!m->klient) m->venOd = m->venDo = 0; /* a line nobody listens on */
    return 0;
}

/* The firmware's output, kept for the terminal (dropped while no client
 * listens). 0, 1 when qemu closed it, -1 on an error. */
static int z_qemu(Most* m) {
    for (;;) {
        ssize_t n;
        if (m->venDo == sizeof m->ven) {
            if (m->venOd == 0) return 0; /* full: qemu waits */
            memmove(m->ven, m->ven + m->venOd, m->venDo - m->venOd);
            m->venDo -= m->venOd;
            m->venOd = 0;
        }
        n = read(m->zQemu, m->ven + m->venDo, sizeof m->ven - m->venDo);
        if (n > 0) {
            if (m->klient) m->venDo += (size_t)n;
            continue;
        }
        if (n == 0) return 1;
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    }
}

static void zpravy_qemu(Most* m) {
    char buf[512];
    ssize_t n;
    while ((n = read(m->zpravyQemu, buf, sizeof buf)) > 0) {
        size_t k = (size_t)n;
        if (k > ZPRAVY) k = ZPRAVY;
        if (m->zpravDelka + k > ZPRAVY) {
            const size_t pryc = m->zpravDelka + k - ZPRAVY;
            memmove(m->zpravy, m->zpravy + pryc, m->zpravDelka - pryc);
            m->zpravDelka -= pryc;
        }
        memcpy(m->zpravy + m->zpravDelka, buf + (size_t)n - k, k);
        m->zpravDelka += k;
    }
}

/* As much of the queue as the terminal takes; the rest waits here. */
static void do_terminalu(Most* m) {
    m->venOd += terminal_zapis(m->fd, m->ven + m->venOd, m->venDo - m->venOd);
    if (m->venOd == m->venDo) m->venOd = m->venDo = 0;
}

/* Only as much as the firmware takes soon goes to qemu. -1 on an error. */
static int z_terminalu(Most* m) {
    unsigned char buf[PRIJEM_NAJEDNOU];
    const int fronta = ve_fronte(m);
    ssize_t n, zapsano = 0;
    if (!m->klient || fronta >= PRIJEM_NAJEDNOU) return 0;
    n = read(m->fd, buf, (size_t)(PRIJEM_NAJEDNOU - fronta));
    if (n < 0) return errno == EAGAIN || errno == EINTR || errno == EIO ? 0 : -1;
    while (zapsano < n) {
        const ssize_t k = write(m->doQemu, buf + zapsano, (size_t)(n - zapsano));
        if (k > 0) zapsano += k;
        else if (k < 0 && errno != EINTR && errno != EAGAIN) return -1;
    }
    return 0;
}

/* A folder of its own for the monitor's socket: 0, or -1 with errno. */
static int monitor_slozka(Most* m) {
    const char* tmp = getenv("TMPDIR");
    if (!tmp || !*tmp) tmp = "/tmp";
    /* The socket's path must fit sun_path. */
    if (strlen(tmp) + sizeof "/mcu-arm.XXXXXX/monitor" > sizeof m->monitor) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(m->monitor, tmp);
    strcat(m->monitor, "/mcu-arm.XXXXXX");
    if (!mkdtemp(m->monitor)) {
        m->monitor[0] = '\0';
        return -1;
    }
    strcat(m->monitor, "/monitor");
    return 0;
}

static void monitor_pryc(Most* m) {
    char* lomitko;
    if (!m->monitor[0]) return;
    unlink(m->monitor);
    lomitko = strrchr(m->monitor, '/');
    *lomitko = '\0';
    rmdir(m->monitor);
    m->monitor[0] = '\0';
}

/* The words of SRAM from od up to its end through qemu's monitor, into
 * slova (indexed from od). The count of words read, or -1. */
static long monitor_cti(const Most* m, uint32_t od, uint32_t* slova) {
    const size_t pocet = (SRAM_OD + SRAM_DELKA - od) / 4u;
    struct sockaddr_un adresa;
    char prikaz[64], buf[8192], radek[256];
    size_t vRadku = 0;
    long precteno = 0;
    const uint64_t konec = (uint64_t)time(NULL) + 5;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    memset(&adresa, 0, sizeof adresa);
    adresa.sun_family = AF_UNIX;
    snprintf(adresa.sun_path, sizeof adresa.sun_path, "%s", m->monitor);
    if (connect(fd, (struct sockaddr*)&adresa, sizeof adresa) != 0) {
        close(fd);
        return -1;
    }
    snprintf(prikaz, sizeof prikaz, "xp /%uxw 0x%08x\n", (unsigned)pocet, (unsigned)od);
    if (write(fd, prikaz, strlen(prikaz)) != (ssize_t)strlen(prikaz)) {
        close(fd);
        return -1;
    }
    /* Lines "ADDRESS: 0xWORD 0xWORD 0xWORD 0xWORD" among its prompt and echo. */
    while ((size_t)precteno < pocet && (uint64_t)time(NULL) <= konec) {
        struct pollfd p = {0, POLLIN, 0};
        ssize_t n, i;
        p.fd = fd;
        if (poll(&p, 1, 1000) <= 0) continue;
        n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (i = 0; i < n; ++i) {
            unsigned long long a;
            unsigned w[4];
            int k, v;
            if (buf[i] != '\n') {
                if (vRadku < sizeof radek - 1) radek[vRadku++] = buf[i];
                continue;
            }
            radek[vRadku] = '\0';
            vRadku = 0;
            v = sscanf(radek, "%llx: %x %x %x %x", &a, &w[0], &w[1], &w[2], &w[3]);
            for (k = 0; k + 1 < v; ++k) {
                const unsigned long long adr = a + 4u * (unsigned)k;
                if (adr >= od && adr < SRAM_OD + SRAM_DELKA) {
                    slova[(adr - od) / 4u] = w[k];
                    ++precteno;
                }
            }
        }
    }
    close(fd);
    return precteno;
}

/* The peak of the stack: from the end of the data up, the first word that
 * lost the start-up's pattern; all above it counts as reached. */
static void zprava_o_zasobniku(const Most* m, uint32_t konecDat) {
    const uint32_t od = (konecDat + 3u) & ~3u;
    const size_t pocet = (SRAM_OD + SRAM_DELKA - od) / 4u;
    uint32_t* slova = calloc(pocet ? pocet : 1, sizeof *slova);
    size_t i = 0;
    if (!slova || monitor_cti(m, od, slova) != (long)pocet) {
        fprintf(stderr, "mcu-arm: the stack could not be read through qemu's monitor\n");
        free(slova);
        return;
    }
    while (i < pocet && slova[i] == ZASOBNIK_VZOR) ++i;
    fprintf(stderr, "mcu-arm: stack peak %u bytes; data and bss %u bytes, SRAM %u bytes\n",
            (unsigned)((pocet - i) * 4u), (unsigned)(konecDat - SRAM_OD), (unsigned)SRAM_DELKA);
    free(slova);
}

/* Ends qemu: SIGTERM, then SIGKILL after two seconds. */
static void ukonci_qemu(Most* m) {
    int i, stav;
    if (m->qemu <= 0) return;
    kill(m->qemu, SIGTERM);
    for (i = 0; i < 200; ++i) {
        const struct timespec t = {0, 10000000L};
        if (waitpid(m->qemu, &stav, WNOHANG) == m->qemu) {
            m->qemu = 0;
            return;
        }
        nanosleep(&t, NULL);
    }
    kill(m->qemu, SIGKILL);
    waitpid(m->qemu, &stav, 0);
    m->qemu = 0;
}

/* qemu ended by itself: what it said, and 1. */
static int qemu_skoncil(Most* m) {
    int stav = 0;
    waitpid(m->qemu, &stav, 0);
    m->qemu = 0;
    zpravy_qemu(m);
    m->zpravy[m->zpravDelka] = '\0';
    if (WIFEXITED(stav)) fprintf(stderr, "mcu-arm: %s ended with status %d\n", k_qemu, WEXITSTATUS(stav));
    else fprintf(stderr, "mcu-arm: %s ended by signal %d\n", k_qemu, WIFSIGNALED(stav) ? WTERMSIG(stav) : 0);
    if (m->zpravDelka) fputs(m->zpravy, stderr);
    return 1;
}

int main(int argc, char** argv) {
    const char* elf = NULL;
    char chyba[512];
    int vysledek = 0, i, zasobnik = 0;
    uint32_t konecDat = SRAM_OD;
    sigset_t puvodni, propoustejici;
    static Most m;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            pouziti(stdout);
            return 0;
        }
        if (strcmp(argv[i], "--stack") == 0) {
            zasobnik = 1;
            continue;
        }
        if (argv[i][0] == '-' || elf) {
            pouziti(stderr);
            return 2;
        }
        elf = argv[i];
    }
    if (!elf) {
        pouziti(stderr);
        return 2;
    }
    if (zkontroluj_elf(elf, chyba, sizeof chyba, &konecDat) != 0) {
        fprintf(stderr, "mcu-arm: %s\n", chyba);
        return 2;
    }
    if (!na_ceste(k_qemu)) {
        fprintf(stderr, "mcu-arm: %s is not installed (Debian's package qemu-system-arm)\n", k_qemu);
        return 2;
    }

    sigprocmask(SIG_SETMASK, NULL, &puvodni);
    terminal_signaly(1, &propoustejici);
    /* The slave is not held: the master's hang-up then tells when the last
     * client has gone. */
    m.fd = terminal_novy(&m.jmeno, NULL);
    if (m.fd < 0) {
        fprintf(stderr, "mcu-arm: no pseudo-terminal: %s\n", strerror(errno));
        return 1;
    }
    if (zasobnik && monitor_slozka(&m) != 0) {
        fprintf(stderr, "mcu-arm: no folder for qemu's monitor: %s\n", strerror(errno));
        return 1;
    }
    if (spust_qemu(&m, elf, &puvodni) != 0) {
        fprintf(stderr, "mcu-arm: cannot start %s: %s\n", k_qemu, strerror(errno));
        monitor_pryc(&m);
        return 1;
    }
    printf("%s\n", m.jmeno);
    fflush(stdout);

    while (!terminal_konec) {
        struct pollfd p[3];
        struct timespec cekej = {0, 0};
        nfds_t n = 2;
        int r;
        p[0].fd = m.zQemu;
        p[0].events = POLLIN;
        p[1].fd = m.zpravyQemu;
        p[1].events = POLLIN;
        if (hlidej_klienta(&m) != 0) {
            fprintf(stderr, "mcu-arm: %s: %s\n", m.jmeno, strerror(errno));
            vysledek = 1;
            break;
        }
        if (m.klient) {
            p[2].fd = m.fd;
            p[2].events = (short)((m.venOd < m.venDo ? POLLOUT : 0) | (ve_fronte(&m) < PRIJEM_NAJEDNOU ? POLLIN : 0));
            n = 3;
            /* qemu takes from the pipe without a word: look again soon. */
            cekej.tv_nsec = ve_fronte(&m) > 0 ? 1000000L : 100000000L;
        } else {
            /* A hung-up master is always ready: poll would not wait on it. */
            cekej.tv_nsec = 10000000L;
        }
        r = ppoll(p, n, &cekej, &propoustejici);
        if (r < 0 && errno != EINTR) {
            fprintf(stderr, "mcu-arm: %s\n", strerror(errno));
            vysledek = 1;
            break;
        }
        if (terminal_konec) break;
        zpravy_qemu(&m);
        r = z_qemu(&m);
        if (r > 0) {
            vysledek = qemu_skoncil(&m);
            break;
        }
        do_terminalu(&m);
        if (r < 0 || z_terminalu(&m) != 0) {
            fprintf(stderr, "mcu-arm: %s\n", strerror(errno));
            vysledek = 1;
            break;
        }
    }
    if (zasobnik && m.qemu > 0 && vysledek == 0) zprava_o_zasobniku(&m, konecDat);
    ukonci_qemu(&m);
    monitor_pryc(&m);
    close(m.fd);
    return vysledek;
}
