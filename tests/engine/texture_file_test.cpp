/*
 * Follows texture files from their bytes to texels without a device. Parsing chooses which stored
 * levels to keep; after that a VIS level is written into locked memory by the fill call, while for
 * DDS a span call gives the place of a level in the file's buffer. The writers build the input in
 * memory, and Level plays the locked surface. The picture types also need a decoder held in global
 * state, so the test that installs one removes it again. The last tests decode the writer's own
 * DXT blocks to check the test data.
 */
#include "engine/texture_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/texture_layout.h"
#include "engine/vis_decoder.h"
#include "platform/d3d8/pixel_formats.h"
#include "platform/win32/types.h"
#include "writers/write_dds.h"
#include "writers/write_vis.h"

namespace {

using writers::Dxt;

// A locked level in plain memory, pre-filled so that untouched texels show.
struct Level {
  std::vector<uint8_t> bytes;
  I3D_level_target target;
  Level(int w, int h, int bpp, uint8_t fill = 0xAB) : bytes(size_t(w) * h * bpp, fill) {
    // The target points into this object's own vector, so a copied Level would still aim at the
    // original's bytes; pass it by reference. Rows are packed without padding, and the buffer ends
    // exactly at the last texel.
    target = {bytes.data(), w * bpp, w, h};
  }
  uint32_t px32(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + size_t(y) * target.pitch + 4 * x, 4);
    return v;
  }
  uint16_t px16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, bytes.data() + size_t(y) * target.pitch + 2 * x, 2);
    return v;
  }
};

// In the first row 256 with detail 2 becomes 256 >> 2 = 64, and two of the five levels are gone,
// leaving three. In the row with limit 256 the edge goes 1024, 512, 256, again two drops. With
// only one level stored the same two drops are impossible, so that row fails. The last three rows
// fail on the edge itself: 8 is too small, 2048 is too large even under a limit of 4096, and 48 is
// no power of two.
TEST(TextureLevels, DetailAndEdgeLimitChooseSizeAndLevels) {
  struct Case {
    int edge, stored, detail, limit;
    int result, width = 0, levels = 0, dropped = 0;
  } cases[] = {
      {256, 5, 2, 1024, 0, 64, 3, 2},    // detail drops two levels
      {32, 2, 2, 1024, 0, 32, 2, 0},     // never below 32 x 32 for detail
      {1024, 5, 0, 256, 0, 256, 3, 2},   // the limit drops levels without a floor
      {64, 2, 5, 1024, 0, 32, 1, 1},     // detail beyond the stored levels keeps one
      {512, 9, 0, 1024, 0, 512, 5, 0},   // at most five levels
      {1024, 1, 0, 256, win32::E_FAIL},  // would drop more levels than stored
      {8, 1, 0, 1024, win32::E_FAIL},   {2048, 5, 0, 4096, win32::E_FAIL}, {48, 1, 0, 1024, win32::E_FAIL},
  };
  for (const Case& c : cases) {
    I3D_level_choice out;
    SCOPED_TRACE(testing::Message() << c.edge << " " << c.stored << " " << c.detail << " " << c.limit);
    ASSERT_EQ(I3D_choose_texture_levels(c.edge, c.edge, c.stored, c.detail, c.limit, &out), c.result);
    // A refused choice has no defined result to compare, so the rows that fail leave the remaining
    // fields at zero.
    if (c.result != 0) continue;
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.width);
    EXPECT_EQ(out.levels, c.levels);
    EXPECT_EQ(out.dropped, c.dropped);
  }
  // The table passes one edge for both sides, so the non-square case needs its own call.
  I3D_level_choice out;
  EXPECT_EQ(I3D_choose_texture_levels(128, 64, 1, 0, 1024, &out), win32::E_FAIL);
}

