// libFuzzer entry for the texture reader.
#include "fuzz_texture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_texture_seeds();
  // Short inputs pick a seed and overwrite a few of its bytes.
  if (size >= 1 && data[0] < seeds.size() && size < 64) {
    std::vector<uint8_t> file = seeds[data[0]];
    for (size_t i = 1; i + 2 < size; i += 3) file[(data[i] | data[i + 1] << 8) % file.size()] = data[i + 2];
    fuzz_texture_one(file.data(), file.size());
    return 0;
  }
  fuzz_texture_one(data, size);
  return 0;
}
