/*
 * Encodes 16-bit samples by keeping a decoder's state while encoding: all 16 codes are tried
 * against the current predictor and step index, and the closest one updates both. write_adpcm does
 * this per channel, then has adpcm_block put a header before the codes packed two to a byte.
 * Stereo comes out as two whole blocks, one after the other.
 */
#include "writers/write_adpcm.h"

#include <algorithm>
#include <cstdlib>

#include "core/little_endian.h"
#include "media/adpcm.h"

namespace writers {

std::vector<uint8_t> adpcm_block(int16_t predictor, int16_t index, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> out(kAdpcmHeaderSize, 0);
  StoreLe16(&out[kAdpcmPredictorOffset], uint16_t(predictor));
  StoreLe16(&out[kAdpcmIndexOffset], uint16_t(index));
  // Codes 3, 10, 5 become the bytes 0x3A and 0x50: an odd last code is padded with a zero nibble.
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
    int predictor = first, index = std::clamp(start_index, 0, kAdpcmSteps - 1);
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < n; ++i) {
      int target = samples[i * count + c];
      // The code whose decoded sample comes closest; the decoder's state follows it.
      int best = 0, bestError = -1;
      for (int code = 0; code < 16; ++code) {
        int p = std::clamp(predictor + AdpcmDifference(kAdpcmStepTable[index], code), -32768, 32767);
        int error = std::abs(p - target);
        // The strict comparison leaves a tie with the lower code; -1 marks that nothing has been
        // tried yet.
        if (bestError < 0 || error < bestError) best = code, bestError = error;
      }
      predictor = std::clamp(predictor + AdpcmDifference(kAdpcmStepTable[index], best), -32768, 32767);
      index = std::clamp(index + kAdpcmIndexAdjust[best & 7], 0, kAdpcmSteps - 1);
      codes.push_back(uint8_t(best));
    }
    std::vector<uint8_t> block = adpcm_block(first, int16_t(std::clamp(start_index, 0, kAdpcmSteps - 1)), codes);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

}  // namespace writers
