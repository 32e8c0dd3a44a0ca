// The far end of mcu-link's serial line in tests: a pseudo-terminal whose
// slave "COM4" names and whose master the test reads and writes.
#pragma once

#include <string>

#include "mculink/Unit1.h"

class Linka {
public:
    Linka();
    ~Linka();
    Linka(const Linka&) = delete;
    Linka& operator=(const Linka&) = delete;

    const std::string& slave() const { return slave_; }
    int master() const { return master_; }
    // Everything the window has sent so far (reads what is waiting).
    const std::string& prijato();
    void posli(const std::string& data);
    // The peer goes away: the window's side sees a hang-up.
    void zavesit();

private:
    int master_ = -1;
    std::string slave_;
    std::string prijato_;
};

// Text of the results box.
std::string vysledky(TForm1* okno);

// The results box after a complete exchange: the frame sent, the answer
// characters received, then the report lines that follow them.
std::string textVymeny(const std::string& obrazek, const std::string& odpoved, const std::string& zprava);

// The ten sample pictures the window holds, as the link window's table gives them.
extern const char* const kVzoryOkna[10];

// The window as the application creates it (constructor, then OnCreate in
// the guard), as the application's main form.
TForm1* vytvorOkno();

// Closes the port and clears what a close or a send without a port thread
// leaves pending in it (a stop request, an accepted block), so the next
// window starts with the port as the program starts with it.
void zavriPort();
