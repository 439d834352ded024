// The frame step's timing on a fake clock, its picture names and the
// benchmark's hidden key sequences.
#include "shell/frame_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "base/input.h"
#include "core/timer.h"
#include "world/game.h"

namespace {

// Time passes only by sleeping (and a little per reading once `poll` is set),
// so a limiter that spun instead of sleeping would never see its tick pass.
class SleepClock final : public cTimerClock {
 public:
  double now = 0.0;
  double advancePerRead = 0.0;
  int sleeps = 0, reads = 0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 10000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(Read() * 1e7);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(Read() * 1e9); }
  std::uint32_t GetTickCount() override { return std::uint32_t(Read() * 1000.0); }
  void Sleep(std::uint32_t ms) override {
    ++sleeps;
    now += ms == 0 ? 0.0001 : ms * 0.001;
  }

 private:
  double Read() {
    ++reads;
    const double t = now;
    now += advancePerRead;
    return t;
  }
};

class FrameTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimerClock(&clock_);
    SetTimerCalibration(1000000000);
    clock_.advancePerRead = 0.001;
    timer.Init();
    clock_.advancePerRead = 0.0;
    timer.Reset();
    gFrameTimes[0] = gFrameTimes[1] = gFrameTimes[2] = 0.0f;
    game_.recordingOn = 0;
  }
  void TearDown() override { SetTimerClock(nullptr); }
  // One frame whose own work took `seconds`.
  float Frame(double seconds) {
    clock_.now += seconds;
    return ComputeFrameTime(game_);
  }
  SleepClock clock_;
  cGame game_;
};

TEST_F(FrameTiming, LongFramesAreClampedAndTheStepIsTheMeanOfThree) {
  Frame(0.01);
  Frame(0.01);
  const float eT = Frame(0.2);
  EXPECT_NEAR(game_.rawFrameTime, 0.2f, 1e-4);
  EXPECT_EQ(gFrameTimes[0], kFrameTimeClamp);
  EXPECT_EQ(kFrameTimeClamp, 0.055555556f);
  EXPECT_NEAR(gFrameTimes[1], 0.01f, 1e-4);
  EXPECT_NEAR(eT, (0.055555556f + 0.01f + 0.01f) * 0.33333334f, 1e-5);
}

TEST_F(FrameTiming, RecordingAdvancesExactlyOneThirtiethWhateverTheRealTime) {
  game_.recordingOn = 1;
  for (double real : {0.5, 0.001, 0.03, 2.0}) Frame(real);
  EXPECT_EQ(gFrameTimes[0], 0.033333335f);
  EXPECT_EQ(gFrameTimes[1], 0.033333335f);
  EXPECT_EQ(gFrameTimes[2], 0.033333335f);
  EXPECT_FLOAT_EQ(Frame(0.2), 0.033333335f * 3 * 0.33333334f);
}

TEST_F(FrameTiming, TheLimiterSleepsAndLetsNoMoreThan180FramesASecond) {
  const double start = clock_.now;
  int frames = 0;
  clock_.reads = 0;
  while (clock_.now - start < 1.0) {
    Frame(0.0);  // frames that cost nothing
    ++frames;
  }
  EXPECT_LE(frames, 180);
  EXPECT_GE(frames, 150);
  EXPECT_GT(clock_.sleeps, 0);
  // A poll that spun would read the clock thousands of times a frame.
  EXPECT_LT(clock_.reads / frames, 40);
  for (int i = 0; i < 3; ++i) EXPECT_GE(gFrameTimes[i], 1.0f / 180.0f - 1e-5f);
}

TEST(RecordPicture, TheFolderIsNeverAFormatAndALongOneIsRefused) {
  struct Case {
    const char* directory;
    const char* pattern;  // null: refused
  } cases[] = {
      {"record", "record\\frame_%04d.bmp"},
      {"shots\\", "shots\\frame_%04d.bmp"},
      {"", "frame_%04d.bmp"},
      {"100%d\\", "100%%d\\frame_%04d.bmp"},  // read by the engine as "100%d\frame_0001.bmp"
      {"%s%n", "%%s%%n\\frame_%04d.bmp"},
  };
  for (const Case& c : cases) {
    char pattern[260];
    ASSERT_TRUE(RecordPicturePattern(c.directory, pattern)) << c.directory;
    EXPECT_STREQ(pattern, c.pattern);
  }
  char pattern[260];
  const std::string fits(259 - std::strlen("\\frame_%04d.bmp"), 'a');
  EXPECT_TRUE(RecordPicturePattern(fits.c_str(), pattern));
  EXPECT_FALSE(RecordPicturePattern((fits + "a").c_str(), pattern));
  const std::string percents(130, '%');  // each doubles
  EXPECT_FALSE(RecordPicturePattern(percents.c_str(), pattern));
}

void Press(int key) {
  for (int& k : gPlainKeyFrames) k = 0;
  gPlainKeyFrames[key] = 1;
  CheckBenchmarkSequences();
}
int Key(char c) { return KEY_A + (c - 'a'); }

TEST(BenchmarkSequences, TypedTextsToggleTheirSwitchesOthersNeitherAdvanceNorReset) {
  gConfig.AdrelDemoAllowTnL = 0;
  gConfig.AdrelDemoAllowFps = 0;
  gBenchmark = cBenchmarkState{};
  const std::string tnl = kBenchmarkSequences[0], fps = kBenchmarkSequences[1];
  ASSERT_EQ(tnl.size(), 14u);
  ASSERT_EQ(fps.size(), 14u);
  ASSERT_EQ(tnl.back(), '_');
  for (std::size_t i = 0; i + 1 < tnl.size(); ++i) {
    Press(Key(tnl[i]));
    if (i == 4) Press(KEY_SPACE);  // a key outside the text changes nothing
  }
  EXPECT_EQ(gConfig.AdrelDemoAllowTnL, 0);
  Press(KEY_SPACE);  // the frame after the last letter toggles
  EXPECT_EQ(gConfig.AdrelDemoAllowTnL, 1);
  // The first text stays done until Space resets it; typing it again does nothing.
  for (std::size_t i = 0; i + 1 < tnl.size(); ++i) Press(Key(tnl[i]));
  Press(KEY_SPACE);
  EXPECT_EQ(gConfig.AdrelDemoAllowTnL, 1);

  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i + 1 < fps.size(); ++i) Press(Key(fps[i]));
    Press(KEY_SPACE);
    EXPECT_EQ(gConfig.AdrelDemoAllowFps, round == 0 ? 1 : 0) << round;  // the second starts over
  }
  for (int& k : gPlainKeyFrames) k = 0;
  gConfig.AdrelDemoAllowTnL = 0;
  gConfig.AdrelDemoAllowFps = 0;
}

}  // namespace
