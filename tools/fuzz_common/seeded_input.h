#pragma once
// The libFuzzer targets' input: without a corpus they start from the seeds.
#include <cstddef>
#include <cstdint>
#include <vector>

// Short inputs pick a seed by their first byte and overwrite a few of its
// bytes (offset low, offset high, value), so that short runs reach deep into
// the records; other inputs go to one as they are.
template <class One>
void FuzzSeededInput(const uint8_t* data, size_t size, const std::vector<std::vector<uint8_t>>& seeds,
                     One one) {
  if (size >= 1 && data[0] < seeds.size() && size < 64) {
    std::vector<uint8_t> file = seeds[data[0]];
    for (size_t i = 1; i + 2 < size; i += 3) file[(data[i] | data[i + 1] << 8) % file.size()] = data[i + 2];
    one(file.data(), file.size());
    return;
  }
  one(data, size);
}
