#include "widgets/list_box.h"

#include <cmath>
#include <cstring>
#include <string>

#include "widgets/kit_fixture.h"

namespace {

// The list frame stands 16 below the title bar: at (10, 26), 200 x 250; the
// slider right of it at (210, 28), 16 x 246 with 230 pixels of knob travel.
class ListBoxTest : public WidgetKit {
 protected:
  void Fill(int count, int sort = 0) {
    list.Open("Objects", 10, 10, 200, sort);
    for (int i = 0; i < count; ++i) {
      char text[8];
      std::snprintf(text, sizeof text, "E%02d", i);
      list.Add(text, -1);
    }
  }
  int Frame() {
    Step();
    return list.Update();
  }
  // Cursor y of entry row r.
  static int Row(int r) { return 26 + 2 + 12 * r + 6; }
  cListBox list;
};

TEST_F(ListBoxTest, TwentyOneEntriesScrollByOneLineOverTheWholeSlider) {
  Fill(21);
  Play(Cursor(218, 40) + "button 0 down\nframe\n" + Cursor(218, 150) + "frame\n" + Cursor(218, 400) +
       "frame\nbutton 0 up\nframe\n");
  const struct {
    int first;
    const char* top;
  } want[] = {{0, "E00"}, {0, "E00"}, {1, "E01"}, {1, "E01"}};
  for (const auto& w : want) {
    Frame();
    EXPECT_EQ(list.firstVisible, w.first);
    EXPECT_STREQ(list.lineTexts[0], w.top);
  }
  EXPECT_STREQ(list.lineTexts[19], "E20");
  EXPECT_EQ(list.slider.position, 1.0f);
  // The selection was pulled into view and the highlight follows it.
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(list.highlight.y, 3);

  // Six notches of the wheel up scroll back while the cursor is over the lines.
  Play(Cursor(100, 100) + "mouse 0 0 6\nframe\nframe\n");
  Frame();
  EXPECT_NEAR(list.slider.position, 1.0f - 6 * 120 * 3 / 4096.0f, 1e-6f);
  Frame();
  EXPECT_EQ(list.firstVisible, 0);  // round(0.47)
}

TEST_F(ListBoxTest, TwentyEntriesOrFewerNeverScroll) {
  Fill(20);
  list.Select(19);
  EXPECT_FALSE(std::isnan(list.slider.position));
  EXPECT_EQ(list.slider.position, 0.0f);
  EXPECT_STREQ(list.selectionText, "E19");
  Play(Cursor(218, 40) + "button 0 down\nframe\n" + Cursor(218, 400) + "frame\nframe\n");
  for (int i = 0; i < 3; ++i) {
    Frame();
    EXPECT_EQ(list.firstVisible, 0);
  }
  EXPECT_STREQ(list.lineTexts[19], "E19");
  EXPECT_EQ(list.highlight.y, 19 * 12 + 3);
}

TEST_F(ListBoxTest, SelectKeepsTheSelectionInView) {
  Fill(40);
  list.Select(30);
  EXPECT_EQ(list.firstVisible, 12);  // on line 18 of the view
  EXPECT_NEAR(list.slider.position, 12 / 20.0f, 1e-6f);
  list.Select(5);
  EXPECT_EQ(list.firstVisible, 4);  // one line above it stays in view
  list.Select(99);
  EXPECT_EQ(list.selected, 39);
  list.Select(-5);
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(list.firstVisible, 0);
}

TEST_F(ListBoxTest, MouseChoosesTheEntryUnderTheCursor) {
  Fill(5);
  Play(Cursor(50, Row(2)) + "button 0 down\nframe\n" + Cursor(50, Row(3)) + "frame\n" + Cursor(50, Row(7)) +
       "frame\nbutton 0 up\nframe\n");
  EXPECT_EQ(Frame(), 2);
  EXPECT_EQ(gMouseButtons[0], 2);  // the press is used
  EXPECT_EQ(Frame(), 3);           // held and moved: the next one
  EXPECT_EQ(Frame(), -1);          // past the last entry
  EXPECT_EQ(Frame(), -1);
  EXPECT_EQ(list.selected, 3);
  EXPECT_STREQ(list.selectionText, "E03");
}

TEST_F(ListBoxTest, KeysSelectByLetterAndStepUpAndDown) {
  list.Open("Types", 10, 10, 200, 1);
  for (const char* t : {"barrel", "Crate", "bench", "alley", "cone"}) list.Add(t, -1);
  Play(Cursor(50, 100) + Tap(KEY_B) + Tap(KEY_DOWN) + Tap(KEY_UP) + "frame\n" + Tap(KEY_UP) + "frame\n");
  Frame();
  // Sorted without regard to case before the first display, the values kept.
  EXPECT_STREQ(list.entries[0].text, "alley");
  EXPECT_EQ(list.entries[0].value, 3);
  EXPECT_STREQ(list.entries[3].text, "cone");
  EXPECT_STREQ(list.entries[4].text, "Crate");
  EXPECT_EQ(list.selected, 2);  // the last entry with a B: "bench" after "barrel"
  EXPECT_STREQ(list.selectionText, "bench");
  Frame();
  EXPECT_EQ(list.selected, 3);
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(list.selected, 1);
}

TEST_F(ListBoxTest, EntriesAndTheSelectionFieldStayWithinTheirTexts) {
  Fill(0);
  const std::string longText(300, 'x');
  list.Add(longText.c_str(), 7);
  EXPECT_EQ(std::strlen(list.entries[0].text), 127u);
  EXPECT_EQ(list.entries[0].value, 7);
  list.Select(0);
  EXPECT_EQ(std::strlen(list.selectionText), 127u);
  gWidgetFocus = &list.selectionField;
  Play(Tap(KEY_A) + "frame\n");
  Frame();
  EXPECT_EQ(std::strlen(list.selectionText), 127u);
  // Closing takes the 25 widgets out; a closed list answers nothing.
  EXPECT_EQ(gWidgets.count, 25);
  list.Close();
  EXPECT_EQ(gWidgets.count, 0);
  EXPECT_EQ(gWidgetFocus, nullptr);
  EXPECT_EQ(list.Update(), -1);
  list.Add("late", -1);
  EXPECT_EQ(list.entries.count, 1);
}

TEST_F(ListBoxTest, AListBoxGoneWhileOpenLeavesNoWidgetBehind) {
  {
    cListBox local;
    local.Open("Tmp", 0, 0, 100, 0);
    local.Open("Again", 0, 0, 100, 0);  // reopening rebuilds, it does not add
    EXPECT_EQ(gWidgets.count, 25);
  }
  EXPECT_EQ(gWidgets.count, 0);
}

}  // namespace
