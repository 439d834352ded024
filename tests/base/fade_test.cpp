/*
 * Drives cFade ramps through frames and checks their end, their curves and their place in the
 * global gActiveFades list. A SteppedClock under cTimer makes a frame last as long as the test
 * says: Frame moves the clock and returns the elapsed time for Advance, while some tests pass
 * seconds to Advance directly. The list outlives each test, so the fixture clears it before and
 * after.
 */
#include "base/fade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/timer.h"

namespace {

// Frame times come from the game clock on a virtual counter.
class SteppedClock final : public cTimerClock {
 public:
  // In seconds; the counters below scale it to millionths, GetTickCount to thousandths.
  double now = 0.0;
  double advancePerRead = 0.0;  // lets the timer's one-second validation pass
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 1000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(Read() * 1e6);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(Read() * 1e6); }
  std::uint32_t GetTickCount() override { return std::uint32_t(Read() * 1000.0); }

 private:
  // Returns the time before stepping it, so with advancePerRead at 0 repeated reads agree.
  double Read() {
    const double t = now;
    now += advancePerRead;
    return t;
  }
};

class Fade : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimerClock(&clock_);
    // The same rate as ReadTimeStampCounter gives, one million a second.
    SetTimerCalibration(1000000);
    clock_.advancePerRead = 0.001;
    timer_.Init();
    // Time stands still again, so from here on only Frame moves it.
    clock_.advancePerRead = 0.0;
    timer_.Reset();
    ClearFades();
  }
  void TearDown() override {
    ClearFades();
    // clock_ is destroyed with the fixture, so the timer must not keep using it.
    SetTimerClock(nullptr);
  }
  // One frame of `seconds` on the clock; the frame time the owner passes on.
  float Frame(double seconds) {
    clock_.now += seconds;
    timer_.ComputeElapsedTicks();
    return timer_.elapsed;
  }
  bool Registered(const cFade* f) const {
    for (int i = 0; i < gActiveFades.count; ++i)
      if (gActiveFades[i] == f) return true;
    return false;
  }
  SteppedClock clock_;
  cTimer timer_;
};

