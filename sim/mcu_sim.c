/*
 * mcu-sim: a virtual microcontroller running the recogniser core on a host.
 *
 *   mcu-sim [-r MS] [DEVICE]
 *
 * Without DEVICE it opens a new pseudo-terminal and serves its master side;
 * with DEVICE (a serial port such as /dev/ttyUSB0) it serves that, raw, at
 * 9600 baud, 8 data bits, no parity. The first line on stdout is the path a
 * client opens: the pseudo-terminal's slave, or DEVICE. Every frame of 88
 * characters '0'/'1' is answered with ten characters '0'/'1'; the query byte
 * '?' with the profile and the weights' checksum (rozpoznavac.h); other bytes
 * are ignored. A frame left unfinished for MS milliseconds (default 1000, 0 never)
 * is dropped, so a sender that stopped mid-frame does not shift the next one.
 * SIGTERM, SIGINT and SIGHUP end it with status 0; an I/O failure or a hang-up
 * of DEVICE ends it with status 1.
 */
#define _XOPEN_SOURCE 600
#define _DEFAULT_SOURCE

#include "rozpoznavac.h"
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

/* Waits until fd is readable (cteni) or writable, with the ending signals let
 * through only while waiting. Returns 1 ready, 0 time-out, -1 signal/error. */
static int cekej(int fd, int cteni, const struct timespec* limit, const sigset_t* maska) {
    fd_set mnozina;
    int r;
    FD_ZERO(&mnozina);
    FD_SET(fd, &mnozina);
    r = pselect(fd + 1, cteni ? &mnozina : NULL, cteni ? NULL : &mnozina, NULL, limit, maska);
    if (r < 0) return errno == EINTR ? -1 : -2;
    return r;
}

static int posli(int fd, const char* data, size_t delka, const sigset_t* maska) {
    while (delka > 0 && !terminal_konec) {
        ssize_t n = write(fd, data, delka);
        if (n > 0) {
            data += n;
            delka -= (size_t)n;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return -1;
        } else if (n < 0 && errno == EAGAIN && cekej(fd, 0, NULL, maska) == -2) {
            return -1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* zarizeni = NULL;
    long limit_ms = 1000;
    int fd, podrizeny = -1, i, vysledek = 0;
    Rozpoznavac r;
    sigset_t puvodni;

    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            char* konec_cisla;
            limit_ms = strtol(argv[++i], &konec_cisla, 10);
            if (*konec_cisla != '\0' || limit_ms < 0) {
                fprintf(stderr, "mcu-sim: -r takes milliseconds, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' || zarizeni) {
            fprintf(stderr, "usage: mcu-sim [-r MS] [DEVICE]\n");
            return 2;
        } else {
            zarizeni = argv[i];
        }
    }

    /* Blocked except inside pselect, so a signal can never slip in between
     * the check of `terminal_konec` and the wait. */
    terminal_signaly(1, &puvodni);

    if (zarizeni) {
        fd = open(zarizeni, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 || terminal_nastav(fd) != 0) {
            fprintf(stderr, "mcu-sim: %s: %s\n", zarizeni, strerror(errno));
            return 1;
        }
    } else {
        /* The slave held open, so that clients may come and go without a hang-up. */
        fd = terminal_novy(&zarizeni, &podrizeny);
        if (fd < 0) {
            fprintf(stderr, "mcu-sim: no pseudo-terminal: %s\n", strerror(errno));
            return 1;
        }
    }
    printf("%s\n", zarizeni);
    fflush(stdout);

    rozpoznavac_zacni(&r);
    while (!terminal_konec) {
        unsigned char vstup[256];
        struct timespec limit;
        ssize_t n;
        int stav;
        limit.tv_sec = limit_ms / 1000;
        limit.tv_nsec = (limit_ms % 1000) * 1000000L;
        stav = cekej(fd, 1, (r.pocet > 0 && limit_ms > 0) ? &limit : NULL, &puvodni);
        if (stav == -1) continue;
        if (stav == -2) {
            vysledek = 1;
            break;
        }
        if (stav == 0) {
            rozpoznavac_zacni(&r);
            continue;
        }
        n = read(fd, vstup, sizeof vstup);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            fprintf(stderr, "mcu-sim: %s: %s\n", zarizeni, n == 0 ? "hung up" : strerror(errno));
            vysledek = 1;
            break;
        }
        for (i = 0; i < n && !terminal_konec; ++i) {
            char odpoved[ROZPOZNAVAC_DOTAZ_DELKA];
            size_t delka = 0;
            if (vstup[i] == ROZPOZNAVAC_DOTAZ) delka = rozpoznavac_dotaz(odpoved, 0); /* a pty has no line errors */
            if (rozpoznavac_znak(&r, vstup[i], odpoved)) delka = ROZPOZNAVAC_ODPOVEDI;
            if (delka > 0 && posli(fd, odpoved, delka, &puvodni) != 0) {
                fprintf(stderr, "mcu-sim: %s: %s\n", zarizeni, strerror(errno));
                vysledek = 1;
                terminal_konec = 1;
            }
        }
    }
    if (podrizeny >= 0) close(podrizeny);
    close(fd);
    return vysledek;
}
