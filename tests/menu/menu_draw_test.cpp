// The menu's drawing on the 2D layer: entries and their glow, boxes that
// claim the focus frame, bars, the header band, the scrolling list, and the
// main frame's focus handling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/input.h"
#include "base/two_d_stuff.h"
#include "menu/menu.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_layer.h"
#include "base/mapper.h"

namespace {

class MenuDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // A font of 16-pixel cells that advance by 8: text width is 8 per character.
    cFont& f = gMenu.normalFont;
    f.mapCount = 1;
    f.cellsPerRow = f.cellsPerColumn = 16;
    f.charWidth = f.charHeight = 16;
    f.firstChar = ' ';
    f.spacing = -8;
    f.textureSize = 256;
    gMenu.textScale = 1.0f;
    gMenu.items.Init(&gMenu.normalFont, &gMenu.smallFont, 0xFFFF00, 0xFFFFFF, 0xB9B9B9);
    gMenu.items.textScale = &gMenu.textScale;
    gMenu.items.dt = 0.01f;
    gMenu.focusFrame.Reset();
    gMenuModal = 0;
    g2DStuff.ClearElements();
    for (int& b : gMouseButtons) b = 0;
    for (int k = 0; k < kKeyCount; ++k) gKeyFrames[k] = gPlainKeyFrames[k] = 0;
    saved_ = gMapper;
    for (MapperAction& a : gMapper.actions) a = {};
  }
  void TearDown() override {
    g2DStuff.ClearElements();
    gMapper = saved_;
  }
  cMapper saved_;
  static int Elements() { return g2DStuff.elements.count; }
  static float Width(const Element2D& e) { return e.x[1] - e.x[0]; }
};

