// The VISION pack header and the ADPCM block written out by hand: the
// writers produce exactly these bytes and the readers find the fields there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/adpcm.h"
#include "media/vision_picture.h"
#include "writers/write_adpcm.h"
#include "writers/write_vision.h"

namespace {

TEST(MediaLayout, HandMadeVisionPackHeader) {
  const std::vector<uint8_t> bytes = {'V', 'I', 'S', '3',  //
                                      15,  0,   0,   0,    // frame size: the header and one payload byte
                                      48,  0,   32,  0,    // width, height
                                      2,                   // 4:4:4
                                      0x6,                 // interlaced, adaptive
                                      0xAB};
  EXPECT_EQ(writers::vision_picture(48, 32, kVisionSubsampling444,
                                    kVisionInfoInterlaced | kVisionInfoAdaptive, {0xAB}),
            bytes);
  VisionHeader h;
  ASSERT_TRUE(ReadVisionHeader(bytes.data(), bytes.size(), &h));
  EXPECT_EQ(h.frameSize, 15u);
  EXPECT_EQ(h.width, 48);
  EXPECT_EQ(h.height, 32);
  EXPECT_EQ(h.subsampling, kVisionSubsampling444);
  EXPECT_EQ(h.info, kVisionInfoInterlaced | kVisionInfoAdaptive);
}

TEST(MediaLayout, HandMadeAdpcmBlock) {
  // Predictor 100 at step index 0 (step 7), codes 1 then 2, high nibble first.
  const std::vector<uint8_t> bytes = {100, 0, 0, 0, 0x12};
  EXPECT_EQ(writers::adpcm_block(100, 0, {1, 2}), bytes);
  std::int16_t samples[2] = {};
  ASSERT_EQ(DecompressAudio(bytes, samples, 1, 2), 1);
  EXPECT_EQ(samples[0], 100 + (7 >> 2));  // code 1: step / 8 + step / 4
  EXPECT_EQ(samples[1], 101 + (7 >> 1));  // code 2: step / 8 + step / 2, the index held at 0
}

}  // namespace
