/*
 * Builds one compiler command line and runs it through run(), turning a non-zero status into a
 * message with both output streams.
 */
#include "tests/support/Firmware.h"

#include <sstream>

#include "tests/support/Process.h"

namespace wbtest {

std::string compileFirmware(const std::string& koeficienty, const std::string& hlavni, const std::string& vystup,
                            const std::vector<std::string>& navic) {
    // The build's C compiler with the flags the build gives the core.
    std::vector<std::string> argv = {WB_C_COMPILER, "-std=c99", "-O2", "-Wall", "-Wextra", "-Werror"};
    // Splits on whitespace, so a single flag cannot contain a space.
    std::istringstream priznaky(WB_FIRMWARE_PRIZNAKY);
    for (std::string p; priznaky >> p;) argv.push_back(p);
    // No shell is involved, so the escaped quotes reach the compiler and make the macro a string
    // literal.
    argv.insert(argv.end(), {"-DKOEFICIENTY=\"" + koeficienty + "\"", "-I" WB_SOURCE_DIR "/firmware"});
    argv.insert(argv.end(), navic.begin(), navic.end());
    argv.insert(argv.end(), {WB_SOURCE_DIR "/firmware/rozpoznavac.c", hlavni, "-o", vystup});
    const RunResult r = run(argv);
    return r.status == 0 ? "" : "cc failed (" + std::to_string(r.status) + "):\n" + r.out + r.err;
}

}  // namespace wbtest
