// libFuzzer entry for the hull reader and the physics step.
#include "fuzz_common/seeded_input.h"
#include "fuzz_hull_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_hull_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_hull_one);
  return 0;
}
