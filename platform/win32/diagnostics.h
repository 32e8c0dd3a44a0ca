// Not part of Win32: lets tests check that handles are not leaked.
#pragma once

#include <cstddef>

namespace win32_diagnostics {
// Number of handles currently open (events, threads, ports).
std::size_t open_handles();
}  // namespace win32_diagnostics
