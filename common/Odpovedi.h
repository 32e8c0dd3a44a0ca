// The shared half of the recognition report: ten answers (answer i stands for
// the digit 9 - i, active when it equals 1) turned into a code and a message.
#pragma once

#include <cstdint>

#include "platform/toolkit/core/TStrings.h"

// Sum of 10^(9 - i) over the active answers; 1111111111 when all are active.
int32_t kodOdpovedi(const int32_t odpovedi[10]);

// Adds two empty lines and the message of the answer to the end of view.
void vyhodnoceniOdpovedi(TStrings& view, const int32_t odpovedi[10]);
