/*
 * Puts a full reset before and after each effects test, so that nothing spawned or queued in one
 * reaches the next. The static helpers read the 2D layer's queues by kind, which lets a test check
 * what an effect queued without drawing it. A derived fixture runs this SetUp before its own and
 * this TearDown after its own.
 */
#pragma once
// Shared by the effects tests: the world's globals reset, the camera at the
// origin looking along +z, the 2D layer's queues emptied, dialogs collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "platform/win32/messagebox.h"
#include "world/game.h"
#include "world/world_state.h"

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer captures this fixture, so TearDown has to remove it before the object goes
    // away.
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
    ResetWorldState();
    EmptyQueues();
    gCameraMatrix = gIdentityMatrix;
    // Squared limits, for a reach of 400000 units.
    gCullDistances.effectSq = gCullDistances.glowSq = 400000.0f * 400000.0f;
    gConfig.EnviromentDetail = 4;
    crt::srand(7);
  }
  void TearDown() override {
    win32::SetMessageBoxObserver({});
    ResetWorldState();
    EmptyQueues();
    gCameraMatrix = gIdentityMatrix;
    gConfig = ConfigSettings();
  }
  static void EmptyQueues() {
    for (auto& k : g2DStuff.zoomKinds) k.queue.count = 0;
    for (auto& k : g2DStuff.triKinds) k.queue.count = 0;
    g2DStuff.elements.count = 0;
  }
  static int Zooms(int kind) { return g2DStuff.zoomKinds[kind].queue.count; }
  static const cZoomSprite& Zoom(int kind, int i) { return g2DStuff.zoomKinds[kind].queue[i]; }
  static int Tris(int kind) { return g2DStuff.triKinds[kind].queue.count; }
  static const cTriSprite& Tri(int kind, int i) { return g2DStuff.triKinds[kind].queue[i]; }

  std::vector<std::string> boxes;
};
