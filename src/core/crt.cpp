#include "core/crt.h"

#include <cstdint>

namespace crt {

namespace {
std::uint32_t gRandState = 1;
}

void srand(unsigned seed) { gRandState = seed; }

int rand() {
  gRandState = gRandState * 214013u + 2531011u;
  return static_cast<int>((gRandState >> 16) & 0x7FFF);
}

}  // namespace crt
