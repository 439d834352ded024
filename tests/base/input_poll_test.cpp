#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/input_fixture.h"

namespace {

struct Views {
  int full, plain, ctrl, ctrlAlt;
};
Views ViewsOf(int key) { return {gKeyFrames[key], gPlainKeyFrames[key], gCtrlKeyFrames[key], gCtrlAltKeyFrames[key]}; }

}  // namespace

TEST_F(InputTest, KeyCountersAndModifierViews) {
  // 0x02 is KEY_1, 0x1D left Ctrl, 0xB8 right Alt, 0x2C the German Y.
  Start(
      "key 02 down\nframe 3\n"
      "key 02 up\nframe\n"
      "key 1D down\nframe\nkey 02 down\nframe\n"
      "key B8 down\nframe\n"
      "key 1D up\nframe\n"
      "key 02 1D B8 up\nkey 2C down\nframe\n");
  const Views want[] = {
      {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0},  // held: 1, 2, 3
      {0, 0, 0, 0},                              // released
      {0, 0, 0, 0}, {1, 0, 1, 0},                // Ctrl first, then the key
      {2, 0, 0, 2},                              // Ctrl+Alt
      {3, 0, 0, 0},                              // Alt alone hides it from every view
      {0, 0, 0, 0},
  };
  for (const Views& w : want) {
    PollInput();
    Views v = ViewsOf(KEY_1);
    EXPECT_EQ(v.full, w.full);
    EXPECT_EQ(v.plain, w.plain);
    EXPECT_EQ(v.ctrl, w.ctrl);
    EXPECT_EQ(v.ctrlAlt, w.ctrlAlt);
  }
  EXPECT_EQ(gKeyFrames[KEY_Y], 1);
  EXPECT_EQ(gKeyFrames[KEY_Z], 0);
}

TEST_F(InputTest, ActivationClearsAndFocusLossKeepsCounters) {
  Start("key 39 down\nbutton 0 down\njoy 0 attach buttons=2 povs=1\njoy 0 button 1 down\njoy 0 pov 0 0\nframe 4\n"
        "focus off\nframe\nfocus on\nframe 2\n");
  PollInput();
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 2);
  EXPECT_EQ(gMouseButtons[0], 2);
  EXPECT_EQ(JoystickState[0].buttons[1], 2);
  AcquireInput(0);
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 0);
  EXPECT_EQ(gPlainKeyFrames[KEY_SPACE], 0);
  EXPECT_EQ(gMouseButtons[0], 0);
  EXPECT_EQ(JoystickState[0].buttons[1], 0);
  EXPECT_EQ(JoystickState[0].povs[0].angle, -1);
  EXPECT_EQ(JoystickState[0].povs[0].up, 0);
  PollInput();  // inactive: nothing is read and the script does not move on
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 0);
  AcquireInput(1);
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 1);
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 2);
  PollInput();  // focus lost: the read fails and the counters stay
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 2);
  PollInput();  // focus back: re-acquired, this read still fails
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 3);
}

TEST_F(InputTest, PovDirectionsIgnoreDiagonalsAndCentre) {
  Start("joy 0 attach povs=2\njoy 0 pov 0 0\nframe 2\njoy 0 pov 0 4500\nframe\njoy 0 pov 0 9000\nframe\n"
        "joy 0 pov 0 13500\nframe\njoy 0 pov 0 18000\njoy 0 pov 1 27000\nframe\njoy 0 pov 0 -1\nframe\n");
  struct Want {
    int angle, up, right, down, left;
  } want[] = {{0, 1, 0, 0, 0},     {0, 2, 0, 0, 0},     {4500, 0, 0, 0, 0}, {9000, 0, 1, 0, 0},
              {13500, 0, 0, 0, 0}, {18000, 0, 0, 1, 0}, {-1, 0, 0, 0, 0}};
  for (const Want& w : want) {
    PollInput();
    const JoystickPov& p = JoystickState[0].povs[0];
    EXPECT_EQ(p.angle, w.angle);
    EXPECT_EQ(p.up, w.up);
    EXPECT_EQ(p.right, w.right);
    EXPECT_EQ(p.down, w.down);
    EXPECT_EQ(p.left, w.left);
  }
  EXPECT_EQ(JoystickState[0].povs[1].angle, 27000);  // each POV counts on its own
  EXPECT_EQ(JoystickState[0].povs[1].left, 2);
}

