// libFuzzer entry for the movie container.
#include "fuzz_common/seeded_input.h"
#include "fuzz_vms_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_vms_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_vms_one);
  return 0;
}
