// The real program on the demo data with a display: each test starts an X
// server of its own, runs the game on it as a player would and uses the
// window system's own requests: the close button's WM_DELETE_WINDOW, a click
// on a message box's button, SIGTERM while the box waits, and a capture of
// the window's pixels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/demo_copy.h"
#include "fixtures/scratch_folder.h"
#include "fixtures/x_display.h"
#include "startup_fixture.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#if !defined(DROVANE_EXE)
#error "DROVANE_EXE names the game program"
#endif

namespace {

using namespace std::chrono_literals;

struct TopWindow {
  Window id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// Windows come and go while the test looks at them: a window that is gone
// by the time it is asked about is no error here (Xlib's default handler
// would end the test program).
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct XConnection {
  explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str())) {
    XSetErrorHandler(IgnoreXErrors);
  }
  ~XConnection() {
    if (display) XCloseDisplay(display);
  }
  Display* display;
};

// The mapped top-level window of that title (no window manager reparents it).
TopWindow FindWindow(Display* d, const std::string& title) {
  TopWindow found;
  Window root = DefaultRootWindow(d), rootOut = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &rootOut, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count && found.id == 0; ++i) {
    // The name's bytes in whatever encoding it was stored (SDL's boxes use UTF-8).
    XTextProperty name{};
    XWindowAttributes a;
    if (XGetWMName(d, children[i], &name) && name.value &&
        title == std::string(reinterpret_cast<const char*>(name.value), name.nitems) &&
        XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = {children[i], a.x, a.y, a.width, a.height};
    if (name.value) XFree(name.value);
  }
  if (children) XFree(children);
  return found;
}

TopWindow WaitForWindow(Display* d, const std::string& title) {
  TopWindow w;
  fixtures::WaitUntil([&] { return (w = FindWindow(d, title)).id != 0; }, 120s);
  return w;
}

// What the close button of a window manager sends.
void SendCloseRequest(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

class DisplayRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.Ready()) << display_.Error();
    ASSERT_TRUE(fixtures::CopyTestDemo(install_.path()));
    x_ = std::make_unique<XConnection>(display_.Name());
    ASSERT_NE(x_->display, nullptr) << display_.Name();
  }
  void TearDown() override {
    if (game_ > 0) fixtures::WaitForExit(game_, 1ms);  // killed if a failed test left it running
  }

  void Start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = display_.Environment();
    env.insert(env.end(), extra.begin(), extra.end());
    for (const char* e : {"SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null", "LIBGL_ALWAYS_SOFTWARE=1",
                          "GALLIUM_DRIVER=llvmpipe"})
      env.push_back(e);
    env.push_back("DROVANE_STEP_TRACE=" + install_ / "steps.txt");
    env.push_back("XDG_CONFIG_HOME=" + install_ / "xdg");
    fixtures::SpawnOptions options;
    options.directory = install_.path().string();
    options.output = install_ / "out.txt";
    options.error = install_ / "err.txt";
    game_ = fixtures::SpawnProcess({DROVANE_EXE, "-UseCurrentDir"}, env, options);
    ASSERT_GT(game_, 0);
  }
  bool ReachedStep(const std::string& step) {
    return fixtures::WaitUntil([&] { return install_.Read("steps.txt").find(step) != std::string::npos; }, 180s);
  }
  // The exit status, or -1 when the program did not end by itself in time.
  int ExitStatus() {
    const int status = fixtures::WaitForExit(game_, 120s);
    game_ = -1;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Report() { return install_.Read("steps.txt") + install_.Read("err.txt"); }

  fixtures::XvfbDisplay display_;
  fixtures::ScratchFolder install_{"display"};
  std::unique_ptr<XConnection> x_;
  pid_t game_ = -1;
};

TEST_F(DisplayRun, CloseButtonEndsTheGameAndShutsDownInOrder) {
  const std::string config = install_.Read("config.ini");
  Start();
  ASSERT_TRUE(ReachedStep("starting MessageLoop\n")) << Report();
  const TopWindow window = WaitForWindow(x_->display, "Drovane");
  ASSERT_NE(window.id, 0u) << Report();
  SendCloseRequest(x_->display, window.id);
  EXPECT_EQ(ExitStatus(), 0) << Report();
  EXPECT_NE(install_.Read("steps.txt").find("starting MessageLoop\nWinMain: Shutdown\nWinMain: Shutdown ok\n"),
            std::string::npos)
      << Report();
  EXPECT_EQ(install_.Read("config.ini"), config);
}

