// The full-screen video screen on the recording device: what it draws while
// its fade rises and falls, the keys and the timeout that end it, the movie
// that ends it by itself, and the menu's movie quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/fade.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_fixture.h"
#include "media/video_screen.h"
#include "platform/win32/window.h"
#include "platform/winmm/timer.h"
#include "sound_rig.h"
#include "writers/write_vms.h"

namespace {

using sound_test::Dialogs;
using sound_test::kRate;
using Drawn = struct CaptureBatch::Draw;  // the batch's method of that name hides it

std::vector<std::string>& TexturesAsked() {
  static std::vector<std::string> names;
  return names;
}

int RecordingLoader(E3D_texture_slot* slot) {
  TexturesAsked().push_back(slot->name ? slot->name : "");
  return 0;
}

std::vector<std::int32_t>& TextsAsked() {
  static std::vector<std::int32_t> numbers;
  return numbers;
}

const char* Caption(std::int32_t number) {
  TextsAsked().push_back(number);
  return "Press any key";
}

void ClearKeys() {
  std::fill(std::begin(gKeyFrames), std::end(gKeyFrames), 0);
  std::fill(std::begin(gPlainKeyFrames), std::end(gPlainKeyFrames), 0);
}

class VideoScreen : public sound_test::SoundRig {
 protected:
  // The movie's timer is run by the test, in step with the passes.
  virtual bool ManualTimers() const { return true; }
  void SetUp() override {
    SoundRig::SetUp();
    winmm::SetTimersManualForTesting(ManualTimers());
    win32::ResetMessageQueuesForTesting();
    d3d8::UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), 0);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), 0);
    gScreenWidth = 640, gScreenHeight = 480;
    g2DStuff.SetVirtualScreen(640, 480);
    TexturesAsked().clear();
    TextsAsked().clear();
    gVideoScreenHooks = {};
    gVideoScreenHooks.textureLoader = RecordingLoader;
    gVideoScreenHooks.getText = Caption;
    gVideoScreenHooks.leaveAttractLoop = &leave;
    ClearKeys();
  }
  void TearDown() override {
    screen.End();
    ClearKeys();
    gVideoScreenHooks = {};
    E3D_set_texture_loader(nullptr);
    E3D_exit();
    d3d8::UseOpenGLBackend();
    winmm::SetTimersManualForTesting(false);
    win32::ResetMessageQueuesForTesting();
    SoundRig::TearDown();
  }

  // One message-loop pass a 60th of a second after the last; true once the
  // screen has posted WM_QUIT.
  bool Pass() {
    clock.now += 1.0 / 60.0;
    batch.draws.clear();
    screen.Frame();
    if (ManualTimers() && screen.movie.TimerId() != 0) winmm::RunTimerForTesting(screen.movie.TimerId());
    win32::MSG m{};
    return win32::PeekMessage(&m, nullptr, 0, 0, win32::PM_REMOVE) != 0 && m.message == win32::WM_QUIT;
  }
  // Passes until WM_QUIT, at most `limit`; the number taken, or -1.
  int PassesUntilQuit(int limit) {
    for (int i = 1; i <= limit; ++i)
      if (Pass()) return i;
    return -1;
  }
  const Drawn* DrawOf(const E3D_material* material) const {
    for (const Drawn& d : batch.draws)
      if (d.material == material) return &d;
    return nullptr;
  }
  void WriteMovie(const std::string& name, int frames) {
    std::vector<writers::Image> images;
    for (int f = 0; f < frames; ++f) images.push_back(writers::solid_image(256, 192, 0xFF102030u + 0x100000u * f));
    const std::vector<std::uint8_t> bytes = writers::vms_movie(images, {}, 0, kRate, 25.0f);
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  d3d8::RecordingSetup setup;
  CaptureBatch batch;
  cVideoScreen screen;
  std::int32_t leave = 0;
};

