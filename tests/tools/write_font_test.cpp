#include "writers/write_font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ink inside cell n of the standard layout, split into the shown rows and the rest.
struct Ink {
  int shown = 0, hidden = 0;
};
Ink CellInk(const writers::Image& img, int code) {
  const int n = (code - 32 + 256) % 256, cx = (n % 16) * 16, cy = (n / 16) * 16;
  Ink ink;
  for (int y = cy; y < cy + 16; ++y)
    for (int x = cx; x < cx + 16; ++x)
      if (img.at(x, y) >> 24) (y >= cy + 2 ? ink.shown : ink.hidden)++;
  return ink;
}

TEST(FontTexture, StandardFontFillsTheCellsOfTheWindows1252Characters) {
  writers::Image img;
  std::string error;
  ASSERT_TRUE(writers::RenderFontImage(writers::StandardFontSpec(), img, &error)) << error;
  ASSERT_EQ(img.width, 256);
  for (int code : {int('A'), int('M'), int('g'), int('0'), int('?'), 0xE4, 0xF6, 0xFC, 0xDF, 0xC4, 0x80, 0x86,
                   0x87, 0x81, 0x82}) {
    const Ink ink = CellInk(img, code);
    EXPECT_GT(ink.shown, 8) << code;
    EXPECT_EQ(ink.hidden, 0) << code;  // the two rows above the shown part stay clear
  }
  for (int code : {int(' '), 0x7F, 0x8D, 0xA0, 0x1F}) EXPECT_EQ(CellInk(img, code).shown, 0) << code;
  // A ticked box has more ink than an empty one; the colour is white throughout.
  EXPECT_GT(CellInk(img, 0x86).shown, CellInk(img, 0x87).shown);
  for (std::uint32_t p : img.pixels) ASSERT_EQ(p & 0xFFFFFF, 0xFFFFFFu);
}

TEST(FontTexture, RefusesAMissingFontAndAGridLargerThanTheTexture) {
  writers::FontTextureSpec spec;
  spec.fontFile = "/nonexistent/font.ttf";
  writers::Image img;
  std::string error;
  EXPECT_FALSE(writers::RenderFontImage(spec, img, &error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
  spec = writers::StandardFontSpec();
  spec.cellsPerRow = 17;
  EXPECT_FALSE(writers::RenderFontImage(spec, img, &error));
  std::vector<std::uint8_t> dds;
  ASSERT_TRUE(writers::FontTextureFile(writers::StandardFontSpec(), dds, &error));
  EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
}

}  // namespace
