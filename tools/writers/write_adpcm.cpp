#include "writers/write_adpcm.h"

#include <algorithm>
#include <cstdlib>

namespace writers {
namespace {

constexpr int kSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int Difference(int step, int code) {
  int d = step >> 3;
  if (code & 4) d += step;
  if (code & 2) d += step >> 1;
  if (code & 1) d += step >> 2;
  return (code & 8) ? -d : d;
}

}  // namespace

std::vector<uint8_t> adpcm_block(int16_t predictor, int16_t index, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> out = {uint8_t(predictor), uint8_t(uint16_t(predictor) >> 8), uint8_t(index),
                              uint8_t(uint16_t(index) >> 8)};
  for (size_t i = 0; i < codes.size(); i += 2)
    out.push_back(uint8_t((codes[i] & 0xF) << 4 | (i + 1 < codes.size() ? codes[i + 1] & 0xF : 0)));
  return out;
}

std::vector<uint8_t> write_adpcm(const std::vector<int16_t>& samples, int channels, int start_index) {
  int count = channels == 2 ? 2 : 1;
  size_t n = samples.size() / count;
  std::vector<uint8_t> out;
  for (int c = 0; c < count; ++c) {
    int16_t first = n > 0 ? samples[c] : 0;
    int predictor = first, index = std::clamp(start_index, 0, 88);
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < n; ++i) {
      int target = samples[i * count + c];
      // The code whose decoded sample comes closest; the decoder's state follows it.
      int best = 0, bestError = -1;
      for (int code = 0; code < 16; ++code) {
        int p = std::clamp(predictor + Difference(kSteps[index], code), -32768, 32767);
        int error = std::abs(p - target);
        if (bestError < 0 || error < bestError) best = code, bestError = error;
      }
      predictor = std::clamp(predictor + Difference(kSteps[index], best), -32768, 32767);
      index = std::clamp(index + kAdjust[best & 7], 0, 88);
      codes.push_back(uint8_t(best));
    }
    std::vector<uint8_t> block = adpcm_block(first, int16_t(std::clamp(start_index, 0, 88)), codes);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

}  // namespace writers
