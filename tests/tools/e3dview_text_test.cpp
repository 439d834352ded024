// e3dview --text end to end: the headless frame shows the built-in font's glyphs,
// and a font texture written by the font writer drawn through cFont.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/text_font.h"
#include "fixtures/scratch_folder.h"
#include "writers/write_font.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;  // rows top to bottom
  // Gives 0xRRGGBB from the stored blue, green, red bytes; x and y are not checked.
  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = &bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }
};

bool ReadTga(const fs::path& path, Picture& out) {
  std::ifstream f(path, std::ios::binary);
  // The empty braces become the end-of-stream iterator, so the vector takes the whole file. A file
  // that cannot be opened gives no bytes and fails the size check below.
  const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  if (b.size() < 18 || b[2] != 2 || b[16] != 24) return false;
  out.width = b[12] | b[13] << 8;
  out.height = b[14] | b[15] << 8;
  const std::size_t row = std::size_t(out.width) * 3, start = 18 + b[0];
  if (b.size() < start + row * std::size_t(out.height)) return false;
  const bool topDown = b[17] & 0x20;
  out.bgr.resize(row * std::size_t(out.height));
  for (int y = 0; y < out.height; ++y) {
    // A file stored bottom row first is turned over while copying: with 480 rows, output row 0
    // comes from stored row 479.
    const int from = topDown ? y : out.height - 1 - y;
    std::copy_n(&b[start + row * std::size_t(from)], row, &out.bgr[row * std::size_t(y)]);
  }
  return true;
}

TEST(E3dviewText, FrameShowsTheGlyphsOfTheText) {
  const fixtures::ScratchFolder scratch("drovane_e3dview");
  const fs::path dir = scratch.path();
  const fs::path tga = dir / "text.tga";
  const std::string command =
      std::string(E3DVIEW_PATH) + " --text 'Hello, Welt' --out '" + tga.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Picture pic;
  ASSERT_TRUE(ReadTga(tga, pic));
  ASSERT_EQ(pic.width, 640);
  // Well below the text line, which ends at y 40, so this pixel shows the clear colour.
  const std::uint32_t background = pic.At(300, 120);
  EXPECT_EQ(background, 0x202830u);
  // The text starts at (16, 16) at scale 2: each glyph pixel is 2 x 2 screen
  // pixels, the glyphs 2 x (width + 1) apart. Sample each texel's first pixel.
  const std::string text = "Hello, Welt";
  int x = 16, set = 0;
  for (char c : text) {
    const I3D_glyph& g = I3D_char_glyph(c);
    // The glyph's texture coordinates are fractions of 128 texels; scaling them gives its top left
    // texel in the font image.
    const int left = int(g.left_u * 128), top = int(g.top_v * 128);
    for (int gy = 0; gy < 12; ++gy)
      for (int gx = 0; gx < int(g.width); ++gx) {
        // The font image holds one bit per texel, the leftmost in the high bit. Column 10 is byte
        // 1 with mask 0x80 >> 2, which is 0x20.
        const bool ink =
            I3D_font_image()[(top + gy) * kI3DFontRowBytes + (left + gx) / 8] & (0x80 >> ((left + gx) % 8));
        const std::uint32_t p = pic.At(x + 2 * gx, 16 + 2 * gy);
        EXPECT_EQ(p, ink ? 0xFFFFFFu : background) << c << " " << gx << "," << gy;
        set += ink;
      }
    // One blank texel column separates the glyphs, so a glyph 5 wide moves x on by 12 pixels.
    x += 2 * (int(g.width) + 1);
  }
  // Without enough inked texels the comparison above would pass on a blank font and a blank frame.
  EXPECT_GT(set, 60);
}

TEST(E3dviewText, FontTextureFromAFolderDrawsTheFontText) {
  const fixtures::ScratchFolder scratch("drovane_e3dview");
  const fs::path dir = scratch.path();
  std::string error;
  ASSERT_TRUE(
      writers::WriteFontTexture((dir / "font_16_earth.DDS").string(), writers::StandardFontSpec(), &error))
      << error;
  const fs::path tga = dir / "font.tga";
  // The font is asked for by its name without the extension, and --textures points to the folder
  // it was just written to.
  const std::string command = std::string(E3DVIEW_PATH) + " --text 'MMMM' --font font_16_earth --textures '" +
                              dir.string() + "' --out '" + tga.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Picture pic;
  ASSERT_TRUE(ReadTga(tga, pic));
  const std::uint32_t background = pic.At(300, 120);
  // The font line at (40, 160), scale 2: 32 pixels high, 4 x 24 pixels of advance.
  int lit = 0, outside = 0;
  for (int y = 150; y < 200; ++y)
    for (int x = 30; x < 160; ++x) {
      // The conditional picks the counter to add to. Four glyphs end at x 40 + 96 = 136, so the
      // limit of 150 leaves a little room; lit pixels elsewhere in the window mean a wrong
      // position or scale.
      const bool on = pic.At(x, y) != background;
      (y >= 160 && y < 192 && x >= 40 && x < 150 ? lit : outside) += on;
    }
  EXPECT_GT(lit, 200);
  EXPECT_EQ(outside, 0);
}

}  // namespace
