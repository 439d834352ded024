/*
 * Feeds ini text and scripted devices to the input mapper and checks what the game would read
 * back. ReadIni fills the global gMapper and the axis settings in JoystickState; a PollInput call
 * then takes the next scripted frame, and the value, held-frame and menu queries are compared with
 * that frame. Start has to run before the polls, and the polls must follow the script's frames in
 * order. A binding's slot number picks the device: 0 is the keyboard, 1 to 3 a joystick, 4 the
 * mouse.
 */
#include "base/input_fixture.h"
#include "fixtures/scratch_folder.h"

namespace {

class MapperTest : public InputTest {
 protected:
  std::string WriteIni(const std::string& text) { return folder_.Write("config.ini", text); }
  // gtest builds a new fixture object for each test, so the folder object is never shared between
  // tests.
  fixtures::ScratchFolder folder_{"input_mapper"};
};

// ReadIni has to cope with CRLF line ends, a comment line, and a DOWN4 line with blanks around the
// = and a trailing comment. The last two entries are settings, not bindings.
const char* kFixtureIni =
    "[Settings]\r\n"
    "ACCELERATE0=KEY_Q\r\n"  // outside the section: not a binding
    "[ActionMapping]\r\n"
    "// comment line\r\n"
    "ACCELERATE0=KEY_A\r\n"
    "ACCELERATE1=AXE-,1\r\n"
    "BREAK0=KEY_Y\r\n"
    "BREAK1=AXE+,1\r\n"
    "UP1=POV_U,0\r\n"
    "TURBO1=BUTTON,3\r\n"
    "TURBO0=-\r\n"
    "LEFT4=AXE-,0\r\n"
    "RIGHT4=AXE+,0\r\n"
    "DOWN4 = AXE+,1 // the Y axis\r\n"
    "ACTION0=KEY_ENTER\r\n"
    "ACTION2=BUTTON,0\r\n"
    "SteerSensivity=4\r\n"
    "Joy0Axe1=1000,9000\r\n";

}  // namespace

