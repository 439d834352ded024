// The car pages' top speed: the row's share of BASIC, raised by a mounted
// speed extra by its level.
#include <gtest/gtest.h>

#include "menu/menu.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "vehicles/car_settings.h"

namespace {

// Works out the expected top speed by hand from the two settings tables and compares it with
// MenuCarTopSpeed, first without an owned car (-1), then with one extra mounted on a fresh
// player's car. A row of -1 gives zero.
TEST(CarPages, TopSpeedIsTheRowsShareOfBasicRaisedByTheMountedSpeedExtra) {
  const int row = FindCarSettings("Racer01");
  ASSERT_GE(row, 0);
  const float base = gBasicSettings.percentages[kVmaxForward] * 1.2f * 0.01f;
  const float own = gCarSettings[row].percentages[kVmaxForward];
  EXPECT_FLOAT_EQ(MenuCarTopSpeed(row, -1), base * own);
  EXPECT_EQ(MenuCarTopSpeed(-1, -1), 0.0f);

  struct Case {
    const char* extra;
    float raise;
  };
  for (const Case& c : {Case{"Speed01", 5}, Case{"Speed02", 10}, Case{"Speed03", 15}, Case{"Accel01", 0}}) {
    SCOPED_TRACE(c.extra);
    gPlayerStatus.NewPlayer("Speedy", 0);
    gPlayerStatus.AddCar("Racer01", 0);
    const int car = gPlayerStatus.ownedCarCount - 1;
    gPlayerStatus.AddExtra(c.extra);
    gPlayerStatus.MountExtra(car, gPlayerStatus.ownedExtraCount - 1);
    // The raise adds percentage points before scaling: a row of 80 with Speed02 would count as 90,
    // not 88.
    EXPECT_FLOAT_EQ(MenuCarTopSpeed(row, car), base * (own + c.raise));
  }
  gPlayerStatus = cPlayerStatus();
}

}  // namespace
