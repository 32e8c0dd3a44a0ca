// Counts what the program takes from operator new, to show that a path does
// not allocate or that its memory stays in proportion to its input. Linking
// the object library test_alloc_counter replaces the global operator new/delete of the binary.
#pragma once

#include <cstddef>

namespace alloc_counter {
long long allocations();  // calls of operator new so far
std::size_t liveBytes();  // bytes allocated and not yet freed
std::size_t peakBytes();  // highest liveBytes since the last resetPeak
void resetPeak();
}  // namespace alloc_counter
