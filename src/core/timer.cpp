/*
 * Keeps time in seconds since program start, taken from the time-stamp counter or, when the two
 * disagree, from the system tick count. The clock, start readings and calibration live in one
 * state shared by every cTimer, while each timer holds its own rate, marks and profile lists. Init
 * must run before counter times mean seconds, since it sets the rate and picks the source; each
 * ComputeElapsedTicks then yields the time since the mark before it.
 */
#include "core/timer.h"

#include <cmath>
#include <cstring>

#include "core/crt.h"
#include "platform/win32/time.h"

cTimer timer;
int gTimeScale = 0;

namespace {

// The platform's counters (a test may drive them through its own clock).
class SystemClock final : public cTimerClock {
 public:
  bool QueryPerformanceFrequency(std::int64_t& frequency) override {
    win32::LARGE_INTEGER f;
    const bool ok = win32::QueryPerformanceFrequency(&f);
    frequency = f.QuadPart;
    return ok;
  }
  bool QueryPerformanceCounter(std::int64_t& counter) override {
    win32::LARGE_INTEGER c;
    const bool ok = win32::QueryPerformanceCounter(&c);
    counter = c.QuadPart;
    return ok;
  }
  std::uint64_t ReadTimeStampCounter() override { return win32::ReadTimeStampCounter(); }
  std::uint32_t GetTickCount() override { return win32::GetTickCount(); }
  void Sleep(std::uint32_t milliseconds) override { win32::Sleep(milliseconds); }
};

// The calibration's waits sleep in steps this long; the measurement reads the
// counters at the step where the interval is complete.
constexpr std::uint32_t kWaitStepMs = 5;

struct ClockState {
  cTimerClock* clock = nullptr;
  bool started = false;
  std::uint64_t counterAtStart = 0;
  std::uint32_t ticksAtStart = 0;
  int counterOn = 1;
  bool calibrated = false;
  std::int64_t ticksPerSecond = 1;
};

cTimerClock* SystemTimerClock() {
  static SystemClock system;
  return &system;
}

// A function-local static is built on the first call, so the global timer's constructor can use it
// during static initialisation.
ClockState& State() {
  static ClockState state{SystemTimerClock()};
  return state;
}

cTimerClock& Clock() { return *State().clock; }

void StartIfNeeded() {
  ClockState& s = State();
  if (s.started) return;
  s.started = true;
  s.counterAtStart = s.clock->ReadTimeStampCounter();
  s.ticksAtStart = s.clock->GetTickCount();
}

// Seconds since start on the counter at the given rate, unscaled.
double CounterSeconds(double ticksPerSecond) {
  StartIfNeeded();
  const std::uint64_t since = Clock().ReadTimeStampCounter() - State().counterAtStart;
  return double(since) / ticksPerSecond;
}

double TickSeconds() {
  StartIfNeeded();
  // The 32-bit difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x100 it is 0x200,
  // or 0.512 s.
  return double(std::uint32_t(Clock().GetTickCount() - State().ticksAtStart)) * 0.001;
}

}  // namespace

// Replaces the whole state, so the start is taken anew and an earlier SetTimerCalibration is lost;
// call this one first. The clock is not owned and must outlive its use.
void SetTimerClock(cTimerClock* clock) { State() = ClockState{clock ? clock : SystemTimerClock()}; }

// Spares Init the measuring second but not the check against the tick count. A timer takes up the
// new rate at its next Init.
void SetTimerCalibration(std::int64_t ticksPerSecond) {
  State().calibrated = true;
  State().ticksPerSecond = ticksPerSecond > 0 ? ticksPerSecond : 1;
}

void TimerSleep(std::uint32_t milliseconds) { Clock().Sleep(milliseconds); }

int TimerUsesCounter() { return State().counterOn; }

cTimer::cTimer() {
  StartIfNeeded();  // the global timer is built at program start: time 0
  running.reserve(10);
  finished.reserve(10);
}

double cTimer::Now() {
  const double t = State().counterOn ? CounterSeconds(ticksPerSecondExact_) : TickSeconds();
  // The factor covers all time since start: at 10 s, changing gTimeScale from 0 to 1 makes Now
  // jump to 20. A Reset after the change keeps the jump out of elapsed.
  return gTimeScale != 0 ? t * double(gTimeScale) * 2.0 : t;
}

