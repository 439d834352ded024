#pragma once
// C runtime behaviour the game relies on, independent of the host's C library.

namespace crt {

constexpr int RAND_MAX_VALUE = 32767;

// The 15-bit linear congruential generator of the original runtime.
void srand(unsigned seed);
int rand();

}  // namespace crt
