#pragma once
// The widget kit on the input layer, fed by a scripted source: each Step is
// one poll and one UpdateWidgets, with that frame's boxes left in g2DStuff.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "platform/dinput8/source.h"
#include "widgets/widget.h"
#include "widgets/widget_dialogs.h"

// Script lines for keys of the key table, by their DirectInput codes.
inline std::string KeyCode(int key) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", unsigned(gKeyCodes[key]));
  return b;
}
inline std::string Down(int key) { return "key " + KeyCode(key) + " down\n"; }
inline std::string Up(int key) { return "key " + KeyCode(key) + " up\n"; }
// One frame with the key pressed; it is up again in the next.
inline std::string Tap(int key) { return Down(key) + "frame\n" + Up(key); }
inline std::string Cursor(int x, int y) {
  return "cursor " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
inline std::string Click(int x, int y) { return Cursor(x, y) + "button 0 down\nframe\nbutton 0 up\nframe\n"; }

class WidgetKit : public ::testing::Test {
 protected:
  void SetUp() override {
    gScreenWidth = 640, gScreenHeight = 480;
    ResetWidgets();
    g2DStuff.InitCharWidths();
    g2DStuff.boxes.count = 0;
  }
  void TearDown() override {
    ResetWidgets();
    SetWidgetPump(nullptr);
    ReleaseDirectInput();
    gInputFullScreen = 0;
    g2DStuff.boxes.count = 0;
  }
  // Windowed, the cursor is the script's; in full screen it integrates the movement.
  void Play(const std::string& script, int fullScreen = 0) {
    ReleaseDirectInput();
    std::string err;
    auto source = dinput8::MakeScriptedSource(script, &err);
    ASSERT_TRUE(source) << err;
    dinput8::SetInputSource(source);
    gInputFullScreen = fullScreen;
    gMouseX = gMouseY = 0;
    ASSERT_EQ(InitDirectInput(nullptr, nullptr, gScreenWidth, gScreenHeight), 1);
    dinput8::SetInputSource(nullptr);
    AcquireInput(1);
  }
  cWidget* Step() {
    g2DStuff.boxes.count = 0;
    PollInput();
    return UpdateWidgets();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Whether this frame queued a box at exactly that rectangle.
  static bool HasBox(int x, int y, int w, int h) {
    for (const Box2D& b : g2DStuff.boxes)
      if (b.x == x && b.y == y && b.width == w && b.height == h) return true;
    return false;
  }
};

// A modal frame for the dialogs that only polls, counting its frames and
// keeping what its first frame would draw; it ends the message loop after
// `limit` frames.
struct CountingPump {
  static inline int frames = 0;
  static inline int limit = 1000;
  static inline int lastMode = -1, lastClear = -1;
  static inline std::vector<Box2D> firstDrawn;
  static int Pump(int mode, int clear) {
    if (frames == 0) firstDrawn.assign(g2DStuff.boxes.begin(), g2DStuff.boxes.end());
    lastMode = mode, lastClear = clear;
    g2DStuff.boxes.count = 0;
    PollInput();
    return ++frames <= limit ? 1 : 0;
  }
  static void Install(int frameLimit = 1000) {
    frames = 0;
    limit = frameLimit;
    lastMode = lastClear = -1;
    firstDrawn.clear();
    SetWidgetPump(Pump);
  }
};
