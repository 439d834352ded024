/*
 * Checks the ADPCM decoder against hand-worked sample sequences, odd sample counts, stereo blocks
 * and an encoded tone. Most tests build a block from a predictor, a step index and a list of
 * codes, then run it through Decode, which prepares the decoder's state before the raw
 * decompression call. The last test goes through DecompressAudio instead, which takes sized
 * buffers and returns 0 when either is too small.
 */
#include "media/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/media_services.h"
#include "writers/write_adpcm.h"

namespace {

using writers::adpcm_block;

std::vector<int16_t> Decode(const std::vector<uint8_t>& block, int channels, int n) {
  // The 0x5555 fill makes a sample the decoder leaves unwritten show up as a mismatch.
  std::vector<int16_t> out(size_t(n) * (channels == 2 ? 2 : 1), 0x5555);
  _init_audio_decoder();
  _decompress_audio(block.data(), out.data(), channels, n);
  return out;
}

TEST(Adpcm, KnownSequences) {
  struct Case {
    const char* name;
    int16_t predictor, index;
    std::vector<uint8_t> codes;
    std::vector<int16_t> samples;
  } cases[] = {
      // Step 7: codes 0 and 8 both add 7 >> 3 = 0.
      {"index 0 repeats", 1234, 0, {0, 8, 0, 8, 0}, {1234, 1234, 1234, 1234, 1234}},
      // 7 -> +7 (index 2, step 9) -> +10 (index 4, step 11) -> +12.
      {"rising", 0, 0, {4, 4, 4}, {7, 17, 29}},
      // Code 15 at step 7: -(0 + 7 + 3 + 1).
      {"falling", 0, 0, {15, 15}, {-11, -11 - (2 + 16 + 8 + 4)}},
      // An index above 88 is used as 88, a negative one as 0.
      {"index above",
       0,
       200,
       {1},
       {
           32767 >> 3 | 0,
       }},
      {"index below", 100, -5, {4}, {107}},
      {"clamp high", 32000, 88, {7, 7}, {32767, 32767}},
      {"clamp low", -32000, 88, {15}, {-32768}},
  };
  // Index 88, code 1: 32767 >> 3 + 32767 >> 2.
  cases[3].samples = {int16_t((32767 >> 3) + (32767 >> 2))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(adpcm_block(c.predictor, c.index, c.codes), 1, int(c.codes.size())), c.samples);
  }
}

TEST(Adpcm, OddCountsAndStereoBlocks) {
  // Three codes: the last byte's low nibble is never used.
  std::vector<uint8_t> mono = adpcm_block(0, 0, {4, 4, 4});
  mono.back() |= 0x0F;
  EXPECT_EQ(Decode(mono, 1, 3), (std::vector<int16_t>{7, 17, 29}));
  // Stereo n = 1: one code byte per channel, left then right interleaved.
  std::vector<uint8_t> stereo = adpcm_block(100, 0, {4});
  // Code 12 is code 4 with the sign bit 8 set, so the step of 7 is subtracted: -100 - 7 = -107.
  std::vector<uint8_t> right = adpcm_block(-100, 0, {12});
  ASSERT_EQ(stereo.size(), 5u);
  // The right channel's whole block, header included, follows the left one; only the output is
  // interleaved.
  stereo.insert(stereo.end(), right.begin(), right.end());
  EXPECT_EQ(Decode(stereo, 2, 1), (std::vector<int16_t>{107, -107}));
  // Channels other than 2 are mono.
  EXPECT_EQ(Decode(mono, 5, 3), (std::vector<int16_t>{7, 17, 29}));
}

TEST(Adpcm, EncodedToneRoundTrips) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const int n = 2205;
    std::vector<int16_t> tone(size_t(n) * channels);
    // The second channel runs at twice the frequency, so swapped channels would exceed the error
    // limit.
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        tone[size_t(i) * channels + c] = int16_t(std::lround(12000 * std::sin(i * (c + 1) * 0.05)));
    std::vector<uint8_t> block = writers::write_adpcm(tone, channels, 40);
    ASSERT_EQ(block.size(), AdpcmChannelBytes(n) * channels);
    std::vector<int16_t> out = Decode(block, channels, n);
    int worst = 0;
    for (size_t i = 0; i < tone.size(); ++i) worst = std::max(worst, std::abs(out[i] - tone[i]));
    EXPECT_LT(worst, 800);
  }
}

TEST(Adpcm, ShortBuffersAreRefused) {
  // Four codes make 4 header bytes and 2 code bytes. The 8 output samples suffice even for stereo,
  // so that refusal comes from the input size.
  std::vector<uint8_t> block = adpcm_block(0, 0, {1, 2, 3, 4});
  std::vector<int16_t> out(8);
  EXPECT_EQ(DecompressAudio(block, out, 1, 4), 1);
  EXPECT_EQ(DecompressAudio({block.data(), block.size() - 1}, out, 1, 4), 0);
  EXPECT_EQ(DecompressAudio(block, out, 2, 4), 0);  // no right block
  EXPECT_EQ(DecompressAudio(block, {out.data(), 3}, 1, 4), 0);
}

}  // namespace
