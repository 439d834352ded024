// The .vms header and frame table: a hand-made file the writer reproduces,
// and the checks that keep every chunk read inside its buffer and the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/little_endian.h"
#include "media/movie_file.h"
#include "writers/write_vms.h"

namespace {

// Builds a file of two chunks byte by byte, then expects the writer to produce the same bytes and
// the parser to read the same values back. Bytes not set here stay zero, in both the header and
// the writer's output.
TEST(MovieFile, HandMadeFileMatchesWriterAndReader) {
  std::vector<uint8_t> bytes(56, 0);
  bytes[12] = 3;                                            // three offsets: two chunks
  StoreLe32(&bytes[20], 0x41C80000u);                       // 25.0f
  // Width is little-endian from byte 24, so a 1 in its second byte means 256.
  bytes[25] = 1;                                            // width 256
  bytes[28] = 16;                                           // height 16
  bytes[36] = 7;                                            // largest chunk
  bytes[40] = 1, bytes[41] = 1, bytes[42] = 16;             // sound, mono, 16 bits
  StoreLe32(&bytes[44], 8000);                              // rate
  bytes[48] = 2;                                            // samples per chunk
  bytes[52] = 5;                                            // audio bytes: header 4 + one code byte
  // Each offset adds the length of the chunk before it: 68 + 7 = 75 and 75 + 6 = 81. The last one
  // is the end of the file and starts no chunk.
  for (uint32_t at : {68u, 75u, 81u}) AppendLe32(bytes, at);  // table ends at 56 + 12
  // A chunk holds its 5 audio bytes first, then the picture bytes, which may differ in length.
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5, 'p', 'q'}, b = {6, 7, 8, 9, 10, 'r'};
  bytes.insert(bytes.end(), a.begin(), a.end());
  bytes.insert(bytes.end(), b.begin(), b.end());

  writers::VmsMovieOptions options{.fps = 25.0f, .width = 256, .height = 16, .sound = true, .channels = 1,
                                   .rate = 8000, .samples_per_chunk = 2};
  EXPECT_EQ(writers::write_vms(options, {{{1, 2, 3, 4, 5}, {'p', 'q'}}, {{6, 7, 8, 9, 10}, {'r'}}}), bytes);

  VmsHeader h;
  ASSERT_TRUE(ParseVmsHeader(bytes, &h));
  EXPECT_EQ(h.frameCount, 3);
  EXPECT_EQ(h.fps, 25.0f);
  EXPECT_EQ(h.width, 256);
  EXPECT_EQ(h.height, 16);
  EXPECT_EQ(h.largestChunk, 7);
  EXPECT_EQ(h.hasSound, 1);
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.bits, 16);
  EXPECT_EQ(h.rate, 8000);
  EXPECT_EQ(h.samplesPerChunk, 2);
  EXPECT_EQ(h.audioBytes, 5);
  EXPECT_EQ(CheckVmsHeader(h), VmsError::kNone);
  const std::vector<int32_t> offsets = ParseVmsOffsets(std::span(bytes).subspan(56, 12), 3);
  EXPECT_EQ(offsets, (std::vector<int32_t>{68, 75, 81}));
  EXPECT_EQ(CheckVmsOffsets(h, offsets, bytes.size()), VmsError::kNone);
  // The last offset, 81, may equal the file size but not exceed it, so losing one byte fails the
  // table.
  EXPECT_EQ(CheckVmsOffsets(h, offsets, bytes.size() - 1), VmsError::kTable);  // cut file
  EXPECT_FALSE(ParseVmsHeader(std::span(bytes).first(55), &h));
}

// A header that passes the checks, for the cases to spoil. At 25 frames a second, 22050 Hz gives
// 882 samples per chunk; two codes to a byte make 441 bytes, plus 4 for the header, for each of
// two channels: 890 in all.
VmsHeader Good() {
  return {.frameCount = 3, .fps = 25.0f, .width = 512, .height = 256, .largestChunk = 2000, .hasSound = 1,
          .channels = 2, .bits = 16, .rate = 22050, .samplesPerChunk = 882, .audioBytes = 2 * (4 + 441)};
}

