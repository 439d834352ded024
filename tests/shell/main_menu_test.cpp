// The main menu on the demo data, in this process on the OpenGL backend: a
// walk through the page machine by the mouse (forward, back, the quit
// question), then the picture of the main menu with its background, header,
// entries and the focus frame on the answer under the cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/e3d.h"
#include "menu/menu_services.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"
#include "shell/init_once.h"
#include "fixtures/demo_copy.h"
#include "startup_fixture.h"
#include "world/game.h"


namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<std::string> gDialogs;
std::vector<std::string> gTrace;

// Time moves only while the menu sleeps to its frame deadline: every frame is 1/180 s.
class SleepClock final : public cTimerClock {
 public:
  double now = 100.0;
  bool QueryPerformanceFrequency(std::int64_t& f) override {
    f = 1000000;
    return true;
  }
  bool QueryPerformanceCounter(std::int64_t& c) override {
    c = std::int64_t(now * 1e6);
    return true;
  }
  std::uint64_t ReadTimeStampCounter() override { return std::uint64_t(now * 1e6); }
  std::uint32_t GetTickCount() override { return std::uint32_t(now * 1000.0); }
  void Sleep(std::uint32_t ms) override { now += ms / 1000.0; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgr;  // top row first
  // Mean colour (r, g, b) of a rectangle in virtual pixels.
  void Mean(int x0, int y0, int x1, int y1, float out[3]) const {
    double sum[3] = {};
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += bgr[std::size_t((y * width + x) * 3 + c)];
    for (int c = 0; c < 3; ++c) out[2 - c] = float(sum[c] / (n > 0 ? n : 1));
  }
  // Pixels of the rectangle brighter than `level` in every channel.
  int Bright(int x0, int y0, int x1, int y1, int level) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = &bgr[std::size_t((y * width + x) * 3)];
        n += p[0] > level && p[1] > level && p[2] > level;
      }
    return n;
  }
};

// The screenshot: an uncompressed 24-bit TGA, bottom-up unless its descriptor says otherwise.
bool ReadTga(const std::filesystem::path& path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 18 || b[2] != 2 || b[16] != 24) return false;
  p.width = b[12] | b[13] << 8;
  p.height = b[14] | b[15] << 8;
  const std::size_t row = std::size_t(p.width) * 3, start = 18 + b[0];
  if (b.size() < start + row * std::size_t(p.height)) return false;
  const bool topDown = (b[17] & 0x20) != 0;
  p.bgr.resize(row * std::size_t(p.height));
  for (int y = 0; y < p.height; ++y) {
    const int from = topDown ? y : p.height - 1 - y;
    std::copy_n(b.begin() + std::ptrdiff_t(start + row * std::size_t(from)), row,
                p.bgr.begin() + std::ptrdiff_t(row * std::size_t(y)));
  }
  return true;
}

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DROVANE_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(fixtures::CopyTestDemo(install_.path()));
    ASSERT_TRUE(win32::SetCurrentDirectory(install_.path().string().c_str()));
    cParseText config;
    ASSERT_TRUE(config.ReadFile("config.ini", -1, 0));
    ReadConfigSettings(config, gConfig);
    d3d8::UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    ASSERT_EQ(Engine_Set_Device_Properties(kWidth, kHeight, 32, 0, gConfig.gfxHardware), 1);
    SetTimerClock(&clock_);
    SetTimerCalibration(1000000);
    ASSERT_EQ(InitOnce(nullptr, nullptr, "STANDARD"), 1);
    Game.SetViewport(win32::RECT{0, 0, kWidth, kHeight}, gConfig.AspectRatio);
    static const ReportDialogs dialogs{[](const char* t) { gDialogs.push_back(t); },
                                       [](const char* t) { gDialogs.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gDialogs.clear();
    gTrace.clear();
    gMenuHooks.trace = [](const char* step) { gTrace.push_back(step); };
    ASSERT_EQ(InitMenuOnce("STANDARD"), 1);
  }
  void TearDown() override {
    EndMenu();
    gMenuHooks.trace = nullptr;
    SetReportDialogs(nullptr);
    Game.Shutdown();
    E3D_exit();
    SetTimerClock(nullptr);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gMenu.RenderLoop();
      gMouseButtons[0] = 0;
    }
  }
  // The cursor to a point of the virtual screen, then one click there.
  void Click(int x, int y) {
    gMouseX = x, gMouseY = y;
    Frames(10);
    gMouseButtons[0] = 1;
    Frames(1);
  }
  SleepClock clock_;
  shell_test::TempFolder install_;
};

