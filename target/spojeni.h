// The host's end of a target on a serial line: a picture goes out as mcu-link
// frames it (88 characters '0'/'1'), ten answer characters come back; the
// query byte '?' asks the firmware which network it runs (rozpoznavac.h).
// Through Tcomm_port and the POSIX layer under it, as mcu-link does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "firmware/rozpoznavac.h"
#include "serial/comm_port.h"

// What one exchange of a frame gave.
enum class Vymena {
    Odpoved,      // ten answer bytes
    BezOdpovedi,  // fewer than ten within the time
    Navic,        // more than ten: the target is out of step or sends more
};

// The answer to the query byte, "?PROFIL KKKKKKKK CCCC".
struct OdpovedDotazu {
    std::string profil;
    std::uint32_t kontrola = 0;  // CRC-32 of the weight arrays
    unsigned chyby = 0;          // line errors the target counted
    bool chybyZnamy = true;      // false: the target cannot count them ("----")
};
// The answer line without its '\n'; false when it is not in that form.
bool rozeberDotaz(const std::string& radek, OdpovedDotazu& o);

// Bytes from a target fit for a terminal: printable ASCII as it is, a
// backslash doubled, anything else as \r, \n, \t or \xNN.
std::string citelne(const std::string& bajty);

class SpojeniCile {
public:
    static constexpr int k_limitMs = 2000;
    // The characters of an answer.
    static constexpr std::size_t k_znakuOdpovedi = ROZPOZNAVAC_ODPOVEDI;

    SpojeniCile();
    ~SpojeniCile();
    SpojeniCile(const SpojeniCile&) = delete;
    SpojeniCile& operator=(const SpojeniCile&) = delete;

    // Opens a device path (/dev/ttyACM0, a pseudo-terminal) or a port name
    // COMn (the device in the environment variable COMn, else /dev/ttyS(n-1))
    // at `baud`, 8 data bits, no parity, and drops what the line still
    // brings from before (answers meant for an earlier client). "" when
    // open, else a message that names the device.
    std::string otevri(const std::string& port, std::int32_t baud);
    // The device a message names: the path, or what COMn stands for.
    const std::string& zarizeni() const { return zarizeni_; }

    // Sends the query byte and waits up to limitMs, from when it has gone
    // out, for the answer line; what came before its '?' is dropped. True
    // with the line (without '\n') when it came.
    bool dotaz(std::string& radek, int limitMs = k_limitMs);

    // Sends one frame and waits up to limitMs, from when the frame has gone
    // out, for ten answer bytes, and until the line is quiet for any more.
    // Bytes that came since the last exchange belong to its answer: then
    // Navic with those bytes, and nothing is sent. `odpoved` holds what came
    // (for Navic every byte); `ms` the time from the frame's first byte to
    // the tenth answer byte (0 when none came).
    Vymena vymena(const std::string& ramec, std::string& odpoved, double& ms, int limitMs = k_limitMs);

private:
    static void udalost(Tcomm_port* port, std::uint32_t kod);
    // Sends a block and waits until it has gone out (at most its line time
    // and limitMs more); false when it did not or the port closed.
    bool posli(std::unique_lock<std::mutex>& l, const std::string& blok, int limitMs);
    // The time `bajtu` bytes take on the line, in ms.
    double dobaBajtu(double bajtu) const { return bajtu * 10 * 1000 / baud_; }

    Tcomm_port port_;
    std::string zarizeni_;
    bool otevreno_ = false;
    std::int32_t baud_ = 9600;
    std::mutex m_;
    std::condition_variable zmena_;
    std::string prijato_;
    bool odeslano_ = true;       // the last block has gone out
    bool zavreno_ = false;       // the port thread ended (hang-up, I/O failure)
    std::int64_t desatyNs_ = 0;  // when the answer's last character came
    std::int64_t prislo_ = 0;    // bytes received in all
};
