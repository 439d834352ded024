#include "core/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/win32/time.h"

namespace {

// Virtual time in seconds; every read may advance it, so the busy waits of the
// calibration end without real waiting.
class FakeClock final : public cTimerClock {
 public:
  double now = 0.0;
  double advancePerRead = 0.0;
  double counterRate = 3.0e9;  // time-stamp ticks per second
  double tickDrift = 1.0;      // tick count runs at this multiple of real time
  bool havePerformanceCounter = true;
  int reads = 0;
  int sleeps = 0;
  std::uint32_t longestSleep = 0;

  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 10000000;
    return havePerformanceCounter;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(Read() * 1e7);
    return havePerformanceCounter;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(Read() * counterRate); }
  std::uint32_t GetTickCount() override { return std::uint32_t(std::int64_t(Read() * 1000.0 * tickDrift)); }
  void Sleep(std::uint32_t ms) override {
    now += ms * 0.001;
    ++sleeps;
    longestSleep = std::max(longestSleep, ms);
  }

 private:
  double Read() {
    ++reads;
    const double t = now;
    now += advancePerRead;
    return t;
  }
};

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.now = 100.0;  // the run starts here: readings count from 0
    SetTimerClock(&clock_);
    SetTimerCalibration(std::int64_t(clock_.counterRate));
    clock_.advancePerRead = 0.001;  // lets the validation's one second pass
    t_.Init();
    timer.Init();  // PingPong reads the global clock
    clock_.advancePerRead = 0.0;
  }
  void TearDown() override {
    gTimeScale = 0;
    SetTimerClock(nullptr);
  }
  void At(double secondsSinceStart) { clock_.now = 100.0 + secondsSinceStart; }
  FakeClock clock_;
  cTimer t_;
};

TEST_F(Timer, SkippedCalibrationStillValidatesAndCountsFromTheStart) {
  EXPECT_EQ(TimerUsesCounter(), 1);
  At(0.0);
  EXPECT_FLOAT_EQ(t_.GetTime(), 0.0f);
  At(2.5);
  EXPECT_NEAR(t_.GetTime(), 2.5f, 1e-6);
}

TEST_F(Timer, FrameTicksAccumulateAndKeepPrecisionLateInTheRun) {
  At(1.0);
  t_.Reset();
  At(1.25);
  t_.ComputeElapsedTicks();
  EXPECT_NEAR(t_.elapsed, 0.25f, 1e-6);
  At(1.5);
  EXPECT_NEAR(t_.GetTimeSinceTick(), 0.25f, 1e-6);
  t_.ComputeElapsedTicks();
  EXPECT_NEAR(t_.total, 0.5f, 1e-6);
  // Ten days in, a 60 Hz frame still measures to the microsecond.
  At(864000.0);
  t_.ComputeElapsedTicks();
  At(864000.0 + 1.0 / 60.0);
  t_.ComputeElapsedTicks();
  EXPECT_NEAR(t_.elapsed, 1.0f / 60.0f, 1e-6);
}

TEST_F(Timer, TimeScaleMultipliesEveryReading) {
  At(3.0);
  for (int scale : {0, 1, 2}) {
    gTimeScale = scale;
    EXPECT_NEAR(t_.GetTime(), scale ? 3.0f * 2 * scale : 3.0f, 1e-5) << scale;
  }
}

TEST_F(Timer, PingPongAndBlink) {
  struct Case {
    double at;
    float pingPong;
    int blink;
  } cases[] = {{0.0, 1.0f, 0}, {0.5, 0.5f, 1}, {1.0, 0.0f, 0},
               {1.5, 0.5f, 1}, {2.0, 1.0f, 0}, {2.6, 0.4f, 1}};
  for (const Case& c : cases) {
    At(c.at);
    EXPECT_NEAR(PingPong(0.0f, 1.0f, 1.0f), c.pingPong, 1e-5) << c.at;
    // The same readings through the global timer and a local one.
    EXPECT_EQ(t_.Blink(0.5f), c.blink) << c.at;
  }
}

