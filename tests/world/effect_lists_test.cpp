// Ring flashes, trails, box markers, lightning and rain: what each list keeps
// and what it queues on the 2D layer, frame by frame.
#include "world/effect_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/e3d.h"
#include "world/effects_fixture.h"

namespace {

class EffectLists : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    E3D_set_view(0, 0, 640, 480, 0.7f, 1e6f);
    g2DStuff.scaleX = g2DStuff.scaleY = 1;
  }
  // Every corner of the queued world-mode triangles of a kind.
  template <class F>
  static void ForCorners(int kind, F f) {
    for (int i = 0; i < Tris(kind); ++i)
      for (const cVector& c : Tri(kind, i).corner) f(c);
  }
};

TEST_F(EffectLists, ARingFlashShowsFewerRingsAsTheyPassAndEndsAfterThreeQuarters) {
  const cVector at{0, 0, 1000}, other{0, 0, -1000};
  AddRingFlash(&at, nullptr, 0);
  AddRingFlash(&other, nullptr, 1);  // behind the camera: ages, draws nothing
  UpdateRingFlashes(0.01f);
  ASSERT_EQ(g2DStuff.elements.count, 5);
  const Element2D& ring = g2DStuff.elements[0];
  // Ring 0 at w = 0.01: side 0.74 x 640 x 1.25 + 32, centred on the screen centre.
  EXPECT_NEAR(ring.x[1] - ring.x[0], 624, 1e-3);
  EXPECT_NEAR(ring.x[0], 320 - 312, 1e-3);
  // h = 0.74 x 512 / 0.75 is above 255, so 512 - h = 6.83.
  EXPECT_EQ(ring.colour[0].argb, 0x06F8FF07u);
  EXPECT_NEAR(ring.u[0], 0.005859375f, 1e-7);
  EmptyQueues();
  UpdateRingFlashes(0.3f);  // phases 0.31, 0.46, 0.61 show; 0.76 and on do not
  EXPECT_EQ(g2DStuff.elements.count, 3);
  EmptyQueues();
  UpdateRingFlashes(0.45f);
  EXPECT_EQ(gRingFlashes.count, 0);
  EXPECT_EQ(g2DStuff.elements.count, 0);
}

TEST_F(EffectLists, ExpiredFlashesAndMarkersLeaveTheOthersInOrder) {
  const cVector a{0, 0, 1000}, b{0, 0, 2000};
  AddRingFlash(&a, nullptr, 1);
  UpdateRingFlashes(0.5f);
  AddRingFlash(&b, &b, 1);
  AddRingFlash(&a, &a, 0);
  UpdateRingFlashes(0.3f);
  ASSERT_EQ(gRingFlashes.count, 2);
  EXPECT_EQ(gRingFlashes[0].owner, &b);
  EXPECT_EQ(gRingFlashes[1].owner, &a);
  AddBoxMarker(0, 0, 0, 1, 1, 1, 0.5f);
  AddBoxMarker(1, 0, 0, 1, 1, 1, 2);
  AddBoxMarker(2, 0, 0, 1, 1, 1, 3);
  AddBoxMarker(3, 0, 0, 1, 1, 1, 0);  // no duration: not added, nothing divides by it
  UpdateBoxMarkers(1);
  ASSERT_EQ(gBoxMarkers.count, 2);
  EXPECT_EQ(gBoxMarkers[0].centre.x, 1);
  EXPECT_EQ(gBoxMarkers[1].centre.x, 2);
}

TEST_F(EffectLists, ABoxMarkerFadesInThenGrowsToTwicePlusAFifthItsSize) {
  AddBoxMarker(0, 5000, 0, 100, 200, 300, 1);
  UpdateBoxMarkers(0.2f);
  ASSERT_EQ(Tris(kTriBoxMarker), 6 * 2 * 2);  // six faces, both windings
  EXPECT_EQ(Tri(kTriBoxMarker, 0).colour.argb, 0x8080FF80u);
  EmptyQueues();
  UpdateBoxMarkers(0.8f);  // age = duration: the last frame drawn
  float maxX = 0, maxY = 0;
  ForCorners(kTriBoxMarker, [&](const cVector& c) {
    maxX = std::max(maxX, c.x);
    maxY = std::max(maxY, c.y - 5000);
  });
  EXPECT_NEAR(maxX, 220, 1e-3);
  EXPECT_NEAR(maxY, 440, 1e-3);
  EXPECT_EQ(Tri(kTriBoxMarker, 0).colour.Alpha(), 0);
  UpdateBoxMarkers(0.01f);
  EXPECT_EQ(gBoxMarkers.count, 0);
}

TEST_F(EffectLists, AStandingCarsTrailFadesOutWithinItsPointLife) {
  InitTrails(cColor{kTrailColour});
  cTrail& t = gTrails.trails[0];
  cMatrix car = gIdentityMatrix;
  car.t = {0, 0, 10000};
  t.Update(0.25f, car);
  const int first = Tris(kTriTrail);
  EXPECT_GT(first, 0);
  EXPECT_EQ(Tri(kTriTrail, 0).colour.Alpha(), 0x66);  // 0x80 x 1 / 1.25
  for (int i = 0; i < 4; ++i) {
    EmptyQueues();
    t.Update(0.25f, car);
  }
  EXPECT_EQ(Tris(kTriTrail), 0);
  EXPECT_EQ(t.points.count, kTrailPoints);
}

