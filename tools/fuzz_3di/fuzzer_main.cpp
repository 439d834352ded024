// libFuzzer entry; without a corpus it starts from the seed scenes.
#include "fuzz_3di_input.h"
#include "fuzz_common/seeded_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_3di_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_3di_one);
  return 0;
}