TEST(MovieFile, HeaderChecks) {
  struct Case {
    const char* what;
    void (*change)(VmsHeader&);
    VmsError expected;
  };
  // The frame count includes the closing offset, so 2 is the least that leaves a chunk, and 49999
  // still passes. NaN has its own case because it compares false with any number and could slip
  // past a plain range test. With the sound flag off, the sound fields are not judged.
  const Case cases[] = {
      {"good", [](VmsHeader&) {}, VmsError::kNone},
      {"width 320", [](VmsHeader& h) { h.width = 320; }, VmsError::kWidth},
      {"50000 frames", [](VmsHeader& h) { h.frameCount = 50000; }, VmsError::kTooManyFrames},
      {"49999 frames", [](VmsHeader& h) { h.frameCount = 49999; }, VmsError::kNone},
      {"one offset, no chunk", [](VmsHeader& h) { h.frameCount = 1; }, VmsError::kTooFewFrames},
      {"no frames", [](VmsHeader& h) { h.frameCount = 0; }, VmsError::kTooFewFrames},
      {"negative frames", [](VmsHeader& h) { h.frameCount = -5; }, VmsError::kTooFewFrames},
      {"fps 0", [](VmsHeader& h) { h.fps = 0.0f; }, VmsError::kFrameRate},
      {"fps -25", [](VmsHeader& h) { h.fps = -25.0f; }, VmsError::kFrameRate},
      {"fps NaN", [](VmsHeader& h) { h.fps = std::numeric_limits<float>::quiet_NaN(); }, VmsError::kFrameRate},
      {"fps 1e9", [](VmsHeader& h) { h.fps = 1e9f; }, VmsError::kFrameRate},
      {"negative largest chunk", [](VmsHeader& h) { h.largestChunk = -1; }, VmsError::kChunkSize},
      {"huge largest chunk", [](VmsHeader& h) { h.largestChunk = 0x7FFFFFFF; }, VmsError::kChunkSize},
      {"8-bit sound", [](VmsHeader& h) { h.bits = 8; }, VmsError::kSound},
      {"three channels", [](VmsHeader& h) { h.channels = 3; }, VmsError::kSound},
      {"block too short for its samples", [](VmsHeader& h) { h.audioBytes -= 1; }, VmsError::kSound},
      {"bad sound without the sound flag", [](VmsHeader& h) { h.hasSound = 0, h.bits = 0, h.rate = -1; },
       VmsError::kNone},
  };
  for (const Case& c : cases) {
    // A fresh header for each case keeps one change from reaching the next.
    VmsHeader h = Good();
    c.change(h);
    EXPECT_EQ(CheckVmsHeader(h), c.expected) << c.what;
  }
}

TEST(MovieFile, TableChecks) {
  VmsHeader h = Good();
  // The audio size still sets the least chunk length although the sound flag is off: the chunk
  // from 68 to 77 has 9 bytes and fails against 10.
  h.audioBytes = 10, h.hasSound = 0, h.largestChunk = 50;
  const std::uint64_t size = 200;  // the table ends at 68
  struct Case {
    const char* what;
    std::vector<int32_t> offsets;
    VmsError expected;
  };
  // Chunk lengths are differences between neighbouring offsets, so 100 to 150 just fits the limit
  // of 50 and 100 to 151 does not. The offset 201 also makes a chunk too long, but the table error
  // is the one reported. A good table may end before the file does.
  const Case cases[] = {
      {"good", {68, 100, 150}, VmsError::kNone},
      {"empty last chunk ends the file", {68, 100, 100}, VmsError::kChunkSize},
      {"inside the table", {60, 100, 150}, VmsError::kTable},
      {"negative", {68, -1, 150}, VmsError::kTable},
      {"going back", {68, 100, 90}, VmsError::kTable},
      {"past the end", {68, 100, 201}, VmsError::kTable},
      {"chunk above the largest", {68, 100, 151}, VmsError::kChunkTooLarge},
      {"chunk below its sound", {68, 77, 120}, VmsError::kChunkSize},
      {"short table", {68, 100}, VmsError::kTable},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckVmsOffsets(h, c.offsets, size), c.expected) << c.what;
}

TEST(MovieFile, TimerPeriodAndChunkSizes) {
  // The period is one millisecond short of the frame time, in whole milliseconds: 1000 / 25 = 40
  // gives 39, and 1000 / 15 = 66.67 gives 65.
  EXPECT_EQ(VmsTimerPeriod(25.0f), 39);
  EXPECT_EQ(VmsTimerPeriod(15.0f), 65);
  VmsHeader h = Good();
  // Rate times two channels times two bytes per sample, for one frame: 88200 / 25 = 3528.
  EXPECT_EQ(VmsChunkPcmBytes(h), 22050u * 2 * 2 / 25);
  h.fps = 29.97f;
  // The frame rate is rounded, not cut: 29.97 divides as 30 and gives 2940 bytes, where 29 would
  // give 3041.
  EXPECT_EQ(VmsChunkPcmBytes(h), 22050u * 2 * 2 / 30);
  EXPECT_EQ(writers::vms_samples_per_chunk(22050, 25.0f), 882);
}

}  // namespace
