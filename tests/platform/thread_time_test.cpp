/*
 * Checks the thread, event, critical section and clock calls for the rules that callers build on.
 * The event and thread tests mostly poll with a zero timeout, so a wrong state shows as a result
 * code instead of a hang. The time tests put a ManualClock in charge for its scope, so they
 * compare exact counter differences and need no real waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/thread.h"
#include "platform/win32/time.h"

namespace {

using namespace win32;

TEST(Events, AutoResetReleasesOneWaitManualStaysSet) {
  HANDLE autoEvent = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  // The first wait used up the signal the event was created with.
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  HANDLE both[] = {autoEvent, manual};
  // With wait-for-any the result carries the index: the automatic event at 0 is unset and the
  // manual one at 1 is set.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(autoEvent);
  // Waiting for both also consumes the automatic event, so the endless wait further down can end
  // only through the setter thread.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  std::thread setter([autoEvent] { SetEvent(autoEvent); });
  EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), WAIT_OBJECT_0);
  setter.join();

  CloseHandle(autoEvent);
  CloseHandle(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);  // closed handles are refused
}

TEST(Threads, SuspendedThreadRunsOnResumeAndReportsItsCode) {
  // Statics can be used without a capture, and a lambda without captures is what converts to the
  // plain function pointer CreateThread takes.
  static std::atomic<int> ran{0};
  static DWORD result = 77;
  ran = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        ran = 1;
        return *static_cast<DWORD*>(p);
      },
      &result, CREATE_SUSPENDED, nullptr);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // The return value is the suspend count before the call, so 1 means this call let the thread
  // run.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 77u);
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL));
  CloseHandle(t);
}

TEST(CriticalSections, AreRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  bool otherGot = true;
  // The attempt needs a second thread, because the owner would be let in again. Two enters need
  // two leaves before it can succeed.
  std::thread other([&] { otherGot = TryEnterCriticalSection(&cs); });
  other.join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread again([&] {
    otherGot = TryEnterCriticalSection(&cs);
    if (otherGot) LeaveCriticalSection(&cs);
  });
  again.join();
  EXPECT_TRUE(otherGot);
  DeleteCriticalSection(&cs);
}

TEST(Time, InjectedClockDrivesEveryCounter) {
  ManualClock clock;
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, kPerformanceFrequency);
  QueryPerformanceCounter(&a);
  const DWORD t0 = GetTickCount();
  const std::uint64_t tsc0 = ReadTimeStampCounter();
  clock.AdvanceMilliseconds(1500);
  QueryPerformanceCounter(&b);
  // 1.5 s at 10,000,000 counts per second; the time stamp counter below runs at one count per
  // nanosecond.
  EXPECT_EQ(b.QuadPart - a.QuadPart, 15000000);
  EXPECT_EQ(GetTickCount() - t0, 1500u);
  EXPECT_EQ(timeGetTime(), GetTickCount());
  EXPECT_EQ(ReadTimeStampCounter() - tsc0, 1500000000u);
  Sleep(250);  // moves the test clock, never the test
  EXPECT_EQ(GetTickCount() - t0, 1750u);
}

TEST(Time, SteppingClockLetsBusyWaitsEndAndTicksWrap) {
  {
    // A calibration loop of the timer's kind: wait until the counter has moved one second.
    ManualClock clock(1000000);  // each reading moves 1 ms
    LARGE_INTEGER f, start, now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&start);
    int readings = 0;
    // The start reading is the baseline, and 1000 further readings of 1 ms make up the second.
    // With a clock that stood still this loop would not end.
    do {
      QueryPerformanceCounter(&now);
      ++readings;
    } while (now.QuadPart - start.QuadPart < f.QuadPart);
    EXPECT_EQ(readings, 1000);
  }
  {
    ManualClock late(0, (1ull << 32) * 1000000ull - 5000000ull);  // 5 ms before the 32-bit wrap
    const DWORD before = GetTickCount();
    late.AdvanceMilliseconds(10);
    // The tick goes from 2^32 - 5 to 5, and 5 - (2^32 - 5) is 10 modulo 2^32.
    EXPECT_EQ(GetTickCount() - before, 10u);  // unsigned difference survives the wrap
    EXPECT_LT(GetTickCount(), before);
  }
}

}  // namespace
