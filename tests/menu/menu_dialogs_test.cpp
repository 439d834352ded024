// The menu's question boxes, text entry, focus frame and input predicates.
#include "menu/menu_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/input.h"
#include "base/mapper.h"
#include "base/two_d_stuff.h"
#include "menu/menu.h"
#include "platform/win32/path.h"

namespace {

void ClearKeys() {
  for (int k = 0; k < kKeyCount; ++k) gKeyFrames[k] = gPlainKeyFrames[k] = 0;
  for (int& b : gMouseButtons) b = 0;
}

std::vector<std::int32_t> Order() {
  std::vector<std::int32_t> ids;
  for (std::int32_t i = 0; i < gMenu.items.navigation.count; ++i) ids.push_back(gMenu.items.navigation[i].id);
  return ids;
}

class MenuDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearKeys();
    gMenuModal = 0;
    gMenu.items.ResetNavigation(1);
    for (std::int32_t id : {0, 1, 5001}) gMenu.items.AddNavigation(id, id != 1);
    gMenu.items.SetFocus(1);
  }
  void TearDown() override {
    ClearKeys();
    g2DStuff.ClearElements();
  }
  // Frames until the box has closed; the answer, or -2 when it never closes.
  std::int32_t RunUntilClosed(cMenuQuestionBox& box) {
    for (int i = 0; i < 200; ++i) {
      const std::int32_t answer = box.Update(0.05f);
      g2DStuff.ClearElements();
      if (answer != -1) return answer;
    }
    return -2;
  }
};

TEST_F(MenuDialogs, AQuestionOffersItsAnswersAndGivesBackThePagesOrderWithTheAnswer) {
  struct Case {
    std::int32_t kind;
    std::vector<std::int32_t> answers;
    std::int32_t focus;  // the answer confirmed
    std::int32_t answer;
  } cases[] = {{kQuestionOk, {2000}, 2000, 0},
               {kQuestionYesNo, {2000, 2001}, 2001, 1},
               {kQuestionThree, {2002, 2003, 2004}, 2004, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    cMenuQuestionBox box;
    box.Open("Sure?", c.kind);
    EXPECT_EQ(gMenuModal, 1);
    EXPECT_EQ(Order(), c.answers);
    EXPECT_EQ(gMenu.items.focusedId, c.answers[0]);
    // Confirming while the box still rises does nothing.
    gMenu.items.SetFocus(c.focus);
    gMouseButtons[0] = 1;
    EXPECT_EQ(box.Update(0.1f), -1);
    EXPECT_EQ(box.answer, -1);
    gMouseButtons[0] = 0;
    for (int i = 0; i < 10; ++i) box.Update(0.1f);  // now it holds
    gMouseButtons[0] = 1;
    EXPECT_EQ(box.Update(0.01f), -1);
    gMouseButtons[0] = 0;
    EXPECT_EQ(RunUntilClosed(box), c.answer);
    EXPECT_EQ(gMenuModal, 0);
    EXPECT_EQ(Order(), (std::vector<std::int32_t>{0, 1, 5001}));
    EXPECT_EQ(gMenu.items.navigationIndex, 1);
    EXPECT_EQ(box.Update(0.1f), -1);  // idle again
  }
}

TEST_F(MenuDialogs, ASecondQuestionKeepsThePagesOrderParked) {
  cMenuQuestionBox first, second;
  first.Open("First?", kQuestionYesNo);
  first.Update(0.1f);
  second.Open("Second?", kQuestionOk);
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{2000}));
  // Reopening a running box starts it again from the rise.
  first.Open("Again?", kQuestionYesNo);
  EXPECT_EQ(first.fade.phase, 1);
  EXPECT_STREQ(first.text, "Again?");
  for (int i = 0; i < 10; ++i) first.Update(0.1f);
  gMenu.items.SetFocus(2001);
  gMouseButtons[0] = 1;
  first.Update(0.01f);
  gMouseButtons[0] = 0;
  EXPECT_EQ(RunUntilClosed(first), 1);
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{0, 1, 5001}));
}