// Detail 1 drops the 64 x 64 level. Level 0 of the parsed texture is therefore level 1 of the
// file, and the expected texels come from halving the top image once.
TEST(TextureFile, RawVisLevelsFillFromTheChosenFileLevel) {
  writers::Image top = writers::gradient_image(64, 64, 0xFF000000, 0xFF00FFFF);
  std::vector<uint8_t> bytes = writers::write_vis_raw(top, 'B', 3);
  I3D_texture_file f;
  ASSERT_EQ(I3D_parse_texture_file(bytes, "t.vis", 1, 1024, &f), 0);
  EXPECT_EQ(f.kind, kTextureKindVis);
  EXPECT_EQ(f.format, kFormatX8R8G8B8);
  EXPECT_EQ(f.bytes_per_pixel, 4);
  EXPECT_EQ(f.width, 32);
  EXPECT_EQ(f.levels, 2);
  EXPECT_EQ(f.dds_header, nullptr);
  writers::Image expected = writers::half_image(top);
  Level level(32, 32, 4);
  ASSERT_EQ(I3D_fill_vis_level(f, 0, level.target), 0);
  for (int x = 0; x < 32; x += 7) EXPECT_EQ(level.px32(x, 5), expected.at(x, 5));
}

// The file stores three bytes per texel but the level takes four. The filler byte comes last in
// memory, which makes it the top byte of a little-endian 32-bit read: 0xCC above 0x123456.
TEST(TextureFile, ThreeComponentRawLevelWritesCCAsFourthByte) {
  std::vector<uint8_t> bytes = writers::write_vis_raw(writers::solid_image(16, 16, 0xFF123456), 'C', 1, 3);
  I3D_texture_file f;
  ASSERT_EQ(I3D_parse_texture_file(bytes, "t.vis", 0, 1024, &f), 0);
  EXPECT_EQ(f.format, kFormatX8L8V8U8);
  Level level(16, 16, 4);
  ASSERT_EQ(I3D_fill_vis_level(f, 0, level.target), 0);
  EXPECT_EQ(level.px32(0, 0), 0xCC123456u);
  EXPECT_EQ(level.px32(15, 15), 0xCC123456u);
}

TEST(TextureFile, AlphaMaskBitZeroIsOpaque) {
  Level level(8, 1, 2, 0);
  for (int x = 0; x < 8; ++x) {
    uint16_t p = 0xF81F;  // red and blue full
    std::memcpy(level.bytes.data() + 2 * x, &p, 2);
  }
  // The highest bit belongs to the leftmost texel: 0x0F is 00001111, so texels 0 to 3 have bit 0
  // and become opaque, and texels 4 to 7 have bit 1 and become transparent.
  const uint8_t mask[] = {0x0F};
  I3D_vis_alpha_mask(level.target, mask);
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(level.px16(x, 0) >> 15, x < 4 ? 1 : 0);
    // The call converts 5-6-5 to 1-5-5-5 in place. Red and green move down one bit, green losing
    // its lowest, while blue stays where it was: 0xF81F >> 1 is 0x7C0F, masked to 0x7C00, and with
    // the blue bits 0x7C1F.
    EXPECT_EQ(level.px16(x, 0) & 0x7FFF, ((0xF81F >> 1) & 0x7FE0) | 0x1F);
  }
}

