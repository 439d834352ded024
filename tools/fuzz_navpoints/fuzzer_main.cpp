// libFuzzer entry for the NavPoints.dat reader.
#include "fuzz_common/seeded_input.h"
#include "fuzz_navpoints_input.h"

// Passes each input to the route checks through FuzzSeededInput, with seeds built on the first
// call.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_navpoints_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_navpoints_one);
  return 0;
}
