// The far end of mcu-link's serial line in tests: a pseudo-terminal whose
// slave "COM4" names and whose master the test reads and writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mculink/Unit1.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

class Linka {
public:
    Linka();
    ~Linka();
    Linka(const Linka&) = delete;
    Linka& operator=(const Linka&) = delete;

    const std::string& slave() const { return pty_.slave(); }
    int master() const { return pty_.master(); }
    // Everything the window has sent so far (reads what is waiting).
    const std::string& prijato();
    void posli(const std::string& data);
    // The peer goes away: the window's side sees a hang-up.
    void zavesit();
    // Stops and starts the window's output: while it is stopped, a write
    // the window starts waits. (Through a descriptor of the window's side
    // opened with the pair, before the port makes that side exclusive.)
    void zastav();
    void pust();

private:
    wbtest::Pty pty_;
    int slave_fd_ = -1;
    std::string prijato_;
};

// A device path that stays while the device behind it goes and comes back,
// as an adapter's name under /dev/serial/by-id does: a symbolic link in a
// folder of the test's own. Without a device the path does not exist.
class Zasuvka {
public:
    Zasuvka();
    const std::string& cesta() const { return cesta_; }
    void zapoj(const std::string& zarizeni);
    void odpoj();

private:
    wbtest::TempDir slozka_{"mculink-zasuvka"};
    std::string cesta_;
};

// Every port event seriovyPort has handed over to the window since the
// object was made: it stands in as the port's handler, passes each event on
// to udalostPortu and counts it. The next window's constructor ends that.
class PredaneUdalosti {
public:
    PredaneUdalosti();
    ~PredaneUdalosti();
    // Waits until `udalost` has been handed over `pocet` times in all.
    bool pockej(std::uint32_t udalost, int pocet = 1, int ms = 3000);
};

// Runs the event loop until every call posted to the window's thread so far
// has been run (or dropped, for a window already gone).
void zpracujPoslane();

// The looks of the window's TPrijate: wraps its OnTimer and counts each tick.
class Pohledy {
public:
    explicit Pohledy(TForm1* okno);
    int pocet() const { return *pocet_; }

private:
    std::shared_ptr<int> pocet_;  // shared with the wrapper, which may outlive this
};

// Text of the results box.
std::string vysledky(TForm1* okno);

// The results box after a complete exchange: the frame sent, the answer
// characters received, then the report lines that follow them.
std::string textVymeny(const std::string& obrazek, const std::string& odpoved, const std::string& zprava);

// The ten sample pictures the window holds, as the link window's table gives them.
extern const char* const k_vzoryOkna[10];

// The window as the application creates it (constructor, then OnCreate in
// the guard), as the application's main form.
TForm1* vytvorOkno();

// Closes the port and clears what a close or a send without a port thread
// leaves pending in it (a stop request, an accepted block), so the next
// window starts with the port as the program starts with it.
void zavriPort();