TEST_F(EffectLists, AMovingCarRecordsAPointEveryTwoMetres) {
  InitTrails(cColor{kTrailColour});
  cTrail& t = gTrails.trails[1];
  cMatrix car = gIdentityMatrix;
  car.SetRotationX(0);
  car.RotateY(1.5707964f);  // facing +x: its right is -z
  car.t = {0, 0, 0};
  t.Update(0.01f, car);
  car.t.x = 1900;
  t.Update(0.01f, car);
  EXPECT_EQ(t.points[0].position.x, 0);  // 1.9 m: not yet
  car.t.x = 2100;
  t.Update(0.01f, car);
  EXPECT_EQ(t.points[0].position.x, 2100);
  EXPECT_EQ(t.points[1].position.x, 0);
  EXPECT_NEAR(t.points[0].horizontal.z, -1500, 1e-2);
  EXPECT_NEAR(t.points[0].vertical.y, 1000, 1e-2);
  EXPECT_EQ(t.lastRecorded.x, 2100);
}

TEST_F(EffectLists, ATrailWhoseCarJumpsStartsAgainInsteadOfSpanningTheGap) {
  InitTrails(cColor{kTrailColour});
  cTrail& t = gTrails.trails[2];
  cMatrix car = gIdentityMatrix;
  for (int i = 0; i < 20; ++i) {
    car.t = {0, 0, 2500.0f * float(i)};
    t.Update(0.02f, car);
  }
  EmptyQueues();
  car.t = {900000, 0, 0};  // a respawn far away
  t.Update(0.02f, car);
  float farthest = 0;
  ForCorners(kTriTrail, [&](const cVector& c) {
    farthest = std::max(farthest, std::sqrt(LengthSquared(c.Minus(car.t))));
  });
  EXPECT_GT(Tris(kTriTrail), 0);
  EXPECT_LE(farthest, 2000);
}

TEST_F(EffectLists, LightningBoltsInOneFrameUseTexturePhasesApart) {
  DrawLightningBolt({0, 0, 0}, {0, 0, 10000});
  DrawLightningBolt({0, 0, 0}, {10000, 0, 0});
  ASSERT_EQ(Tris(kTriLightning), 2 * 8);
  EXPECT_FLOAT_EQ(Tri(kTriLightning, 0).uA, 0);
  EXPECT_FLOAT_EQ(Tri(kTriLightning, 0).uB, 1);
  EXPECT_FLOAT_EQ(Tri(kTriLightning, 8).uA, 0.15f);
  EXPECT_EQ(Tri(kTriLightning, 0).colour.argb, 0xFF3755FFu);
  // The near end is a cross of 500 around the start; the far ends scatter by 300 at most.
  for (int i = 0; i < 8; ++i)
    for (const cVector& c : Tri(kTriLightning, i).corner) {
      if (c.z < 5000) {
        EXPECT_LE(std::fabs(c.x) + std::fabs(c.y), 500.01f);
      } else {
        EXPECT_LE(std::fabs(c.x) + std::fabs(c.y), 1000 + 600.01f);
      }
    }
  gLightningPhase = 0.95f;
  DrawLightningBolt({0, 0, 0}, {0, 0, 0});  // no direction: still drawn
  EXPECT_NEAR(gLightningPhase, 0.1f, 1e-6);
}

TEST_F(EffectLists, RainDrawsItsShareOfDropsAroundTheCamera) {
  gCameraMatrix.t = {100000, 20000, -300000};
  const cVector& c = gCameraMatrix.t;
  const struct {
    int amount, detail, drops;
  } cases[] = {{50, 4, 256}, {100, 4, 512}, {150, 4, 512}, {0, 4, 0}, {100, 1, 0}};
  for (const auto& k : cases) {
    EmptyQueues();
    gConfig.EnviromentDetail = k.detail;
    EXPECT_EQ(UpdateRain(0.02f, k.amount, 1), 1);
    ASSERT_EQ(Tris(kTriRain), k.drops * 4) << k.amount;
  }
  gConfig.EnviromentDetail = 4;
  // At full amount every drop is placed anew each frame.
  UpdateRain(0.02f, 100, 1);
  const cVector before = gRainDrops[10];
  UpdateRain(0.02f, 150, 0);
  EXPECT_NE(before.x, gRainDrops[10].x);
  // Lighter rain falls; a drop below the box starts again above the camera.
  UpdateRain(0.02f, 50, 1);
  const cVector start = gRainDrops[3];
  UpdateRain(0.1f, 50, 0);
  EXPECT_FLOAT_EQ(gRainDrops[3].y, start.y - 10000);
  for (int f = 0; f < 200; ++f) UpdateRain(0.05f, 50, 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(std::fabs(gRainDrops[i].x - c.x), kRainBox) << i;
    EXPECT_LE(std::fabs(gRainDrops[i].z - c.z), kRainBox) << i;
    EXPECT_GE(gRainDrops[i].y, c.y - kRainBox - 5000) << i;
    EXPECT_LT(gRainDrops[i].y, c.y + kRainBox + 25000) << i;
  }
}

}  // namespace
