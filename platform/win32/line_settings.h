// Inside of the POSIX Win32 layer: how a device control block becomes termios.
#pragma once

#include "platform/win32/win32.h"

#include <termios.h>

namespace win32_detail {
// Applies `dcb` onto `tio` (raw, no time-outs). Returns ERROR_SUCCESS, or the
// error for a setting that cannot be carried out, leaving `tio` as it was.
DWORD apply_dcb(const DCB& dcb, termios& tio);
}  // namespace win32_detail