TEST_F(MapperTest, FixtureBindingsDriveTheActions) {
  // Two frames. Button 3 goes down in the first and is never released, so the second frame sees it
  // held, while the key, the axis and the POV all change.
  Start("joy 0 attach axes=X,Y povs=1 buttons=4\n"
        "key 1E down\njoy 0 axis 1 -32767\njoy 0 pov 0 0\njoy 0 button 3 down\nmouse -300 0\nframe\n"
        "key 1E up\njoy 0 axis 1 21000\njoy 0 pov 0 4500\nframe\n");
  gMapper.actions[cMapper::TURBO].slots[0] = {1, 0, KEY_T};  // "-" unbinds it
  gMapper.actions[cMapper::MAP].slots[0] = {1, 0, KEY_M};    // missing keys leave a slot alone
  ASSERT_EQ(gMapper.ReadIni(WriteIni(kFixtureIni).c_str()), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(gMapper.SteerSensivity, 4);
  EXPECT_EQ(gMapper.actions[cMapper::ACCELERATE].slots[0].number, KEY_A);
  EXPECT_EQ(gMapper.actions[cMapper::BREAK].slots[0].number, KEY_Y);
  EXPECT_EQ(gMapper.actions[cMapper::TURBO].slots[0].bound, 0);
  EXPECT_EQ(gMapper.actions[cMapper::MAP].slots[0].number, KEY_M);
  EXPECT_EQ(gMapper.actions[cMapper::DOWN].slots[4].part, cMapper::AXE_PLUS);
  EXPECT_EQ(gMapper.actions[cMapper::DOWN].slots[4].number, 1);
  // Joy0Axe1 is stored with the joystick's axis, not in the mapper, so the scaled axis value
  // already contains it when an action asks.
  EXPECT_EQ(JoystickState[0].axes[1].deadZone, 1000);
  EXPECT_EQ(JoystickState[0].axes[1].saturation, 9000);

  PollInput();
  // Full deflection to the minus side lies past the saturation of 9000, so AXE- reports +1000.
  // BREAK is bound to AXE+ on the same axis and reads 0 below.
  EXPECT_EQ(gMapper.GetSlotValue(cMapper::ACCELERATE, 1), 1000);
  EXPECT_EQ(gMapper.GetValue(cMapper::ACCELERATE), 1000);  // the key comes first
  EXPECT_EQ(gMapper.GetHeldFrames(cMapper::ACCELERATE), 1);
  EXPECT_EQ(gMapper.GetSlotHeldFrames(cMapper::ACCELERATE, 1), 0);  // axes have no counter
  EXPECT_EQ(gMapper.GetValue(cMapper::BREAK), 0);
  EXPECT_EQ(gMapper.GetValue(cMapper::UP), 1000);
  EXPECT_EQ(gMapper.GetSlotHeldFrames(cMapper::UP, 1), 1);
  EXPECT_EQ(gMapper.GetValue(cMapper::TURBO), 1000);
  EXPECT_EQ(gMapper.GetHeldFrames(cMapper::TURBO), 1);
  EXPECT_EQ(gMapper.GetValue(cMapper::LEFT), 575);  // mouse: -300 x 200 % = -600, less the dead zone
  EXPECT_EQ(gMapper.GetValue(cMapper::RIGHT), 0);
  EXPECT_EQ(gMapper.GetValue(cMapper::ACTION), 0);  // joystick 2 is not attached
  EXPECT_EQ(gMapper.GetSlotValue(cMapper::ACTION, 2), 0);

  PollInput();
  // The key is up and the axis has crossed to the plus side, so neither the keyboard slot nor AXE-
  // gives a value.
  EXPECT_EQ(gMapper.GetValue(cMapper::ACCELERATE), 0);
  // 21000 of 32767 is 64 % out: (6409 - 1000) / (9000 - 1000) of the way with this axis' settings.
  EXPECT_EQ(gMapper.GetValue(cMapper::BREAK), 676);
  EXPECT_EQ(gMapper.GetValue(cMapper::UP), 0);  // diagonal
  EXPECT_EQ(gMapper.GetHeldFrames(cMapper::TURBO), 2);
}

TEST_F(MapperTest, RefusedValuesAreReportedAndStopTheReading) {
  // In the binding rows a good line stands before the refused one and another after it, which
  // shows where reading stopped. The two axis rows have no BREAK or UP line, so there these slots
  // just stay unbound.
  struct Case {
    const char* ini;
    const char* message;
  } cases[] = {
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nBREAK0=KEY_QQ\nUP0=KEY_W\n", "cMapper::ReadIni: unknown Key 'KEY_QQ'"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nBREAK1=STICK,1\nUP0=KEY_W\n",
       "cMapper::ReadIni: Joystick unknown DevicePart 'STICK'"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nBREAK4=WHEEL,0\nUP0=KEY_W\n",
       "cMapper::ReadIni: Mouse unknown DevicePart 'WHEEL'"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nBREAK1=BUTTON,128\nUP0=KEY_W\n",
       "cMapper::ReadIni: Joystick bad number in 'BUTTON,128'"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nBREAK2=POV_U\nUP0=KEY_W\n", "cMapper::ReadIni: Joystick bad number in 'POV_U'"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nJoy1Axe2=100\n",
       "cMapper::ReadIni: Couldn't parse deadzone and saturation Values for Joy 1 Axe 2"},
      {"[ActionMapping]\nACCELERATE0=KEY_Q\nJoy0Axe0=100,20000\n",
       "cMapper::ReadIni: Couldn't parse deadzone and saturation Values for Joy 0 Axe 0"},
  };
  for (const Case& c : cases) {
    // A new mapper for each row: otherwise the ACCELERATE binding of the row before would satisfy
    // the check even if nothing had been read.
    gMapper = cMapper();
    boxes.clear();
    EXPECT_EQ(gMapper.ReadIni(WriteIni(c.ini).c_str()), 0) << c.ini;
    ASSERT_EQ(boxes.size(), 1u) << c.ini;
    // The observer's entries have the form title|text.
    EXPECT_EQ(boxes[0], std::string("Error:|") + c.message);
    EXPECT_EQ(gMapper.actions[cMapper::ACCELERATE].slots[0].bound, 1);  // read before the fault: kept
    EXPECT_EQ(gMapper.actions[cMapper::BREAK].slots[0].bound, 0);
    EXPECT_EQ(gMapper.actions[cMapper::UP].slots[0].bound, 0);  // after it: never read
  }
  boxes.clear();
  EXPECT_EQ(gMapper.ReadIni("/nonexistent/config.ini"), 0);
  // Only the last box is compared, so other boxes may come before it. The escape \xB4 ends before
  // the t, which is no hex digit.
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Error:|CMapper::ReadIni: Couldn\xB4t open '/nonexistent/config.ini'");
}

