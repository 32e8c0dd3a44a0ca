// A plain loop-by-loop rendering of the forward pass and the learning step,
// written the way the arithmetic is stated, to hold the fast engine to.
#pragma once

#include "network/NeuronovaSit.h"

namespace reference {

void vypocetSite(NeuronovaSit& sit);
void uceniVzoru(NeuronovaSit& sit);

}  // namespace reference
