/*
 * Checks the queue of flat screen elements: what the Add calls store, and what Flush2DMenuElements
 * makes of it. Coordinates are scaled, and the layer and clip state noted, when an element is
 * queued; sorting by layer and material, cutting and batching show up at the flush. Tests
 * therefore either read the queued elements through At or flush them into the CaptureBatch member.
 * The queue lives in the global g2DStuff, so it is emptied before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/game_state.h"
#include "base/two_d_fixture.h"
#include "base/two_d_stuff.h"

namespace {

class Elements : public ::testing::Test {
 protected:
  // Virtual and real screen have the same size here, so coordinates go through unscaled unless a
  // test changes the resolution.
  void SetUp() override {
    gScreenWidth = 640, gScreenHeight = 480;
    g2DStuff.SetVirtualScreen(640, 480);
    g2DStuff.ClearElements();
    g2DStuff.currentLayer = 0;
  }
  void TearDown() override {
    g2DStuff.ClearElements();
    g2DStuff.currentLayer = 0;
  }
  // Elements stand in the order they were queued, so the index tells which Add step made one.
  // Corners run top left, top right, bottom right, bottom left.
  const Element2D& At(int i) const { return g2DStuff.elements[i]; }
  CaptureBatch batch;
  // Both materials are zeroed and differ only by address, which is what the draws are compared by.
  E3D_material a{}, b{};
  const cColor white{0xFFFFFFFF};
};

TEST_F(Elements, VirtualScreenScalesToTheRealResolution) {
  gScreenWidth = 1280, gScreenHeight = 960;
  // The factor is 1280 / 640 = 2, so a quad from 100 to 150 lands at 200 to 300.
  g2DStuff.UpdateScale();
  EXPECT_FLOAT_EQ(g2DStuff.scaleX, 2.0f);
  const Element2D* e = g2DStuff.AddQuad(&a, 100, 100, 50, 50, white);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->x[0], 200);
  EXPECT_FLOAT_EQ(e->x[2], 300);
  EXPECT_FLOAT_EQ(e->y[0], 200);
  EXPECT_FLOAT_EQ(e->y[2], 300);
  g2DStuff.clippingOn = 1;
  // The clip rectangle is left, top, right, bottom in virtual units. It is scaled like the
  // corners: the bottom of 40 becomes 80.
  g2DStuff.clipRect[0] = 10, g2DStuff.clipRect[1] = 20, g2DStuff.clipRect[2] = 30, g2DStuff.clipRect[3] = 40;
  // The last two texture numbers are a width and a height, not an end point: u ends at 0.5 + 0.5
  // and v at 0.25 + 0.5.
  e = g2DStuff.AddQuadUV(&a, 0, 0, 1, 1, 0.5f, 0.25f, 0.5f, 0.5f, white);
  EXPECT_EQ(e->clipped, 1);
  EXPECT_FLOAT_EQ(e->clip[3], 80);
  EXPECT_FLOAT_EQ(e->u[1], 1.0f);
  EXPECT_FLOAT_EQ(e->v[3], 0.75f);
}

TEST_F(Elements, HigherLayersCoverLowerOnesWhateverTheQueueOrder) {
  g2DStuff.currentLayer = 1;
  g2DStuff.AddQuad(&a, 0, 0, 1, 1, cColor{1});
  g2DStuff.currentLayer = 0;
  g2DStuff.AddQuad(&b, 0, 0, 1, 1, cColor{2});
  g2DStuff.AddQuad(&a, 0, 0, 1, 1, cColor{3});
  g2DStuff.AddQuad(&a, 0, 0, 1, 1, cColor{4});
  g2DStuff.AddQuadUVLayer(&b, 0, 0, 1, 1, 0, 0, 1, 1, cColor{5}, -1);  // never drawn
  // The layer passed to AddQuadUVLayer holds for that one element; the current layer is unchanged
  // afterwards.
  EXPECT_EQ(g2DStuff.currentLayer, 0);
  g2DStuff.AddQuadUVLayer(&b, 0, 0, 1, 1, 0, 0, 1, 1, cColor{6}, 7);
  Flush2DMenuElements();
  // Layer 0: material a (first seen) with 3 then 4, then b; layer 1: a; layer 7: b.
  ASSERT_EQ(batch.draws.size(), 4u);
  EXPECT_EQ(batch.draws[0].material, &a);
  // Neighbours with the same layer and material share one draw: two quads of four vertices, in
  // queue order, so vertex 4 opens the second quad.
  ASSERT_EQ(batch.draws[0].vertices.size(), 8u);
  EXPECT_EQ(batch.draws[0].vertices[0].diffuse, 3u);
  EXPECT_EQ(batch.draws[0].vertices[4].diffuse, 4u);
  EXPECT_EQ(batch.draws[1].material, &b);
  EXPECT_EQ(batch.draws[1].vertices[0].diffuse, 2u);
  EXPECT_EQ(batch.draws[2].vertices[0].diffuse, 1u);
  EXPECT_EQ(batch.draws[3].vertices[0].diffuse, 6u);
  EXPECT_FLOAT_EQ(batch.draws[0].vertices[0].rhw, 0.1f);
  // The count covers everything queued, including the quad on layer -1 that was not drawn.
  EXPECT_EQ(g2DStuff.lastElementCount, 6);
  EXPECT_EQ(g2DStuff.elements.count, 0);
}

TEST_F(Elements, ClippingCutsWithUndistortedTextureAndDropsWhatLiesOutside) {
  g2DStuff.clippingOn = 1;
  g2DStuff.clipRect[0] = 150, g2DStuff.clipRect[1] = 0, g2DStuff.clipRect[2] = 400,
  g2DStuff.clipRect[3] = 125;
  g2DStuff.AddQuadUV(&a, 100, 100, 100, 100, 0, 0, 1, 1, white);  // cut left and bottom
  g2DStuff.AddQuad(&a, 500, 0, 10, 10, cColor{7});                // right of the rectangle
  g2DStuff.AddQuad(&a, 200, 200, 10, 10, cColor{8});              // below it
  // Clipping is fixed per element when it is queued, so switching it off now leaves the three
  // quads above clipped.
  g2DStuff.clippingOn = 0;
  g2DStuff.AddQuad(&a, 500, 0, 10, 10, cColor{9});  // not clipped
  Flush2DMenuElements();
  ASSERT_EQ(batch.draws.size(), 1u);
  const auto& v = batch.draws[0].vertices;
  ASSERT_EQ(v.size(), 8u);
  // The quad spans 100 to 200 both ways. Cutting at x = 150 removes the left half, so u starts at
  // 0.5; cutting at y = 125 leaves the top quarter, so v ends at 0.25.
  EXPECT_FLOAT_EQ(v[0].x, 150);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[3].x, 150);
  EXPECT_FLOAT_EQ(v[3].u, 0.5f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
  EXPECT_FLOAT_EQ(v[3].y, 125);
  EXPECT_FLOAT_EQ(v[3].v, 0.25f);
  EXPECT_FLOAT_EQ(v[2].v, 0.25f);
  EXPECT_FLOAT_EQ(v[0].v, 0.0f);
  EXPECT_EQ(v[4].diffuse, 9u);
}

// A failed lock leaves all 700 quads queued for the next flush. A successful one draws the first
// 677 and empties the queue, so the last 23 are dropped, not carried over. 677 quads need 4062
// indices, within the 4096 that CaptureBatch grants.
TEST_F(Elements, FailedReservationKeepsTheQueueAndBatchesStopAt677) {
  for (int i = 0; i < 700; ++i) g2DStuff.AddQuad(&a, 0, 0, 1, 1, cColor{std::uint32_t(i)});
  batch.failVertices = true;
  Flush2DMenuElements();
  EXPECT_TRUE(batch.draws.empty());
  EXPECT_EQ(g2DStuff.elements.count, 700);
  batch.failVertices = false;
  Flush2DMenuElements();
  ASSERT_EQ(batch.draws.size(), 1u);
  EXPECT_EQ(batch.draws[0].vertices.size(), 4u * 677);
  EXPECT_EQ(batch.draws[0].indices.size(), 6u * 677);
  EXPECT_EQ(batch.draws[0].vertices.back().diffuse, 676u);
  EXPECT_EQ(g2DStuff.elements.count, 0);
}

TEST_F(Elements, RevealBarsShowASolidPartAndASoftBand) {
  const cColor c{0xFF804020}, clear{0x00804020};
  // Flag 2 reveals downwards. At one half, the solid part covers 40 of the 100 pixels and the band
  // the next 20, fading to the same colour with zero alpha.
  g2DStuff.AddRevealQuad(&a, 10, 20, 50, 100, 0, 0, 0.5f, c, 2, 512);
  ASSERT_EQ(g2DStuff.elements.count, 2);
  EXPECT_NEAR(At(0).y[2] - At(0).y[0], 40, 1e-4);
  EXPECT_NEAR(At(1).y[0], 60, 1e-4);
  EXPECT_NEAR(At(1).y[2], 80, 1e-4);
  EXPECT_EQ(At(1).colour[0].argb, c.argb);
  EXPECT_EQ(At(1).colour[2].argb, clear.argb);
  EXPECT_NEAR(At(1).v[0], 40.0f / 512, 1e-6);
  EXPECT_NEAR(At(0).u[1], 50.0f / 512, 1e-6);
  g2DStuff.ClearElements();
  // At 1.0 the band has shrunk to zero height but is still queued, so callers get two elements.
  // Growing upwards, its clear side is the top.
  g2DStuff.AddRevealQuad(&a, 10, 20, 50, 100, 0, 0, 1.0f, c, 1, 512);  // grows upwards, complete
  EXPECT_NEAR(At(0).y[0], 20, 1e-4);
  EXPECT_NEAR(At(0).y[2], 120, 1e-4);
  EXPECT_NEAR(At(1).y[2] - At(1).y[0], 0, 1e-4);
  EXPECT_EQ(At(1).colour[0].argb, clear.argb);
  g2DStuff.ClearElements();
  // With 0x400 the edge lies exactly at the fraction, 0.25 x 100 = 25 pixels.
  g2DStuff.AddRevealQuad(&a, 0, 0, 100, 10, 0, 0, 0.25f, c, 8 | 0x400, 512);  // plain: no band
  ASSERT_EQ(g2DStuff.elements.count, 1);
  EXPECT_NEAR(At(0).x[1], 25, 1e-4);
  g2DStuff.ClearElements();
  g2DStuff.AddRevealQuad(&a, 0, 0, 100, 10, 0, 0, 0.5f, c, 4 | 0x100, 100);  // to the left, mirrored
  ASSERT_EQ(g2DStuff.elements.count, 2);
  EXPECT_NEAR(At(0).x[0], 60, 1e-4);
  // The solid part is 40 of 100 pixels wide and k is 100: u starts at (40 - 100) / 100 = -0.6, and
  // the mirrored width of -0.4 takes it to -1.0.
  EXPECT_NEAR(At(0).u[0], -0.6f, 1e-6);  // u + (w s - w) / k, then a negative width
  EXPECT_NEAR(At(0).u[1], -1.0f, 1e-6);
  EXPECT_NEAR(At(1).x[0], 40, 1e-4);
  EXPECT_EQ(At(1).colour[0].argb, clear.argb);
  EXPECT_EQ(At(1).colour[1].argb, c.argb);
}

TEST_F(Elements, FramesTileEdgesAndQueueRemainders) {
  // 16-pixel borders, 32-pixel segments in a 64-pixel texture frame; the box is exactly 2 x 1 segments.
  g2DStuff.AddFrame(&a, 100, 100, 64, 32, 16, 16, 0, 0, 64, 64, 256, white, 1);
  // Corners 4, top and bottom 2 + 1 each, left and right 1 + 1 each; no centre (flag 1).
  ASSERT_EQ(g2DStuff.elements.count, 4 + 6 + 4);
  const Element2D& topLeft = At(0);
  EXPECT_FLOAT_EQ(topLeft.x[0], 84);
  EXPECT_FLOAT_EQ(topLeft.y[0], 84);
  EXPECT_FLOAT_EQ(topLeft.u[1], 16.0f / 256);
  const Element2D& secondTile = At(2);
  EXPECT_FLOAT_EQ(secondTile.x[0], 132);
  EXPECT_FLOAT_EQ(secondTile.u[0], 16.0f / 256);
  EXPECT_FLOAT_EQ(secondTile.u[1], 48.0f / 256);
  // 64 pixels divide evenly into two segments, yet the remainder is queued with zero width. The
  // element indices in this test rely on that.
  const Element2D& topRemainder = At(3);
  EXPECT_FLOAT_EQ(topRemainder.x[0], 164);
  EXPECT_FLOAT_EQ(topRemainder.x[1] - topRemainder.x[0], 0);
  const Element2D& topRight = At(4);
  EXPECT_FLOAT_EQ(topRight.x[0], 164);
  EXPECT_FLOAT_EQ(topRight.u[0], 48.0f / 256);

  // With a centre and a box 1.5 segments wide: tiles, a remainder column and row, a corner.
  g2DStuff.ClearElements();
  // The width of 48 is one segment of 32 plus 16 left over, and the remainder takes only 16
  // texture pixels instead of squeezing a whole segment.
  g2DStuff.AddFrame(&a, 0, 0, 48, 32, 16, 16, 0, 0, 64, 64, 256, white, 0);
  const int edges = 4 + 2 * (1 + 1) + 2 * (1 + 1);
  ASSERT_EQ(g2DStuff.elements.count, edges + 1 + 1 + 1 + 1);
  const Element2D& remainderColumn = At(edges + 1);
  EXPECT_FLOAT_EQ(remainderColumn.x[0], 32);
  EXPECT_FLOAT_EQ(remainderColumn.x[1], 48);
  EXPECT_FLOAT_EQ(remainderColumn.u[1] - remainderColumn.u[0], 16.0f / 256);

  // Flag 8: the outer rectangle; flag 2: stretched runs.
  g2DStuff.ClearElements();
  // With the borders inside, 96 - 2 x 16 = 64 pixels are left along the top, covered by one
  // stretched element instead of two tiles.
  g2DStuff.AddFrame(&a, 0, 0, 96, 64, 16, 16, 0, 0, 64, 64, 256, white, 8 | 2);
  ASSERT_EQ(g2DStuff.elements.count, 4 + 4 * 2 + 1);
  EXPECT_FLOAT_EQ(At(0).x[0], 0);
  EXPECT_FLOAT_EQ(At(1).x[1] - At(1).x[0], 64);
  g2DStuff.ClearElements();
  // Borders of 40 in a 64-pixel texture frame would make the segment 64 - 80 = -16, so nothing is
  // queued.
  g2DStuff.AddFrame(&a, 0, 0, 10, 10, 40, 40, 0, 0, 64, 64, 256, white, 0);  // no segment left
  EXPECT_EQ(g2DStuff.elements.count, 0);
}

TEST_F(Elements, FrameEdgesQueueOnlyTheStripsAsked) {
  // The strip begins one border above y, at 50 - 16 = 34, but is only as high as the 8 pixels
  // passed in.
  g2DStuff.AddFrameEdges(&a, 10, 50, 70, 8, 16, 16, 0, 0, 64, 64, 256, white, 0x10);
  ASSERT_EQ(g2DStuff.elements.count, 3);  // 2 tiles of 32 and a remainder of 6
  EXPECT_FLOAT_EQ(At(0).y[0], 34);
  EXPECT_FLOAT_EQ(At(0).y[2], 42);
  EXPECT_FLOAT_EQ(At(2).x[1] - At(2).x[0], 6);
  g2DStuff.ClearElements();
  // Two upright strips of 40 pixels, each one tile of 32 and a remainder of 8. The right one
  // stands at x itself, not at x plus the width; the left one begins a border further left, at 10
  // - 16 = -6.
  g2DStuff.AddFrameEdges(&a, 10, 50, 8, 40, 16, 16, 0, 0, 64, 64, 256, white, 0x80 | 0x40);
  ASSERT_EQ(g2DStuff.elements.count, 4);
  EXPECT_FLOAT_EQ(At(0).x[0], 10);  // right edge first, at x
  EXPECT_FLOAT_EQ(At(0).u[0], 48.0f / 256);
  EXPECT_FLOAT_EQ(At(2).x[0], -6);
}

TEST_F(Elements, RotatedQuadTurnsClockwiseOnTheScreen) {
  const Element2D* e = g2DStuff.AddRotatedQuad(&a, 0, 0, 1, 1, 100, 100, 20, 10, white, float(M_PI / 2));
  // The top-left offset (-10, -5) turns to (5, -10) about the centre (110, 105).
  EXPECT_NEAR(e->x[0], 115, 1e-4);
  EXPECT_NEAR(e->y[0], 95, 1e-4);
  // The top-right offset (10, -5) turns to (5, 10), so the former top edge now runs down the right
  // side at x = 115.
  EXPECT_NEAR(e->x[1], 115, 1e-4);
  EXPECT_NEAR(e->y[1], 115, 1e-4);
}

}  // namespace
