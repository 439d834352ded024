#include "base/font.h"

#include <gtest/gtest.h>

#include <string>

#include "base/game_state.h"
#include "base/two_d_fixture.h"
#include "base/two_d_stuff.h"

namespace {

class Fonts : public RecordingEngine {
 protected:
  void SetUp() override {
    StartEngine();
    gScreenWidth = 640, gScreenHeight = 480;
    g2DStuff.SetVirtualScreen(640, 480);
    g2DStuff.ClearElements();
    font.InitStandard(2);
  }
  void TearDown() override {
    g2DStuff.ClearElements();
    RecordingEngine::TearDown();
  }
  const Element2D& At(int i) const { return g2DStuff.elements[i]; }
  DialogCapture dialogs;
  cFont font;
  const cColor white{0xFFFFFFFF};
};

TEST_F(Fonts, StandardFontAdvances) {
  EXPECT_TRUE(dialogs.texts.empty());
  EXPECT_STREQ(font.materials[0].name, "!font_16_earth_MAT!");
  EXPECT_EQ(font.mapCount, 1);
  const struct {
    const char* text;
    int width;
  } cases[] = {{"M", 12}, {" ", 8},     {"i", 6},     {"N", 10},   {"o", 7},
               {":", 5},  {"\x86", 13}, {"\x85", 16}, {"Mi o", 33}};
  for (const auto& c : cases) EXPECT_EQ(font.GetTextWidth(c.text), c.width) << c.text;
  EXPECT_EQ(font.Advance('M', 2.0f), 24);

  font.Print(10, 20, "MA", white, 1.0f);
  ASSERT_EQ(g2DStuff.elements.count, 2);
  // M is moved right by half its adjustment (4.16 / 2); A starts 12 further on.
  EXPECT_FLOAT_EQ(At(0).x[0], 12.08f);
  EXPECT_FLOAT_EQ(At(0).x[1] - At(0).x[0], 16.0f);
  EXPECT_FLOAT_EQ(At(1).x[0], 22.0f);
  // Cells of 16 x 16 from the blank; origin (0, 2) and two rows less: 14 texture rows.
  const cFontCell m = font.Cell('M');  // code 77: cell 45, column 13, row 2
  EXPECT_FLOAT_EQ(m.uLeft, 13.0f / 16);
  EXPECT_FLOAT_EQ(m.vTop, 2.0f / 256 + 2.0f / 16);
  EXPECT_FLOAT_EQ(m.vBottom - m.vTop, 14.0f / 256);
  EXPECT_FLOAT_EQ(At(0).u[0], m.uLeft);
  EXPECT_FLOAT_EQ(At(0).v[2], m.vBottom);
  EXPECT_EQ(At(0).material, &font.materials[0]);
}

TEST_F(Fonts, CharactersBelowTheFirstWrapToTheLastCells) {
  const cFontCell c = font.Cell(char(31));  // (31 - 32) mod 256 = cell 255
  EXPECT_EQ(c.map, 0);
  EXPECT_FLOAT_EQ(c.uLeft, 15.0f / 16);
  EXPECT_FLOAT_EQ(c.vTop, 2.0f / 256 + 15.0f / 16);
  const cFontCell umlaut = font.Cell(char(0xE4));  // 228 - 32 = 196: column 4, row 12
  EXPECT_FLOAT_EQ(umlaut.uLeft, 4.0f / 16);
  EXPECT_FLOAT_EQ(umlaut.vTop, 2.0f / 256 + 12.0f / 16);
}

TEST_F(Fonts, MapIndexStaysWithinTheMapsThatExist) {
  cFont small;
  const char* const maps[] = {"tiny0", "tiny1", ""};
  ASSERT_EQ(small.Init(maps, 4, 4, 8, 8, 'A', 0), 1);
  EXPECT_EQ(small.Cell('A' + 16).map, 1);
  EXPECT_EQ(small.Cell('A' + 32).map, -1);  // a third map was never given
  EXPECT_FLOAT_EQ(small.spacing, -0.35f * 8);
  EXPECT_FLOAT_EQ(small.texOriginY, 1.0f);
  small.Print(0, 0, "A\x61Q", white, 1.0f);  // 'a' (0x61) lies in map 2
  ASSERT_EQ(g2DStuff.elements.count, 2);
  EXPECT_EQ(At(0).material, &small.materials[0]);
  EXPECT_EQ(At(1).material, &small.materials[1]);
}

TEST_F(Fonts, InitRefusesNoMapsAndAFifth) {
  cFont f;
  const char* const none[] = {""};
  EXPECT_EQ(f.Init(none, 16, 16, 16, 16, ' ', 0), 0);
  const char* const five[] = {"m1", "m2", "m3", "m4", "m5", ""};
  EXPECT_EQ(f.Init(five, 16, 16, 16, 16, ' ', 0), 0);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[0], "cFont: No Maps defined");
  EXPECT_EQ(dialogs.texts[1], "cFont: Only 4 Maps MAximum allowed");
  EXPECT_STREQ(f.materials[3].name, "!m4_MAT!");
}