TEST(TextureFile, WhiteBorderPaintsTheOutermostPixels) {
  Level level(4, 3, 2, 0);
  I3D_vis_white_border(level.target);
  const uint16_t expected[3][4] = {
      {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(level.px16(x, y), expected[y][x]) << x << "," << y;
}

// A stand-in for the codec: paints the picture with its fifth payload byte.
int FakeInit(int mode) { return mode == kVisionOutputRgb565 ? 0 : -1; }
// The painted value is the byte right after the header, and the size is read from header bytes 8
// to 11, low byte first. The row length counts texels, not bytes.
int FakeDecode(const uint8_t* picture, size_t available, void* destination, int row_pixels) {
  uint16_t value = picture[kVisionHeaderSize];
  int w = picture[8] | picture[9] << 8, h = picture[10] | picture[11] << 8;
  auto* rows = static_cast<uint16_t*>(destination);
  // Both sides are rounded up to whole blocks of 16, so 16 stays 16 but 17 would paint 32 rows.
  // The destination must have room for the rounded size.
  for (int y = 0; y < ((h + 15) & ~15); ++y)
    for (int x = 0; x < ((w + 15) & ~15); ++x) rows[y * row_pixels + x] = value;
  return int(available);
}

// Builds a header, one payload byte and then the bytes in after, which the 'A' file uses for its
// alpha mask: 16 x 16 texels at one bit each make the 32 bytes passed below.
std::vector<uint8_t> Picture(int w, int h, uint8_t value, std::vector<uint8_t> after = {}) {
  std::vector<uint8_t> p(kVisionHeaderSize + 1 + after.size(), 0);
  std::memcpy(p.data(), "VIS3", 4);
  p[4] = 15;
  p[8] = uint8_t(w), p[9] = uint8_t(w >> 8), p[10] = uint8_t(h), p[11] = uint8_t(h >> 8);
  p[kVisionHeaderSize] = value;
  std::copy(after.begin(), after.end(), p.begin() + kVisionHeaderSize + 1);
  return p;
}

TEST(TextureFile, PictureTypesGoThroughTheInstalledDecoder) {
  std::vector<uint8_t> s_file = writers::write_vis_levels('S', 16, 16, {Picture(16, 16, 0x21)});
  std::vector<uint8_t> a_file =
      writers::write_vis_levels('A', 16, 16, {Picture(16, 16, 0x21, std::vector<uint8_t>(32, 0xFF))});
  I3D_texture_file s, a;
  ASSERT_EQ(I3D_parse_texture_file(s_file, "s.vis", 0, 1024, &s), 0);
  ASSERT_EQ(I3D_parse_texture_file(a_file, "a.vis", 0, 1024, &a), 0);
  EXPECT_EQ(s.format, kFormatR5G6B5);
  EXPECT_EQ(a.format, kFormatA1R5G5B5);

  // Without the codec the fill fails and leaves no undefined texels.
  ASSERT_EQ(I3D_get_vis_decoder(), nullptr);
  // The level starts out filled with 0xAB, so reading 0 afterwards shows that the failed fill
  // cleared it and did not merely leave it alone.
  Level none(16, 16, 2);
  EXPECT_EQ(I3D_fill_vis_level(s, 0, none.target), win32::E_FAIL);
  EXPECT_EQ(none.px16(7, 7), 0);

  const I3D_vis_decoder fake{FakeInit, FakeDecode};
  I3D_set_vis_decoder(&fake);
  Level border(16, 16, 2), masked(16, 16, 2);
  EXPECT_EQ(I3D_fill_vis_level(s, 0, border.target), 0);
  EXPECT_EQ(I3D_fill_vis_level(a, 0, masked.target), 0);
  // The two fills above use EXPECT, which does not leave the test, so this line is reached even if
  // they fail. An ASSERT there could leave the fake installed for later tests, and this test
  // itself starts by requiring that there is none.
  I3D_set_vis_decoder(nullptr);
  EXPECT_EQ(border.px16(0, 5), 0xFFFF);
  EXPECT_EQ(border.px16(5, 5), 0x21);
  // As 5-6-5, 0x21 is green 1 and blue 1. Green loses its lowest bit and becomes 0, so just blue 1
  // remains.
  EXPECT_EQ(masked.px16(5, 5), 0x0001);  // mask bits 1: transparent; 0x21 repacked to 1-5-5-5
}

TEST(TextureFile, DdsLevelsSkipDroppedLevels) {
  std::vector<uint8_t> bytes = writers::write_dds(writers::solid_image(256, 256, 0xFF808080), Dxt::dxt5, 3);
  I3D_texture_file f;
  ASSERT_EQ(I3D_parse_texture_file(bytes, "t.dds", 1, 1024, &f), 0);
  EXPECT_EQ(f.kind, kTextureKindDxt5);
  EXPECT_EQ(f.format, kFormatDxt5);
  EXPECT_EQ(f.bytes_per_pixel, 0);
  EXPECT_EQ(f.width, 128);
  EXPECT_EQ(f.levels, 2);
  size_t offset, size;
  ASSERT_TRUE(I3D_dds_level_span(f, 0, &offset, &size));
  // A DXT5 block spends 16 bytes on 4 x 4 texels, one byte per texel. The dropped 256 x 256 level
  // thus takes 65536 bytes after the 128-byte header, and the first kept level starts behind it.
  EXPECT_EQ(offset, 128u + 256 * 256);
  EXPECT_EQ(size, 128u * 128);
  ASSERT_TRUE(I3D_dds_level_span(f, 1, &offset, &size));
  // The smallest level must end exactly where the file does.
  EXPECT_EQ(offset + size, bytes.size());
  EXPECT_FALSE(I3D_dds_level_span(f, 2, &offset, &size));
}

TEST(TextureFile, RefusalsSayWhichCheckFailed) {
  const std::vector<uint8_t> vis = writers::write_vis_raw(writers::solid_image(32, 32, 0xFF00FF00), 'B', 2);
  const std::vector<uint8_t> dds = writers::write_dds(writers::solid_image(32, 32, 0), Dxt::dxt1, 1);
  // The bytes come in by value, so the valid originals stay unchanged and calls can be nested to
  // alter two fields.
  auto put16 = [](std::vector<uint8_t> b, size_t at, uint16_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
    return b;
  };
  auto put32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  // Each row spoils a valid file in one respect, so that the reason can be tied to one check. The
  // 12-byte VIS holds the 8-byte header and the first of its two level offsets; the 32-texel DDS
  // under a limit of 16 would have to drop its single level.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int edge_limit;
    const char* why;
  } cases[] = {
      {"unknown DDS code", put32(dds, kDdsFourCC, FourCC('D', 'X', 'T', '2')), 1024, "wrong texture format"},
      {"DDS cut inside its header", std::vector<uint8_t>(dds.begin(), dds.begin() + 100), 1024,
       "DDS header cut short"},
      {"DDS not square", put32(dds, kDdsHeight, 16), 1024,
       "not a square of 16 to 1024 texels a power of two"},
      {"VIS of 48 texels", put16(put16(vis, kVisWidth, 48), kVisHeight, 48), 1024,
       "not a square of 16 to 1024 texels a power of two"},
      {"one DDS level above the edge limit", dds, 16, "more levels to drop than the file stores"},
      {"VIS cut inside its level table", std::vector<uint8_t>(vis.begin(), vis.begin() + 12), 1024,
       "level table cut short"},
      {"VIS level offset past the end", put32(vis, kVisLevelOffsets + 4, 0xFFFFFFFFu), 1024,
       "level offset beyond the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    I3D_texture_file f;
    // Starts empty so that a refusal without a reason fails the comparison below.
    const char* why = "";
    EXPECT_EQ(I3D_parse_texture_file(c.bytes, "t", 0, c.edge_limit, &f, &why), win32::E_FAIL);
    EXPECT_STREQ(why, c.why);
    EXPECT_TRUE(f.buffer.empty());
  }
}

TEST(TextureFile, MissingFileReadsAsTwo) {
  I3D_texture_file f;
  EXPECT_EQ(I3D_read_texture_file("no\\such\\texture.vis", &f), 2);
}

// Every truncation and a set of corrupted fields: parsing or filling fails,
// nothing reads outside the file.
TEST(TextureFile, TruncatedAndCorruptedFilesAreRefusedCleanly) {
  std::vector<std::vector<uint8_t>> files = {
      writers::write_vis_raw(writers::gradient_image(32, 32, 0xFF000000, 0xFFFFFFFF), 'B', 5),
      writers::write_vis_raw(writers::solid_image(16, 16, 0xFF00FF00), 'C', 2, 3),
      writers::write_dds(writers::gradient_image(32, 32, 0xFF000000, 0xFFFFFFFF), Dxt::dxt1, 5),
      writers::write_dds(writers::solid_image(16, 16, 0x80FF0000), Dxt::dxt3, 2),
  };
  // The results of the fills are ignored, since a damaged file may fail or succeed; what counts is
  // staying inside the buffers. Level is allocated to the exact size, so a write past the end
  // leaves the allocation and can be caught by a memory checker.
  auto exercise = [](const std::vector<uint8_t>& bytes) {
    I3D_texture_file f;
    if (I3D_parse_texture_file(bytes, "x", 0, 1024, &f) != 0) return;
    for (int i = 0; i < f.levels; ++i) {
      int w = std::max(1, f.width >> i);
      if (f.kind == kTextureKindVis) {
        Level level(w, w, f.bytes_per_pixel);
        I3D_fill_vis_level(f, i, level.target);
      } else {
        size_t offset, size;
        if (I3D_dds_level_span(f, i, &offset, &size)) {
          ASSERT_LE(offset + size, f.buffer.size());
        }
      }
    }
  };
  for (const auto& file : files) {
    // Starts with the empty file and stops one byte short of the whole. Each piece is copied into
    // a vector of its own length, so that a read past the cut does not land in the rest of the
    // file.
    for (size_t len = 0; len < file.size(); ++len)
      exercise(std::vector<uint8_t>(file.begin(), file.begin() + len));
    // Header fields and level offsets set to awkward values.
    for (size_t at : {2, 4, 6, 8, 12, 16, 28, 84})
      for (uint32_t v : {0u, 1u, 0x7FFFu, 0xFFFFu, 0xFFFFFFFFu}) {
        std::vector<uint8_t> bad = file;
        // Four bytes are written at each offset, so neighbouring 16-bit fields change together: in
        // a VIS file offset 2 hits both the level count and the width.
        for (int i = 0; i < 4 && at + i < bad.size(); ++i) bad[at + i] = uint8_t(v >> (8 * i));
        exercise(bad);
      }
  }
}

// Decodes one DXT1 colour block (the four-colour mode the writer uses).
std::array<uint32_t, 16> DecodeDxt1(const uint8_t* b) {
  // Repeats the high bits in the low ones so that full intensity survives: 31 becomes 248 | 7 =
  // 255.
  auto rgb = [](uint16_t c) {
    int r = (c >> 11) & 31, g = (c >> 5) & 63, bl = c & 31;
    return std::array<int, 3>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (bl << 3) | (bl >> 2)};
  };
  uint16_t c0 = uint16_t(b[0] | b[1] << 8), c1 = uint16_t(b[2] | b[3] << 8);
  std::array<std::array<int, 3>, 4> pal = {rgb(c0), rgb(c1)};
  // The two middle colours lie at thirds between the endpoints: 255 and 0 give 170 and 85.
  for (int k = 0; k < 3; ++k) {
    pal[2][k] = (2 * pal[0][k] + pal[1][k]) / 3;
    pal[3][k] = (pal[0][k] + 2 * pal[1][k]) / 3;
  }
  // Two bits per texel, with the first texel of the block in the lowest pair.
  uint32_t bits = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
  std::array<uint32_t, 16> out;
  for (int i = 0; i < 16; ++i) {
    const auto& p = pal[(bits >> (2 * i)) & 3];
    out[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
  }
  return out;
}

// Compares the three colour bytes and ignores alpha, since the shift stops before bit 24.
int MaxChannelError(uint32_t a, uint32_t b) {
  int e = 0;
  for (int s = 0; s < 24; s += 8) e = std::max(e, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return e;
}

TEST(DdsWriter, BlocksReproduceSolidAndGradientContent) {
  std::array<uint32_t, 16> solid;
  solid.fill(0xFF336699);
  std::array<uint32_t, 16> decoded = DecodeDxt1(writers::encode_dxt_block(solid, Dxt::dxt1).data());
  // The limit leaves room for rounding to five bits. 0x99 is 153; its nearest level, 19, expands
  // to 156 and passes, while 18 expands to 148 and would not.
  for (uint32_t c : decoded) EXPECT_LE(MaxChannelError(c, 0xFF336699), 4);

  writers::Image ramp = writers::gradient_image(4, 4, 0xFF000000, 0xFFFFFFFF);
  std::array<uint32_t, 16> px;
  std::copy(ramp.pixels.begin(), ramp.pixels.end(), px.begin());
  decoded = DecodeDxt1(writers::encode_dxt_block(px, Dxt::dxt1).data());
  for (int i = 0; i < 16; ++i) EXPECT_LE(MaxChannelError(decoded[i], px[i]), 4) << i;

  // DXT5 keeps alpha endpoints exactly; the colour part follows them.
  std::array<uint32_t, 16> alpha;
  // The upper two rows are transparent and the lower two opaque, over one constant grey. The first
  // two bytes of a DXT5 block are its alpha endpoints, expected here with the larger first.
  for (int i = 0; i < 16; ++i) alpha[i] = (i < 8 ? 0x00000000u : 0xFF000000u) | 0x00808080;
  std::vector<uint8_t> block = writers::encode_dxt_block(alpha, Dxt::dxt5);
  ASSERT_EQ(block.size(), 16u);
  EXPECT_EQ(block[0], 0xFF);
  EXPECT_EQ(block[1], 0x00);
}

// A texture of saturated colours: each block holds two of them, or a ramp
// between two, and the standard decoder gives every texel back closely.
TEST(DdsWriter, EveryBlockOfAMultiColourTextureDecodesClosely) {
  const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                              0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFF000000};
  writers::Image img = writers::solid_image(32, 16, 0);
  for (int by = 0; by < 4; ++by)
    for (int bx = 0; bx < 8; ++bx) {
      // The two indices differ by 2 * by + 1, which is 1, 3, 5 or 7, so a block never gets the
      // same colour twice.
      const uint32_t a = colours[(bx + by) % 8], b = colours[(bx + 3 * by + 1) % 8];
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          uint32_t c = (x + y) % 2 ? a : b;  // a checker of the two
          if (by == 3) {                      // a ramp from a to b
            c = 0xFF000000;
            // Weights of 3 - x and x over 3 give a, two mixtures at thirds, and b: the same four
            // steps a DXT1 palette can hold.
            for (int s = 0; s < 24; s += 8)
              c |= uint32_t((int((a >> s) & 0xFF) * (3 - x) + int((b >> s) & 0xFF) * x) / 3) << s;
          }
          img.pixels[size_t(4 * by + y) * img.width + 4 * bx + x] = c;
        }
    }
  const std::vector<uint8_t> file = writers::write_dds(img, Dxt::dxt1, 1);
  std::vector<uint8_t> rgba(size_t(img.width) * img.height * 4);
  // The source pitch is one row of blocks: 32 / 4 * 8 = 64 bytes.
  d3d8::DecodeToRgba8(d3d8::D3DFMT_DXT1, file.data() + kDdsHeaderSize, unsigned(img.width / 4 * 8), unsigned(img.width),
                      unsigned(img.height), rgba.data());
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * img.width + x) * 4];
      const uint32_t got = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      EXPECT_LE(MaxChannelError(got, img.at(x, y)), 8) << x << "," << y;
    }

  // Four colours cannot all be kept, but the block keeps two of them exactly
  // rather than turning grey.
  std::array<uint32_t, 16> four;
  // Gives each 2 x 2 quarter of the block one colour: red and green above, blue and yellow below.
  for (int i = 0; i < 16; ++i) four[i] = colours[(i % 4) / 2 + 2 * (i / 8)];
  const std::array<uint32_t, 16> decoded = DecodeDxt1(writers::encode_dxt_block(four, Dxt::dxt1).data());
  // A colour counts as kept only if its four texels all decode within 8 per channel. An average of
  // the four would keep none of them.
  int kept = 0;
  for (int c = 0; c < 4; ++c) {
    bool close = true;
    for (int i = 0; i < 16; ++i)
      if (four[i] == colours[c] && MaxChannelError(decoded[i], colours[c]) > 8) close = false;
    kept += close;
  }
  EXPECT_GE(kept, 2);
}

}  // namespace
