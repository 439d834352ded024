/*
 * Tests windows and per-thread message queues on top of SDL, mostly with its offscreen driver.
 * Messages posted by a test, by another thread or by SDL events are taken out with PeekMessage or
 * GetMessage and, where the test dispatches them, reach RecordingProc, which logs them in gSeen.
 * The fixture empties that log and resets the queues around each test, since both outlive a single
 * one. Quit requests come from PostQuitMessage, a frame limit in the environment, SIGTERM or the
 * window's close button, and RunLoop shows how soon a game-style loop notices them.
 */
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/win32/thread.h"

namespace {

using namespace win32;

// Messages in order of arrival at the window procedure. It is filled by direct sends as well as by
// dispatching, so it can grow without a message loop.
std::vector<UINT> gSeen;

// Swallows WM_CLOSE, so closing does not destroy the window by this route. On WM_DESTROY it posts
// a quit with code 3, which tests can tell from other quits.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(message);
  if (message == WM_DESTROY) PostQuitMessage(3);
  if (message == WM_CLOSE || message == WM_KEYDOWN) return 0;
  return DefWindowProc(window, message, wParam, lParam);
}

class Queue : public testing::Test {
 protected:
  void SetUp() override {
    // Without overwriting, a driver chosen by the caller's environment stays in force.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    unsetenv("DROVANE_QUIT_AFTER");
    ResetMessageQueuesForTesting();
    gSeen.clear();
    // The window class stays registered for the life of the process, so later tests must not
    // register it again.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "Drovane";
      ASSERT_NE(RegisterClass(&wc), 0);
      registered = true;
    }
  }
  void TearDown() override {
    unsetenv("DROVANE_QUIT_AFTER");
    ResetMessageQueuesForTesting();
  }
  HWND Create(DWORD style = WS_CAPTION | WS_MINIMIZEBOX) {
    // The class was registered as "Drovane"; this spelling relies on class names ignoring case.
    return CreateWindow("DROVANE", "Drovane", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  }
  // Empties the calling thread's queue without dispatching, so the window procedure sees nothing
  // unless the caller passes the messages on.
  static std::vector<MSG> Drain() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }
};