TEST_F(Fonts, LineFeedGoesBackOneUnscaledLine) {
  font.Print(100, 50, "A\nB", white, 2.0f);
  ASSERT_EQ(g2DStuff.elements.count, 2);
  EXPECT_FLOAT_EQ(At(1).x[0], 100);
  EXPECT_FLOAT_EQ(At(1).y[0], 66);
  EXPECT_FLOAT_EQ(At(1).y[2] - At(1).y[0], 32);
}

TEST_F(Fonts, CentredTextUsesTheUnscaledWidthTimesTheScale) {
  font.PrintCentered("AB", white, 2.0f);  // width 16: x = 320 - 16, y = 240 - 16
  EXPECT_FLOAT_EQ(At(0).x[0], 304);
  EXPECT_FLOAT_EQ(At(0).y[0], 224);
  g2DStuff.ClearElements();
  font.PrintCenteredInBox(100, 10, 200, 20, "AB", white, 1.0f);
  EXPECT_FLOAT_EQ(At(0).x[0], 192);
  EXPECT_FLOAT_EQ(At(0).y[0], 12);
}

TEST_F(Fonts, WrappingBreaksAtBlanksOrInsideAWordThatFillsTheLine) {
  // Box 100 wide: a character fits while 100 - 32 >= line width.
  const int height = font.PrintWrapped(0, 0, 100, 200, "AAAA BBBB CCCC", white, 0, 1.0f);
  ASSERT_EQ(g2DStuff.elements.count, 14);
  EXPECT_FLOAT_EQ(At(10).y[0], 16);  // "CCCC" on the second line
  EXPECT_FLOAT_EQ(At(10).x[0], 0);
  EXPECT_FLOAT_EQ(At(9).y[0], 0);
  EXPECT_EQ(height, -2 + 16 + 16 + 4);
  g2DStuff.ClearElements();
  EXPECT_EQ(font.PrintWrapped(0, 0, 100, 200, "AAAA BBBB CCCC", white, 2, 1.0f), height);
  EXPECT_EQ(g2DStuff.elements.count, 0);  // measured only

  // A box narrower than one word: the break falls on the current character.
  font.PrintWrapped(0, 0, 60, 200, "ABCDFGHK", white, 0, 1.0f);
  ASSERT_EQ(g2DStuff.elements.count, 8);
  EXPECT_FLOAT_EQ(At(3).y[0], 0);
  EXPECT_FLOAT_EQ(At(4).y[0], 16);
  EXPECT_FLOAT_EQ(At(4).x[0], 0);

  // A box too low ends at once with the height it would need.
  g2DStuff.ClearElements();
  EXPECT_EQ(font.PrintWrapped(0, 0, 100, 20, "AAAA BBBB CCCC", white, 0, 1.0f), 34);
  EXPECT_EQ(g2DStuff.elements.count, 10);
}

TEST_F(Fonts, CentredWrappingCentresEveryLine) {
  font.PrintWrapped(0, 0, 100, 200, "AA BB", white, 1, 1.0f);
  // One line of 40: x = round((100 - 16) / 2 + 0 - 20) = 22.
  EXPECT_FLOAT_EQ(At(0).x[0], 22);
}

TEST_F(Fonts, ScrolledTextShowsTheVisiblePartCut) {
  // In a box 60 wide the text is three lines of 16; scrolled by 20 the first line is gone and the second
  // starts 4 above the box.
  const int ended = font.PrintWrappedScrolled(0, 100, 60, 24, 20, "AAAA BBBB CCCC", white, 0, 1.0f);
  EXPECT_EQ(ended, 1);
  ASSERT_EQ(g2DStuff.elements.count, 9);  // "BBBB " and "CCCC"
  EXPECT_FLOAT_EQ(At(0).y[0], 100);
  EXPECT_FLOAT_EQ(At(0).y[2], 112);
  const cFontCell b = font.Cell('B');
  EXPECT_NEAR(At(0).v[0], b.vTop + 4.0f / 16 * (b.vBottom - b.vTop), 1e-6);
  EXPECT_FLOAT_EQ(At(5).y[0], 112);  // "CCCC" cut at the box bottom
  EXPECT_FLOAT_EQ(At(5).y[2], 124);
  g2DStuff.ClearElements();
  EXPECT_EQ(font.PrintWrappedScrolled(0, 100, 60, 16, 0, "AAAA BBBB CCCC", white, 0, 1.0f), 0);
  EXPECT_EQ(font.PrintWrappedScrolled(0, 100, 60, 16, 0, "AAAA BBBB CCCC", white, 2, 1.0f), 0);
}

// Huge scales make line heights near the int range: the lines still go down
// the box one after the other.
TEST_F(Fonts, ScrolledLinesOfHugeHeightStayInOrder) {
  const std::string text(40, 'A');  // one letter per line at these scales
  for (float scale : {1e7f, 2e8f, 1e30f}) {
    g2DStuff.ClearElements();
    EXPECT_EQ(font.PrintWrappedScrolled(0, 0, 60, 3e38f, 0, text.c_str(), white, 0, scale), 1) << scale;
    ASSERT_GT(g2DStuff.elements.count, 1) << scale;
    for (int i = 1; i < g2DStuff.elements.count; ++i) ASSERT_GT(At(i).y[0], At(i - 1).y[0]) << scale << " " << i;
  }
  g2DStuff.ClearElements();
}

}  // namespace
