// The tuning panel: eighteen rows on BASIC, read back every frame into the
// player's car.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "player_car_fixture.h"
#include "vehicles/car_settings.h"
#include "vehicles/steering_panel.h"
#include "widgets/widget.h"

namespace {

// Gives each test an initialised driving car and an empty widget list. The panel, the widget list
// and gBasicSettings are globals, so TearDown closes, resets and restores them; otherwise one
// test's edits would reach the next.
class SteeringPanelTest : public PlayerCarTest {
 protected:
  void SetUp() override {
    PlayerCarTest::SetUp();
    ResetWidgets();
    ASSERT_EQ(gPlayerCar.Init(kCarDriving, &cell, 0), 1);
    Game.level.playerCell = &cell;
  }
  void TearDown() override {
    CloseSteeringPanel();
    ResetWidgets();
    Game.level.playerCell = nullptr;
    RestoreBasicSettings();
    PlayerCarTest::TearDown();
  }
  // Writes straight into the row's text buffer, with no key input, cut to kParamTextSize - 1
  // characters. The number reaches the settings through the next UpdateSteeringPanel.
  static void Type(int row, const char* text) {
    std::snprintf(gSteeringPanel.rows[row].text, kParamTextSize, "%s", text);
  }
};

TEST_F(SteeringPanelTest, OpensEighteenRowsBoundToBasicOnce) {
  OpenSteeringPanel(0, 0);
  ASSERT_TRUE(SteeringPanelOpen());
  EXPECT_EQ(gSteeringPanel.frame.h, 400);
  ASSERT_EQ(gSteeringPanel.rows.count, kCarParameterCount);
  for (int k = 0; k < kCarParameterCount; ++k) {
    const cParamRow& row = gSteeringPanel.rows[k];
    EXPECT_STREQ(row.label.text, kCarParameterLabels[k]);
    EXPECT_EQ(row.label.x, 4);
    // Rows are 20 apart, so the last of the eighteen stands at 2 + 20 * 17 = 342, inside the
    // frame's height of 400.
    EXPECT_EQ(row.label.y, 2 + 20 * k);
    EXPECT_EQ(row.value, &gBasicSettings.percentages[k]);
  }
  EXPECT_STREQ(gSteeringPanel.rows[kAForward].text, "     6");
  OpenSteeringPanel(0, 0);  // already open: no second set of rows
  EXPECT_EQ(gSteeringPanel.rows.count, kCarParameterCount);
}

TEST_F(SteeringPanelTest, AnEditTakesEffectOnThePlayersCarAtOnce) {
  const float before = gPlayerCar.parameters[kPcAForward];
  OpenSteeringPanel(0, 0);
  Type(kAForward, "12");
  EXPECT_EQ(UpdateSteeringPanel(), 1);
  EXPECT_EQ(gBasicSettings.percentages[kAForward], 12.0f);
  // The car's parameter scales with the percentage: 12 typed over the default 6 doubles it.
  EXPECT_FLOAT_EQ(gPlayerCar.parameters[kPcAForward], 2 * before);

  CloseSteeringPanel();
  EXPECT_FALSE(SteeringPanelOpen());
  EXPECT_EQ(UpdateSteeringPanel(), 0);
  EXPECT_EQ(gWidgets.count, 0);
  RestoreBasicSettings();
  EXPECT_EQ(gBasicSettings.percentages[kAForward], 6.0f);
}

TEST_F(SteeringPanelTest, AModelWithoutARowIsNotReportedEveryFrame) {
  std::snprintf(type.name, sizeof type.name, "traffic_cop1");
  Messages().clear();
  OpenSteeringPanel(0, 0);
  Type(kBrake, "-20");
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(UpdateSteeringPanel(), 1);
  EXPECT_EQ(gBasicSettings.percentages[kBrake], -20.0f);
  // The streamed front() is evaluated only when the check fails, so it is not called on an empty
  // list.
  EXPECT_TRUE(Messages().empty()) << Messages().front();
}

}  // namespace