TEST_F(InputTest, JoystickAxesGetTheGameRangeDeadZoneAndSaturation) {
  Start("joy 0 attach axes=X,Rz,S name=Wheel\n"
        "joy 0 axis 0 6000\njoy 0 axis 1 13107\njoy 0 axis 2 -19661\nframe\n"
        "joy 0 axis 0 -32768\njoy 0 axis 1 -9830\njoy 0 axis 2 32767\nframe\n");
  ASSERT_EQ(gJoystickCount, 1);
  const JoystickRecord& r = JoystickState[0];
  EXPECT_STREQ(r.productName, "Wheel");
  ASSERT_EQ(r.axisCount, 3);
  EXPECT_EQ(r.axes[1].kind, AXIS_RZ);
  EXPECT_EQ(r.axes[2].kind, AXIS_SLIDER);
  EXPECT_EQ(r.axes[0].deadZone, 2000);
  EXPECT_EQ(r.axes[0].saturation, 6000);
  PollInput();
  EXPECT_EQ(r.axes[0].value, 0);      // inside the dead zone
  EXPECT_EQ(r.axes[1].value, 500);    // half way between dead zone and saturation
  EXPECT_EQ(r.axes[2].value, -1000);  // past the saturation
  PollInput();
  EXPECT_EQ(r.axes[0].value, -1000);
  EXPECT_EQ(r.axes[1].value, -250);
  EXPECT_EQ(r.axes[2].value, 1000);
}

TEST_F(InputTest, HeldJoystickButtonNeverReadsAsANewPress) {
  Start("joy 0 attach buttons=8 povs=1\njoy 0 button 7 down\njoy 0 pov 0 27000\nframe 300\njoy 0 button 7 up\nframe\n");
  gMapper.actions[cMapper::ACTION].slots[1] = {1, cMapper::BUTTON, 7};
  gMapper.actions[cMapper::LEFT].slots[1] = {1, cMapper::POV_L, 0};
  for (int poll = 1; poll <= 300; ++poll) {
    PollInput();
    int want = poll < 255 ? poll : 255;
    ASSERT_EQ(JoystickState[0].buttons[7], want) << "poll " << poll;
    ASSERT_EQ(JoystickState[0].povs[0].left, want) << "poll " << poll;
    ASSERT_EQ(gMapper.GetHeldFrames(cMapper::ACTION), want);
    ASSERT_EQ(IsActionPressed(), poll == 1);
    ASSERT_EQ(IsAnyKeyPressed(), poll == 1);
    ASSERT_EQ(gMapper.GetValue(cMapper::LEFT), 1000);
  }
  PollInput();
  EXPECT_EQ(JoystickState[0].buttons[7], 0);
}

TEST_F(InputTest, MouseDeltasVirtualAxesAndWindowedPosition) {
  Start("cursor 100 50\nmouse 40 -3 2\nframe\ncursor 120 60\nframe 300\n");
  EXPECT_EQ(gMouseX, 320);
  EXPECT_EQ(gMouseY, 240);
  PollInput();
  EXPECT_EQ(gMouseX, 100);  // the cursor over the client area
  EXPECT_EQ(gMouseY, 50);
  EXPECT_EQ(gMouseDX, 40);
  EXPECT_EQ(gMouseDY, -3);
  EXPECT_EQ(gMouseWheel, 240);
  EXPECT_EQ(gMouseAccuX, 40);
  EXPECT_EQ(gMouseAxisX, 80 - 25);  // 40 x 200 % less the dead zone
  EXPECT_EQ(gMouseAccuY, -2);       // -3 is a still mouse: -3 x 98 / 100
  EXPECT_EQ(gMouseAxisY, 0);
  int accu = gMouseAccuX;
  for (int i = 0; i < 300; ++i) {
    PollInput();
    accu = accu * 98 / 100;
    ASSERT_EQ(gMouseAccuX, accu);
  }
  EXPECT_EQ(gMouseAccuX, 0);
  EXPECT_EQ(gMouseAxisX, 0);
  EXPECT_EQ(gMouseDX, 0);
  EXPECT_EQ(gMouseX, 120);
  EXPECT_EQ(gMouseWheel, 240);
}

