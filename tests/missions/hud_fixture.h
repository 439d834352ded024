#pragma once
// The missions' level fixture on the recording engine with the HUD font, and
// the texts that the HUD and the overlays queued this frame, read back from
// the font's 2D elements.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/input.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "mission_fixture.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/window.h"
#include "world/hud_materials.h"

// A mission object that only stands there.
class StandingMission : public cMission {
 public:
  int PreLoadData(cParseText&) override { return 1; }
  int Init(int) override { return 1; }
  void Exit() override {}
};

struct QueuedText {
  float x, y;  // screen pixels of the first letter
  std::string text;
  int alpha;
};

class HudTest : public MissionTest {
 protected:
  void SetUp() override {
    MissionTest::SetUp();
    d3d8::UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), d3d8::S_OK);
    gScreenWidth = 640, gScreenHeight = 480;
    g2DStuff.SetVirtualScreen(640, 480);
    g2DStuff.ClearElements();
    gHudMaterials.fonts[0].InitStandard(4);
    Game.fadeColour = kMissionFadeColour;
    Game.hudOn = 1;
    Game.headupTextSpeechMode = 2;  // text only: no speech in these tests
    InitOverlays();
    ResetOverlays();
    QuitPosted();
  }
  void TearDown() override {
    ResetOverlays();
    InitOverlays();
    ClearKeys();
    g2DStuff.ClearElements();
    Game.headupTextSpeechMode = 0;
    ClearMaterials();
    ClearUserTextures();
    E3D_delete_all_user_textures();
    E3D_exit();
    d3d8::UseOpenGLBackend();
    MissionTest::TearDown();
  }

  static bool QuitPosted() {
    win32::MSG message = {};
    bool quit = false;
    while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) != 0)
      if (message.message == win32::WM_QUIT) quit = true;
    return quit;
  }
  static void ClearKeys() {
    for (auto& k : gKeyFrames) k = 0;
    for (auto& k : gPlainKeyFrames) k = 0;
    for (auto& b : gMouseButtons) b = 0;
  }
  // One frame of the overlays with a key pressed in it (-1 none).
  static void Tick(float dt, int key = -1) {
    g2DStuff.ClearElements();
    ClearKeys();
    if (key >= 0) gKeyFrames[key] = gPlainKeyFrames[key] = 1;
    ComputeOverlays(dt);
    ClearKeys();
  }
  static void TickFor(float seconds, float dt = 0.05f) {
    for (float t = 0; t < seconds - 1e-4f; t += dt) Tick(dt);
  }

  // The texts of the font's elements: letters on one line and close together
  // make one text; a wider gap is a blank.
  static std::vector<QueuedText> Texts() {
    cFont& font = gHudMaterials.fonts[0];
    std::map<std::pair<float, float>, char> byCell;
    for (int c = 33; c < 256; ++c) {
      const cFontCell cell = font.Cell(char(c));
      if (cell.map == 0) byCell.emplace(std::pair{cell.uLeft, cell.vTop}, char(c));
    }
    std::vector<QueuedText> out;
    float lastRight = 0, lastY = -1e9f, lastWidth = 0;
    for (const Element2D& e : g2DStuff.elements) {
      if (e.material != &font.materials[0]) continue;
      const auto it = byCell.find({e.u[0], e.v[0]});
      if (it == byCell.end()) continue;
      const float w = e.x[1] - e.x[0];
      const float gap = e.x[0] - lastRight;
      if (out.empty() || std::abs(e.y[0] - lastY) > 2.0f || gap < -w || gap > 3.0f * w) {
        out.push_back({e.x[0], e.y[0], "", int(e.colour[0].Alpha())});
      } else if (gap > 0.45f * lastWidth) {
        out.back().text += ' ';
      }
      out.back().text += it->second;
      lastRight = e.x[1];
      lastY = e.y[0];
      lastWidth = w;
    }
    return out;
  }
  static const QueuedText* FindText(const std::string& text) {
    static std::vector<QueuedText> texts;
    texts = Texts();
    for (const QueuedText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  static std::string AllTexts() {
    std::string all;
    for (const QueuedText& t : Texts()) all += "[" + t.text + "]";
    return all;
  }

  d3d8::RecordingSetup setup_;
};
