// libFuzzer entry for the .pth reader.
#include "fuzz_common/seeded_input.h"
#include "fuzz_path_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_path_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_path_one);
  return 0;
}
