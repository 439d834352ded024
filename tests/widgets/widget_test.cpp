#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/kit_fixture.h"

namespace {

TEST_F(WidgetKit, IntegerFieldTypesWithinItsLimits) {
  const struct {
    int initial;
    std::vector<int> keys;
    int expected;
  } cases[] = {
      {0, {KEY_1, KEY_2, KEY_3}, 123},
      {-3, {KEY_5}, -35},            // digits extend a negative number downwards
      {9999998, {KEY_7}, 99999987},  // still inside the limit
      {9999999, {KEY_1}, 9999999},   // at the limit digits are ignored
      {-9999999, {KEY_1}, -9999999},
      {-10000000, {KEY_4}, -10000000},
      {42, {KEY_NUMSUB}, -42},
      {-42, {KEY_NUMADD}, 42},
      {42, {KEY_NUMADD}, 42},
      {123, {KEY_BACK}, 12},
      {-7, {KEY_BACK}, 0},               // toward zero
      {INT_MIN, {KEY_NUMSUB}, INT_MAX},  // no wrap past the largest number
      {INT_MIN, {KEY_NUMADD}, INT_MAX},
      {0, {KEY_NUM5, KEY_A}, 0},  // neither the numpad digits nor letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.initial);
    std::string script;
    for (int key : c.keys) script += Tap(key);
    Play(script + "frame\n");
    cWidget field{};
    cWidget::IntEdit(&field, 10, 10, 80, 18, c.initial, nullptr);
    gWidgetFocus = &field;
    for (int key : c.keys) {
      Step();
      EXPECT_EQ(gKeyFrames[key], key == KEY_NUM5 || key == KEY_A ? 1 : 2);  // the press is taken
    }
    EXPECT_EQ(field.value, c.expected);
    EXPECT_EQ(std::string(field.numberText), std::to_string(c.expected));  // shown as "%d"
    ClearWidgets();
  }
}

TEST_F(WidgetKit, TextFieldHoldsAtMostItsLengthAndNeverWritesPastIt) {
  // Seven of eight characters; two letters pressed in one frame, then one more.
  Play(Down(KEY_A) + Down(KEY_B) + "frame\n" + Up(KEY_A) + Up(KEY_B) + Tap(KEY_C) + "frame\n");
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  std::memcpy(buffer, "ABCDEFG", 8);
  cWidget field{};
  cWidget::TextEditBox(&field, 10, 10, 80, 18, buffer, 8, nullptr);
  gWidgetFocus = &field;
  Step();
  EXPECT_STREQ(buffer, "ABCDEFGA");
  Step();
  EXPECT_STREQ(buffer, "ABCDEFGA");
  EXPECT_EQ(buffer[9], '#');  // eight characters and the NUL: nothing beyond
  EXPECT_EQ(gKeyFrames[KEY_C], 2);

  // Backspace empties the text and stops there.
  ClearWidgets();
  Play(Tap(KEY_BACK) + Tap(KEY_BACK) + "frame\n");
  char two[3] = "X";
  cWidget::TextEdit(&field, 10, 10, two, 2, nullptr);
  EXPECT_EQ(field.w, 2 * 8 + 4);
  gWidgetFocus = &field;
  Steps(2);
  EXPECT_STREQ(two, "");
  EXPECT_EQ(two[1], '\0');
}

TEST_F(WidgetKit, KeysTypeTheCharactersAtTheirGermanPositions) {
  // DirectInput codes by position: Z and Y swapped, minus is ß, apostrophe
  // Ä, semicolon Ö, left bracket Ü; full stop and the slash position give "." and "-".
  const struct {
    const char* code;
    char typed;
  } keys[] = {{"2C", 'Y'}, {"15", 'Z'}, {"0C", '\xDF'}, {"28", '\xC4'}, {"27", '\xD6'}, {"1A", '\xDC'},
              {"34", '.'}, {"35", '-'}, {"39", ' '},    {"0B", '0'},    {"1E", 'A'}};
  std::string script, expected;
  for (const auto& k : keys) {
    script += std::string("key ") + k.code + " down\nframe\nkey " + k.code + " up\n";
    expected += k.typed;
  }
  Play(script + "frame\n");
  char buffer[32] = "";
  cWidget field{};
  cWidget::TextEdit(&field, 0, 0, buffer, 30, nullptr);
  gWidgetFocus = &field;
  Steps(int(std::size(keys)));
  EXPECT_EQ(std::string(buffer), expected);
}

TEST_F(WidgetKit, ReturnEnterAndAClickEndTheEditing) {
  for (int key : {KEY_ENTER, KEY_NUMENTER}) {
    Play(Down(key) + "frame 2\n");
    char buffer[4] = "";
    cWidget field{};
    cWidget::TextEdit(&field, 0, 0, buffer, 3, nullptr);
    gWidgetFocus = &field;
    Step();
    EXPECT_EQ(gWidgetFocus, nullptr);
    EXPECT_EQ(gKeyFrames[key], 2);
    ClearWidgets();
  }
  // A click elsewhere ends it; a press on a field gives that field the focus.
  Play(Click(300, 300) + Cursor(15, 15) + "button 0 down\nframe\n");
  char a[4] = "", b[4] = "";
  cWidget first{}, second{};
  cWidget::TextEditBox(&first, 100, 100, 50, 18, a, 3, nullptr);
  cWidget::TextEditBox(&second, 10, 10, 50, 18, b, 3, nullptr);
  gWidgetFocus = &first;
  Step();
  EXPECT_EQ(gWidgetFocus, nullptr);
  Steps(2);
  EXPECT_EQ(gWidgetFocus, &second);
  EXPECT_EQ(gWidgetMouseTaken, 1);
}

TEST_F(WidgetKit, ButtonCountsOnlyAPressAndReleaseInsideIt) {
  cWidget button{};
  cWidget::Button(&button, 100, 100, 50, 20, "Go", nullptr);
  const struct {
    const char* what;
    std::string script;
    int releaseFrame;  // 0: never returned
  } cases[] = {
      {"inside", Cursor(120, 110) + "button 0 down\nframe 2\nbutton 0 up\nframe 2\n", 3},
      {"released outside",
       Cursor(120, 110) + "button 0 down\nframe\n" + Cursor(300, 300) + "frame\nbutton 0 up\nframe\n", 0},
      {"pressed outside",
       Cursor(300, 300) + "button 0 down\nframe\n" + Cursor(120, 110) + "frame\nbutton 0 up\nframe\n", 0},
      {"on the border", Cursor(100, 110) + "button 0 down\nframe\nbutton 0 up\nframe\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.script + "frame\n");
    int returned = 0, count = 0;
    for (int frame = 1; frame <= 5; ++frame)
      if (Step() == &button) returned = frame, ++count;
    EXPECT_EQ(returned, c.releaseFrame);
    EXPECT_LE(count, 1);
    EXPECT_EQ(button.value, kWidgetIdle);
  }
  // Held: pressed look and the frames counted; the 3D view keeps its hands off.
  Play(Cursor(120, 110) + "button 0 down\nframe 3\n");
  Steps(3);
  EXPECT_EQ(button.value, kWidgetHeld);
  EXPECT_EQ(button.state, 3);
  EXPECT_EQ(gWidgetMouseTaken, 1);
  EXPECT_TRUE(HasBox(101, 101, 48, 18));
  EXPECT_EQ(g2DStuff.boxes[0].fillColour, 0xFF505050u);
  // A disabled button ignores the mouse and is drawn grey.
  button.enabled = 0;
  Play(Cursor(120, 110) + "button 0 down\nframe\nbutton 0 up\nframe\n");
  button.value = kWidgetIdle;
  EXPECT_EQ(Step(), nullptr);
  EXPECT_EQ(Step(), nullptr);
  EXPECT_EQ(g2DStuff.boxes[0].fillColour, 0xFF7A7A7Au);
}

TEST_F(WidgetKit, ToggleSwitchesOncePerPress) {
  Play(Cursor(20, 15) +
       "button 0 down\nframe 3\nbutton 0 up\nframe\nbutton 0 down\nframe\nbutton 0 up\nframe\n"
       "button 0 down\nframe\n");
  cWidget toggle{};
  cWidget::ToggleButton(&toggle, 10, 10, "Grid", nullptr);
  EXPECT_EQ(toggle.w, 4 + WidgetTextWidth("Grid"));
  EXPECT_EQ(toggle.h, 18);
  const int want[] = {1, 1, 1, 1, 2, 2, 1};
  for (int v : want) {
    Step();
    EXPECT_EQ(toggle.value, v);
  }
}

TEST_F(WidgetKit, LeftShiftHidesTheKitAndBringsTheCursorBack) {
  // Full screen: the cursor integrates the mouse movement from the centre.
  Play("mouse 100 100\nframe\n" + Down(KEY_LSHIFT) +
           "frame\nmouse 50 -30\nbutton 0 down\nframe\nbutton 0 up\nframe\n" + Up(KEY_LSHIFT) +
           "frame\nframe\n",
       1);
  cWidget button{};
  cWidget::Button(&button, 400, 320, 40, 40, "X", nullptr);
  Step();
  ASSERT_EQ(gMouseX, 320 + 100);
  ASSERT_EQ(gMouseY, 240 + 100);
  EXPECT_GT(g2DStuff.boxes.count, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Step(), nullptr);
    EXPECT_EQ(g2DStuff.boxes.count, 0);    // nothing drawn
    EXPECT_EQ(button.value, kWidgetIdle);  // nor pressed
  }
  EXPECT_EQ(gMouseX, 420 + 50);
  Step();
  EXPECT_EQ(gMouseX, 420);  // back where Shift went down
  EXPECT_EQ(gMouseY, 340);
  EXPECT_GT(g2DStuff.boxes.count, 0);
  Step();
  EXPECT_EQ(gMouseX, 420);
}

TEST_F(WidgetKit, ModalMarkerBlocksTheWidgetsBelowButLetsThemShow) {
  Play(Cursor(120, 110) + "button 0 down\nframe\nbutton 0 up\nframe\n" + Tap(KEY_A) + "frame\n");
  cWidget below{}, field{}, marker{}, above{};
  char text[8] = "";
  cWidget::Button(&below, 100, 100, 50, 20, "Below", nullptr);
  cWidget::TextEditBox(&field, 10, 10, 50, 18, text, 7, nullptr);
  cWidget::ModalMarker(&marker, nullptr);
  cWidget::Button(&above, 300, 300, 50, 20, "Above", nullptr);
  gWidgetFocus = &field;
  EXPECT_EQ(Step(), nullptr);
  EXPECT_EQ(below.value, kWidgetIdle);
  EXPECT_EQ(gWidgetMouseTaken, 0);
  EXPECT_EQ(gWidgetMouseOver, 0);
  EXPECT_TRUE(HasBox(101, 101, 48, 18));  // drawn all the same
  EXPECT_EQ(Step(), nullptr);
  Step();
  EXPECT_STREQ(text, "");  // the field below gets no keys
  // Popping the marker hands the widgets back.
  EXPECT_EQ(PopWidgets(), 2);
  EXPECT_EQ(gWidgetFocus, &field);
}

TEST_F(WidgetKit, SlidersFollowTheDragAndSurviveAnEmptyRange) {
  Play(Cursor(15, 15) + "button 0 down\nframe\n" + Cursor(500, 15) + "frame\nbutton 0 up\n" + Cursor(60, 15) +
       "frame\nframe\n");
  cWidget slider{}, square{}, button{};
  cWidget::HSlider(&slider, 10, 10, 110, 10, nullptr);  // knob travel 100 pixels
  cWidget::Button(&button, 40, 10, 200, 20, "under the drag", nullptr);
  cWidget::HSlider(&square, 400, 400, 4, 10, nullptr);  // as long as it is thick
  EXPECT_EQ(square.w, 10);
  Step();
  EXPECT_EQ(slider.state, 1);
  EXPECT_NEAR(slider.position, (15 - 10 - 4 - 1) / 100.0f, 1e-6f);
  Step();  // dragged past the end: stored clamped by the drawing
  EXPECT_EQ(slider.position, 1.0f);
  Step();  // released over the button: this frame still moves the knob
  EXPECT_EQ(slider.state, 0);
  EXPECT_EQ(gWidgetMouseTaken, 1);  // a drag takes the mouse from everything else
  EXPECT_EQ(gWidgetMouseOver, 0);
  EXPECT_NEAR(slider.position, 0.45f, 1e-6f);
  EXPECT_TRUE(HasBox(10 + 1 + 45 + 1, 12, 6, 6));  // the fill of a knob of side 8, 45 pixels along

  Play(Cursor(405, 405) + "button 0 down\nframe\nframe\n");
  Steps(2);
  EXPECT_EQ(square.state, 1);
  EXPECT_EQ(square.position, 0.0f);
  for (const Box2D& b : g2DStuff.boxes) EXPECT_GE(b.x, 0);
}

TEST_F(WidgetKit, TitleBarDragsItsWindowWithinTheScreen) {
  Play(Cursor(20, 5) +
       "button 0 down\nframe\nmouse 30 20\nframe\nmouse -500 -500\nframe\nbutton 0 up\nframe\n");
  cWidget title{}, child{};
  cWidget::TitleBar(&title, 10, 0, 100, 16, "Window", nullptr);
  cWidget::Button(&child, 5, 20, 40, 18, "in it", &title);
  Step();
  EXPECT_EQ(title.value, kWidgetHeld);
  Step();
  EXPECT_EQ(title.x, 40);
  EXPECT_EQ(title.y, 20);
  Step();
  EXPECT_EQ(title.x, 0);
  EXPECT_EQ(title.y, 0);
  EXPECT_EQ(Step(), &title);
  EXPECT_EQ(child.absoluteX, 5);
  EXPECT_EQ(child.absoluteY, 20);
}

TEST_F(WidgetKit, ListOperationsKeepTheOrderAndTheFocus) {
  cWidget a{}, b{}, marker{}, c{}, d{};
  char text[4] = "";
  cWidget::Frame(&a, 0, 0, 10, 10, nullptr);
  cWidget::Frame(&b, 0, 0, 10, 10, nullptr);
  cWidget::ModalMarker(&marker, nullptr);
  cWidget::TextEditBox(&c, 0, 0, 10, 10, text, 3, nullptr);
  cWidget::Frame(&d, 0, 0, 10, 10, nullptr);
  gWidgetFocus = &c;
  EXPECT_EQ(RemoveWidget(&b), 1);
  EXPECT_EQ(gWidgets[1], &marker);
  EXPECT_EQ(RemoveWidget(&b), 4);  // not there: the count
  EXPECT_EQ(PopWidgets(), 1);      // the marker and the two above it
  EXPECT_EQ(gWidgetFocus, nullptr);
  EXPECT_EQ(PopWidgets(), 0);  // no marker: all of them
  EXPECT_EQ(RemoveWidget(&a), 0);
}

}  // namespace
