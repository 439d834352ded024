#include "vehicles/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/config.h"
#include "world/level.h"

namespace {

cMatrix YawAt(float yaw, const cVector& position) {
  cMatrix m;
  m.SetIdentity();
  m.m[0] = std::cos(yaw);
  m.m[2] = std::sin(yaw);
  m.m[6] = -std::sin(yaw);
  m.m[8] = std::cos(yaw);
  m.t = position;
  return m;
}

float YawOf(const cMatrix& m) { return std::atan2(m.m[2], m.m[0]); }

// Two cars: the first drives along x and turns, the second climbs and stands.
struct Track {
  static cMatrix At(int car, float t) {
    return car == 0 ? YawAt(0.3f * t, {10000.0f * t, 0, 0}) : YawAt(-1.0f, {0, 500.0f * t, 4000});
  }
};

class ReplayTest : public ::testing::Test {
 protected:
  std::unique_ptr<cReplay> replay = std::make_unique<cReplay>();
  cGameCell cars[2];
  cGameCell* cells[2] = {&cars[0], &cars[1]};

  // Records seconds of the track at frame time dt; returns the time recorded.
  float Record(float seconds, float dt) {
    replay->StartRecording("DEMO1", 2, "M01", 39);
    float t = 0;
    for (; t < seconds; t += dt) {
      for (int car = 0; car < 2; ++car) cars[car].SetMatrix(Track::At(car, t));
      replay->RecordCells(dt, cells, 2);
    }
    return t;
  }
};

TEST_F(ReplayTest, PlaysBackTheRecordedPathsWithinInterpolationError) {
  const float dt = 1.0f / 60.0f;
  Record(4.0f, dt);
  EXPECT_EQ(replay->count % 2, 0);
  EXPECT_NEAR(replay->count / 2, 4.0f * 7.5f, 1.5f);

  replay->StartPlayback();
  for (int car = 0; car < 2; ++car) cars[car].SetMatrix(Track::At(car, 0));
  float t = 0;
  int frames = 0;
  while (replay->PlayCells(dt, cells, 2) == 0) {
    t += dt;
    ++frames;
    ASSERT_LT(frames, 1000);
    // Rotations are slerped between samples; positions are eased toward the
    // interpolated point, which trails by about a quarter second at 10 m/s.
    EXPECT_NEAR(YawOf(cars[0].GetMatrix()), 0.3f * t, 0.3f * 0.14f) << t;
    EXPECT_NEAR(YawOf(cars[1].GetMatrix()), -1.0f, 1e-4f);
    EXPECT_NEAR(cars[0].Position().x, 10000.0f * t, 10000.0f * 0.4f) << t;
    EXPECT_NEAR(cars[0].Position().y, 0.0f, 1e-2f);
    EXPECT_NEAR(cars[1].Position().y, 500.0f * t, 500.0f * 0.4f) << t;
    EXPECT_NEAR(cars[1].Position().z, 4000.0f, 1.0f) << t;
  }
  // It ends once the interval between the last two samples has been played.
  EXPECT_NEAR(t, (replay->count / 2 - 1) * kReplayInterval, 2 * dt);
}

TEST_F(ReplayTest, PlayingTwiceConvertsOnce) {
  Record(1.0f, 0.05f);
  float firstYaw[2];
  for (int pass = 0; pass < 2; ++pass) {
    replay->StartPlayback();
    for (int frame = 0; frame < 10; ++frame) ASSERT_EQ(replay->PlayCells(0.05f, cells, 2), 0);
    const float yaw = YawOf(cars[0].GetMatrix());
    if (pass == 0) firstYaw[0] = yaw;
    else EXPECT_FLOAT_EQ(yaw, firstYaw[0]);
  }
  EXPECT_EQ(replay->converted, 1);
  // a converted recording is not extended
  const int count = replay->count;
  replay->RecordCells(1.0f, cells, 2);
  EXPECT_EQ(replay->count, count);
}

TEST_F(ReplayTest, AFullRecordingStopsAndKeepsItsFirstSamples) {
  cGameCell racers[6];
  cGameCell* six[6];
  for (int i = 0; i < 6; ++i) six[i] = &racers[i];
  replay->StartRecording("DEMO1", 0, "M01");
  for (int sample = 0; sample < 17000; ++sample) {
    for (int i = 0; i < 6; ++i) racers[i].SetMatrix(YawAt(0, {float(sample), float(i), 0}));
    replay->RecordCells(kReplayInterval * 1.01f, six, 6);
  }
  // 16666 whole samples of six: the last four slots stay empty
  EXPECT_EQ(replay->count, 16666 * 6);
  EXPECT_EQ(replay->full, 1);
  const ReplaySlot& first = replay->samples[5];
  EXPECT_FLOAT_EQ(first.value[9], 0.0f);  // translation x of sample 0
  EXPECT_FLOAT_EQ(first.value[10], 5.0f);
  EXPECT_FLOAT_EQ(replay->samples[16665 * 6].value[9], 16665.0f);

  // fewer cells later still fill whole samples of the first sample's size
  replay->StartRecording("DEMO1", 0, "M01");
  replay->RecordCells(1.0f, six, 6);
  replay->RecordCells(1.0f, six, 3);
  EXPECT_EQ(replay->count, 12);
  replay->StartPlayback();
  EXPECT_EQ(replay->stride, 6);
}

TEST_F(ReplayTest, ShortOrEmptyRecordingsEndAtOnce) {
  replay->StartRecording("DEMO1", 0, "M01");
  replay->StartPlayback();
  EXPECT_EQ(replay->PlayCells(0.01f, cells, 2), 1);

  replay->StartRecording("DEMO1", 0, "M01");
  replay->RecordCells(1.0f, cells, 2);  // one sample: no interval to play
  replay->StartPlayback();
  EXPECT_EQ(replay->PlayCells(0.01f, cells, 2), 1);
}

TEST_F(ReplayTest, StartRecordingKeepsBoundedNames) {
  const std::string longName(300, 'x');
  replay->StartRecording(longName.c_str(), 3, nullptr, 7);
  EXPECT_EQ(std::string(replay->levelName), std::string(127, 'x'));
  EXPECT_EQ(replay->missionName[0], '\0');
  EXPECT_EQ(replay->chapter, 3);
  EXPECT_EQ(replay->car, 7);
  EXPECT_EQ(replay->limit, kReplaySlots);
  EXPECT_EQ(replay->recording, 1);
}

TEST(ReplaySwitchTest, OnlyAllowedReplaysGetARecorder) {
  const ConfigSettings saved = gConfig;
  gConfig.allowReplay = 0;
  CreateReplay();
  EXPECT_EQ(gReplay, nullptr);
  gConfig.allowReplay = 1;
  CreateReplay();
  ASSERT_NE(gReplay, nullptr);
  EXPECT_EQ(gReplay->limit, 0);
  EXPECT_EQ(gReplay->recording, 0);
  DeleteReplay();
  EXPECT_EQ(gReplay, nullptr);
  gConfig = saved;
}

}  // namespace
