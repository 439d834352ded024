/*
 * Expands blocks of 4-bit ADPCM codes into 16-bit samples, one channel at a time. The change for
 * each pair of step and code comes from a table that _init_audio_decoder fills, at the first
 * decode if it was not called earlier. DecompressAudio checks the span sizes, while
 * _decompress_audio derives them from n, so its caller must supply buffers that large.
 */
#include "media/adpcm.h"

#include "core/little_endian.h"
#include "media/media_services.h"

const std::int16_t kAdpcmStepTable[kAdpcmSteps] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Codes with bit 2 set raise the step index and the others lower it. Bit 3 is only the sign, so
// both halves are equal.
const std::int8_t kAdpcmIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

std::int32_t gDifference[kAdpcmSteps][16];
bool gDifferenceReady = false;

int ClampIndex(int i) { return i < 0 ? 0 : i >= kAdpcmSteps ? kAdpcmSteps - 1 : i; }

void DecodeChannel(const std::uint8_t* block, std::int16_t* out, int stride, int n) {
  std::int32_t predictor = std::int16_t(LoadLe16(block + kAdpcmPredictorOffset));
  int index = std::int16_t(LoadLe16(block + kAdpcmIndexOffset));
  const std::uint8_t* codes = block + kAdpcmHeaderSize;
  for (int i = 0; i < n; ++i) {
    int code = (i & 1) ? codes[i >> 1] & 0xF : codes[i >> 1] >> 4;
    // Clamped before the lookup, as the header's index or the last adjustment may lie outside
    // 0..88.
    index = ClampIndex(index);
    // At index 0 the step is 7, so code 5 adds 0 + 7 + 1 = 8 and the index then rises by 4.
    predictor += gDifference[index][code];
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    out[size_t(i) * stride] = std::int16_t(predictor);
    index += kAdpcmIndexAdjust[code];
  }
}

}  // namespace

void _init_audio_decoder() {
  for (int i = 0; i < kAdpcmSteps; ++i) {
    for (int c = 0; c < 16; ++c) gDifference[i][c] = AdpcmDifference(kAdpcmStepTable[i], c);
  }
  gDifferenceReady = true;
}

int DecompressAudio(std::span<const std::uint8_t> source, std::span<std::int16_t> destination, int channels,
                    int n) {
  if (n <= 0) return 1;
  int count = channels == 2 ? 2 : 1;
  std::size_t block = AdpcmChannelBytes(n);
  // Stereo with n = 5 needs 2 x (4 + 3) = 14 source bytes and 10 output samples.
  if (source.size() < block * count || destination.size() < std::size_t(n) * count) return 0;
  if (!gDifferenceReady) _init_audio_decoder();
  for (int c = 0; c < count; ++c) DecodeChannel(source.data() + block * c, destination.data() + c, count, n);
  return 1;
}

void _decompress_audio(const std::uint8_t* source, std::int16_t* destination, int channels, int n) {
  if (source == nullptr || destination == nullptr || n <= 0) return;
  int count = channels == 2 ? 2 : 1;
  DecompressAudio({source, AdpcmChannelBytes(n) * count}, {destination, std::size_t(n) * count}, channels, n);
}
