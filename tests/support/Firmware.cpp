#include "tests/support/Firmware.h"

#include "tests/support/Process.h"

namespace wbtest {

std::string compileFirmware(const std::string& koeficienty, const std::string& hlavni, const std::string& vystup,
                            const std::vector<std::string>& navic) {
    std::vector<std::string> argv = {"cc",
                                     "-std=c99",
                                     "-O2",
                                     "-ffp-contract=off",
                                     "-Wall",
                                     "-Wextra",
                                     "-Werror",
                                     "-pedantic",
                                     "-DKOEFICIENTY=\"" + koeficienty + "\"",
                                     "-I" WB_SOURCE_DIR "/firmware"};
    argv.insert(argv.end(), navic.begin(), navic.end());
    argv.insert(argv.end(), {WB_SOURCE_DIR "/firmware/rozpoznavac.c", hlavni, "-o", vystup});
    const RunResult r = run(argv);
    return r.status == 0 ? "" : "cc failed (" + std::to_string(r.status) + "):\n" + r.out + r.err;
}

}  // namespace wbtest