// ParseBinding is static and works on plain values, so no fixture or script is needed. The rows
// mark the limits: button 127 passes here while 128 is refused above, POV 3 passes and 4 does not,
// and = is accepted in place of the comma.
TEST(MapperBinding, ValuesOfEachSlotKind) {
  struct Case {
    int slot;
    const char* value;
    bool ok;
    MapperSlot want;
  } cases[] = {
      {0, "KEY_LALT", true, {1, 0, KEY_LALT}},  {0, "key_sz", true, {1, 0, KEY_SZ}},
      {0, "-", true, {0, 0, 0}},                {0, "AXE+,0", false, {}},
      {1, "AXE+,5", true, {1, cMapper::AXE_PLUS, 5}}, {2, "POV_L=3", true, {1, cMapper::POV_L, 3}},
      {3, "BUTTON,127", true, {1, cMapper::BUTTON, 127}}, {1, "POV_D,4", false, {}},
      {1, "BUTTON,-1", false, {}},              {1, "BUTTON,x", false, {}},
      {4, "AXE-,1", true, {1, cMapper::AXE_MINUS, 1}}, {4, "-", true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The slot starts bound, so the "-" rows pass only if the parser really clears it.
    MapperSlot s{1, 0, 0};
    std::string error;
    ASSERT_EQ(cMapper::ParseBinding(c.slot, c.value, s, error), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(s.bound, c.want.bound) << c.value;
    // Part and number carry no meaning in an unbound slot and are not compared.
    if (s.bound) {
      EXPECT_EQ(s.part, c.want.part) << c.value;
      EXPECT_EQ(s.number, c.want.number) << c.value;
    }
  }
}

TEST_F(MapperTest, MenuAndConfirmQueries) {
  Start("key 1D 39 down\nframe\nkey 1D 39 up\nkey C8 down\nframe\nkey C8 up\nframe\n"
        "joy 0 attach povs=1\njoy 0 pov 0 0\nframe 2\njoy 0 pov 0 -1\nframe\njoy 0 pov 0 0\nframe\n");
  PollInput();  // Ctrl+Space: not a confirmation
  EXPECT_EQ(gKeyFrames[KEY_SPACE], 1);
  EXPECT_EQ(IsConfirmPressed(), 0);
  EXPECT_EQ(IsAnyKeyPressed(), 1);
  PollInput();  // the cursor key works while no action binds a cursor key
  EXPECT_EQ(IsMenuUpPressed(), 1);
  EXPECT_EQ(IsMenuDownPressed(), 0);
  gMapper.actions[cMapper::UP].slots[0] = {1, 0, KEY_UP};
  // The edge is remembered between calls: the first query uses it up, so a second one in the same
  // poll returns 0. Code that needs the answer twice must keep it.
  EXPECT_EQ(IsMenuUpPressed(), 1);  // now by the action's edge
  EXPECT_EQ(IsMenuUpPressed(), 0);  // and only once
  // KEY_W takes the cursor key's place, and the POV then supplies the next presses: pressed, held,
  // centred, pressed again over the four polls after the release.
  gMapper.actions[cMapper::UP].slots[0] = {1, 0, KEY_W};
  gMapper.actions[cMapper::UP].slots[1] = {1, cMapper::POV_U, 0};
  PollInput();
  EXPECT_EQ(IsMenuUpPressed(), 0);
  PollInput();
  EXPECT_EQ(IsMenuUpPressed(), 1);
  PollInput();
  EXPECT_EQ(IsMenuUpPressed(), 0);  // still held
  PollInput();
  EXPECT_EQ(IsMenuUpPressed(), 0);
  PollInput();
  EXPECT_EQ(IsMenuUpPressed(), 1);
  EXPECT_EQ(IsContinuePressed(), 0);
  gMapper.actions[cMapper::RECOVER].slots[1] = {1, cMapper::POV_U, 0};
  // The same POV press now also counts for RECOVER. Continue and Confirm both report it in one
  // poll, so asking the first does not use it up for the second.
  EXPECT_EQ(IsContinuePressed(), 1);
  EXPECT_EQ(IsConfirmPressed(), 1);
  EXPECT_EQ(IsActionPressed(), 0);
}
