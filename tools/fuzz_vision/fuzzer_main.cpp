// libFuzzer entry for the picture decoder.
#include "fuzz_common/seeded_input.h"
#include "fuzz_vision_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_vision_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_vision_one);
  return 0;
}
