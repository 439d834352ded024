#pragma once
// ADPCM sound blocks of the movies, from 16-bit samples: per channel the
// first sample as the predictor, a chosen step index, then one 4-bit code per
// sample, high nibble first.
#include <cstdint>
#include <vector>

namespace writers {

// `samples` holds n samples per channel, interleaved when `channels` is 2.
// The header predictor is the first sample; `start_index` the first step index.
std::vector<uint8_t> write_adpcm(const std::vector<int16_t>& samples, int channels, int start_index = 0);

// One channel's block from ready codes, for hand-made streams.
std::vector<uint8_t> adpcm_block(int16_t predictor, int16_t index, const std::vector<uint8_t>& codes);

}  // namespace writers
