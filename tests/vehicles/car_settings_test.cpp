/*
 * Checks the tables behind a car's driving values and the functions that read them. An id or name
 * is first turned into a row index, and that index goes either to the range-checked accessors or
 * to the derivation, which combines the basic values, the row's percentages, the bonuses of the
 * fitted extras and the body's mass and inertia. The basic values are a global that one test
 * edits, so the fixture restores them after each test.
 */
#include "vehicles/car_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vehicles/vehicles_state.h"

namespace {

class CarSettingsTest : public ::testing::Test {
 protected:
  // Undoes the edit of gBasicSettings; without it a later test in the same process would derive
  // from a top speed of 200 instead of 170.
  void TearDown() override {
    ResetVehiclesState();
    RestoreBasicSettings();
  }
};

TEST_F(CarSettingsTest, LooksRowsUpByIdIgnoringCase) {
  struct Case {
    const char* id;
    int row;
  } cases[] = {
      {"Racer01", 0}, {"racer01", 0}, {"RACER01", 0}, {"BViper", 39}, {"BThaiBoat", 40},
      {"BASIC", -1},  {"ADJUST", -1}, {"", -1},       {"Racer0", -1}, {"Racer011", -1},
  };
  // The whole id has to match: "Racer0" is only a beginning of "Racer01" and "Racer011" runs one
  // character past it, so both give -1. The empty id must not match the empty row that ends the
  // table.
  for (const Case& c : cases) EXPECT_EQ(FindCarSettings(c.id), c.row) << c.id;
  EXPECT_EQ(FindCarSettings(nullptr), -1);

  EXPECT_EQ(FindExtraSettings("accel01"), 0);
  EXPECT_EQ(FindExtraSettings("Wasch00"), 8);
  EXPECT_EQ(FindExtraSettings("TURBO03"), 18);
  EXPECT_EQ(FindExtraSettings("Turbo04"), -1);
  EXPECT_EQ(FindExtraSettings(nullptr), -1);
}

TEST_F(CarSettingsTest, TablesEndWithAnEmptyRowAfterTheirRows) {
  // Index kCarSettingsRows is readable on purpose: the array holds one row more than the count,
  // and its empty id marks the end.
  EXPECT_EQ(gCarSettings[kCarSettingsRows].id[0], '\0');
  EXPECT_EQ(gExtraSettings[kExtraSettingsRows].name[0], '\0');
  for (int i = 0; i < kCarSettingsRows; ++i) {
    const CarSettings& car = gCarSettings[i];
    EXPECT_NE(car.id[0], '\0') << i;
    // The search returns the first match, so a second row with the same id could never be reached;
    // it would give the index of the earlier row and fail here.
    EXPECT_EQ(FindCarSettings(car.id), i) << car.id << " is not the first row of its id";
    EXPECT_GE(car.carClass, 1) << car.id;
    EXPECT_LE(car.carClass, 5) << car.id;
    // The three heights must not decrease from one index to the next; equal neighbours are
    // allowed.
    EXPECT_LE(car.heights[0], car.heights[1]) << car.id;
    EXPECT_LE(car.heights[1], car.heights[2]) << car.id;
  }
  for (int i = 0; i < kExtraSettingsRows; ++i) {
    const ExtraSettings& extra = gExtraSettings[i];
    EXPECT_EQ(FindExtraSettings(extra.name), i) << extra.name;
    // The level bit agrees with the level; the name texts come in pairs.
    EXPECT_EQ(extra.bits & (kExtraLevel0 | kExtraLevel1 | kExtraLevel2 | kExtraLevel3),
              kExtraLevel0 << extra.level)
        << extra.name;
    // The description's text number is the name's plus one, so a new extra needs two consecutive
    // texts.
    EXPECT_EQ(extra.descriptionText, extra.nameText + 1) << extra.name;
  }
  const CarSettings& viper = gCarSettings[FindCarSettings("BViper")];
  EXPECT_STREQ(viper.displayName, "Vipes GTX 5");
  EXPECT_EQ(viper.percentages[kVmaxForward], 165.0f);
  EXPECT_EQ(viper.percentages[kATiltLeftRight], 160.0f);
  EXPECT_STREQ(viper.group, "Racer");
  // Masks the flag first, so other bits in the police car's flag do not matter.
  EXPECT_EQ(gCarSettings[FindCarSettings("PoliceCar1")].flag & kCarHiddenInFirstSelection,
            kCarHiddenInFirstSelection);
  // The police car's row goes by its model's name; the old name finds it too.
  EXPECT_EQ(FindCarSettings("policecar"), FindCarSettings("PoliceCar1"));
  // PoliceCar2 has to stay directly behind PoliceCar1 in the table.
  EXPECT_EQ(FindCarSettings("PoliceCar2"), FindCarSettings("PoliceCar1") + 1);
}

TEST_F(CarSettingsTest, IndicesOutsideTheTablesGiveNoRow) {
  EXPECT_EQ(CarSettingsAt(-1), nullptr);
  // The end row exists in memory, yet the accessor treats it as outside: valid indices run from 0
  // to kCarSettingsRows - 1.
  EXPECT_EQ(CarSettingsAt(kCarSettingsRows), nullptr);
  EXPECT_EQ(CarSettingsAt(40), &gCarSettings[40]);
  EXPECT_EQ(ExtraSettingsAt(-1), nullptr);
  EXPECT_EQ(ExtraSettingsAt(kExtraSettingsRows), nullptr);
  EXPECT_EQ(ExtraSettingsAt(0), &gExtraSettings[0]);
}

// Bonuses are percentage points looked up by parameter and mask. Speed depends on the level bit,
// with 5, 10 and 15 for levels 1 to 3, while Accel gives 100 and 30 and AirA gives 50 and 100. A
// mask may carry several level bits: 0x18000021 has two and still yields 5 for the speed, that of
// the lower level.
TEST_F(CarSettingsTest, ExtrasRaiseTheirParametersOnly) {
  struct Case {
    std::int32_t mask;
    float aForward, brake, vmaxForward, rollbackDamp, aTracking;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},
      {0x18000021, 100, 30, 5, 0, 0},  // Speed level 1 and Accel level 2
      {kExtraSpeed, 0, 0, 0, 0, 0},    // no level bit, no speed bonus
      {kExtraSpeed | kExtraLevel2, 0, 0, 10, 0, 0},
      {kExtraSpeed | kExtraLevel3, 0, 0, 15, 0, 0},
      {kExtraSpeed | kExtraLevel2 | kExtraLevel3, 0, 0, 10, 0, 0},  // the lowest level wins
      {kExtraAirA | kExtraLevel3, 0, 0, 0, 50, 100},                // the level of AirA does not matter
      {kExtraTurbo | kExtraCarosserie | kExtraLevel1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(ExtraBonus(kAForward, c.mask), c.aForward);
    EXPECT_EQ(ExtraBonus(kBrake, c.mask), c.brake);
    EXPECT_EQ(ExtraBonus(kVmaxForward, c.mask), c.vmaxForward);
    EXPECT_EQ(ExtraBonus(kRollbackDamp, c.mask), c.rollbackDamp);
    EXPECT_EQ(ExtraBonus(kATracking, c.mask), c.aTracking);
    // The remaining parameters must stay at zero for each mask, so a bonus that leaks into a
    // neighbouring parameter shows up here by its label.
    for (int k : {kABackward, kAutobrake, kVmaxBackward, kAUp, kADown, kUpDownDamp, kTiltUp, kTiltDown,
                  kALeftRight, kATiltLeftRight, kLeftRightDamp, kARollbackX, kARollbackZ}) {
      EXPECT_EQ(ExtraBonus(k, c.mask), 0.0f) << kCarParameterLabels[k];
    }
  }
}

TEST_F(CarSettingsTest, DerivesValuesFromBasicTheRowTheBodyAndAdjust) {
  // Acora 1000 is 100 in every percentage, so each value is BASIC converted
  // and adjusted: 6 x the mass, 170 km/h as 47222.6 mm/s, and for the turns
  // BASIC x the body's inertia on the named axis x ADJUST.
  CarBodyScales body;
  body.mass = 1200.0f;
  // The three axes differ, so a value that used the wrong axis would come out wrong: a turn about
  // Y gives 0.525 x 3 x 6 = 9.45, but with X it would be 6.3.
  body.inertia = cVector{2.0f, 3.0f, 5.0f};
  float out[kCarParameterCount];
  ASSERT_EQ(DeriveCarParameters(FindCarSettings("Racer03"), 0, body, out), 1);
  EXPECT_FLOAT_EQ(out[kAForward], 6.0f * 1200.0f);
  // The brake comes out negative, opposite in sign to a_forward: -12 x 1200 = -14400 against 6 x
  // 1200 = 7200.
  EXPECT_FLOAT_EQ(out[kBrake], -12.0f * 1200.0f);
  EXPECT_NEAR(out[kVmaxForward], 47222.6f, 0.01f);
  EXPECT_NEAR(out[kVmaxBackward], 80.0f * 277.78f, 0.01f);
  // Vertical damping and tilt take neither mass nor inertia, so 3.0 and 0.3 pass through unchanged
  // although the mass is 1200.
  EXPECT_FLOAT_EQ(out[kUpDownDamp], 3.0f);
  EXPECT_FLOAT_EQ(out[kTiltUp], 0.3f);
  EXPECT_FLOAT_EQ(out[kALeftRight], 0.525f * 3.0f * 6.0f);    // Y
  EXPECT_FLOAT_EQ(out[kATiltLeftRight], 0.4f * 5.0f * 6.0f);  // Z
  EXPECT_FLOAT_EQ(out[kLeftRightDamp], 0.35f * 3.0f * 6.0f);  // Y
  EXPECT_FLOAT_EQ(out[kARollbackX], 0.75f * 2.0f * 5.0f);     // X
  EXPECT_FLOAT_EQ(out[kARollbackZ], 1.75f * 5.0f * 5.0f);     // Z
  EXPECT_FLOAT_EQ(out[kRollbackDamp], 0.4f * 3.0f * 6.0f);    // Y
  EXPECT_FLOAT_EQ(out[kATracking], 0.0014f * 1200.0f);

  // The Viper (200 %) with Accel and AirA: a_forward (200 + 100) %, a_tracking (150 + 100) %.
  ASSERT_EQ(
      DeriveCarParameters(FindCarSettings("BViper"), kExtraAccel | kExtraAirA | kExtraLevel1, body, out), 1);
  EXPECT_FLOAT_EQ(out[kAForward], 6.0f * 3.0f * 1200.0f);
  // Accel also strengthens the brake by 30 points: 100 + 30 = 130 %, so -12 x 1.3 x 1200 = -18720.
  EXPECT_FLOAT_EQ(out[kBrake], -12.0f * 1.3f * 1200.0f);
  EXPECT_FLOAT_EQ(out[kATracking], 0.0014f * 2.5f * 1200.0f);
  // AirA adds its 50 points here as well, which makes 190 % in all: 0.4 x 1.9 x 3 x 6 = 13.68.
  EXPECT_FLOAT_EQ(out[kRollbackDamp], 0.4f * 1.9f * 3.0f * 6.0f);
}

TEST_F(CarSettingsTest, DerivationReadsTheEditedBasicAndRefusesUnknownRows) {
  CarBodyScales body;
  float out[kCarParameterCount];
  // The basic speed is read at each derivation and not cached: at the row's 100 %, 200 km/h
  // becomes about 55556 mm/s.
  gBasicSettings.percentages[kVmaxForward] = 200.0f;
  ASSERT_EQ(DeriveCarParameters(FindCarSettings("Racer03"), 0, body, out), 1);
  EXPECT_NEAR(out[kVmaxForward], 200.0f * 277.78f, 0.01f);

  // Fills the output with a marker value, so the last loop can show that a refused row leaves the
  // caller's array untouched.
  for (float& v : out) v = 123.0f;
  EXPECT_EQ(DeriveCarParameters(-1, 0, body, out), 0);
  EXPECT_EQ(DeriveCarParameters(kCarSettingsRows, 0, body, out), 0);
  for (float v : out) EXPECT_EQ(v, 123.0f);
}

TEST_F(CarSettingsTest, SpeedFactorFallsFromSixteenFifteenthsToOneFifteenth) {
  EXPECT_NEAR(SpeedFactor(100.0f, 100.0f, 15.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(SpeedFactor(100.0f, 0.0f, 15.0f), 16.0f, 1e-5f);
  EXPECT_NEAR(SpeedFactor(100.0f, 50.0f, 15.0f), 8.5f, 1e-5f);
  EXPECT_LT(SpeedFactor(100.0f, 120.0f, 15.0f), 0.0f);
}

}  // namespace
