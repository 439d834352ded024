// libFuzzer entry; without a corpus it starts from the seed scenes.
#include <cstring>

#include "fuzz_3di_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_3di_seeds();
  // The first bytes may pick a seed to mutate from, so that short runs reach
  // deep into the records without a corpus.
  if (size >= 1 && data[0] < seeds.size() && size < 64) {
    std::vector<uint8_t> file = seeds[data[0]];
    for (size_t i = 1; i + 2 < size; i += 3) file[(data[i] | data[i + 1] << 8) % file.size()] = data[i + 2];
    fuzz_3di_one(file.data(), file.size());
    return 0;
  }
  fuzz_3di_one(data, size);
  return 0;
}