TEST_F(Fade, FadeInEndsOnTheFourthHalfSecondFrame) {
  cFade f;
  f.FadeIn(2.0f, 1);
  EXPECT_TRUE(Registered(&f));
  EXPECT_EQ(AnyFadeRunning(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Advance(Frame(0.5)), 0) << i;
  // 1.5 of 2 seconds is 0.75: Linear gives 10 x 0.75, LinearInverse 10 x 0.25, InverseSquared 16 x
  // 0.25 x 0.25 = 1.
  EXPECT_FLOAT_EQ(f.Linear(10.0f), 7.5f);
  EXPECT_FLOAT_EQ(f.LinearInverse(10.0f), 2.5f);
  EXPECT_FLOAT_EQ(f.SquareRoot(16.0f), 16.0f * std::sqrt(0.75f));
  EXPECT_FLOAT_EQ(f.InverseSquared(16.0f), 1.0f);
  EXPECT_EQ(f.Advance(Frame(0.5)), 1);
  EXPECT_EQ(f.finished, 1);
  EXPECT_EQ(f.mode, 0);
  EXPECT_FLOAT_EQ(f.Linear(10.0f), 10.0f);
  EXPECT_FALSE(Registered(&f));
  EXPECT_EQ(AnyFadeRunning(), 0);
  // The end is reported once; a finished ramp returns 0 again.
  EXPECT_EQ(f.Advance(Frame(0.5)), 0);
}

TEST_F(Fade, FadeOutLongerFrameEndsAtZero) {
  cFade f;
  // With 0 as second argument the ramp runs but does not join gActiveFades.
  f.FadeOut(1.0f, 0);
  EXPECT_FALSE(Registered(&f));
  EXPECT_FLOAT_EQ(f.Linear(8.0f), 8.0f);
  EXPECT_EQ(f.Advance(Frame(3.0)), 1);
  EXPECT_FLOAT_EQ(f.t, 0.0f);
  EXPECT_FLOAT_EQ(f.Linear(8.0f), 0.0f);
  EXPECT_FLOAT_EQ(f.LinearInverse(8.0f), 8.0f);
}

// Advance returns 1 twice, at the end of the rise and at the end of the fall. The rise overshoots
// by 0.2 s, which is not carried over: the fall still takes two steps of 0.5.
TEST_F(Fade, RiseHoldFallHoldsUntilEndHold) {
  cFade f;
  f.FadeInHoldOut(1.0f);
  EXPECT_TRUE(Registered(&f));
  EXPECT_EQ(f.Advance(0.6f), 0);
  EXPECT_EQ(f.Advance(0.6f), 1);
  EXPECT_EQ(f.phase, 2);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(f.Advance(1.0f), 0);
  EXPECT_EQ(f.phase, 2);
  f.EndHold();
  EXPECT_EQ(f.Advance(0.5f), 0);
  EXPECT_EQ(f.Advance(0.5f), 1);
  EXPECT_EQ(f.phase, 4);
  EXPECT_EQ(f.mode, 0);
  EXPECT_FALSE(Registered(&f));
  // Still marked running: the curves read t = 0.
  EXPECT_EQ(f.running, 1);
  EXPECT_FLOAT_EQ(f.Linear(5.0f), 0.0f);
  EXPECT_FLOAT_EQ(f.LinearInverse(5.0f), 5.0f);
}

// The rise has come 0.5 s far, so the fall takes 0.5 s and not the full 2.
TEST_F(Fade, EndHoldDuringTheRiseFallsFromTheCurrentTime) {
  cFade f;
  f.FadeInHoldOut(2.0f);
  f.Advance(0.5f);
  f.EndHold();
  EXPECT_EQ(f.Advance(0.25f), 0);
  EXPECT_FLOAT_EQ(f.t, 0.25f);
  EXPECT_EQ(f.Advance(0.25f), 1);
}

TEST_F(Fade, ResetRestsAtTheGivenEnd) {
  cFade f;
  f.FadeIn(1.0f, 1);
  f.Reset(1);
  EXPECT_FALSE(Registered(&f));
  EXPECT_FLOAT_EQ(f.T, 1.0f);
  EXPECT_FLOAT_EQ(f.Linear(4.0f), 0.0f);
  EXPECT_FLOAT_EQ(f.LinearInverse(4.0f), 4.0f);
  EXPECT_FLOAT_EQ(f.SquareRoot(4.0f), 0.0f);
  EXPECT_FLOAT_EQ(f.InverseSquared(4.0f), 4.0f);
  f.Reset(0);
  EXPECT_FLOAT_EQ(f.Linear(4.0f), 4.0f);
  EXPECT_FLOAT_EQ(f.LinearInverse(4.0f), 0.0f);
}

TEST_F(Fade, RestartingRemovesEveryEarlierRegistration) {
  cFade a, b;
  a.FadeIn(1.0f, 1);
  b.FadeIn(1.0f, 1);
  gActiveFades.Push(&a);  // registered twice
  a.FadeOut(1.0f, 1);     // restart resets first: one entry of a is left
  int entries = 0;
  for (int i = 0; i < gActiveFades.count; ++i) entries += gActiveFades[i] == &a;
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(Registered(&b));
  {
    // The scope destroys this ramp while it still runs; the list holds bare pointers, so one left
    // in would dangle.
    cFade gone;
    gone.FadeIn(1.0f, 1);
  }
  EXPECT_EQ(gActiveFades.count, 2);  // a destroyed ramp leaves the list
}

// ClearFades empties the list without stopping the ramps, so running stays 1 while AnyFadeRunning
// gives 0.
TEST_F(Fade, ClearFadesForgetsRampsThatStillRun) {
  cFade f;
  f.FadeIn(1.0f, 1);
  ClearFades();
  EXPECT_EQ(f.running, 1);
  EXPECT_EQ(AnyFadeRunning(), 0);
}

}  // namespace