TEST_F(MainMenu, TheMouseWalksForwardBackAndOutAndThePictureShowsTheMenu) {
  ASSERT_EQ(StartMenu("STANDARD"), 1) << (gDialogs.empty() ? "" : gDialogs[0]);
  EXPECT_EQ(gLoopMode, kLoopMenu);
  gMouseX = 20, gMouseY = 470;
  Frames(200);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"cMenu: page 9"}));

  Click(320, 294);  // Options, the ninth entry
  Frames(300);
  Click(600, 429);  // Back, where Quit stands on the main page
  Frames(300);
  EXPECT_EQ(gTrace, (std::vector<std::string>{"cMenu: page 9", "cMenu: page 22", "cMenu: page 9"}));
  EXPECT_EQ(gMenu.Record().backStack.count, 0);

  Click(600, 429);  // Quit: the question opens
  Frames(150);
  ASSERT_EQ(gMenu.questions[0].open, 1);
  gMouseX = 165, gMouseY = 265;  // over Yes, inside the question's box: the box takes the focus frame
  Frames(150);
  EXPECT_EQ(gMenu.focusFrame.state, 3);
  EXPECT_EQ(gMenu.items.focusedId, 2000);

  const std::filesystem::path shots = install_.path() / "shots";
  std::filesystem::create_directories(shots);
  ASSERT_EQ(E3D_save_screenshot((shots.string() + "/menu%04d.bmp").c_str()), 0);
  Picture p;
  ASSERT_TRUE(ReadTga(shots / "menu0000.bmp", p));
  ASSERT_EQ(p.width, kWidth);
  float background[3], header[3], footer[3];
  p.Mean(10, 150, 100, 300, background);
  p.Mean(0, 0, 640, 40, header);
  p.Mean(0, 460, 640, 480, footer);
  // The patterns are blue over the dark scene; the header band is dark metal.
  EXPECT_GT(background[2], background[0] + 30) << background[0] << "," << background[1] << "," << background[2];
  EXPECT_GT(background[2], 60.0f);
  EXPECT_GT(header[2], header[0]) << header[0] << "," << header[2];
  EXPECT_LT(header[2], background[2] + 40);
  EXPECT_GT(footer[2], footer[0]);
  // Entries: white text of the title, the entries below the box and the quit entry.
  EXPECT_GT(p.Bright(19, 70, 200, 100, 200), 50) << "title";
  EXPECT_GT(p.Bright(260, 306, 380, 324, 200), 50) << "Credits";
  EXPECT_GT(p.Bright(560, 421, 620, 440, 200), 30) << "Quit";
  // The focus frame's outline runs white along the question's box (its own rim is blue).
  EXPECT_EQ(gMenu.focusFrame.x, 120.0f);
  EXPECT_EQ(gMenu.focusFrame.y, 180.0f);
  EXPECT_GT(p.Bright(130, 180, 510, 183, 200), 500) << "focus frame";
  EXPECT_EQ(p.Bright(400, 170, 500, 177, 200), 0) << "nothing bright beside it";

  gMouseButtons[0] = 1;
  Frames(1);
  Frames(300);
  EXPECT_EQ(gMenuResult, kMenuResultQuit);
  ASSERT_FALSE(gTrace.empty());
  EXPECT_EQ(gTrace.back(), "cMenu: result 5");
  // The result ends the menu's message loop.
  win32::MSG message;
  ASSERT_TRUE(win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE));
  EXPECT_EQ(message.message, win32::WM_QUIT);
  EXPECT_TRUE(gDialogs.empty()) << gDialogs[0];
}

}  // namespace
