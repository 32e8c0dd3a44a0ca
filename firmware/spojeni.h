// The host's end of a target on a serial line: a picture goes out as mcu-link
// frames it (88 characters '0'/'1'), ten answer characters come back.
// Through Tcomm_port and the POSIX layer under it, as mcu-link does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "serial/comm_port.h"

class SpojeniCile {
public:
    static constexpr int kLimitMs = 2000;

    SpojeniCile();
    ~SpojeniCile();
    SpojeniCile(const SpojeniCile&) = delete;
    SpojeniCile& operator=(const SpojeniCile&) = delete;

    // Opens a device path (/dev/ttyACM0, a pseudo-terminal) or a port name
    // COMn (the device in the environment variable COMn, else /dev/ttyS(n-1))
    // at `baud`, 8 data bits, no parity. "" when open, else a message that
    // names the device.
    std::string otevri(const std::string& port, std::int32_t baud);
    // The device a message names: the path, or what COMn stands for.
    const std::string& zarizeni() const { return zarizeni_; }

    // Sends one frame and waits up to limitMs for ten answer bytes. True when
    // they came; `odpoved` holds what came (at most ten), `ms` the time from
    // the frame's first byte to the tenth answer byte.
    bool vymena(const std::string& ramec, std::string& odpoved, double& ms, int limitMs = kLimitMs);

private:
    static void udalost(Tcomm_port* port, std::uint32_t kod);

    Tcomm_port port_;
    std::string zarizeni_;
    bool otevreno_ = false;
    std::mutex m_;
    std::condition_variable zmena_;
    std::string prijato_;
    bool odeslano_ = true;  // the last block has gone out
    bool zavreno_ = false;  // the port thread ended (hang-up, I/O failure)
    std::int64_t desatyNs_ = 0;
};
