// Test helpers around the virtual microcontroller: building it with the
// system C compiler, running it as a child process, and talking to a
// pseudo-terminal with time-outs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_mcu {

// Runs a command (argv[0] looked up on PATH), stdout and stderr merged into
// the returned text; status is the exit status or -1.
std::string spustPrikaz(const std::vector<std::string>& argv, int* status);

// Compiles the firmware core from `koeficienty` with `cc` together with the
// host program `hlavni` (a C file) into `vystup`. Returns "" on success,
// otherwise the compiler's output.
std::string prelozFirmware(const std::string& koeficienty, const std::string& hlavni,
                           const std::string& vystup, const std::vector<std::string>& navic = {});

// A child process whose first line of stdout is read back (mcu-sim prints
// the device path there).
class Proces {
public:
    Proces() = default;
    Proces(const Proces&) = delete;
    Proces& operator=(const Proces&) = delete;
    ~Proces();

    // Starts argv and waits up to 5 s for its first line. False on failure.
    bool spust(const std::vector<std::string>& argv);
    const std::string& prvniRadek() const { return prvniRadek_; }
    pid_t pid() const { return pid_; }
    // Sends the signal and waits up to 5 s; the exit status, 128 + signal
    // when killed by one, or -1 when it did not end in time.
    int ukonci(int signal);
    // Waits up to ms for the process to end on its own; status as above.
    int pockej(int ms);

private:
    pid_t pid_ = -1;
    int vystup_ = -1;
    std::string prvniRadek_;
};

// Opens a terminal device raw, read-write, without becoming its controller.
int otevriTerminal(const std::string& cesta);

// Writes everything or fails the test.
void zapis(int fd, const std::string& data);

// Reads until `pocet` bytes have come or `ms` milliseconds pass.
std::string cti(int fd, std::size_t pocet, int ms);

// The lines of data/Vzory.txt, without line ends.
std::vector<std::string> vzoryZeSouboru(const std::string& soubor);

}  // namespace test_mcu
