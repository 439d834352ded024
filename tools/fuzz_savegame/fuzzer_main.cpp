// libFuzzer entry for the savegame reader.
#include "fuzz_common/seeded_input.h"
#include "fuzz_savegame_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_savegame_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_savegame_one);
  return 0;
}