void cTimer::Init() {
  ClockState& s = State();
  StartIfNeeded();
  if (!s.counterOn) {
    ticksPerSecondExact_ = 1.0;
  } else {
    if (!s.calibrated) {
      s.calibrated = true;
      std::int64_t frequency = 0, c0 = 0;
      if (Clock().QueryPerformanceFrequency(frequency) && Clock().QueryPerformanceCounter(c0)) {
        const std::uint64_t t0 = Clock().ReadTimeStampCounter();
        std::int64_t c = c0;
        bool counting = true;
        while (counting && c - c0 < frequency) {
          Clock().Sleep(kWaitStepMs);
          counting = Clock().QueryPerformanceCounter(c);
        }
        const std::uint64_t t1 = Clock().ReadTimeStampCounter();
        // A sleep overshoots the second by a little: scale to the interval measured.
        const double seconds = c > c0 ? double(c - c0) / double(frequency) : 0.0;
        // With a frequency of 10,000,000, a count of 10,050,000 is 1.005 s, and 3,015,000,000
        // counter ticks then give 3,000,000,000 per second.
        s.ticksPerSecond = seconds > 0.0 ? std::int64_t(double(t1 - t0) / seconds) : 0;
        if (s.ticksPerSecond <= 0) s.ticksPerSecond = 1;
      } else {
        s.ticksPerSecond = 1;
      }
    }
    ticksPerSecondExact_ = double(s.ticksPerSecond);
    // The counter must agree with the tick count over one second.
    const double counter0 = CounterSeconds(double(s.ticksPerSecond));
    const std::uint32_t k0 = Clock().GetTickCount();
    std::uint32_t k1 = k0;
    while (std::uint32_t(k1 - k0) < 1000) {
      Clock().Sleep(kWaitStepMs);
      k1 = Clock().GetTickCount();
    }
    const double counter1 = CounterSeconds(double(s.ticksPerSecond));
    // If the counter shows 1.3 s after 1000 ms, the gap of 0.3 switches the shared state to the
    // tick count, where it stays until SetTimerClock.
    if (std::fabs((counter1 - counter0) - double(std::uint32_t(k1 - k0)) * 0.001) > 0.25) {
      s.counterOn = 0;
      ticksPerSecondExact_ = 1.0;
    }
  }
  ticksPerSecond = float(ticksPerSecondExact_);
  total = 0.0f;
  Reset();
}

float cTimer::GetTime() { return float(Now()); }

void cTimer::Reset() {
  lastTickExact_ = Now();
  start = lastTick = float(lastTickExact_);
  total = 0.0f;
}

void cTimer::ComputeElapsedTicks() {
  const double now = Now();
  // Subtracting as doubles keeps short steps precise; beyond 65536 s neighbouring floats are at
  // least 1/128 s apart.
  elapsed = float(now - lastTickExact_);
  lastTickExact_ = now;
  lastTick = float(now);
  total += elapsed;
}

float cTimer::GetTimeSinceTick() { return float(Now() - lastTickExact_); }

int cTimer::Blink(float period) {
  // Rounding shifts the changes by half a period: with period 0.5 the result is 0 before 0.25 s, 1
  // until 0.75 s, then 0 again.
  const long long n = std::llround(Now() / double(period));
  return (n & 1) ? 1 : 0;
}

void cTimer::StartProfileTime(const char* name) {
  cProfileTime p{};
  std::strncpy(p.name, name, kProfileNameSize - 1);
  // value holds the start time until StopProfileTime turns it into a duration.
  p.value = GetTime();
  running.push_back(p);
}

void cTimer::StopProfileTime(const char* name) {
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (crt::stricmp(running[i].name, name) != 0) continue;
    cProfileTime done = running[i];
    done.value = GetTime() - done.value;
    finished.push_back(done);
    // The last entry fills the gap, so the order of running is not kept.
    running[i] = running.back();
    running.pop_back();
    return;
  }
}

// The oldest finished entry wins, so a name timed twice reports its first duration until
// ClearProfileTimes.
float cTimer::GetProfileTime(const char* name) {
  for (const cProfileTime& p : finished)
    if (crt::stricmp(p.name, name) == 0) return p.value;
  return -1.0f;
}

void cTimer::ClearProfileTimes() {
  running.clear();
  finished.clear();
}

float PingPong(float a, float b, float speed) {
  const double span = double(b) - double(a);
  if (span == 0.0) return a;
  // With a 0, b 10 and speed 1 the value is 10 at 0 s, falls to 0 at 10 s and is back at 10 at 20
  // s.
  return float(double(a) + std::fabs(std::fmod(double(timer.GetTime()) * speed, 2.0 * span) - span));
}
