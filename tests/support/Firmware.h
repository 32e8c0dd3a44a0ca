// Test support: the firmware core built from an export with the system's C
// compiler, as a user builds it for a board.
#pragma once

#include <string>
#include <vector>

namespace wbtest {

// Compiles the firmware core with the export `koeficienty` and the host
// program `hlavni` (a C file) into `vystup`, with the flags of the firmware
// build and `navic`. "" on success, otherwise the compiler's output.
std::string compileFirmware(const std::string& koeficienty, const std::string& hlavni, const std::string& vystup,
                            const std::vector<std::string>& navic = {});

}  // namespace wbtest