TEST_F(Timer, StopwatchesStopTheFirstOfTheirNameOnly) {
  At(1.0);
  t_.StartProfileTime("Physics");
  At(2.0);
  t_.StartProfileTime("physics");
  t_.StartProfileTime("Render");
  At(4.0);
  t_.StopProfileTime("Nothing");  // never started: no change
  EXPECT_EQ(t_.running.size(), 3u);
  EXPECT_TRUE(t_.finished.empty());
  t_.StopProfileTime("PHYSICS");  // the first started
  EXPECT_NEAR(t_.GetProfileTime("Physics"), 3.0f, 1e-5);
  At(5.0);
  t_.StopProfileTime("Physics");
  EXPECT_EQ(t_.finished.size(), 2u);
  EXPECT_NEAR(t_.finished[1].value, 3.0f, 1e-5);
  EXPECT_EQ(t_.running.size(), 1u);
  EXPECT_STREQ(t_.running[0].name, "Render");
  EXPECT_FLOAT_EQ(t_.GetProfileTime("Render"), -1.0f);
  t_.ClearProfileTimes();
  EXPECT_TRUE(t_.running.empty() && t_.finished.empty());
}

TEST(TimerCalibration, MeasuresTheCounterRateOnceAndDropsACounterThatDisagrees) {
  FakeClock clock;
  clock.advancePerRead = 0.001;
  clock.counterRate = 2.0e9;
  SetTimerClock(&clock);
  cTimer t;
  t.Init();
  EXPECT_EQ(TimerUsesCounter(), 1);
  EXPECT_NEAR(t.ticksPerSecond, 2.0e9f, 2.0e9f * 0.01f);

  // A tick count that runs 50% fast disagrees by more than 0.25 s over its second.
  FakeClock drifting;
  drifting.advancePerRead = 0.001;
  drifting.tickDrift = 1.5;
  SetTimerClock(&drifting);
  t.Init();
  EXPECT_EQ(TimerUsesCounter(), 0);
  EXPECT_FLOAT_EQ(t.ticksPerSecond, 1.0f);
  const float before = t.GetTime();
  drifting.now += 10.0;
  EXPECT_NEAR(t.GetTime() - before, 15.0f, 0.01f);  // now on the tick count

  FakeClock noPerformanceCounter;
  noPerformanceCounter.advancePerRead = 0.001;
  noPerformanceCounter.havePerformanceCounter = false;
  SetTimerClock(&noPerformanceCounter);
  t.Init();  // ticks per second 1: the counter fails validation
  EXPECT_EQ(TimerUsesCounter(), 0);
  SetTimerClock(nullptr);
}

}  // namespace

namespace {

// Time that passes only while the timer sleeps (and a microsecond per reading):
// spinning through the two seconds would take millions of readings.
TEST(TimerCalibration, WaitsBySleepingInShortStepsAndMeasuresTheIntervalSlept) {
  FakeClock clock;
  clock.advancePerRead = 1e-6;
  clock.counterRate = 2.0e9;
  SetTimerClock(&clock);
  cTimer t;
  t.Init();
  EXPECT_EQ(TimerUsesCounter(), 1);
  EXPECT_NEAR(t.ticksPerSecond, 2.0e9f, 2.0e9f * 0.001f);
  EXPECT_LT(clock.reads, 2000);
  EXPECT_GT(clock.sleeps, 100);
  EXPECT_LE(clock.longestSleep, 20u);
  EXPECT_NEAR(clock.now, 2.0, 0.05);
  SetTimerClock(nullptr);
}

TEST(TimerCalibration, SystemClockFollowsThePlatformCounters) {
  win32::ManualClock clock(1000000);  // each reading moves 1 ms
  SetTimerClock(nullptr);
  cTimer t;
  t.Init();
  EXPECT_EQ(TimerUsesCounter(), 1);
  EXPECT_NEAR(t.ticksPerSecond, 1.0e9f, 1.0e7f);
  const float before = t.GetTime();
  clock.Advance(5000000000ull);
  EXPECT_NEAR(t.GetTime() - before, 5.0f, 0.01f);
  SetTimerClock(nullptr);
}

}  // namespace
