#pragma once
// The movies' 4-bit ADPCM sound: one block per frame chunk, each channel a
// 4-byte header (predictor, step index) and n codes, high nibble first.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr int kAdpcmSteps = 89;
// A channel's block: s16 predictor, s16 step index, then the codes.
constexpr int kAdpcmPredictorOffset = 0;
constexpr int kAdpcmIndexOffset = 2;
constexpr int kAdpcmHeaderSize = 4;
extern const std::int16_t kAdpcmStepTable[kAdpcmSteps];
extern const std::int8_t kAdpcmIndexAdjust[16];

// The signed change a 4-bit code makes at a step size.
constexpr int AdpcmDifference(int step, int code) {
  int d = step >> 3;
  if (code & 4) d += step;
  if (code & 2) d += step >> 1;
  if (code & 1) d += step >> 2;
  return (code & 8) ? -d : d;
}

// The bytes of one channel's block of n samples.
constexpr std::size_t AdpcmChannelBytes(int n) {
  return n <= 0 ? kAdpcmHeaderSize : kAdpcmHeaderSize + (std::size_t(n) + 1) / 2;
}

// Decodes n samples per channel from `source` into `destination` (interleaved
// for stereo); 0 when either span is too short for the block, 1 otherwise.
int DecompressAudio(std::span<const std::uint8_t> source, std::span<std::int16_t> destination, int channels,
                    int n);
