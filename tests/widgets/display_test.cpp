// The error dialog on a real display: the test starts an X server of its own
// (Xvfb) and runs one test of this program in a child process on it, with a
// game window, the OpenGL device and scripted input.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/window.h"
#include "widgets/in_game_dialogs.h"
#include "widgets/kit_fixture.h"

extern char** environ;

namespace {

constexpr int kIdleFrames = 30;

int gFrames = 0;
std::uint32_t gBoxPixel = 0;

// The modal frame of the game with only the 2D boxes, and the window's messages.
int DrawBoxes(int, int clear) {
  PollInput();
  if (E3D_start_scene() == d3d8::S_OK) {
    E3D_start_objects();
    E3D_set_zbuffer(0);
    if (clear) E3D_clear(0x00AF0F0F, 1.0f, 0, 1, 1);
    g2DStuff.Flush2DStuff();
    E3D_end_scene();
  }
  if (++gFrames == 10) {
    d3d8::IDirect3DSurface8* bb = nullptr;
    d3d8::D3DLOCKED_RECT lr;
    if (gE3DDevice->GetBackBuffer(0, d3d8::D3DBACKBUFFER_TYPE_MONO, &bb) == d3d8::S_OK) {
      if (bb->LockRect(&lr, nullptr, d3d8::D3DLOCK_READONLY) == d3d8::S_OK) {
        gBoxPixel = static_cast<const std::uint32_t*>(lr.pBits)[200 * (lr.Pitch / 4) + 130] & 0xFFFFFF;
        bb->UnlockRect();
      }
      bb->Release();
    }
  }
  E3D_show_frame();
  win32::MSG message{};
  while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&message);
  return 1;
}

win32::LRESULT GameProc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
  return E3D_window_proc(w, m, wp, lp);
}

// Runs in the child, on the X server the parent started.
TEST_F(WidgetKit, DISABLED_ErrorDialogOnTheDisplay) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  d3d8::UseOpenGLBackend();
  win32::WNDCLASS wc{};
  wc.lpfnWndProc = GameProc;
  wc.lpszClassName = "Drovane";
  win32::RegisterClass(&wc);
  win32::HWND window =
      win32::CreateWindow("Drovane", "Drovane", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0, 640,
                          480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  ASSERT_EQ(E3D_init(nullptr, window), 0);
  E3D_device_properties p{};
  ASSERT_EQ(E3D_get_device_properties(&p), d3d8::S_OK);
  E3D_device_settings s{};
  s.width = 640, s.height = 480, s.bits = 32;
  ASSERT_EQ(E3D_set_device_properties(&s), d3d8::S_OK);

  // The box's one button "ok" spans (254, 250) to (386, 270).
  Play("frame " + std::to_string(kIdleFrames) + "\n" + Click(320, 260) + "frame 200\n");
  SetWidgetPump(DrawBoxes);
  InstallInGameDialogs();
  ErrorDialog("Disk %s", "full");
  SetReportDialogs(nullptr);
  EXPECT_EQ(gFrames, kIdleFrames + 2);  // it waited for the click, and ended on its release
  EXPECT_EQ(gBoxPixel, 0xA0A0A0u);      // the box was on the screen meanwhile
  E3D_exit();
  win32::DestroyWindow(window);
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The exit status, or -1 when the process had to be killed after the timeout.
int WaitFor(pid_t pid, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/Xvfb";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

TEST(DisplayRun, ErrorDialogWaitsForAClickOnTheScreen) {
  const std::string xvfb = FindXvfb();
  ASSERT_FALSE(xvfb.empty()) << "Xvfb is needed (scripts/install-deps installs it)";

  // Xvfb picks a free display and writes its number to the pipe when ready.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);  // before the dup: it may be 3 itself
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  const pid_t server =
      Spawn({xvfb, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"}, env, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  ASSERT_GT(server, 0);
  std::string display;
  pollfd pfd{fds[0], POLLIN, 0};
  for (char c; poll(&pfd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n';) display += c;
  close(fds[0]);
  if (display.empty()) {
    kill(server, SIGTERM);
    WaitFor(server, std::chrono::seconds(10));
    FAIL() << "Xvfb did not start";
  }

  // The child: this program, on that display, with dialogs that wait.
  std::vector<std::string> childEnv;
  for (const std::string& e : env)
    if (e.rfind("DISPLAY=", 0) != 0 && e.rfind("SDL_VIDEODRIVER=", 0) != 0 &&
        e.rfind("DROVANE_HEADLESS=", 0) != 0)
      childEnv.push_back(e);
  childEnv.push_back("DISPLAY=:" + display);
  childEnv.push_back("SDL_VIDEODRIVER=x11");
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const pid_t child = Spawn(
      {self, "--gtest_also_run_disabled_tests", "--gtest_filter=WidgetKit.DISABLED_ErrorDialogOnTheDisplay"},
      childEnv, nullptr);
  const int status = child > 0 ? WaitFor(child, std::chrono::seconds(120)) : -1;
  kill(server, SIGTERM);
  WaitFor(server, std::chrono::seconds(10));
  EXPECT_EQ(status, 0) << "the dialog on :" << display << " did not end as its test expects";
}

}  // namespace