TEST_F(Queue, PeekWithoutRemovalLeavesTheMessageAndQuitComesFirst) {
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  PostMessage(nullptr, WM_USER + 1, 7, 8);
  PostMessage(nullptr, WM_USER + 2, 0, 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, 7u);
  }
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  // A quit posted now ends the loop before the message still waiting.
  PostQuitMessage(5);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 5u);
  // Taking the quit out uses it up, and the message that was overtaken is still delivered.
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 2);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, ShownWindowIsActiveAndMessagesReachItsProcedure) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  // WM_CREATE arrives during CreateWindow itself, before any message has been fetched.
  EXPECT_EQ(gSeen, std::vector<UINT>{WM_CREATE});
  EXPECT_NE(GetSdlWindow(w), nullptr);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_EQ(GetActiveWindow(), w);

  bool activated = false;
  for (const MSG& m : Drain()) {
    if (m.message == WM_ACTIVATE && LOWORD(m.wParam) == WA_ACTIVE) activated = true;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_TRUE(activated);

  // WM_CLOSE as the game handles it leaves the window in place.
  PostMessage(w, WM_CLOSE, 0, 0);
  for (const MSG& m : Drain()) DispatchMessage(&m);
  EXPECT_TRUE(IsWindow(w));
  // The default procedure would close it.
  EXPECT_EQ(CallWindowProc(DefWindowProc, w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(gSeen.back(), WM_DESTROY);
  MSG m;
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);  // the procedure posted WM_QUIT
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(Queue, RectanglesFollowMovesAndConvertPoints) {
  // The height given is that of the frame, caption included, so the client area gets 480 rows; the
  // width has no border to subtract.
  HWND w = CreateWindow("Drovane", "Drovane", WS_CAPTION, 100, 50, 640, 480 + kCaptionHeight, nullptr,
                        nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  RECT client, frame;
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  ASSERT_TRUE(GetWindowRect(w, &frame));
  EXPECT_EQ(frame.right - frame.left, 640);
  EXPECT_EQ(frame.bottom - frame.top, 480 + kCaptionHeight);

  // Clears messages left from creation, so that a WM_MOVE found later comes from MoveWindow.
  Drain();
  ASSERT_TRUE(MoveWindow(w, 200, 120, 800, 600 + kCaptionHeight, TRUE));
  ASSERT_TRUE(GetWindowRect(w, &frame));
  EXPECT_EQ(frame.left, 200);
  EXPECT_EQ(frame.top, 120);
  bool moved = false;
  for (const MSG& m : Drain()) moved = moved || m.message == WM_MOVE;
  EXPECT_TRUE(moved);

  // A screen point of (210, 140 + kCaptionHeight) becomes (10, 20), because the client area begins
  // below the caption at (200, 120 + kCaptionHeight).
  POINT p{frame.left + 10, frame.top + kCaptionHeight + 20};
  ASSERT_TRUE(ScreenToClient(w, &p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  ASSERT_TRUE(SetCursorPos(300, 400));
  POINT c{};
  ASSERT_TRUE(GetCursorPos(&c));
  EXPECT_EQ(c.x, 300);
  EXPECT_EQ(c.y, 400);
  DestroyWindow(w);
}

// The game's loop: one pass per frame while active, one message per pass.
int RunLoop(int frameLimit) {
  int frames = 0;
  MSG m{};
  // Looks without removing, so a quit that is already waiting ends the loop at zero frames. On an
  // empty queue m keeps its zeroes and the loop starts.
  PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
  // A pass without a message leaves m as it was. The frame limit stops a test whose quit does not
  // arrive.
  while (m.message != WM_QUIT && frames < frameLimit) {
    ++frames;
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  return frames;
}

TEST_F(Queue, QuitSwitchEndsThisLoopAndEveryLaterOne) {
  setenv("DROVANE_QUIT_AFTER", "60", 1);
  // The fixture has already reset the queues without the variable, so they are reset again now
  // that it is set.
  ResetMessageQueuesForTesting();
  EXPECT_FALSE(QuitRequested());
  EXPECT_EQ(RunLoop(1000), 60);
  EXPECT_TRUE(QuitRequested());
  // The quit is still in force after being taken once: the opening peek finds it and no frame
  // runs.
  EXPECT_EQ(RunLoop(1000), 0);
  MSG m;
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), FALSE);
}

TEST_F(Queue, QuitSignalEndsTheLoop) {
  HWND w = Create();  // installs the handlers
  ASSERT_NE(w, nullptr);
  Drain();
  std::raise(SIGTERM);
  EXPECT_TRUE(QuitRequested());
  // Zero frames if the opening peek already sees the quit, one if the first pass fetches it.
  EXPECT_LE(RunLoop(1000), 1);
  DestroyWindow(w);
}

// The close button asks the program to end, as SIGTERM does; the window
// procedure never sees it as WM_CLOSE, which the game swallows.
TEST_F(Queue, WindowManagerCloseRequestEndsTheLoop) {
  HWND w = Create();
  ASSERT_NE(GetSdlWindow(w), nullptr);
  Drain();
  gSeen.clear();
  // Builds the event SDL sends when the close button is pressed, addressed to this window by its
  // SDL id.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(GetSdlWindow(w));
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  EXPECT_LE(RunLoop(1000), 1);
  EXPECT_TRUE(QuitRequested());
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(std::count(gSeen.begin(), gSeen.end(), WM_CLOSE), 0);
  DestroyWindow(w);
}

TEST_F(Queue, OtherThreadsPostAndHaveQueuesOfTheirOwn) {
  HWND w = Create();
  Drain();
  std::thread poster([w] { PostMessage(w, WM_USER + 9, 1, 2); });
  MSG m;
  // The post names the window, so it lands in the queue of the thread that created it and not in
  // the poster's.
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));  // woken by the other thread's post
  EXPECT_EQ(m.message, WM_USER + 9);
  EXPECT_EQ(m.hwnd, w);
  poster.join();

  // A worker waits for its event or a message, and ends on WM_QUIT.
  struct Shared {
    HANDLE event;
    int wakes = 0;
  } shared{CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        for (;;) {
          // One handle is given, so WAIT_OBJECT_0 means the event and the next value up means a
          // message has arrived.
          const DWORD r = MsgWaitForMultipleObjects(1, &s->event, FALSE, INFINITE, QS_ALLINPUT);
          if (r == WAIT_OBJECT_0) {
            ++s->wakes;
            continue;
          }
          MSG msg;
          while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit's wParam of 2 makes the exit code 42, which shows that the message came
            // through with its argument.
            if (msg.message == WM_QUIT) return 40 + static_cast<DWORD>(msg.wParam);
          }
        }
      },
      &shared, 0, &id);
  ASSERT_NE(worker, nullptr);
  SetEvent(shared.event);
  PostThreadMessage(id, WM_QUIT, 2, 0);
  // The worker uses shared, which lives on this stack, so the test has to wait for its end before
  // leaving.
  EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(worker, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // the worker's quit stayed in its queue
  CloseHandle(worker);
  CloseHandle(shared.event);
  DestroyWindow(w);
}

}  // namespace
