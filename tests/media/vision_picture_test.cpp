/*
 * Checks the picture decoder from encoded bytes to destination pixels: images go through the
 * writers' encoder, or a stream is assembled bit by bit, and the decoded pixels are compared with
 * the source or with values worked out by hand. Output mode is process state that building a
 * Target sets, so a Target must be decoded before one of another mode is built. Its fill byte
 * shows which pixels a decode left alone. Cut and damaged streams check refusals and bounds, and
 * the last two tests hold the fast transform and converters against plain reference arithmetic.
 */
#include "media/vision_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "media/media_services.h"
#include "media/vision_transform.h"
#include "writers/write_vision.h"

namespace {

using writers::Image;
using writers::VisionBitWriter;
using writers::VisionOptions;
using writers::write_vision;

// The RGB32 bit is refused without the fast bit (see InitModes), so the two are combined once
// here.
constexpr int kRgb32 = kVisionModeFast | kVisionModeRgb32;

// A destination of exactly `rowPixels` x `lines` pixels, pre-filled so that
// untouched pixels show.
struct Target {
  int row, lines, bpp;
  // Holds exactly row * lines * bpp bytes, and Decode passes that size on, so the decoder's room
  // check is tested against the true end of the buffer. With kVisionModeNone bpp is 0 and this
  // stays empty.
  std::vector<uint8_t> bytes;
  Target(int mode, int rowPixels, int lineCount, uint8_t fill = 0xAB)
      : row(rowPixels), lines(lineCount), bpp(0) {
    // The mode has to be set before the pixel size is asked for, since VisionBytesPerPixel answers
    // for the mode in force.
    EXPECT_EQ(_init_vision(mode), 0);
    bpp = VisionBytesPerPixel();
    bytes.assign(size_t(row) * lines * bpp, fill);
  }
  VisionResult Decode(const std::vector<uint8_t>& picture, size_t available = SIZE_MAX) {
    // The row length goes in as pixels, not bytes. Clipping `available` to the picture's size lets
    // the default SIZE_MAX mean the whole picture.
    return VisionDecode(picture.data(), std::min(available, picture.size()), bytes.data(), bytes.size(), row);
  }
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * row + x) * bpp; }
  // Copies the two bytes out instead of casting the pointer, which avoids alignment and aliasing
  // trouble in a byte buffer.
  uint16_t px16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, at(x, y), 2);
    return v;
  }
  // A pixel counts as untouched when its bytes all equal the fill, so a test that relies on this
  // needs colours whose output differs from 0xAB in at least one byte.
  bool untouched(int x, int y, uint8_t fill = 0xAB) const {
    for (int i = 0; i < bpp; ++i)
      if (at(x, y)[i] != fill) return false;
    return true;
  }
};