TEST_F(InputTest, FullScreenMouseIntegratesAndAxesClamp) {
  Start("mouse 700 -10\nframe\nmouse 5 5\nframe\n", 1);
  PollInput();
  EXPECT_EQ(gMouseX, 320 + 700);
  EXPECT_EQ(gMouseY, 240 - 10);
  EXPECT_EQ(gMouseAxisX, 1000);  // 1400 clamped to 1025, less the dead zone
  EXPECT_EQ(gMouseAxisY, 0);     // -20 lies inside the dead zone
  PollInput();
  EXPECT_EQ(gMouseX, 1025);
  EXPECT_EQ(gMouseAccuX, 705 * 98 / 100);
}

// A script may move the mouse far for many frames: the totals stop at the
// ends of their range instead of wrapping.
TEST_F(InputTest, MouseAndWheelTotalsSaturate) {
  std::string script;
  for (int i = 0; i < 22000; ++i) script += "mouse 100000 -100000 1000\nframe\n";
  Start((script + "mouse -5 5 -1\nframe\n").c_str(), 1);
  for (int i = 0; i < 22000; ++i) PollInput();
  EXPECT_EQ(gMouseX, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(gMouseY, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(gMouseWheel, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(gMouseAxisX, 1000);
  PollInput();
  EXPECT_EQ(gMouseX, std::numeric_limits<std::int32_t>::max() - 5);
  EXPECT_EQ(gMouseWheel, std::numeric_limits<std::int32_t>::max() - 120);
}

TEST_F(InputTest, ControllerPluggedInWhileRunningIsTakenUp) {
  Start("frame\njoy 0 attach buttons=2 axes=X\njoy 0 button 0 down\nframe 2\njoy 1 attach name=Second\nframe\n"
        "joy 0 detach\nframe\n");
  PollInput();
  EXPECT_EQ(gJoystickCount, 0);
  JoystickState[0].axes[0].deadZone = 1234;  // as config.ini would set it for this slot
  PollInput();
  ASSERT_EQ(gJoystickCount, 1);
  EXPECT_EQ(JoystickState[0].axes[0].deadZone, 1234);
  EXPECT_EQ(JoystickState[0].buttons[0], 1);
  PollInput();
  EXPECT_EQ(JoystickState[0].buttons[0], 2);
  PollInput();  // a second one arrives: the first keeps counting
  ASSERT_EQ(gJoystickCount, 2);
  EXPECT_EQ(JoystickState[0].buttons[0], 3);
  EXPECT_STREQ(JoystickState[1].productName, "Second");
  PollInput();  // the first leaves: the second moves up to slot 0
  ASSERT_EQ(gJoystickCount, 1);
  EXPECT_STREQ(JoystickState[0].productName, "Second");
  EXPECT_EQ(JoystickState[0].buttons[0], 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(InputTest, MissingDirectInputShowsTheGermanBox) {
  setenv("DROVANE_INPUT_SCRIPT", "/nonexistent/input-script.txt", 1);
  EXPECT_EQ(InitDirectInput(nullptr, nullptr, 640, 480), 0);
  unsetenv("DROVANE_INPUT_SCRIPT");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "FEHLER|DirectInput-Objekt konnte nicht erstellt werden.");
}

// A reproducible run of the game names its script in the environment.
TEST_F(InputTest, ScriptNamedInTheEnvironmentFeedsTheGame) {
  const std::string path = ::testing::TempDir() + "input_poll_env_script.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("key 01 down\nframe 2\n", f);
  std::fclose(f);
  setenv("DROVANE_INPUT_SCRIPT", path.c_str(), 1);
  ASSERT_EQ(InitDirectInput(nullptr, nullptr, 640, 480), 1);
  unsetenv("DROVANE_INPUT_SCRIPT");
  std::remove(path.c_str());
  AcquireInput(1);
  PollInput();
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_ESC], 2);
  PollInput();
  EXPECT_EQ(gKeyFrames[KEY_ESC], 0);
  EXPECT_TRUE(boxes.empty());
}