class MenuTextEntry : public MenuDialogs {
 protected:
  cMenuTextEntry entry;
  void Type(int key) {
    gPlainKeyFrames[key] = 1;
    entry.HandleKeys();
    gPlainKeyFrames[key] = 0;
  }
};

TEST_F(MenuTextEntry, TypesCapitalsDigitsAndWindows1252UmlautsUpToTheLimit) {
  entry.Open("Name?", 300, 120, kTextEntryLettersDigits, 8);
  for (int key : {KEY_J, KEY_OE, KEY_R, KEY_G, KEY_SPACE, KEY_2, KEY_SZ, KEY_AE, KEY_UE}) Type(key);
  // Seven characters at most: the limit is one less than the length asked for.
  EXPECT_STREQ(entry.text, "J\xF6RG 2\xDF");
  EXPECT_EQ(entry.cursor, 7);

  // A name of the text entry stays one byte per character and gives a valid host path.
  const std::string host = win32::ResolvePath("saves\\J\xF6rg.sav");
  EXPECT_NE(host.find("saves/J\xC3\xB6rg.sav"), std::string::npos) << host;

  // Without the letters class only the umlauts and punctuation go in.
  cMenuTextEntry plain;
  plain.Open("?", 300, 120, 0, 8);
  for (int key : {KEY_A, KEY_1, KEY_UE, KEY_COMMA, KEY_PERIOD}) {
    gPlainKeyFrames[key] = 1;
    plain.HandleKeys();
    gPlainKeyFrames[key] = 0;
  }
  EXPECT_STREQ(plain.text, "\xFC,.");
}

TEST_F(MenuTextEntry, EditsAtTheCursorAndEscapeEmptiesTheText) {
  entry.Open("Name?", 300, 120, kTextEntryLettersDigits, 32);
  for (int key : {KEY_A, KEY_B, KEY_C}) Type(key);
  Type(KEY_LEFT);
  Type(KEY_LEFT);
  Type(KEY_X);  // A X B C, cursor after X
  EXPECT_STREQ(entry.text, "AXBC");
  Type(KEY_DEL);
  EXPECT_STREQ(entry.text, "AXC");
  Type(KEY_BACK);
  Type(KEY_BACK);
  Type(KEY_BACK);  // nothing before the cursor is left
  EXPECT_STREQ(entry.text, "C");
  EXPECT_EQ(entry.cursor, 0);
  Type(KEY_LEFT);
  EXPECT_EQ(entry.cursor, 0);
  for (int i = 0; i < 3; ++i) Type(KEY_RIGHT);
  EXPECT_EQ(entry.cursor, 1);
  // A maximum beyond the buffer is held to the buffer.
  for (int i = 0; i < 40; ++i) Type(KEY_Z);
  EXPECT_EQ(std::strlen(entry.text), sizeof entry.text - 1);

  gPlainKeyFrames[KEY_ESC] = 1;
  EXPECT_EQ(entry.HandleKeys(), 1);
  EXPECT_STREQ(entry.text, "");
}

TEST_F(MenuTextEntry, EnterClosesTheEntryAndGivesTheText) {
  entry.Open("Name?", 300, 120, kTextEntryLettersDigits, 16);
  EXPECT_EQ(gMenuModal, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(entry.Update(0.1f), nullptr);
  gPlainKeyFrames[KEY_K] = 1;
  entry.Update(0.01f);
  gPlainKeyFrames[KEY_K] = 0;
  gPlainKeyFrames[KEY_ENTER] = 1;
  entry.Update(0.01f);
  gPlainKeyFrames[KEY_ENTER] = 0;
  const char* text = nullptr;
  for (int i = 0; i < 20 && text == nullptr; ++i) text = entry.Update(0.1f);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "K");
  EXPECT_EQ(entry.active, 0);
  EXPECT_EQ(gMenuModal, 0);
  EXPECT_EQ(Order(), (std::vector<std::int32_t>{0, 1, 5001}));
}

