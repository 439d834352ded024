// The radio and big messages, the pause menu and its question box.
#include <cstring>

#include "hud_fixture.h"

namespace {

class Overlays : public HudTest {};

TEST_F(Overlays, ARadioMessageShowsItsTextUntilItHasBeenReadAndIsNotReplaced) {
  cRadioMessage::Show(5, nullptr, kRadioHoldsKeys);
  cRadioMessage::Show(6, nullptr, kRadioHoldsKeys);  // ignored: no queue
  EXPECT_EQ(gRadioMessage.textNumber, 5);
  EXPECT_EQ(cRadioMessage::IsShown(), 1);
  EXPECT_EQ(IsOverlayActive(), 1);
  TickFor(0.5f);
  const QueuedText* text = FindText("TX<5>");
  ASSERT_NE(text, nullptr) << AllTexts();
  EXPECT_EQ(text->alpha, 224);
  // Two seconds and a little per letter to read, then two more before it goes.
  EXPECT_EQ(gRadioMessage.allShown, 1);
  TickFor(3.5f);
  EXPECT_EQ(gRadioMessage.active, 1);
  TickFor(1.0f);
  EXPECT_EQ(gRadioMessage.active, 0);
  EXPECT_EQ(IsOverlayActive(), 0);
  // The action key skips a message that holds the keys at once.
  cRadioMessage::Show(7, nullptr, kRadioHoldsKeys);
  TickFor(0.5f);
  cRadioMessage::Hide(0);
  TickFor(0.35f);
  EXPECT_EQ(gRadioMessage.active, 0);
  // One that does not hold the keys keeps its text.
  cRadioMessage::Show(8, nullptr, 0);
  EXPECT_EQ(IsOverlayActive(), 0);
  TickFor(0.5f);
  cRadioMessage::Hide(0);
  TickFor(0.5f);
  EXPECT_EQ(gRadioMessage.active, 1);
}

TEST_F(Overlays, InSpeechOnlyModeAMessageCountsAsShownOnlyWithFlagTwoAndEndsWithItsSpeech) {
  Game.headupTextSpeechMode = kHeadupSpeechOnly;
  const struct {
    int flags, shown, holds;
  } cases[] = {{0, 0, 0}, {kRadioHoldsKeys, 0, 0}, {kRadioHoldsKeys | kRadioShownWhenSpoken, 1, 1}};
  for (const auto& c : cases) {
    cRadioMessage::Show(9, nullptr, c.flags);
    EXPECT_EQ(cRadioMessage::IsShown(), c.shown) << c.flags;
    EXPECT_EQ(IsOverlayActive(), c.holds) << c.flags;
    EXPECT_EQ(cRadioMessage::IsBusy(), 1) << c.flags;
    // No speech sample has that number: it goes once it is in, without text.
    TickFor(0.35f);
    EXPECT_TRUE(Texts().empty()) << AllTexts();
    TickFor(0.4f);
    EXPECT_EQ(gRadioMessage.active, 0) << c.flags;
  }
}

TEST_F(Overlays, ABigMessageWithoutHoldTimeStaysUntilHidden) {
  cBigMessage::Show("HELLO", 0.0f, 0);
  TickFor(10.0f);
  ASSERT_EQ(gBigMessage.active, 1);
  EXPECT_NE(FindText("HELLO"), nullptr) << AllTexts();
  cBigMessage::Hide();
  TickFor(0.35f);
  EXPECT_EQ(gBigMessage.active, 0);
  // With a hold time it falls by itself: the flying style over 0.75 s.
  cBigMessage::Show("LAP 2", 1.0f, 1);
  TickFor(1.5f);
  EXPECT_EQ(gBigMessage.active, 1);
  EXPECT_EQ(g2DStuff.virtualWidth, 640.0f);  // the larger letters' screen is put back
  TickFor(0.4f);
  EXPECT_EQ(gBigMessage.active, 0);
}

TEST_F(Overlays, ThePauseMenuRisesSelectsWithKeysAndContinues) {
  cPauseMenu::Open();
  EXPECT_EQ(IsOverlayActive(), 1);
  TickFor(0.6f);
  for (int i = 0; i < 4; ++i) EXPECT_NE(FindText("TX<" + std::to_string(330 + i) + ">"), nullptr) << AllTexts();
  EXPECT_EQ(FindText("TX<330>")->alpha, 244);  // the selected entry is brighter
  const int moves[][2] = {{KEY_DOWN, 1}, {KEY_DOWN, 2}, {KEY_DOWN, 3}, {KEY_DOWN, 0}, {KEY_UP, 3}, {KEY_UP, 2}};
  for (const auto& m : moves) {
    Tick(0.02f, m[0]);
    EXPECT_EQ(gPauseMenu.selection, m[1]);
  }
  Tick(0.02f, KEY_UP);
  Tick(0.02f, KEY_UP);
  Tick(0.02f, KEY_SPACE);  // continue
  TickFor(0.6f);
  EXPECT_EQ(gPauseMenu.visible, 0);
  EXPECT_EQ(IsOverlayActive(), 0);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(Overlays, InTheNetworkRaceRestartAndQuitCannotBeSelected) {
  StandingMission race;
  race.type = kMissionMultiplayerRace;
  gMission = &race;
  cPauseMenu::Open();
  TickFor(0.6f);
  EXPECT_EQ(FindText("TX<331>")->alpha, 98);  // half of 196
  for (int expected : {2, 0, 2}) {
    Tick(0.02f, KEY_DOWN);
    EXPECT_EQ(gPauseMenu.selection, expected);
  }
  Tick(0.02f, KEY_UP);
  EXPECT_EQ(gPauseMenu.selection, 0);
  // The mouse over the restart row selects nothing.
  gMouseX = 320, gMouseY = 240 - 40 + 25;
  Tick(0.02f);
  EXPECT_EQ(gPauseMenu.selection, -1);
  gMouseY = 240 - 40 + 45;
  Tick(0.02f);
  EXPECT_EQ(gPauseMenu.selection, 2);
  gMouseX = gMouseY = 0;
  gMission = nullptr;
}

TEST_F(Overlays, TheQuestionBoxKeepsTheGameOnItsSecondAnswerAndLeavesOnItsFirst) {
  const struct {
    int entry, kind, menuResult;
  } cases[] = {{2, 0, 0}, {3, 1, 5}};
  for (const auto& c : cases) {
    gMenuResult = 0;
    Game.postGameFlag = 1;
    cPauseMenu::Open();
    TickFor(0.6f);
    for (int i = 0; i < c.entry; ++i) Tick(0.02f, KEY_DOWN);
    Tick(0.02f, KEY_ENTER);
    EXPECT_EQ(gQuestionBox.active, 1);
    EXPECT_EQ(gQuestionBox.kind, c.kind);
    TickFor(0.6f);
    EXPECT_NE(FindText(c.kind == 0 ? "TX<334>" : "TX<335>"), nullptr) << AllTexts();
    EXPECT_NE(FindText("TX<337>"), nullptr) << AllTexts();
    // Escape is the steer's; the box starts on the second answer.
    Tick(0.02f, KEY_ENTER);
    TickFor(1.0f);
    EXPECT_EQ(gQuestionBox.active, 0);
    EXPECT_EQ(gPauseMenu.visible, 1);
    EXPECT_FALSE(QuitPosted());
    // Again, with the first answer: the box, then the menu close, then the game ends.
    Tick(0.02f, KEY_ENTER);
    TickFor(0.6f);
    Tick(0.02f, KEY_UP);
    EXPECT_EQ(gQuestionBox.selection, 0);
    Tick(0.02f, KEY_ENTER);
    TickFor(0.6f);
    EXPECT_EQ(gQuestionBox.active, 0);
    EXPECT_FALSE(QuitPosted());
    TickFor(0.8f);
    EXPECT_EQ(gPauseMenu.visible, 0);
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(gMenuResult, c.menuResult);
    EXPECT_EQ(Game.postGameFlag, c.kind == 0 ? 1 : 0);
    TickFor(0.5f);
    EXPECT_FALSE(QuitPosted());  // once
  }
}

TEST_F(Overlays, ARestartFromThePauseMenuStartsTheMissionAgainOrEndsTheGameWhenItCannot) {
  WriteMission("free.scr", FreeFlying());
  ASSERT_EQ(Start("free"), 1) << AllBoxes();
  Game.currentChapter = -1;
  for (const char* name : {"free", "gone"}) {
    std::snprintf(Game.currentMission, sizeof Game.currentMission, "%s", name);
    cPauseMenu::Open();
    TickFor(0.6f);
    Tick(0.02f, KEY_DOWN);
    Tick(0.02f, KEY_ENTER);
    TickFor(0.6f);
    EXPECT_EQ(gPauseMenu.visible, 0) << name;
    if (std::strcmp(name, "free") == 0) {
      ASSERT_NE(gMission, nullptr);
      EXPECT_EQ(gMission->phase, 6);
      EXPECT_FALSE(QuitPosted());
    } else {
      EXPECT_EQ(gMission, nullptr);
      EXPECT_TRUE(QuitPosted());
      EXPECT_TRUE(Saw("gone")) << AllBoxes();
    }
  }
}

}  // namespace