// The window's pixels as the player sees them, top row first, in the saved
// frame's layout (blue, green, red).
bool CaptureWindow(Display* d, Window w, int width, int height, shell_test::Picture& out) {
  XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  out.width = width;
  out.height = height;
  out.bgr.resize(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* to = &out.bgr[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      to[0] = std::uint8_t(pixel & image->blue_mask);
      to[1] = std::uint8_t((pixel & image->green_mask) >> 8);
      to[2] = std::uint8_t((pixel & image->red_mask) >> 16);
    }
  XDestroyImage(image);
  return true;
}

// Ctrl+Alt+E (the debug keys' screenshot) saves the frame the game drew; the
// window shows that frame. The capture comes a few frames later, so traffic
// and blinking lights may have moved: the two are compared on a grid of
// means, and nearly every cell must agree.
TEST_F(DisplayRun, TheWindowShowsTheFrameTheGameSaved) {
  std::string config = install_.Read("config.ini");
  const auto key = config.find("ActivateCheatDebugKeys=0");
  ASSERT_NE(key, std::string::npos);
  config.replace(key, 24, "ActivateCheatDebugKeys=1");
  install_.Write("config.ini", config);
  // The loading screens poll the input too, so the script cannot know which
  // pass the game's first frame is: it presses the key every second for a
  // while and the test takes the first frame saved.
  std::string script;
  for (int i = 0; i < 40; ++i) script += "frame 60\nkey 1d 38 12 down\nframe 2\nkey 1d 38 12 up\n";
  install_.Write("keys.txt", script);
  Start({"DROVANE_INPUT_SCRIPT=" + install_ / "keys.txt"});
  ASSERT_TRUE(ReachedStep("starting MessageLoop\n")) << Report();
  const TopWindow window = WaitForWindow(x_->display, "Drovane");
  ASSERT_NE(window.id, 0u) << Report();

  const std::filesystem::path saved = install_.Host("record") / "frame_0000.bmp";
  shell_test::Picture frame, shown;
  ASSERT_TRUE(fixtures::WaitUntil([&] { return shell_test::ReadTga(saved, frame); }, 180s)) << Report();
  ASSERT_TRUE(CaptureWindow(x_->display, window.id, window.width, window.height, shown));
  SendCloseRequest(x_->display, window.id);
  EXPECT_EQ(ExitStatus(), 0) << Report();

  ASSERT_EQ(shown.width, frame.width);
  ASSERT_EQ(shown.height, frame.height);
  constexpr int kColumns = 8, kRows = 6;
  int agree = 0;
  float darkest = 255, brightest = 0;
  std::string cells;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const float x0 = float(c) / kColumns, x1 = float(c + 1) / kColumns;
      const float y0 = float(r) / kRows, y1 = float(r + 1) / kRows;
      float a[3], b[3];
      frame.Mean(x0, y0, x1, y1, a);
      shown.Mean(x0, y0, x1, y1, b);
      float worst = 0;
      for (int i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
      if (worst <= 12) ++agree;
      darkest = std::min(darkest, a[1]);
      brightest = std::max(brightest, a[1]);
      cells += " " + std::to_string(int(worst));
    }
  // A frame of one colour would agree with a blank window for the wrong reason.
  EXPECT_GT(brightest - darkest, 40) << "the saved frame shows no scene";
  EXPECT_GE(agree, kColumns * kRows - 3) << "worst channel difference per cell:" << cells;
}

// A start-up error waits in its box until the player answers it, or until
// the program is told to end; either way it ends with a failure.
TEST_F(DisplayRun, ErrorBoxWaitsForItsButtonOrATerminationSignal) {
  std::string config = install_.Read("config.ini");
  const auto key = config.find("\nLanguage=");
  ASSERT_NE(key, std::string::npos);
  config.erase(key + 1, config.find('\n', key + 1) - key);
  install_.Write("config.ini", config);

  for (const bool click : {true, false}) {
    SCOPED_TRACE(click ? "click" : "SIGTERM");
    std::filesystem::remove(install_.Host("steps.txt"));
    Start();
    const TopWindow box = WaitForWindow(x_->display, "Error:");
    ASSERT_NE(box.id, 0u) << Report();
    // Still waiting for the player.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(waitpid(game_, nullptr, WNOHANG), 0);
    EXPECT_EQ(install_.Read("steps.txt").find("WinMain: Shutdown"), std::string::npos);
    if (click) {
      // The box's one button sits centred above its lower edge.
      ASSERT_TRUE(display_.Xdotool({"mousemove", std::to_string(box.x + box.width / 2),
                                    std::to_string(box.y + box.height - 28), "click", "1"}));
    } else {
      kill(game_, SIGTERM);
    }
    EXPECT_EQ(ExitStatus(), 1) << Report();
    EXPECT_NE(install_.Read("steps.txt").find("WinMain: Shutdown ok\n"), std::string::npos) << Report();
    EXPECT_EQ(FindWindow(x_->display, "Error:").id, 0u) << "the box outlived the program";
    EXPECT_EQ(install_.Read("err.txt").find("asked to end") != std::string::npos, !click) << Report();
  }
}

}  // namespace