TEST_F(VideoScreen, StillPictureSlidesInWithItsCaptionAndAKeyFadesItOut) {
  ASSERT_EQ(screen.Start("titlescreen", kScreenCaption), 1) << AllDialogs();
  EXPECT_EQ(gLoopMode, kLoopVideo);
  EXPECT_NE(std::find(TexturesAsked().begin(), TexturesAsked().end(), "titlescreen"), TexturesAsked().end());
  float lastTop = 481.0f;
  for (int i = 0; i < 30; ++i) {
    ASSERT_FALSE(Pass());
    const Drawn* d = DrawOf(&screen.picture);
    ASSERT_NE(d, nullptr) << i;
    ASSERT_EQ(d->vertices.size(), 4u);
    // From below, rising; brighter as it comes.
    EXPECT_LT(d->vertices[0].y, lastTop);
    lastTop = d->vertices[0].y;
    EXPECT_NEAR(d->vertices[0].u, 1.0f / 512, 1e-6f);
    EXPECT_NEAR(d->vertices[2].u, 511.0f / 512, 1e-6f);
    EXPECT_NE(DrawOf(&screen.font.materials[0]), nullptr) << i;
  }
  EXPECT_EQ(TextsAsked().front(), kScreenCaptionText);
  gKeyFrames[KEY_A] = 1;
  ASSERT_FALSE(Pass());
  ClearKeys();
  EXPECT_EQ(leave, 1);
  // Half a second up, half a second down again, then the loop is told to end.
  const int passes = PassesUntilQuit(120);
  EXPECT_GE(passes, 28);
  EXPECT_LE(passes, 32);
  screen.End();
  EXPECT_EQ(gLoopMode, kLoopNothing);
  EXPECT_EQ(AnyFadeRunning(), 0);
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
}

TEST_F(VideoScreen, WhichKeysEndAStillPicture) {
  struct Case {
    int flags;
    int key;
    int frames;  // the key's held counter
    bool ends;
  } cases[] = {
      {0, KEY_SPACE, 1, true},          {0, KEY_P, 2, false},  // held from before: no press
      {kScreenOnlyKeyP, KEY_SPACE, 1, false}, {kScreenOnlyKeyP, KEY_ENTER, 1, false},
      {kScreenOnlyKeyP, KEY_P, 2, false},     {kScreenOnlyKeyP, KEY_P, 1, true},
  };
  for (const Case& c : cases) {
    leave = 0;
    ASSERT_EQ(screen.Start("titlescreen", c.flags), 1) << AllDialogs();
    for (int i = 0; i < 10; ++i) ASSERT_FALSE(Pass());
    gKeyFrames[c.key] = c.frames;
    if (c.key == KEY_SPACE || c.key == KEY_ENTER) gPlainKeyFrames[c.key] = c.frames;
    Pass();
    ClearKeys();
    EXPECT_EQ(PassesUntilQuit(200) > 0, c.ends) << c.flags << " " << c.key << " " << c.frames;
    EXPECT_EQ(leave, c.ends ? 1 : 0) << c.flags << " " << c.key;
    screen.End();
  }
}

TEST_F(VideoScreen, TimeoutEndsTheScreenWithoutLeavingTheAttractLoop) {
  ASSERT_EQ(screen.Start("titlescreen", kScreenCaption), 1);
  screen.SetTimeout(2.0f);
  // One second up, the second of holding, one second down.
  const int passes = PassesUntilQuit(400);
  EXPECT_GE(passes, 178);
  EXPECT_LE(passes, 184);
  EXPECT_EQ(leave, 0);
}

