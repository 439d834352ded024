// Car light flares and the sun flare chain, as queued on the 2D layer.
#include "world/flares.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/e3d.h"
#include "fixtures/scratch_folder.h"
#include "physics/tamotion.h"
#include "world/effects_fixture.h"
#include "world/level.h"
#include "world/level_ini.h"
#include "writers/write_hull.h"

namespace {

class Flares : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    E3D_set_view(0, 0, 640, 480, 0.7f, 1e6f);
    car.body = gIdentityMatrix;
    car.body.t = {0, 0, 20000};
    car.smoothed = pair;
  }
  // A car ahead of the camera whose axis makes the dot product d with the view.
  void Seen(float d) { car.axis = {std::sqrt(1 - d * d), 0, d}; }

  float pair[2] = {-1, -1};
  cCarLightSource car{};
  const cVector front{800, 500, 2000}, back{700, 600, -2000};
};

TEST_F(Flares, ACarSeenSideOnShowsNoLightsAndFromBehindItsBackLights) {
  Seen(0);
  pair[0] = pair[1] = 100;
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  EXPECT_EQ(Zooms(8) + Zooms(9) + Zooms(6) + Tris(0), 0);
  EXPECT_EQ(pair[0], -1);

  Seen(0.5f);
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  ASSERT_EQ(Zooms(8), 2);
  EXPECT_FLOAT_EQ(Zoom(8, 0).halfWidth, 400);
  EXPECT_EQ(Zoom(8, 0).colour.argb, 0xA0FF0000u);
  // R B + t - 200 d f + w, and the twin with x negated.
  EXPECT_FLOAT_EQ(Zoom(8, 0).position.x, 700);
  EXPECT_FLOAT_EQ(Zoom(8, 1).position.x, -700);
  EXPECT_FLOAT_EQ(Zoom(8, 0).position.z, 20000 - 2000 - 100);
  EXPECT_EQ(Tris(0), 2 * 6 * 2);  // six rectangles of two triangles at each light
}

TEST_F(Flares, LightModesColourTheBackLights) {
  Seen(0.5f);
  const struct {
    int mode, sprites;
    std::uint32_t colour;
  } cases[] = {{kCarLightsBraking, 4, 0xFFFF0000u},
               {kCarLightsWhite, 2, 0xC8FFFFFFu},
               {kCarLightsDim, 2, 0xA0FF0000u}};
  for (const auto& c : cases) {
    EmptyQueues();
    DrawCarLightFlares(car, front, back, c.mode);
    ASSERT_EQ(Zooms(8), c.sprites) << c.mode;
    EXPECT_EQ(Zoom(8, 0).colour.argb, c.colour) << c.mode;
  }
}

TEST_F(Flares, TheStreakStartsWithoutAJumpAndPointsAgainstTheMotion) {
  Seen(0.5f);
  car.shift = {0, 0, 60000};  // farther than 50 m from the camera
  pair[0] = 300, pair[1] = 200;
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  EXPECT_EQ(Tris(0), 0);
  EXPECT_EQ(Zooms(8), 2);
  EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(pair[1], -1);

  car.shift = {};  // closer again: the pair is seeded, the streak has no length
  EmptyQueues();
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  ASSERT_EQ(Tris(0), 24);
  for (int i = 0; i < Tris(0); ++i)
    for (const cVector& corner : Tri(0, i).corner) {  // offsets around the light
      EXPECT_LE(std::fabs(corner.x), 150);
      EXPECT_LE(std::fabs(corner.y), 150);
    }
  const float seededX = pair[0];
  EXPECT_GT(seededX, 0);

  // The car moves right on the screen: the streak trails to the left, at most 8 x 26.96.
  car.body.t.x += 3000;
  EmptyQueues();
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  const cTriSprite& last = Tri(0, 10);  // the sixth rectangle's first triangle
  const float centre = (last.corner[0].x + last.corner[1].x) / 2;
  EXPECT_NEAR(centre, -8 * 26.9568f, 1e-2);
}

TEST_F(Flares, HeadLightsSeenFromTheFrontAndTheirGlareHeadOn) {
  Seen(-0.5f);
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  ASSERT_EQ(Zooms(9), 2);
  EXPECT_FLOAT_EQ(Zoom(9, 0).halfWidth, 600);
  EXPECT_EQ(Zoom(9, 0).colour.argb, 0xFFFFFFFFu);
  EXPECT_EQ(Zooms(6), 0);
  EXPECT_EQ(pair[0], -1);

  EmptyQueues();
  Seen(-0.995f);
  DrawCarLightFlares(car, front, back, kCarLightsDim);
  ASSERT_EQ(Zooms(6), 2);
  const float e = (-0.995f + 0.99f) * 300 - 0.99f;
  EXPECT_NEAR(Zoom(6, 0).halfWidth, -1200 * e, 1e-2);
}

class SunFlare : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    gSunPosition = {0, 0, 500000};  // straight ahead: c = 1
  }
  int Queued() const {
    int n = 0;
    for (int k = 0; k < kZoomKinds; ++k) n += Zooms(k);
    return n;
  }
};