TEST_F(MenuDraw, EntriesAlignAndRegisterTheirRectangles) {
  struct Case {
    int x, flags;
    std::int32_t left;
  } cases[] = {{100, 0, 100}, {100, kItemCentre, 320 - 20}, {500, kItemRightAlign, 500 - 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    gMenu.items.Clear();
    gMenu.items.AddTextAt(c.x, 50, "Enter", MenuColour(0xFFFFFFFFu), 7, c.flags, 1);
    ASSERT_EQ(gMenu.items.rects.count, 1);
    const MenuItemRect r = gMenu.items.rects[0];
    EXPECT_EQ(r.x, c.left);
    EXPECT_EQ(r.y, 50);
    EXPECT_EQ(r.width, 40 + 16);  // the text and one character more
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(g2DStuff.elements[0].layer, 1);
  }
}

TEST_F(MenuDraw, TheFocusedEntryGlowsWhenOpaqueAndTheGlowFadesAfterwards) {
  // Focused and opaque: the text and eight glow copies of it.
  gMenu.items.SetFocus(3);
  gMenu.items.AddText(10, 10, "Go", 255, 3, 0, 1);
  EXPECT_EQ(Elements(), 2 * 9);
  ASSERT_EQ(gMenu.items.glows.count, 1);
  EXPECT_NEAR(gMenu.items.glows[0].glow, 64 - 0.01f * 256, 1e-3);
  g2DStuff.ClearElements();
  gMenu.items.AddText(10, 10, "Go", 255, 3, 0, 1);
  EXPECT_NEAR(gMenu.items.glows[0].glow, 80 - 0.01f * 256, 1e-3);
  g2DStuff.ClearElements();
  // Fading in (alpha below 0xE1): no glow drawn.
  gMenu.items.AddText(10, 10, "Go", 0xE0, 3, 0, 1);
  EXPECT_EQ(Elements(), 2);
  g2DStuff.ClearElements();
  // Focus gone: it still glows while the glow runs down, then not.
  gMenu.items.SetFocus(-1);
  gMenu.items.dt = 0.1f;
  std::vector<int> counts;
  for (int i = 0; i < 4; ++i) {
    gMenu.items.AddText(10, 10, "Go", 255, 3, 0, 1);
    counts.push_back(Elements());
    g2DStuff.ClearElements();
  }
  EXPECT_EQ(counts, (std::vector<int>{18, 18, 2, 2}));
  // A disabled entry prints grey.
  gMenu.items.Disable(4);
  gMenu.items.AddText(10, 10, "No", 255, 4, 0, 1);
  EXPECT_EQ(g2DStuff.elements[0].colour[0].argb, 0xFFB9B9B9u);
}

TEST_F(MenuDraw, ABoxUnderTheCursorClaimsTheFocusFrameUnlessItSaysNot) {
  struct Case {
    int cursorX, cursorY, flags;
    bool claims;
  } cases[] = {{150, 150, 0, true}, {100, 150, 0, false}, {200, 150, 0, false},
               {150, 100, 0, false}, {150, 150, 0x40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursorX << "," << c.cursorY << " flags " << c.flags);
    gMenu.focusFrame.Reset();
    gMenu.focusFrameReset = 1;
    gMenu.cursorX = c.cursorX;
    gMenu.cursorY = c.cursorY;
    gMenu.DrawFrame(100, 100, 100, 100, MenuColour(0xFFFFFFFFu), c.flags, 2);
    EXPECT_EQ(gMenu.focusFrame.state == 0, c.claims);
    EXPECT_EQ(gMenu.focusFrameReset == 0, c.claims);
    if (c.claims) {
      EXPECT_EQ(gMenu.focusFrame.x, 88);
      EXPECT_EQ(gMenu.focusFrame.w, 124);
    }
  }
  // DrawBox draws the frame 12 pixels inside its rectangle.
  gMenu.focusFrame.Reset();
  gMenu.cursorX = gMenu.cursorY = 105;
  gMenu.DrawBox(100, 100, 100, 100, MenuColour(0xFFFFFFFFu), 0, 2);
  EXPECT_EQ(gMenu.focusFrame.state, -1);
}

TEST_F(MenuDraw, BarsAreCapsSegmentsAndTheRemainder) {
  struct Case {
    int length;
    int elements;
    float remainder;
  } cases[] = {{80, 5, 0.0f}, {95, 5, 15.0f}, {10, 3, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    g2DStuff.ClearElements();
    gMenu.DrawHBar(100, 50, c.length, MenuColour(0xFFFFFFFFu), 1);
    ASSERT_EQ(Elements(), c.elements);
    EXPECT_FLOAT_EQ(Width(g2DStuff.elements[0]), 4.0f);
    EXPECT_FLOAT_EQ(g2DStuff.elements[0].x[0], 96.0f);
    EXPECT_FLOAT_EQ(Width(g2DStuff.elements[c.elements - 2]), c.remainder);
    EXPECT_FLOAT_EQ(g2DStuff.elements[c.elements - 1].x[0], 100.0f + float(c.length));
  }
}

TEST_F(MenuDraw, TheHeaderBandSlidesDownWithTheLogoFadeAndTheLogoFollows) {
  gMenu.logoFade.Reset(1);  // at rest at zero
  gMenu.DrawHeader(0);
  ASSERT_EQ(Elements(), 2);
  EXPECT_FLOAT_EQ(g2DStuff.elements[0].y[0], -49.0f);
  EXPECT_FLOAT_EQ(g2DStuff.elements[1].y[0], 379.0f);
  g2DStuff.ClearElements();
  gMenu.logoFade.Reset(0);  // complete
  gMenu.DrawHeader(0);
  ASSERT_EQ(Elements(), 3);
  EXPECT_NEAR(g2DStuff.elements[0].y[0], -10.0f, 1e-4);
  EXPECT_EQ(g2DStuff.elements[2].colour[0].argb >> 24, 255u);
  EXPECT_EQ(g2DStuff.elements[0].layer, 2);
}

class MenuScrollDraw : public MenuDraw {
 protected:
  cMenuScrollList list;
  void Fill(int count) {
    list.Init(50, 100, 15, 5, 0, 100, 1, 1.0f);
    for (int i = 0; i < count; ++i) list.AddEntry("City", i, i != 2);
  }
  std::vector<std::int32_t> Ids() {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < gMenu.items.rects.count; ++i) ids.push_back(gMenu.items.rects[i].id);
    return ids;
  }
  int Update(std::int32_t focus, int confirm) {
    gMenu.items.Clear();
    g2DStuff.ClearElements();
    if (confirm) gMouseButtons[0] = 1;
    const int chosen = list.Update(gMenu.items, focus, confirm, 255);
    gMouseButtons[0] = 0;
    return chosen;
  }
};

TEST_F(MenuScrollDraw, AShortListShowsNoArrowsAndNeverScrolls) {
  Fill(4);
  Update(-1, 0);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{100, 101, 102, 103}));
  EXPECT_EQ(Update(103, 1), 1);
  EXPECT_EQ(list.selected, 3);
  EXPECT_EQ(list.firstVisible, 0);
  // A disabled line is chosen only when the list allows it.
  EXPECT_EQ(Update(102, 1), 0);
  EXPECT_EQ(list.selected, 3);
  list.disabledSelectable = 1;
  EXPECT_EQ(Update(102, 1), 1);
  EXPECT_EQ(list.selected, 2);
}

