// Keys typed into the game's real window: the test starts an X server of its
// own and runs the disabled test below in a child process on it, which types
// with xdotool (as a keyboard would, through XTEST) and reads what the game
// reads: the window's key messages and the input layer's key counters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/input.h"
#include "fixtures/scratch_folder.h"
#include "fixtures/x_display.h"
#include "platform/win32/window.h"
#include "shell/message_loop.h"

namespace {

using namespace std::chrono_literals;

std::vector<win32::WPARAM> gKeyDowns;

win32::LRESULT RecordingProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                             win32::LPARAM lParam) {
  if (message == win32::WM_KEYDOWN) gKeyDowns.push_back(wParam);
  return WndProc(window, message, wParam, lParam);
}

// One pass of the game's loop without a frame: input, then the window's messages.
void Pass() {
  PollInput();
  win32::MSG m{};
  while (win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_REMOVE)) {
    win32::TranslateMessage(&m);
    win32::DispatchMessage(&m);
  }
  std::this_thread::sleep_for(5ms);
}

bool PassUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pass();
  }
  return true;
}

bool SawKeyDown(win32::WPARAM key) {
  for (win32::WPARAM k : gKeyDowns)
    if (k == key) return true;
  return false;
}

// Runs in the child, on the X server the parent started.
TEST(RealWindow, DISABLED_KeysAndFocusReachTheMessagesAndTheKeyCounters) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  win32::WNDCLASS wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "Drovane";
  ASSERT_NE(win32::RegisterClass(&wc), 0);
  win32::HWND window = win32::CreateWindow("Drovane", "Drovane", win32::WS_CAPTION | win32::WS_MINIMIZEBOX,
                                           win32::CW_USEDEFAULT, win32::CW_USEDEFAULT, 640, 480, nullptr,
                                           nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << win32::WindowSystemError();
  win32::ShowWindow(window, win32::SW_SHOW);
  ASSERT_EQ(InitDirectInput(window, nullptr, 640, 480), 1);
  // The keyboard goes to the focused window; there is no window manager to give focus.
  auto xdotool = [](const std::vector<std::string>& args) {
    std::vector<std::string> all = {fixtures::FindProgram("xdotool")};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = fixtures::SpawnProcess(all, fixtures::EnvironmentWithout({}));
    if (pid <= 0) return false;
    // The game's loop goes on meanwhile, as it would while a user types.
    int status = 0;
    const bool ended = PassUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(xdotool({"search", "--name", "^Drovane$", "windowfocus", "--sync"}));

  struct Case {
    const char* key;  // X key name
    win32::WPARAM virtualKey;
    int index;  // the game's key
  } cases[] = {
      {"a", 'A', KEY_A},
      {"y", 'Y', KEY_Z},  // keys count by position: the US Y sits where the German layout has Z
      {"5", '5', KEY_5},
      {"F5", 0x74, KEY_F5},
      {"Return", 0x0D, KEY_ENTER},
      {"KP_Enter", 0x0D, KEY_NUMENTER},
      {"Escape", 0x1B, KEY_ESC},
      {"space", 0x20, KEY_SPACE},
      {"Left", 0x25, KEY_LEFT},
      {"Delete", 0x2E, KEY_DEL},
      {"Control_R", 0x11, KEY_RCTRL},
  };
  for (const Case& c : cases) {
    gKeyDowns.clear();
    ASSERT_TRUE(xdotool({"keydown", c.key})) << c.key;
    EXPECT_TRUE(PassUntil([&] { return gKeyFrames[c.index] >= 2 && SawKeyDown(c.virtualKey); }))
        << c.key << ": held for " << gKeyFrames[c.index] << " polls, "
        << (gKeyDowns.empty() ? std::string("no key message") : "key message " + std::to_string(gKeyDowns[0]));
    ASSERT_TRUE(xdotool({"keyup", c.key})) << c.key;
    EXPECT_TRUE(PassUntil([&] { return gKeyFrames[c.index] == 0; })) << c.key << " stays down";
  }

  // The modifier views: with Ctrl held a key counts as a Ctrl key, not a plain one.
  ASSERT_TRUE(xdotool({"keydown", "Control_L", "keydown", "a"}));
  EXPECT_TRUE(PassUntil([] { return gCtrlKeyFrames[KEY_A] >= 1; }));
  EXPECT_EQ(gPlainKeyFrames[KEY_A], 0);
  ASSERT_TRUE(xdotool({"keyup", "a", "keyup", "Control_L"}));
  EXPECT_TRUE(PassUntil([] { return gKeyFrames[KEY_A] == 0 && gKeyFrames[KEY_LCTRL] == 0; }));

  // Focus: another window takes it, and the game lets go of the keyboard; a
  // key still held when it comes back counts as newly pressed.
  win32::WNDCLASS otherClass{};
  otherClass.lpfnWndProc = win32::DefWindowProc;
  otherClass.lpszClassName = "Other";
  ASSERT_NE(win32::RegisterClass(&otherClass), 0);
  win32::HWND other = win32::CreateWindow("Other", "Other", win32::WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr,
                                          nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  win32::ShowWindow(other, win32::SW_SHOW);
  ASSERT_TRUE(xdotool({"search", "--name", "^Drovane$", "windowfocus", "--sync", "keydown", "a"}));
  EXPECT_TRUE(PassUntil([] { return gKeyFrames[KEY_A] >= 2; }));
  ASSERT_TRUE(xdotool({"search", "--name", "^Other$", "windowfocus", "--sync"}));
  EXPECT_TRUE(PassUntil([] { return gInputActive == 0 && gKeyFrames[KEY_A] == 0; }));
  ASSERT_TRUE(xdotool({"search", "--name", "^Drovane$", "windowfocus", "--sync"}));
  EXPECT_TRUE(PassUntil([] { return gInputActive == 1 && gKeyFrames[KEY_A] >= 1; }));
  ASSERT_TRUE(xdotool({"keyup", "a"}));
  EXPECT_TRUE(PassUntil([] { return gKeyFrames[KEY_A] == 0; }));

  ReleaseDirectInput();
  win32::DestroyWindow(other);
  win32::DestroyWindow(window);
}

TEST(RealWindow, KeysTypedIntoTheWindowReachTheGame) {
  fixtures::XvfbDisplay display;
  ASSERT_TRUE(display.Ready()) << display.Error();
  ASSERT_FALSE(fixtures::FindProgram("xdotool").empty()) << "xdotool is needed (scripts/install-deps)";
  fixtures::ScratchFolder scratch("keys");
  const std::string output = scratch / "child.txt";

  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  fixtures::SpawnOptions options;
  options.output = output;
  options.errorToo = true;
  const pid_t child = fixtures::SpawnProcess(
      {self, "--gtest_also_run_disabled_tests", "--gtest_filter=RealWindow.DISABLED_KeysAndFocusReachTheMessagesAndTheKeyCounters"},
      display.Environment(), options);
  ASSERT_GT(child, 0);
  const int status = fixtures::WaitForExit(child, 240s);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "on " << display.Name() << ":\n"
      << scratch.Read("child.txt");
}

}  // namespace
