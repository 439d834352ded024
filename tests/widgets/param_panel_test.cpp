/*
 * Adds rows to a parameter panel, each tying a text field to a caller's float, then plays scripted
 * keys frame by frame and checks that the text and the float follow each other. Rows go in only
 * after Open, and the panel's frame is their parent. PollInput takes in a frame's input before
 * Update acts on it. The second test fills the panel to its limit and checks that the rows do not
 * move.
 */
#include "widgets/param_panel.h"

#include <string>

#include "widgets/kit_fixture.h"

namespace {

TEST_F(WidgetKit, ParamPanelShowsAndReadsBackItsFloats) {
  float mass = 1200.0f, grip = 0.75f, drag = 3.0f;
  cParamPanel panel;
  EXPECT_EQ(panel.AddRow(4, 4, "Mass", &mass, nullptr), 0);  // not open yet
  panel.Open(400, 20, 300);
  EXPECT_EQ(panel.frame.w, 196);
  ASSERT_EQ(panel.AddRow(4, 4, "Mass", &mass, &panel.frame), 1);
  ASSERT_EQ(panel.AddRow(4, 24, "Grip", &grip, &panel.frame), 1);
  ASSERT_EQ(panel.AddRow(4, 44, "Drag", &drag, &panel.frame), 1);
  EXPECT_STREQ(panel.rows[0].text, "  1200");  // whole: "%6.0f"
  EXPECT_STREQ(panel.rows[1].text, "0.750000");
  EXPECT_EQ(panel.rows[1].field.x, 100);
  EXPECT_EQ(panel.rows[1].field.value, 16);

  // Emptied by Backspace and typed anew: what does not parse leaves the value.
  std::snprintf(panel.rows[2].text, sizeof panel.rows[2].text, "oops");
  gWidgetFocus = &panel.rows[0].field;
  std::string script;
  // The text "  1200" is six characters, so four Backspaces leave two spaces, and the minus and
  // the 5 then make "  -5".
  for (int key : {KEY_BACK, KEY_BACK, KEY_BACK, KEY_BACK, KEY_MINUS, KEY_5}) script += Tap(key) + "frame\n";
  Play(script);
  const struct {
    const char* text;
    float mass;
  } want[] = {{"  120", 120}, {"  12", 12}, {"  1", 1}, {"  ", 1}, {"  -", 1}, {"  -5", -5}};
  for (const auto& w : want) {
    for (int frame = 0; frame < 2; ++frame) {  // the key's frame and the one after it
      PollInput();
      EXPECT_EQ(panel.Update(), 3);
    }
    EXPECT_STREQ(panel.rows[0].text, w.text);
    EXPECT_EQ(mass, w.mass);
  }
  EXPECT_EQ(panel.rows[0].previous, -5.0f);
  EXPECT_EQ(drag, 3.0f);  // left as it was
  EXPECT_EQ(grip, 0.75f);
  // Numbers that are none: a tuned value never becomes infinite or NaN.
  for (const char* text : {"nan", "inf", "-infinity", "1e99"}) {
    std::snprintf(panel.rows[1].text, sizeof panel.rows[1].text, "%s", text);
    panel.Update();
    EXPECT_EQ(grip, 0.75f) << text;
  }

  panel.Close();
  EXPECT_EQ(gWidgets.count, 0);
  EXPECT_EQ(panel.Update(), 0);
}

TEST_F(WidgetKit, ParamPanelRowsStayWhereTheKitPointsAtThem) {
  // One float more than the panel takes, so the refused row still gets a valid pointer.
  float values[101] = {};
  cParamPanel panel;
  panel.Open(0, 0, 400);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(panel.AddRow(0, i * 4, "v", &values[i], &panel.frame), 1);
  const cParamRow* block = panel.rows.data;
  EXPECT_EQ(panel.AddRow(0, 0, "one too many", &values[100], &panel.frame), 0);
  EXPECT_EQ(panel.rows.data, block);
  // One frame plus two widgets for each of the 100 rows; the refused row leaves no widget behind.
  EXPECT_EQ(gWidgets.count, 1 + 200);
  EXPECT_EQ(gWidgets[gWidgets.count - 1], &panel.rows[99].field);
}

}  // namespace