// Largest channel difference between the image and RGB32 output.
int MaxError(const Image& image, const Target& t) {
  // RGB32 output lies in memory as blue, green, red, luminance, so p[2] is matched with bits 16 to
  // 23 of the source. Only the image's own area is compared, not the padding that fills up its
  // macroblocks.
  int worst = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      uint32_t c = image.at(x, y);
      const uint8_t* p = t.at(x, y);
      worst = std::max({worst, std::abs(int(p[2]) - int((c >> 16) & 0xFF)),
                        std::abs(int(p[1]) - int((c >> 8) & 0xFF)), std::abs(int(p[0]) - int(c & 0xFF))});
    }
  return worst;
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
Image Pattern(int w, int h, uint32_t (*f)(int, int)) {
  Image image{w, h, std::vector<uint32_t>(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.pixels[size_t(y) * w + x] = f(x, y);
  return image;
}

// Channels are not clamped: a value above 255 would spill into the next channel, so the patterns
// keep their formulas within 0..255.
uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

TEST(VisionPicture, RoundTripsStayWithinTheFormatsLoss) {
  struct Case {
    const char* name;
    Image image;
    VisionOptions options;
    // Largest difference allowed in one channel of one pixel, as MaxError measures it.
    int tolerance;
  } cases[] = {
      {"flat", writers::solid_image(32, 16, Rgb(200, 60, 30)), {}, 3},
      {"grey gradient",
       Pattern(32, 32, [](int x, int y) { return Rgb(x * 4 + y * 3, x * 4 + y * 3, x * 4 + y * 3); }),
       {},
       4},
      {"colour gradient", writers::gradient_image(48, 32, Rgb(255, 0, 0), Rgb(0, 0, 255)), {}, 6},
      {"sharp edge",
       Pattern(32, 16, [](int x, int) { return x < 13 ? Rgb(0, 0, 0) : Rgb(255, 255, 255); }),
       {},
       4},
      {"colour edge 4:4:4",
       Pattern(24, 24, [](int x, int) { return x < 11 ? Rgb(230, 20, 20) : Rgb(20, 20, 230); }),
       {.subsampling = kVisionSubsampling444},
       4},
      // Steep chroma slopes lose to the 2 x 2 chroma squares of 4:1:1, not to the transform.
      {"odd size", Pattern(17, 33, [](int x, int y) { return Rgb(x * 15, 255 - y * 7, 128); }), {}, 12},
      {"odd size 4:4:4",
       Pattern(17, 33, [](int x, int y) { return Rgb(x * 15, 255 - y * 7, 128); }),
       {.subsampling = kVisionSubsampling444},
       5},
      {"noise",
       Pattern(16, 16,
               [](int x, int y) {
                 // The remainder by 251 gives greys from 0 to 250 that jump between neighbours,
                 // which puts energy into high frequencies while staying a valid channel value.
                 int v = (x * 7919 + y * 104729) % 251;
                 return Rgb(v, v, v);
               }),
       {},
       4},
      {"coarse tables",
       writers::gradient_image(32, 32, Rgb(0, 0, 0), Rgb(255, 255, 255)),
       {.luma_q = 6, .chroma_q = 12},
       12},
      {"adaptive intra",
       writers::gradient_image(32, 32, Rgb(10, 40, 90), Rgb(250, 200, 120)),
       {.info = kVisionInfoAdaptive, .indices = {1, 2, 3, 1}},
       8},
      {"adaptive flat, non-linear",
       writers::gradient_image(32, 32, Rgb(10, 40, 90), Rgb(250, 200, 120)),
       {.info = kVisionInfoAdaptive | kVisionInfoLowQuality, .indices = {34, 35}},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> picture = write_vision(c.image, c.options);
    // The decoder writes whole 16 x 16 macroblocks, so the destination is rounded up: a 17 x 33
    // image needs 32 x 48 pixels.
    Target t(kRgb32, (c.image.width + 15) & ~15, (c.image.height + 15) & ~15);
    ASSERT_EQ(t.Decode(picture), VisionResult::kDecoded);
    EXPECT_LE(MaxError(c.image, t), c.tolerance);
  }
}

TEST(VisionPicture, WholeMacroblocksAreWrittenAndNothingBeyond) {
  // A 24x8 picture writes a 32x16 area.
  std::vector<uint8_t> picture = write_vision(writers::solid_image(24, 8, Rgb(10, 200, 10)));
  // Larger than the written area on both sides, so that an overrun to the right or below lands on
  // fill bytes inside the buffer and is seen.
  Target t(kRgb32, 48, 32);
  ASSERT_EQ(t.Decode(picture), VisionResult::kDecoded);
  // Checks both directions at once: pixels inside 32 x 16 must have changed and those outside must
  // not.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) EXPECT_EQ(t.untouched(x, y), x >= 32 || y >= 16) << x << "," << y;
  // Without room for the last line the picture is refused untouched.
  Target small(kRgb32, 32, 15);
  EXPECT_EQ(small.Decode(picture), VisionResult::kNoRoom);
  EXPECT_TRUE(small.untouched(0, 0));
  // 24 pixels would hold the visible picture, but the row must hold its macroblocks, which are 32
  // wide.
  Target narrow(kRgb32, 24, 16);
  EXPECT_EQ(narrow.Decode(picture), VisionResult::kNoRoom);
}

TEST(VisionPicture, SkippedMacroblocksLeaveThePreviousPicture) {
  Image first = writers::solid_image(48, 16, Rgb(250, 250, 250));
  Image second = writers::solid_image(48, 16, Rgb(0, 0, 0));
  // Both index values select a skip, and the expectations are the same for the two.
  for (int skip : {0, 32}) {
    SCOPED_TRACE(skip);
    Target t(kRgb32, 48, 16);
    ASSERT_EQ(t.Decode(write_vision(first)), VisionResult::kDecoded);
    // Macroblock 0 selects the skip, macroblock 1 keeps it, macroblock 2 selects a table.
    ASSERT_EQ(t.Decode(write_vision(second, {.info = kVisionInfoAdaptive, .indices = {skip, skip, 4}})),
              VisionResult::kDecoded);
    // Byte 3 of an RGB32 pixel is the luminance. Columns 5, 20 and 40 fall in macroblocks 0, 1 and
    // 2, so the first two must still be white from the first picture and the third black from the
    // second.
    EXPECT_GT(t.at(5, 5)[3], 240);
    EXPECT_GT(t.at(20, 5)[3], 240);
    EXPECT_LT(t.at(40, 5)[3], 10);
  }
}

TEST(VisionPicture, TheSelectionStaysInForceIntoTheNextPicture) {
  Image grey = writers::solid_image(16, 16, Rgb(90, 90, 90));
  Target t(kRgb32, 16, 16);
  // Index 32 skips the only macroblock, so this decode succeeds without writing and leaves the
  // selection behind for the next one.
  ASSERT_EQ(t.Decode(write_vision(grey, {.info = kVisionInfoAdaptive, .indices = {32}})),
            VisionResult::kDecoded);
  // A picture whose only macroblock sends no selection bit: still skipped.
  VisionBitWriter w;
  // With the adaptive flag the payload opens directly with the bit stream, unlike in FlatBlocks,
  // where 128 table bytes come first. Here that is two empty code tables and the single selection
  // bit.
  w.put_table(std::vector<uint8_t>(128, 0));
  w.put_table(std::vector<uint8_t>(128, 0));
  w.put(0, 1);
  EXPECT_EQ(t.Decode(writers::vision_picture(16, 16, 0, kVisionInfoAdaptive, w.finish())),
            VisionResult::kDecoded);
  // The fill survives both decodes. Had the selection been reset between the pictures, the second
  // would not have skipped its macroblock.
  EXPECT_TRUE(t.untouched(3, 3));
}

TEST(VisionPicture, InterlacedFieldsFillEveryOtherLine) {
  // Even and odd lines get different colours, so fields written to the wrong lines give a large
  // error.
  Image full =
      Pattern(32, 32, [](int x, int y) { return y % 2 ? Rgb(x * 8, 40, 200) : Rgb(200, x * 8, 40); });
  Image fields[2] = {Pattern(32, 16, [](int, int) { return 0u; }),
                     Pattern(32, 16, [](int, int) { return 0u; })};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) fields[y % 2].pixels[size_t(y / 2) * 32 + x] = full.at(x, y);
  Target t(kRgb32, 32, 32);
  ASSERT_EQ(t.Decode(write_vision(fields[0], {.info = kVisionInfoInterlaced})), VisionResult::kDecoded);
  EXPECT_TRUE(t.untouched(0, 1));
  ASSERT_EQ(t.Decode(write_vision(fields[1], {.info = kVisionInfoInterlaced | kVisionInfoOddField})),
            VisionResult::kDecoded);
  EXPECT_LE(MaxError(full, t), 10);
  // Field-interleaved output needs twice the lines.
  Target half(kRgb32, 32, 16);
  EXPECT_EQ(half.Decode(write_vision(fields[1], {.info = kVisionInfoInterlaced})), VisionResult::kNoRoom);
}

// A 16x16 picture, picture tables all 1, empty dynamic tables, whose blocks
// are given as DC codes (code, length, extra, extra length) and end at once.
std::vector<uint8_t> FlatBlocks(const std::vector<std::array<uint32_t, 4>>& blocks) {
  VisionBitWriter w;
  w.put_table(std::vector<uint8_t>(128, 0));
  w.put_table(std::vector<uint8_t>(128, 0));
  // Blocks come in groups of six, four luminance and then two chroma. The two kinds use different
  // code tables, so the end-of-block code differs too: 1110 for luminance, 110 for chroma.
  for (size_t i = 0; i < blocks.size(); ++i) {
    w.put(blocks[i][0], int(blocks[i][1]));
    w.put(blocks[i][2], int(blocks[i][3]));
    bool luma = i % 6 < 4;
    w.put(luma ? 0b1110 : 0b110, luma ? 4 : 3);
  }
  // The 128 bytes of picture tables stand in front of the bit stream; with all of them 1 the coded
  // DC steps reach the samples one for one.
  std::vector<uint8_t> payload(128, 1);
  std::vector<uint8_t> bits = w.finish();
  payload.insert(payload.end(), bits.begin(), bits.end());
  return writers::vision_picture(16, 16, 0, 0, payload);
}

TEST(VisionPicture, DcPredictorsRunThroughTheLuminanceBlocks) {
  // Y0 -1, Y1 +1, Y2 -2, Y3 0; U and V 0.
  std::vector<uint8_t> picture = FlatBlocks({{0b011, 3, 1, 1},
                                             {0b011, 3, 0, 1},
                                             {0b100, 3, 0b11, 2},
                                             {0b010, 3, 0, 0},
                                             {0b00, 2, 0, 0},
                                             {0b00, 2, 0, 0}});
  Target t(kRgb32, 16, 16);
  ASSERT_EQ(t.Decode(picture), VisionResult::kDecoded);
  // The predictor starts at 128 and runs on from block to block: 128 - 1 = 127, then + 1 = 128,
  // then - 2 = 126, then + 0 = 126. The four corners of the macroblock sample the four blocks in
  // that order.
  EXPECT_EQ(t.at(0, 0)[3], 127);
  EXPECT_EQ(t.at(15, 0)[3], 128);
  EXPECT_EQ(t.at(0, 15)[3], 126);
  EXPECT_EQ(t.at(15, 15)[3], 126);
  EXPECT_EQ(t.at(3, 3)[0], 127);  // grey: chroma 128
}

TEST(VisionPicture, OutputFormatsOfAFlatBlock) {
  // Every block flat at 128.
  std::vector<uint8_t> grey = FlatBlocks({{0b010, 3, 0, 0},
                                          {0b010, 3, 0, 0},
                                          {0b010, 3, 0, 0},
                                          {0b010, 3, 0, 0},
                                          {0b00, 2, 0, 0},
                                          {0b00, 2, 0, 0}});
  {
    Target t(kVisionModeRgb565, 16, 16);
    ASSERT_EQ(t.Decode(grey), VisionResult::kDecoded);
    // The plain converter is expected to scale: 128 * 31 / 255 gives 15 and 128 * 63 / 255 gives
    // 31. Shifting, as the fast converter does, would give 16 and 32.
    EXPECT_EQ(t.px16(0, 0), 15 << 11 | 31 << 5 | 15);
    EXPECT_EQ(t.px16(9, 13), 15 << 11 | 31 << 5 | 15);
  }
  {
    Target t(kVisionModeFast | kVisionModeRgb565, 16, 16);
    ASSERT_EQ(t.Decode(grey), VisionResult::kDecoded);
    EXPECT_EQ(t.px16(2, 1), 16 << 11 | 32 << 5 | 16);                          // dither 0
    // The dither is added before the low bits are dropped. At 135 the five-bit channels remain 16,
    // as without dither, while green rises from 32 to 33.
    EXPECT_EQ(t.px16(0, 0), (135 >> 3) << 11 | (135 >> 2) << 5 | (135 >> 3));  // dither 7
  }
  {
    Target t(kVisionModeRgb555, 16, 16);
    ASSERT_EQ(t.Decode(grey), VisionResult::kDecoded);
    EXPECT_EQ(t.px16(4, 4), 15 << 10 | 15 << 5 | 15);
  }
  {
    Target t(kVisionModeNone, 16, 16);
    EXPECT_EQ(t.bpp, 0);
    // With no output format there is nothing to write, so a null destination of size 0 is accepted
    // and the stream still counts as decoded.
    EXPECT_EQ(VisionDecode(grey.data(), grey.size(), nullptr, 0, 16), VisionResult::kDecoded);
  }
}

TEST(VisionPicture, ChromaOffsetsAndClampsPerFormat) {
  // Y 255 (+127, then kept by the predictor), U 128, V 255 (+127): red beyond the top clamps.
  std::vector<uint8_t> hot = FlatBlocks({{0b11110, 5, 126, 7},
                                         {0b010, 3, 0, 0},
                                         {0b010, 3, 0, 0},
                                         {0b010, 3, 0, 0},
                                         {0b00, 2, 0, 0},
                                         {0b1111110, 7, 126, 7}});
  {
    Target t(kVisionModeRgb565, 16, 16);
    ASSERT_EQ(t.Decode(hot), VisionResult::kDecoded);
    // R 255 + 178 clamps; G 255 - 91 = 164; B 255.
    EXPECT_EQ(t.px16(0, 0), 31 << 11 | (164 * 63 / 255) << 5 | 31);
  }
  {
    Target t(kRgb32, 16, 16);
    ASSERT_EQ(t.Decode(hot), VisionResult::kDecoded);
    const uint8_t* p = t.at(0, 0);
    EXPECT_EQ(p[0], 255);
    // The right shift rounds the negative product down: 127 * -11700 / 16384 is about -90.7 and
    // becomes -91, which leaves 164. Dividing would round toward zero and give 165.
    EXPECT_EQ(p[1], 255 + ((127 * -11700) >> 14));
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);  // the luminance
  }
  {
    Target t(kVisionModeUyvy, 16, 16);
    ASSERT_EQ(t.Decode(hot), VisionResult::kDecoded);
    // A UYVY pair is U, Y, V, Y. The second check reads the last luminance block, which shares the
    // macroblock's single chroma with the first.
    EXPECT_EQ(std::vector<uint8_t>(t.at(0, 0), t.at(0, 0) + 4), (std::vector<uint8_t>{128, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(t.at(8, 9), t.at(8, 9) + 4), (std::vector<uint8_t>{128, 255, 255, 255}));
  }
  {
    Target t(kVisionModeYuyv, 16, 16);
    ASSERT_EQ(t.Decode(hot), VisionResult::kDecoded);
    EXPECT_EQ(std::vector<uint8_t>(t.at(0, 0), t.at(0, 0) + 4), (std::vector<uint8_t>{255, 128, 255, 255}));
  }
}

// The largest literals at the coarsest quantiser in every position: samples
// far outside 0..255, which every converter clamps (the sanitizer build
// checks the arithmetic).
TEST(VisionPicture, ExtremeCoefficientsClampInEveryFormat) {
  std::vector<uint8_t> lengths(128, 0);
  // One symbol of length 1 makes a table whose only code is a single 0 bit, so each literal below
  // needs just that bit after the escape into the table.
  lengths[127] = 1;  // code 0: a 14-bit literal
  VisionBitWriter w;
  w.put_table(lengths);
  w.put_table(lengths);
  for (int block = 0; block < 6; ++block) {
    bool luma = block < 4;
    w.put(luma ? 0b11111 : 0b1111111, luma ? 5 : 7), w.put(0xFE, 8);  // DC +255
    // Position 0 is the DC sent above; the other 63 positions are all filled, so no block ends
    // early.
    for (int k = 1; k < 64; ++k) {
      w.put(luma ? 0b11111 : 0b1111, luma ? 5 : 4);
      w.put(0, 1);
      // These are the two ends of the 14-bit two's complement range, 8191 and -8192, alternating
      // so that large values of both signs meet in the transform.
      w.put(k % 2 ? 0x1FFF : 0x2000, 14);
    }
    w.put(luma ? 0b1110 : 0b110, luma ? 4 : 3);
  }
  std::vector<uint8_t> payload(128, 255);
  std::vector<uint8_t> bits = w.finish();
  payload.insert(payload.end(), bits.begin(), bits.end());
  std::vector<uint8_t> picture = writers::vision_picture(16, 16, 0, 0, payload);
  for (int mode :
       {kVisionModeRgb565, kVisionModeRgb555, kVisionModeFast | kVisionModeRgb565, kRgb32, kVisionModeUyvy}) {
    SCOPED_TRACE(mode);
    Target t(mode, 16, 16);
    // No pixel values are compared here: the check is that each mode finishes with kDecoded.
    EXPECT_EQ(t.Decode(picture), VisionResult::kDecoded);
  }
}

TEST(VisionPicture, InitModes) {
  EXPECT_EQ(_init_vision(6), -1);
  EXPECT_EQ(_init_vision(kVisionModeRgb32), -1);  // needs the fast routines
  EXPECT_EQ(_init_vision(0xC002), 0);
  // Asking for the mode already in force must succeed as well, so a caller may repeat the call.
  EXPECT_EQ(_init_vision(0xC002), 0);
  EXPECT_EQ(_init_vision(0x4002), 0);  // other bits are ignored
  EXPECT_EQ(VisionBytesPerPixel(), 2);
  EXPECT_EQ(_init_vision(kRgb32), 0);
  EXPECT_EQ(VisionBytesPerPixel(), 4);
}

TEST(VisionPicture, PicturesNotDecodedAndTheEntryPointsResult) {
  std::vector<uint8_t> picture = write_vision(writers::solid_image(16, 16, Rgb(1, 2, 3)));
  Target t(kVisionModeRgb565, 16, 16);
  std::vector<uint8_t> wrong = picture;
  wrong[3] = '2';
  // The entry point returns the picture's size even though this picture is not decoded, so its
  // result alone does not tell whether pixels were written; the fill check does.
  EXPECT_EQ(_decode_picture(wrong.data(), wrong.size(), t.bytes.data(), 16, 0, 0, 0, 0), int(picture.size()));
  EXPECT_TRUE(t.untouched(0, 0));
  std::vector<uint8_t> s422 = picture;
  s422[kVisionSubsamplingOffset] = kVisionSubsampling422;
  // VisionDecode names the outcome that the entry point's result hides: the header is readable,
  // but 4:2:2 is not decoded.
  EXPECT_EQ(t.Decode(s422), VisionResult::kNotDecoded);
  EXPECT_TRUE(t.untouched(0, 0));
  EXPECT_EQ(_decode_picture(picture.data(), picture.size(), t.bytes.data(), 16, 0, 0, 0, 0), int(picture.size()));
  EXPECT_FALSE(t.untouched(0, 0));
}

// The entry point reads only the bytes it is given, whatever the header's
// size says; each cut copy sits in a buffer of exactly its size, so the
// sanitizer build sees any read past it.
TEST(VisionPicture, TheEntryPointIsBoundedByTheBytesGiven) {
  const std::vector<uint8_t> picture = write_vision(writers::gradient_image(32, 32, Rgb(255, 0, 0), Rgb(0, 0, 255)));
  Target t(kVisionModeRgb565, 32, 32);
  // The cuts end before the header, inside it, right behind it, in the middle of the data and one
  // 16-bit word short of the end.
  for (size_t cut : {size_t(0), size_t(7), size_t(12), size_t(kVisionHeaderSize), picture.size() / 2,
                     picture.size() - 2}) {
    std::unique_ptr<uint8_t[]> part(new uint8_t[cut]);
    std::memcpy(part.get(), picture.data(), cut);
    EXPECT_EQ(_decode_picture(part.get(), cut, t.bytes.data(), 32, 0, 0, 0, 0), -1) << cut;
  }
  // A header that claims more than there is: the picture is all there and decodes.
  std::vector<uint8_t> lying = picture;
  const uint32_t claimed = uint32_t(picture.size()) + 100000;
  // Stores the claimed size low byte first, as the header keeps it.
  for (int i = 0; i < 4; ++i) lying[kVisionFrameSizeOffset + i] = uint8_t(claimed >> (8 * i));
  std::unique_ptr<uint8_t[]> exact(new uint8_t[lying.size()]);
  std::memcpy(exact.get(), lying.data(), lying.size());
  // The result is the size the header claims, not the number of bytes given, so a caller that
  // advances by it must check it against its own data.
  EXPECT_EQ(_decode_picture(exact.get(), lying.size(), t.bytes.data(), 32, 0, 0, 0, 0), int(claimed));
  EXPECT_FALSE(t.untouched(31, 31));
}

// Every cut of a picture, and a set of damaged bytes: refused or decoded,
// never a read or write outside the buffers (the sanitizer build checks).
TEST(VisionPicture, TruncatedAndDamagedPicturesStayInBounds) {
  Image image = writers::gradient_image(40, 24, Rgb(255, 0, 0), Rgb(0, 255, 255));
  std::vector<std::vector<uint8_t>> pictures = {
      write_vision(image),
      write_vision(image, {.subsampling = kVisionSubsampling444}),
      write_vision(image, {.info = kVisionInfoAdaptive | kVisionInfoInterlaced, .indices = {1, 0, 40, 3}}),
  };
  for (const auto& picture : pictures) {
    for (size_t cut = 0; cut < picture.size(); ++cut) {
      std::vector<uint8_t> part(picture.begin(), picture.begin() + cut);
      // Fits the largest case: 40 x 24 rounds up to 48 x 32, and the interlaced picture spreads
      // its 32 lines over 64.
      Target t(kVisionModeRgb565, 48, 64);
      VisionResult r = VisionDecode(part.data(), part.size(), t.bytes.data(), t.bytes.size(), 48);
      // The last word's padding may be all that is cut.
      if (cut + 2 <= picture.size()) {
        EXPECT_NE(r, VisionResult::kDecoded) << cut;
      }
    }
    // A fixed start value makes the damage the same on each run, so a failing round can be
    // repeated.
    uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> damaged = picture;
      for (int k = 0; k < 4; ++k) {
        state = state * 1103515245u + 12345u;
        // The header is spared, so the picture keeps its dimensions and the damage reaches the
        // tables and coded data instead of being refused at once.
        size_t at = kVisionHeaderSize + (state >> 8) % (damaged.size() - kVisionHeaderSize);
        // The mask lies in 1..255, never 0, so each step really changes the byte it picks.
        damaged[at] ^= uint8_t(1 + (state >> 3) % 255);
      }
      Target t(kVisionModeFast | kVisionModeRgb565, 48, 64);
      // The result is ignored on purpose: damaged data may decode or be refused, as long as
      // accesses stay in bounds.
      t.Decode(damaged);
    }
  }
}

}  // namespace

// The fast transform on float lanes (each width the machine has) against the
// integer butterflies carrying the same three fractional bits: within one unit
// on blocks of a picture's ranges, their values anywhere or only in the low
// rows, the low columns, both, or the first two of each (the shortcuts of the
// wide transform), given as they are or transposed, and exact for a flat
// block.
TEST(VisionPicture, FastTransformStaysWithinOneUnitOfTheIntegerOne) {
  // The lane width is a process-wide setting, so it is remembered here and put back at the end for
  // the tests that follow.
  const int lanes = VisionFastTransformLanes();
  for (int width : {8, 4}) {
    // A width the machine lacks is refused and skipped.
    if (!VisionSetFastTransformLanes(width)) continue;
    SCOPED_TRACE(width);
    uint32_t seed = 99;
    auto next = [&seed](int n) {
      // The low bits of such a generator repeat quickly, so eight of them are dropped before the
      // remainder is taken. Results run from 0 to n - 1.
      seed = seed * 1664525u + 1013904223u;
      return int((seed >> 8) % uint32_t(n));
    };
    int worst = 0;
    for (int round = 0; round < 4000; ++round) {
      std::int32_t c[64] = {};
      // A flat block of value v has a DC of 8 * v, and the shift adds the three fractional bits:
      // 100 becomes 6400.
      c[0] = (next(256) * 8) << 3;
      // Every fifth round keeps the DC alone. As 5 and 7 share no factor, the other rounds still
      // go through all seven shapes below.
      const int count = round % 5 == 0 ? 0 : 1 + next(20);
      static const int kShapes[][2] = {{8, 8}, {4, 8}, {8, 4}, {4, 4}, {2, 2}, {1, 2}, {2, 1}};
      const int rows = kShapes[round % 7][0], columns = kShapes[round % 7][1];
      for (int i = 0; i < count; ++i) {
        const int n = 8 * next(rows) + next(columns);
        // Position 0 is left out so that the DC keeps its value; a position drawn twice simply
        // takes the later one. The factor 8 again stands for three fractional bits.
        if (n != 0) c[n] = (next(2001) - 1000) * 8;
      }
      std::int32_t wide[64];
      VisionInverseDct(c, wide, 3);
      std::int32_t t[64];
      // Swaps rows and columns: entry 1 comes from entry 8 and entry 8 from entry 1.
      for (int n = 0; n < 64; ++n) t[n] = c[(n & 7) * 8 + (n >> 3)];
      uint8_t fast[64], fromTransposed[64];
      VisionInverseDctFast(c, count == 0 ? 0 : 63, fast);
      // The flag tells the transform that its input is transposed. The output must come out
      // upright, since it is compared with the same reference as the first call.
      VisionInverseDctFast(t, count == 0 ? 0 : 63, fromTransposed, true);
      for (int n = 0; n < 64; ++n) {
        // The integer transform returns unclamped values, while the fast one returns bytes, so the
        // reference is clamped first.
        const int reference = std::clamp(wide[n], 0, 255);
        worst = std::max({worst, std::abs(reference - int(fast[n])), std::abs(reference - int(fromTransposed[n]))});
        if (count == 0) {
          ASSERT_EQ(fast[n], reference);
          ASSERT_EQ(fromTransposed[n], reference);
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
  VisionSetFastTransformLanes(lanes);
}

// Every fast RGB format carries the samples the YUYV output shows, through
// the chroma offsets and (16-bit formats) the ordered dither; UYVY has the
// same bytes in its order.
TEST(VisionPicture, FastConvertersAgreeWithTheSamplesTheyConvert) {
  Image image = Pattern(48, 32, [](int x, int y) {
    return Rgb((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y * 3 + 40) % 256);
  });
  for (int subsampling : {0, 2}) {
    SCOPED_TRACE(subsampling);
    VisionOptions o;
    o.subsampling = subsampling;
    o.luma_q = 2, o.chroma_q = 2;
    std::vector<uint8_t> picture = write_vision(image, o);
    // Each Target switches the mode for the whole decoder, so it is decoded before the next one is
    // built. Reading the finished buffers later is fine.
    Target yuyv(kVisionModeFast | kVisionModeYuyv, 48, 32);
    ASSERT_EQ(yuyv.Decode(picture), VisionResult::kDecoded);
    Target rgb565(kVisionModeFast | kVisionModeRgb565, 48, 32);
    ASSERT_EQ(rgb565.Decode(picture), VisionResult::kDecoded);
    Target rgb555(kVisionModeFast | kVisionModeRgb555, 48, 32);
    ASSERT_EQ(rgb555.Decode(picture), VisionResult::kDecoded);
    Target rgb32(kRgb32, 48, 32);
    ASSERT_EQ(rgb32.Decode(picture), VisionResult::kDecoded);
    Target uyvy(kVisionModeFast | kVisionModeUyvy, 48, 32);
    ASSERT_EQ(uyvy.Decode(picture), VisionResult::kDecoded);
    static const int dither[4][4] = {{7, 3, 6, 2}, {1, 5, 0, 4}, {6, 2, 7, 3}, {0, 4, 1, 5}};
    // Chroma is centred on 128 and the factors carry 14 fractional bits: V = 255 with 22970 gives
    // 178. The shift rounds negative products down, and a division here would be off by one.
    auto off = [](int c, int k) { return ((c - 128) * k) >> 14; };
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        // Two pixels share four bytes, Y U Y V, so an odd x looks for its chroma at the even pixel
        // to its left: x = 5 reads the pair at 4.
        const uint8_t* pair = yuyv.at(x & ~1, y);
        const int Y = yuyv.at(x, y)[0], U = pair[1], V = pair[3];
        const uint8_t* swapped = uyvy.at(x & ~1, y);
        ASSERT_EQ(std::vector<uint8_t>(swapped, swapped + 4), (std::vector<uint8_t>{pair[1], pair[0], pair[3], pair[2]}))
            << x << "," << y;
        // 4:4:4 pairs carry their left pixel's chroma only: compare those.
        if (subsampling == 2 && (x & 1) != 0) continue;
        const int d = dither[y & 3][x & 3];
        const int r = clamp(Y + off(V, 22970)), g = clamp(Y + off(U, -5638) + off(V, -11700)),
                  b = clamp(Y + off(U, 29032));
        ASSERT_EQ(std::vector<uint8_t>(rgb32.at(x, y), rgb32.at(x, y) + 4),
                  (std::vector<uint8_t>{uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(Y)}))
            << x << "," << y;
        // The dither joins the sum before the clamp, so a bright sample such as 255 + 7 stays at
        // 255 instead of wrapping.
        const int rd = clamp(Y + d + off(V, 22970)), gd = clamp(Y + d + off(U, -5638) + off(V, -11700)),
                  bd = clamp(Y + d + off(U, 29032));
        ASSERT_EQ(rgb565.px16(x, y), (rd >> 3) << 11 | (gd >> 2) << 5 | bd >> 3) << x << "," << y;
        ASSERT_EQ(rgb555.px16(x, y), (rd >> 3) << 10 | (gd >> 3) << 5 | bd >> 3) << x << "," << y;
      }
  }
}