TEST_F(MenuScrollDraw, ALongListKeepsTwoRowsForItsArrowsAndScrollsWithinItsEnd) {
  Fill(12);
  Update(-1, 0);
  // First and last rows are the arrows' places; at the top only the down arrow shows.
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{100, 101, 102, 114}));
  for (int i = 0; i < 20; ++i) Update(114, 1);
  EXPECT_EQ(list.firstVisible, 9);  // the last three entries fill the rows
  Update(-1, 0);
  EXPECT_EQ(Ids(), (std::vector<std::int32_t>{113, 109, 110, 111}));
  Update(113, 1);
  EXPECT_EQ(list.firstVisible, 8);
}

TEST_F(MenuDraw, FocusFollowsTheCursorOverLastFramesEntriesAndTheArrowKeys) {
  cMenuItemList& items = gMenu.items;
  gMenu.inputEnabled = 1;
  items.ResetNavigation(0);
  for (std::int32_t id : {1, 2, 3}) items.AddNavigation(id, 1);
  items.AddRect(100, 100, 50, 20, 2);
  items.AddRect(100, 140, 50, 20, 10000);
  gMenu.lastCursorX = 0;
  gMenu.cursorX = 120;
  gMenu.cursorY = 110;
  gMenu.UpdateFocus();
  EXPECT_EQ(gMenu.focusId, 2);
  EXPECT_EQ(items.navigationIndex, 1);
  EXPECT_EQ(items.rects.count, 0);  // cleared for this frame's entries
  gKeyFrames[KEY_DOWN] = 1;
  gMenu.UpdateFocus();  // the cursor stands still: the keys decide
  gKeyFrames[KEY_DOWN] = 0;
  EXPECT_EQ(gMenu.focusId, 3);
  // A moved cursor over nothing registered drops the focus.
  gMenu.cursorX = 400;
  gMenu.UpdateFocus();
  EXPECT_EQ(gMenu.focusId, -1);
  // Without input only the always-active ids keep it.
  items.AddRect(100, 140, 50, 20, 10000);
  gMenu.cursorX = 120;
  gMenu.cursorY = 150;
  gMenu.inputEnabled = 0;
  gMenu.UpdateFocus();
  EXPECT_EQ(gMenu.focusId, 10000);
  items.AddRect(100, 100, 50, 20, 2);
  gMenu.cursorY = 110;
  gMenu.UpdateFocus();
  EXPECT_EQ(gMenu.focusId, -1);
  gMenu.inputEnabled = 1;
  // One entry in the order has the focus by itself.
  items.ResetNavigation(0);
  items.AddNavigation(5001, 1);
  gMenu.UpdateFocus();
  EXPECT_EQ(gMenu.focusId, 5001);
}

}  // namespace
