#pragma once
// timer: the game's one clock. It reads the processor's time-stamp counter,
// calibrated once per run against the performance counter, or the system tick
// count when the counter proves unreliable. Times are seconds since the clock
// first ran (program start), so frame times keep their precision however long
// the program runs.
#include <cstdint>
#include <vector>

// The counters the timer reads; the system one by default, a fake in tests.
class cTimerClock {
 public:
  virtual ~cTimerClock() = default;
  virtual bool QueryPerformanceFrequency(std::int64_t& frequency) = 0;
  virtual bool QueryPerformanceCounter(std::int64_t& counter) = 0;
  virtual std::uint64_t ReadTimeStampCounter() = 0;
  virtual std::uint32_t GetTickCount() = 0;
  // Lets about that much time pass without using the processor. A fake clock
  // whose time moves with its readings need not wait.
  virtual void Sleep(std::uint32_t milliseconds) { (void)milliseconds; }
};

// Installs a clock (null: the system clock) and starts the run anew: the next
// reading is time 0, the counter switch is on and nothing is calibrated.
void SetTimerClock(cTimerClock* clock);
// Marks the calibration done with this rate, so cTimer::Init skips the one-second wait.
void SetTimerCalibration(std::int64_t ticksPerSecond);
// Lets about that much time pass on the installed clock without using the processor.
void TimerSleep(std::uint32_t milliseconds);
// The counter switch: 1 while the time-stamp counter is used, 0 after it failed validation.
int TimerUsesCounter();

constexpr int kProfileNameSize = 128;

struct cProfileTime {
  char name[kProfileNameSize];
  float value;  // start time while running, duration when finished
};

class cTimer {
 public:
  cTimer();

  float ticksPerSecond = 1.0f;
  float start = 0.0f;     // time of the last reset
  float lastTick = 0.0f;  // time of the last frame tick
  float total = 0.0f;     // sum of the frame times since the reset
  float elapsed = 0.0f;   // the last frame time
  std::vector<cProfileTime> running;
  std::vector<cProfileTime> finished;

  // Calibrates (once per run, about one second), validates the counter against
  // the tick count (about one second) and resets. Both waits sleep in short
  // steps.
  void Init();
  float GetTime();
  void Reset();
  void ComputeElapsedTicks();
  float GetTimeSinceTick();
  // 1 when round(now / period) is odd.
  int Blink(float period);

  void StartProfileTime(const char* name);
  // Stops the first running stopwatch of that name (ignoring case); none: nothing happens.
  void StopProfileTime(const char* name);
  // Duration of the first finished stopwatch of that name, -1 when none.
  float GetProfileTime(const char* name);
  void ClearProfileTimes();

 private:
  double Now();
  double ticksPerSecondExact_ = 1.0;
  double lastTickExact_ = 0.0;  // frame times come from this, not from the float
};

extern cTimer timer;
// 0: real time; n: every reading multiplied by 2n (debug keys).
extern int gTimeScale;

// a + |fmod(now x speed, 2 (b - a)) - (b - a)|: from b down to a and back.
float PingPong(float a, float b, float speed);
