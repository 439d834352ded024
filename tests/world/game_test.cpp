/*
 * Checks that a second viewport call replaces the screen size, the 3D view and the 2D scale, while
 * the virtual screen set beforehand stays at 640 by 480.
 */
#include "world/game.h"

#include <gtest/gtest.h>

#include "engine/frame.h"
#include "base/config.h"
#include "base/overlay_2d.h"

namespace {

TEST(GameViewport, AnotherSizeChangesProjectionAndScaleButNotTheVirtualScreen) {
  g2DStuff.SetVirtualScreen(640, 480);
  Game.SetViewport({0, 0, 640, 480}, 0.7f);
  Game.SetViewport({0, 0, 1280, 960}, 0.8f);
  EXPECT_EQ(gScreenWidth, 1280);
  EXPECT_EQ(gScreenHeight, 960);
  // Width times zoom: 1280 x 0.8 = 1024.
  EXPECT_FLOAT_EQ(g2DAspectWidth, 1024.0f);
  EXPECT_EQ(gI3DView.width, 1280);
  EXPECT_EQ(gI3DView.height, 960);
  EXPECT_FLOAT_EQ(gI3DView.zoom, 0.8f);
  EXPECT_FLOAT_EQ(gI3DView.far_distance, gConfig.ViewingDistance);
  // 1280 / 640 and 960 / 480.
  EXPECT_FLOAT_EQ(g2DStuff.scaleX, 2.0f);
  EXPECT_FLOAT_EQ(g2DStuff.scaleY, 2.0f);
  EXPECT_EQ(g2DStuff.virtualWidth, 640);
  EXPECT_EQ(g2DStuff.virtualHeight, 480);
}

}  // namespace
