// The engine's paths the tests hold to the plain one: every path this
// machine runs, and the AVX-512 kernels over portable intrinsics, which run
// everywhere.
#pragma once

#include <vector>

#include "network/sit_cesty.h"

extern const sit_cesty::Cesta k_avx512Prenosna;

std::vector<const sit_cesty::Cesta*> testovaneCesty();