TEST(MenuFocusFrame, TakesATargetOnlyWhileIdleAndEndsAfterItsPhases) {
  cMenuFocusFrame frame;
  frame.Reset();
  frame.SetTarget(10, 20, 100, 40);
  frame.SetTarget(300, 300, 10, 10);  // running: ignored
  EXPECT_EQ(frame.state, 0);
  EXPECT_EQ(frame.x, 10);
  EXPECT_FLOAT_EQ(frame.first.T, 0.35f * 0.75f);
  std::vector<int> states;
  for (int i = 0; i < 100 && frame.state < 5; ++i) {
    frame.Update(0.05f);
    if (states.empty() || states.back() != frame.state) states.push_back(frame.state);
  }
  g2DStuff.ClearElements();
  EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  frame.SetTarget(300, 300, 10, 10);  // final, not idle
  EXPECT_EQ(frame.x, 10);
  frame.Reset();
  frame.SetTarget(300, 300, 10, 10);
  EXPECT_EQ(frame.x, 300);
}

TEST(MenuInput, ConfirmComesFromSpaceEnterTheMouseOrTheDrivingKeysUnlessOnArrows) {
  ClearKeys();
  const cMapper saved = gMapper;
  for (MapperAction& a : gMapper.actions) a = {};
  MapperSlot& accelerate = gMapper.actions[cMapper::ACCELERATE].slots[0];
  EXPECT_EQ(IsMenuConfirmPressed(), 0);
  for (int* counter : {&gPlainKeyFrames[KEY_SPACE], &gPlainKeyFrames[KEY_ENTER], &gMouseButtons[0]}) {
    *counter = 1;
    EXPECT_EQ(IsMenuConfirmPressed(), 1);
    *counter = 2;  // held, or consumed
    EXPECT_EQ(IsMenuConfirmPressed(), 0);
    *counter = 0;
  }
  accelerate = {1, 0, KEY_A};
  gKeyFrames[KEY_A] = 1;
  EXPECT_EQ(IsMenuConfirmPressed(), 1);
  accelerate = {1, 0, KEY_UP};  // on an arrow the driving keys do not confirm
  gKeyFrames[KEY_UP] = 1;
  EXPECT_EQ(IsMenuConfirmPressed(), 0);
  gMapper = saved;
  ClearKeys();
}

TEST(MenuInput, ArrowKeysMoveAndADrivingActionMovesOncePerPush) {
  ClearKeys();
  const cMapper saved = gMapper;
  for (MapperAction& a : gMapper.actions) a = {};
  MapperSlot& down = gMapper.actions[cMapper::DOWN].slots[0];
  gKeyFrames[KEY_UP] = 1;
  EXPECT_EQ(IsMenuItemUpPressed(), 1);
  gKeyFrames[KEY_UP] = 2;
  EXPECT_EQ(IsMenuItemUpPressed(), 0);
  // DOWN on a letter key reaches 1000 while held: one step, then none until released.
  down = {1, 0, KEY_S};
  std::vector<int> steps;
  for (int held : {1, 2, 3, 0, 1}) {
    gKeyFrames[KEY_S] = held;
    steps.push_back(IsMenuItemUpPressed());
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 0, 0, 0, 1}));
  // With a direction bound to an arrow the actions are not read at all.
  gMapper.actions[cMapper::LEFT].slots[0] = {1, 0, KEY_LEFT};
  gKeyFrames[KEY_S] = 0;
  IsMenuItemUpPressed();
  gKeyFrames[KEY_S] = 1;
  EXPECT_EQ(IsMenuItemUpPressed(), 0);
  gMapper = saved;
  ClearKeys();
}

}  // namespace