TEST_F(SunFlare, DayEveningAndNight) {
  const struct {
    std::int32_t mode;
    int detail;
    int sprites;
    float discSize;
  } cases[] = {
      {kSunDay, 4, 12 + 1 + 1, 80}, {kSunEvening, 4, 14, 240}, {kSunDay, 1, 1, 80}, {kSunNight, 4, 0, 0}};
  for (const auto& c : cases) {
    EmptyQueues();
    gSunMode = c.mode;
    gConfig.EnviromentDetail = c.detail;
    DrawSunFlare(nullptr);
    ASSERT_EQ(Queued(), c.sprites) << c.mode << " " << c.detail;
    if (!c.sprites) continue;
    ASSERT_EQ(Zooms(7), 1);
    EXPECT_EQ(Zoom(7, 0).halfWidth, c.discSize);
    EXPECT_EQ(Zoom(7, 0).keepDepth, 1);
  }
  // The chain's first link at the sun, its strength from (c - 0.6) x 250.
  EmptyQueues();
  gSunMode = kSunDay;
  gConfig.EnviromentDetail = 4;
  DrawSunFlare(nullptr);
  ASSERT_EQ(Zooms(11), 2);
  EXPECT_EQ(Zoom(11, 0).colour.argb, 0xC8FF0000u);  // alpha 2 x 100
  EXPECT_EQ(Zoom(11, 0).fixedSize, 1);
  EXPECT_EQ(Zoom(11, 0).keepDepth, 0);
  EXPECT_FLOAT_EQ(Zoom(11, 0).position.z, 500000);
  // The glare at c = 1: (1 - 0.83) x 200 x 80.
  ASSERT_EQ(Zooms(6), 1);
  EXPECT_NEAR(Zoom(6, 0).halfWidth, 0.17f * 200 * 80, 0.1);
}

TEST_F(SunFlare, ASunOutOfViewDrawsOnlyItsDisc) {
  gSunPosition = {500000, 0, 0};
  DrawSunFlare(nullptr);
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(Zooms(7), 1);
}

// Flares at the physics body of a level object, in a world of one box.
class BodyFlares : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    folder.Write(
        "Physics.ini",
        "[global]\r\ngravity = 0, 0, 0\r\n[default]\r\nactive = 1\r\nM = 10\r\nvmax = 100\r\n[box]\r\n");
    ASSERT_TRUE(writers::write_hull_file(folder / "box.ch", writers::box_hull(1000, 1000, 1000, 10)));
    TAMotion_Init(".", folder.Folder().c_str(), 200000, 1000000, 1000000);
    cMatrix at = gIdentityMatrix;
    at.t = {0, 0, 10000};
    type.frontLights = {400, 100, 1000};
    cell.type = 0;
    cell.typeRecord = &type;
    cell.body = TAMotion_CreateBody(&cell, at, "box", -1);
    ASSERT_GE(cell.body, 0);
  }
  void TearDown() override {
    TAMotion_ResetPhysics();
    EffectsTest::TearDown();
  }
  fixtures::WorkingFolder folder{"body_flares"};
  cObjectTyp type;
  cGameCell cell;
};

TEST_F(BodyFlares, ThrustGrowsTheFlaresAndTheirEndShrinksThemAway) {
  std::int32_t counter = 0;
  const struct {
    int thrust, result;
    float size;  // -1: nothing drawn
  } frames[] = {{1, 1, 2500}, {1, 1, 5000}, {1, 1, 5000}, {0, 1, 3700},
                {0, 1, 2400}, {0, 1, 1100}, {0, 0, -1},   {1, 0, -1}};
  for (const auto& f : frames) {
    EmptyQueues();
    EXPECT_EQ(DrawBodyFlare(cell, counter, f.thrust), f.result) << f.size;
    if (f.size < 0) {
      EXPECT_EQ(Zooms(6), 0);
      continue;
    }
    ASSERT_EQ(Zooms(6), 2);
    EXPECT_EQ(Zoom(6, 0).halfWidth, f.size);
  }
  // P + R o - 500 u, u pointing from the camera to the body; the twin mirrored in x.
  counter = 0;
  EmptyQueues();
  DrawBodyFlare(cell, counter, 1);
  EXPECT_NEAR(Zoom(6, 0).position.x, 400, 0.5);
  EXPECT_NEAR(Zoom(6, 1).position.x, -400, 0.5);
  EXPECT_NEAR(Zoom(6, 0).position.z, 10000 + 1000 - 500, 0.5);
}

TEST_F(BodyFlares, ACopLightShowsTwicePerCycle) {
  float timer1 = -1, timer2 = -1;
  int blue = 0, red = 0;
  for (int frame = 0; frame < 70; ++frame) {  // 0.7 s: one cycle of timer 1
    EmptyQueues();
    DrawCopFlashLights(cell, {600, 800, 0}, timer1, timer2, 0.01f);
    for (int i = 0; i < Zooms(6); ++i) {
      EXPECT_EQ(Zoom(6, i).halfWidth, 3000);
      const bool isBlue = Zoom(6, i).colour.argb == 0xFF6464FFu;
      EXPECT_TRUE(isBlue || Zoom(6, i).colour.argb == 0xFFFF0000u);
      EXPECT_NEAR(Zoom(6, i).position.x, isBlue ? 600 : -600, 0.5);
      ++(isBlue ? blue : red);
    }
  }
  // Two windows of 0.05 s each, at 0.01 s a frame; timer 2's second cycle
  // (from 0.6 s) has not reached its windows yet.
  EXPECT_GE(blue, 8);
  EXPECT_LE(blue, 10);
  EXPECT_GE(red, 8);
  EXPECT_LE(red, 10);
}

}  // namespace
