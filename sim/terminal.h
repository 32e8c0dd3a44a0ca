/*
 * What both simulators do with their line and their signals, in one place:
 * a line set raw (8N1, 9600 baud, no flow control), a new pseudo-terminal
 * set raw before any client sees it, and SIGTERM, SIGINT and SIGHUP ending
 * the main loop through terminal_konec. Header-only, so each simulator stays
 * one source beside the core (the tests build mcu-sim from it with cc).
 * Linux and POSIX: posix_openpt, termios.
 */
#ifndef SIM_TERMINAL_H
#define SIM_TERMINAL_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static volatile sig_atomic_t terminal_konec = 0;

static void terminal_pri_signalu(int cislo) {
    (void)cislo;
    terminal_konec = 1;
}

/* The ending signals set terminal_konec; SIGPIPE is ignored (a client that
 * left is seen as a failed write). With blokovat the ending signals are
 * blocked and *propoustejici receives the mask that lets them through, for a
 * pselect or ppoll that must not miss one arriving just before it waits. */
static void terminal_signaly(int blokovat, sigset_t* propoustejici) {
    struct sigaction akce;
    sigset_t ukoncujici;
    sigemptyset(&ukoncujici);
    sigaddset(&ukoncujici, SIGTERM);
    sigaddset(&ukoncujici, SIGINT);
    sigaddset(&ukoncujici, SIGHUP);
    if (blokovat) {
        sigprocmask(SIG_BLOCK, &ukoncujici, propoustejici);
        sigdelset(propoustejici, SIGTERM);
        sigdelset(propoustejici, SIGINT);
        sigdelset(propoustejici, SIGHUP);
    }
    memset(&akce, 0, sizeof akce);
    akce.sa_handler = terminal_pri_signalu;
    sigemptyset(&akce.sa_mask);
    sigaction(SIGTERM, &akce, NULL);
    sigaction(SIGINT, &akce, NULL);
    sigaction(SIGHUP, &akce, NULL);
    signal(SIGPIPE, SIG_IGN);
}

/* Raw bytes, 8 data bits, no parity, one stop bit, no flow control, 9600
 * baud, reads that wait for one byte. 0, or -1 with errno. */
static int terminal_nastav(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    cfmakeraw(&t);
    t.c_cflag &= ~(tcflag_t)CSTOPB;
#ifdef CRTSCTS
    t.c_cflag &= ~(tcflag_t)CRTSCTS;
#endif
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~(tcflag_t)(IXON | IXOFF);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(fd, TCSANOW, &t);
}

/* A new pseudo-terminal: returns its master, non-blocking, and its slave's
 * path in *jmeno, the slave already raw, so a client never sees an echo.
 * With podrizeny the slave stays open there (clients then come and go
 * without a hang-up); without, it is closed again. -1 with errno on failure. */
static int terminal_novy(const char** jmeno, int* podrizeny) {
    int s;
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || !(*jmeno = ptsname(fd))) {
        close(fd);
        return -1;
    }
    s = open(*jmeno, O_RDWR | O_NOCTTY);
    if (s < 0 || terminal_nastav(s) != 0) {
        if (s >= 0) close(s);
        close(fd);
        return -1;
    }
    if (podrizeny) *podrizeny = s;
    else close(s);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

/* As many of the n bytes as the non-blocking fd takes now (a full
 * terminal queue takes none); how many went. */
static inline size_t terminal_zapis(int fd, const unsigned char* data, size_t n) {
    size_t hotovo = 0;
    while (hotovo < n) {
        const ssize_t k = write(fd, data + hotovo, n - hotovo);
        if (k > 0) hotovo += (size_t)k;
        else if (k < 0 && errno == EINTR) continue;
        else break;
    }
    return hotovo;
}

#endif
