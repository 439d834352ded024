// The menu frame's cap: it sleeps to its deadline instead of spinning.
#include <gtest/gtest.h>

#include "core/timer.h"
#include "menu/menu.h"

namespace {

// Time moves only when the code sleeps; every reading is counted.
class SleepClock final : public cTimerClock {
 public:
  double now = 0.0;
  int reads = 0, sleeps = 0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 1000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    ++reads;
    c = std::int64_t(now * 1e6);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override {
    ++reads;
    return std::uint64_t(now * 1e6);
  }
  std::uint32_t GetTickCount() override { return std::uint32_t(now * 1000.0); }
  void Sleep(std::uint32_t ms) override {
    ++sleeps;
    now += ms / 1000.0;
  }
};

TEST(MenuPacing, AFrameSleepsToItsDeadlineWithoutSpinning) {
  SleepClock clock;
  SetTimerClock(&clock);
  SetTimerCalibration(1000000);
  timer.Init();
  clock.now = 10.0;
  timer.ComputeElapsedTicks();
  struct Case {
    double busy;  // seconds the frame's own work took
    int maxSleeps;
  } cases[] = {{0.0, 2}, {0.003, 2}, {0.0055, 2}, {0.02, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy);
    const double start = clock.now;
    clock.now += c.busy;
    clock.reads = clock.sleeps = 0;
    cMenu::PaceFrame(1.0f / 180);
    EXPECT_GE(clock.now - start, 1.0 / 180 - 1e-6);
    EXPECT_LE(clock.now - start, c.busy > 1.0 / 180 ? c.busy : 1.0 / 180 + 0.0011);
    EXPECT_LE(clock.sleeps, c.maxSleeps);
    EXPECT_LE(clock.reads, 2 * c.maxSleeps + 2);  // a reading per sleep, not a loop of them
    EXPECT_NEAR(timer.elapsed, clock.now - start, 1e-4);
  }
  // A clock that never moves (sleeping does nothing) still lets the frame go.
  struct StuckClock final : cTimerClock {
    bool QueryPerformanceFrequency(std::int64_t& f) override { return f = 1000000, true; }
    bool QueryPerformanceCounter(std::int64_t& c) override { return c = 5, true; }
    std::uint64_t ReadTimeStampCounter() override { return 5; }
    std::uint32_t GetTickCount() override { return 0; }
  } stuck;
  SetTimerClock(&stuck);
  SetTimerCalibration(1000000);
  timer.Reset();
  cMenu::PaceFrame(1.0f / 180);
  SetTimerClock(nullptr);
}

}  // namespace