TEST_F(VideoScreen, MovieShowsEveryPictureThenFadesOutByItself) {
  WriteMovie("intro.vms", 6);
  ASSERT_EQ(screen.Start("intro.vms", kScreenMovie | kMovieSound), 1) << AllDialogs();
  ASSERT_TRUE(screen.movie.Running());
  std::vector<int> shown;
  int passes = 0;
  bool quit = false;
  while (!quit && passes < 400) {
    quit = Pass();
    ++passes;
    const int frame = screen.movie.DecodedFrame();
    if (frame >= 0 && (shown.empty() || shown.back() != frame)) shown.push_back(frame);
    if (const Drawn* d = DrawOf(&screen.movie.texture256.material)) {
      // The 192 picture rows of the 256 texture over the whole virtual screen.
      EXPECT_FLOAT_EQ(d->vertices[2].v, 0.75f);
      EXPECT_FLOAT_EQ(d->vertices[2].x, 640.0f);
      EXPECT_FLOAT_EQ(d->vertices[2].y, 480.0f);
    }
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(screen.movie.Running());  // stopped when it finished; the fade fell after it
  EXPECT_EQ(leave, 0);
  // The sound track is absent: nothing was played.
  EXPECT_EQ(gMovieSound.buffer, nullptr);
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
}

TEST_F(VideoScreen, AMovieThatCannotStartFailsAndHoldsNothing) {
  EXPECT_EQ(screen.Start("missing.vms", kScreenMovie), 0);
  EXPECT_TRUE(SawDialog("CreateFile:: Error opening Video missing.vms")) << AllDialogs();
  EXPECT_FALSE(screen.movie.Running());
  // A file that is no movie: refused after it was opened, and closed again.
  folder.Write("bad.vms", std::string(200, '\x7F'));
  EXPECT_EQ(screen.Start("bad.vms", kScreenMovie), 0);
  EXPECT_FALSE(screen.movie.Running());
  EXPECT_EQ(AnyFadeRunning(), 0);
}

TEST_F(VideoScreen, EndedFromOutsideMidFadeLeavesNoFadeRunning) {
  WriteMovie("intro.vms", 4);
  ASSERT_EQ(screen.Start("intro.vms", kScreenMovie), 1);
  ASSERT_FALSE(Pass());
  EXPECT_EQ(AnyFadeRunning(), 1);
  screen.End();  // the quit switch ended the loop
  EXPECT_EQ(AnyFadeRunning(), 0);
  EXPECT_FALSE(screen.movie.Running());
  EXPECT_EQ(I3D_user_texture_count(), 0);
}

TEST_F(VideoScreen, MenuQuadShowsTheChosenRowsOfThePicture) {
  cVisionFMV movie;
  EXPECT_EQ(QueueMoviePicture(movie, 0, 0, 200, 150, 0, 1, cColor{0xFFFFFFFF}, 0), nullptr);  // never started
  ASSERT_EQ(movie.CreateTextures(), 1);
  WriteMovie("menu.vms", 3);
  ASSERT_EQ(movie.Start("menu.vms", kMovieLoop), 1);
  g2DStuff.ClearElements();
  Element2D* e = QueueMoviePicture(movie, 366, 117, 200, 150, 0.125f, 0.875f, cColor{0xD2A0A0A0}, 2);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->material, &movie.texture256.material);
  EXPECT_EQ(movie.DecodedFrame(), 0);  // the waiting picture went into the texture
  EXPECT_FLOAT_EQ(e->v[0], 0.125f * 0.75f);
  EXPECT_FLOAT_EQ(e->v[2], 0.875f * 0.75f);
  EXPECT_EQ(e->layer, 2);
  EXPECT_EQ(e->colour[0].argb, 0xD2A0A0A0u);
  movie.Stop();
  EXPECT_NE(QueueMoviePicture(movie, 0, -88, 640, 656, 0, 1, cColor{0xFFFFFFFF}, 0), nullptr);  // the last picture stays
  g2DStuff.ClearElements();
  // The engine holds the player's texture references: they go before the player does.
  E3D_delete_all_user_textures();
}

// The movie's timer on its own thread while the main thread runs the
// screen's frames, as in the game (ThreadSanitizer watches them).
class VideoScreenThreads : public VideoScreen {
 protected:
  bool ManualTimers() const override { return false; }
};

TEST_F(VideoScreenThreads, MovieWithSoundPlaysToItsEndAndTheScreenEnds) {
  std::vector<writers::Image> images(8, writers::solid_image(256, 192, 0xFF406080u));
  std::vector<std::int16_t> samples(size_t(8 * kRate / 25), 1200);
  const std::vector<std::uint8_t> bytes = writers::vms_movie(images, samples, 1, kRate, 25.0f);
  folder.Write("t.vms", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(screen.Start("t.vms", kScreenMovie | kMovieSound), 1) << AllDialogs();
  ASSERT_NE(gMovieSound.buffer, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool quit = false;
  while (!quit && std::chrono::steady_clock::now() < deadline) {
    quit = Pass();
    Render(kRate / 60);  // the mix moves the ring's play cursor on
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(quit);
  // A main thread held up under load may drop pictures, the last one too.
  EXPECT_GE(screen.movie.DecodedFrame(), 1);
  EXPECT_EQ(gMovieSound.buffer, nullptr);  // released when the movie stopped
}

}  // namespace
