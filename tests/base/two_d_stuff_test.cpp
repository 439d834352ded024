/*
 * Checks the sprite kinds, text boxes and 3D labels of the 2D layer from queueing to output. Add
 * calls put records into queues inside the global g2DStuff; the Render and Flush calls project
 * them, write at most one batch per sprite kind and empty the queues. Most tests read those
 * batches from a CaptureBatch, while the last one lets them run through to the recording device.
 * Rendering also depends on the frame counter that framesSinceLevelLoad points to, so the fixtures
 * set it beyond the first frames.
 */
#include "base/two_d_stuff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/text_font.h"
#include "base/game_state.h"
#include "base/two_d_fixture.h"

namespace {

// Identity camera at the origin; the view is 640 x 480 with focal length 448.
class Sprites : public RecordingEngine {
 protected:
  void SetUp() override {
    StartEngine();
    gScreenWidth = 640, gScreenHeight = 480;
    g2DAspectWidth = 640 * 0.7f;
    // Sprites are held back during the first two frames after a load; 5 is well past that.
    frames = 5;
    g2DStuff.framesSinceLevelLoad = &frames;
    camera.SetIdentity();
  }
  void TearDown() override {
    // The queues outlive the fixture. A test that ends with records still waiting would otherwise
    // pass them on to the next one.
    for (auto& k : g2DStuff.zoomKinds) k.queue.count = 0;
    for (auto& k : g2DStuff.triKinds) k.queue.count = 0;
    // The pointer refers to a member of this fixture and must not stay behind when the object is
    // destroyed.
    g2DStuff.framesSinceLevelLoad = nullptr;
    RecordingEngine::TearDown();
  }
  std::int32_t frames = 0;
  CaptureBatch batch;
  cMatrix camera;
  const cColor white{0xFFFFFFFF};
};

// Records are written from the newest backwards: 699 comes first and 20 last, so the 20 oldest are
// lost when the queue is emptied. 680 quads take 4080 indices, still inside the 4096 of
// CaptureBatch.
TEST_F(Sprites, ZoomKindDrawsTheNewest680AndEmptiesItsQueue) {
  for (int i = 0; i < 700; ++i)
    g2DStuff.AddZoomSprite(3, {float(i), 0, 1000}, 2, 2, cColor{std::uint32_t(i)}, 1, 1);
  g2DStuff.RenderZoomSprites(camera);
  ASSERT_EQ(batch.draws.size(), 1u);
  const auto& d = batch.draws[0];
  EXPECT_EQ(d.material, &g2DStuff.zoomKinds[3].material);
  ASSERT_EQ(d.vertices.size(), 4u * 680);
  ASSERT_EQ(d.indices.size(), 6u * 680);
  EXPECT_EQ(d.vertices.front().diffuse, 699u);  // written from the last queued
  EXPECT_EQ(d.vertices.back().diffuse, 20u);
  // The second quad starts at vertex 4; its two triangles share the diagonal from 4 to 6.
  const std::uint16_t quad[] = {4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.indices[size_t(6 + i)], quad[i]);
  EXPECT_EQ(g2DStuff.zoomKinds[3].queue.count, 0);
}

TEST_F(Sprites, SizeFollowsDistanceUnlessFixedAndDepthIsKeptOnRequest) {
  // Of the two flags at the end, the first keeps the size in pixels whatever the distance, the
  // second writes a real depth.
  g2DStuff.AddZoomSprite(0, {0, 0, 1000}, 100, 50, white, 0, 1);
  g2DStuff.AddZoomSprite(1, {0, 0, 2000}, 100, 50, white, 0, 0);
  g2DStuff.AddZoomSprite(2, {0, 0, 2000}, 10, 5, white, 1, 1);
  g2DStuff.RenderZoomSprites(camera);
  ASSERT_EQ(batch.draws.size(), 3u);
  const auto& near = batch.draws[0].vertices;
  const auto& far = batch.draws[1].vertices;
  const auto& fixed = batch.draws[2].vertices;
  // Half width x rhw x view scale: 100 / 1000 x 448 = 44.8 pixels.
  EXPECT_FLOAT_EQ(near[1].x - near[0].x, 2 * 44.8f);
  EXPECT_FLOAT_EQ(near[3].y - near[0].y, 2 * 22.4f);
  // At twice the distance the half width falls to 100 / 2000 x 448 = 22.4, so the whole sprite is
  // 44.8 wide.
  EXPECT_FLOAT_EQ(far[1].x - far[0].x, 44.8f);
  // With a fixed size, the half width of 10 is taken as pixels and the distance of 2000 plays no
  // part.
  EXPECT_FLOAT_EQ(fixed[1].x - fixed[0].x, 20.0f);
  EXPECT_FLOAT_EQ(near[0].x, 320 - 44.8f);
  // Depth is 1 - 448 / 1000 = 0.552, growing towards 1 with distance. Without the flag the sprite
  // gets 0, the nearest depth.
  EXPECT_FLOAT_EQ(near[0].z, 1 - 448.0f / 1000);
  EXPECT_FLOAT_EQ(far[0].z, 0.0f);
  EXPECT_FLOAT_EQ(near[0].rhw, 1.0f / 1000);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(near[size_t(k)].u == uv[k][0] && near[size_t(k)].v == uv[k][1]) << k;
}

TEST_F(Sprites, FirstTwoFramesAfterALoadDrawNothing) {
  frames = 1;
  g2DStuff.AddZoomSprite(0, {0, 0, 1000}, 1, 1, white, 1, 1);
  g2DStuff.AddTriSpriteRect(0, {0, 0, 1000}, 1, 1, 0, 0, white);
  g2DStuff.RenderZoomSprites(camera);
  g2DStuff.RenderTriSprites(camera);
  EXPECT_TRUE(batch.draws.empty());
  // Both render calls still start the batch interface and empty their queues. Sprites added during
  // these frames are gone, not shown later.
  EXPECT_EQ(batch.starts, 2);
  EXPECT_EQ(g2DStuff.zoomKinds[0].queue.count, 0);
  EXPECT_EQ(g2DStuff.triKinds[0].queue.count, 0);
}

TEST_F(Sprites, FailedReservationKeepsTheKindForTheNextFrame) {
  g2DStuff.AddZoomSprite(5, {0, 0, 1000}, 1, 1, white, 1, 1);
  batch.failIndices = true;
  // The index lock fails, so the record stays queued. In the next call the vertex lock fails
  // instead and the index flag is back at 0: the flags describe the latest render and are not
  // running totals.
  g2DStuff.RenderZoomSprites(camera);
  EXPECT_EQ(g2DStuff.lockFailedIndices, 1);
  EXPECT_EQ(g2DStuff.zoomKinds[5].queue.count, 1);
  batch.failIndices = false;
  batch.failVertices = true;
  g2DStuff.RenderZoomSprites(camera);
  EXPECT_EQ(g2DStuff.lockFailedIndices, 0);
  EXPECT_EQ(g2DStuff.lockFailedVertices, 1);
  EXPECT_EQ(g2DStuff.zoomKinds[5].queue.count, 1);
  batch.failVertices = false;
  g2DStuff.RenderZoomSprites(camera);
  EXPECT_EQ(batch.draws.size(), 1u);
  EXPECT_EQ(g2DStuff.lockFailedVertices, 0);
}

TEST_F(Sprites, BillboardRectCentresOnTheOriginAndScalesWithDistance) {
  // The sizes are half extents: 100 at distance 1000 reaches 44.8 pixels to either side of the
  // centre at 320.
  g2DStuff.AddTriSpriteRect(1, {0, 0, 1000}, 100, 50, 0, 0, white);
  g2DStuff.AddTriSpriteRect(2, {0, 0, 2000}, 100, 50, 0, 0, white);
  g2DStuff.RenderTriSprites(camera);
  ASSERT_EQ(batch.draws.size(), 2u);
  const auto& v = batch.draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // Written from the last record: the second triangle (tl, br, bl) first.
  EXPECT_FLOAT_EQ(v[0].x, 320 - 44.8f);
  EXPECT_FLOAT_EQ(v[0].y, 240 - 22.4f);
  EXPECT_FLOAT_EQ(v[1].x, 320 + 44.8f);
  EXPECT_FLOAT_EQ(v[1].y, 240 + 22.4f);
  // The first triangle (tl, tr, br) follows in vertices 3 to 5, so the texture corners are checked
  // in that order.
  EXPECT_TRUE(v[1].u == 1 && v[1].v == 1 && v[2].u == 0 && v[2].v == 1);
  EXPECT_TRUE(v[3].u == 0 && v[3].v == 0 && v[4].u == 1 && v[4].v == 0 && v[5].u == 1 && v[5].v == 1);
  EXPECT_FLOAT_EQ(v[0].z, 1 - 448.0f / 1000);
  const auto& far = batch.draws[1].vertices;
  EXPECT_FLOAT_EQ(far[1].x - far[0].x, 44.8f);
  // Triangle sprites share no vertices, so the indices simply count up.
  const std::uint16_t expected[] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(batch.draws[0].indices[size_t(i)], expected[i]);
}

TEST_F(Sprites, WorldQuadsProjectEveryCornerAndKeepTheirTextureRectangle) {
  // World y points up and screen y down: the corner at y = -100 lands below the centre, at 240 +
  // 44.8.
  g2DStuff.AddTriSpriteQuadUV(4, {0, 0, 1000}, {100, 0, 1000}, {100, -100, 1000}, {0, -100, 1000}, white,
                              0.25f, 0.5f, 0.75f, 1.0f);
  for (int i = 0; i < 700; ++i)
    g2DStuff.AddTriSpriteQuad(5, {0, 0, 1000}, {1, 0, 1000}, {1, 1, 1000}, {0, 1, 1000}, white);
  g2DStuff.RenderTriSprites(camera);
  ASSERT_EQ(batch.draws.size(), 2u);
  const auto& v = batch.draws[0].vertices;
  // The second triangle (c0, c2, c3) comes first.
  EXPECT_FLOAT_EQ(v[1].x, 320 + 44.8f);
  EXPECT_FLOAT_EQ(v[1].y, 240 + 44.8f);
  EXPECT_TRUE(v[0].u == 0.25f && v[0].v == 0.5f && v[1].u == 0.75f && v[1].v == 1.0f && v[2].u == 0.25f);
  EXPECT_TRUE(v[4].u == 0.75f && v[4].v == 0.5f);
  // One kind draws at most 1363 triangles per call and the other 37 are discarded. As 1363 is odd,
  // one of the quads is drawn with only one of its triangles.
  EXPECT_EQ(batch.draws[1].vertices.size(), 3u * 1363);  // 1400 triangles queued
  EXPECT_EQ(g2DStuff.triKinds[5].queue.count, 0);
}

TEST_F(Sprites, KindMaterialsAreNamedAfterTheirTextures) {
  DialogCapture dialogs;
  // After this call the zoom kinds have their named materials; InitTriSprites does the same for
  // the triangle kinds.
  FlushZoomSprites();
  InitTriSprites();
  EXPECT_TRUE(dialogs.texts.empty());
  EXPECT_STREQ(g2DStuff.zoomKinds[0].material.name, "smoke001_zmat");
  EXPECT_EQ(g2DStuff.zoomKinds[0].material.flags, 0x8029u);
  EXPECT_EQ(g2DStuff.zoomKinds[16].material.flags, 0x8020u);
  EXPECT_STREQ(g2DStuff.triKinds[5].material.name, "Regen_zmat");
  // Tri kind 0 and zoom kind 6 share one name entry.
  EXPECT_EQ(g2DStuff.triKinds[0].material.name, g2DStuff.zoomKinds[6].material.name);
  EXPECT_EQ(gMaterialNames.count, 17 + 5);
  for (const auto& k : g2DStuff.triKinds) EXPECT_EQ(k.materialReady, 1);

  // A full material table stops the family at the first refusal.
  ClearMaterials();
  E3D_material m{};
  // Leaves two free entries. Kinds 0 and 1 take them, and kind 2 is the first to be refused.
  for (int i = 0; i < kMaxMaterialNames - 2; ++i)
    CreateMat(&m, "t", ("other" + std::to_string(i)).c_str(), 0);
  InitTriSprites();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(dialogs.texts[1], "InitTriSprites: Couldnt Create Material with Texture 'kondens'");
  EXPECT_EQ(g2DStuff.triKinds[1].materialReady, 1);
  // Both kinds were ready after the first InitTriSprites, so a zero here shows that the old state
  // does not survive a failed run.
  EXPECT_EQ(g2DStuff.triKinds[2].materialReady, 0);
  EXPECT_EQ(g2DStuff.triKinds[5].materialReady, 0);
}

TEST_F(Sprites, BoxesCopyTheirTextAndClearOnlyTheScreenPart) {
  g2DStuff.InitCharWidths();
  EXPECT_EQ(g2DStuff.charWidths[std::uint8_t('H')], 6);
  EXPECT_EQ(g2DStuff.charWidths[0xE4], 5);  // a high code measures as a
  char caption[16];
  std::strcpy(caption, "Hi");
  // The box runs past the right edge and begins above the screen, so only x 600 to 640 and y 0 to
  // 20 can be cleared.
  g2DStuff.AddBox(600, -10, 100, 30, caption, 0xFF112233, 0xFFFFFFFF);
  std::strcpy(caption, "gone");  // the caller's buffer changes before the flush
  // Without an area there is nothing to clear or centre on, and the text is printed exactly at the
  // given point.
  g2DStuff.AddBox(5, 6, 0, 0, "at", 0, 0xFF00FF00);
  // A null text is allowed: the area is cleared and no text entry is made, which leaves two clears
  // and two texts for three boxes.
  g2DStuff.AddBox(1, 1, 10, 10, nullptr, 0xFF000000, 0);
  ASSERT_EQ(E3D_start_scene(), d3d8::S_OK);
  setup.log->Clear();
  g2DStuff.Flush2DStuff();
  EXPECT_TRUE(setup.log->Contains("Clear 1 0x1 0xff112233 1 0"));
  EXPECT_EQ(setup.log->Count("Clear 1"), 2);
  EXPECT_EQ(g2DStuff.boxes.count, 0);
  ASSERT_EQ(gI3DText.count, 2);
  EXPECT_EQ(std::string(gI3DText.chars + gI3DText.entries[0].first, 2), "Hi");
  // Centred: x + w / 2 - (6 + 4) / 2, one pixel below the top.
  EXPECT_EQ(gI3DText.entries[0].x, 600 + 50 - 5);
  EXPECT_EQ(gI3DText.entries[0].y, -9);
  EXPECT_EQ(gI3DText.entries[1].x, 5);
  EXPECT_EQ(gI3DText.entries[1].y, 6);
  E3D_end_scene();
}

// Boxes at the ends of the int range clear and print only what lies on screen.
TEST_F(Sprites, BoxesAtTheEndsOfTheIntRangeDoNotWrap) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  g2DStuff.InitCharWidths();
  // Left plus width exceeds the int range. A wrapped sum would be negative and put the right edge
  // on the wrong side of the screen.
  g2DStuff.AddBox(kMax - 10, kMax - 10, kMax, kMax, "far", 0xFF010101, 0);  // wholly off screen
  // The right edge is kMin + kMax = -1, just left of the screen, so this box clears nothing.
  g2DStuff.AddBox(kMin, kMin, kMax, kMax, "wide", 0xFF020202, 0);           // from far left to x -1
  g2DStuff.AddBox(-10, -10, kMax, kMax, nullptr, 0xFF030303, 0);            // covers the screen
  ASSERT_EQ(E3D_start_scene(), d3d8::S_OK);
  setup.log->Clear();
  g2DStuff.Flush2DStuff();
  EXPECT_EQ(setup.log->Count("Clear 1"), 1);
  EXPECT_TRUE(setup.log->Contains("Clear 1 0x1 0xff030303 1 0"));
  ASSERT_EQ(gI3DText.count, 2);
  // Half the width added to kMax - 10 is beyond the range, so the text position stops at kMax. For
  // y only one pixel is added, giving kMax - 9.
  EXPECT_EQ(gI3DText.entries[0].x, kMax);
  EXPECT_EQ(gI3DText.entries[0].y, kMax - 9);
  EXPECT_LT(gI3DText.entries[1].x, 0);
  E3D_end_scene();
}

TEST_F(Sprites, LabelsBehindTheCameraAreNotPrinted) {
  ASSERT_EQ(E3D_start_scene(), d3d8::S_OK);
  g2DStuff.Add3DText(0, 0, 1000, "front %ld", 1);
  // Projection would also give a point behind the camera a place on the screen, so the label has
  // to be dropped by its depth.
  g2DStuff.Add3DTextColor(0, 0, -1000, 0xFF00FF00, "behind");
  g2DStuff.Add3DLine(0, 0, 1000, 10, 0, 1000, 0xFFFFFFFF);
  g2DStuff.Add3DCircle(0, 0, 1000, 10, 0xFFFFFFFF);
  setup.log->Clear();
  g2DStuff.Flush3DStuff(camera);
  ASSERT_EQ(gI3DText.count, 1);
  // Add3DText takes no colour argument and prints in opaque red.
  EXPECT_EQ(gI3DText.entries[0].colour, 0xFFFF0000u);
  EXPECT_EQ(gI3DText.entries[0].x, 320 - E3D_get_text_width("front 1") / 2);
  // One line and the circle's 25 segments in one line list.
  EXPECT_TRUE(setup.log->Contains("DrawPrimitiveUP 2 26 20"));
  // The queues are empty afterwards, including the label that was not printed.
  EXPECT_EQ(g2DStuff.labels3D.count + g2DStuff.lines3D.count + g2DStuff.circles3D.count, 0);
  E3D_end_scene();
}

}  // namespace

namespace {

// Same set-up as Sprites but without a CaptureBatch, so the batches go on to the engine and show
// up in the device log.
class SpritesOnDevice : public RecordingEngine {
 protected:
  void SetUp() override {
    StartEngine();
    gScreenWidth = 640, gScreenHeight = 480;
    g2DAspectWidth = 640 * 0.7f;
    frames = 5;
    g2DStuff.framesSinceLevelLoad = &frames;
    camera.SetIdentity();
  }
  void TearDown() override {
    g2DStuff.framesSinceLevelLoad = nullptr;
    RecordingEngine::TearDown();
  }
  std::int32_t frames = 0;
  cMatrix camera;
};

// Triangles the device was asked to draw, however the engine splits its batches.
int TrianglesDrawn(const d3d8::CallLog& log) {
  int total = 0;
  for (const std::string& l : log.lines) {
    unsigned type, min, count, start, triangles;
    // The literal prefix must match and all five numbers must be read; other log lines yield fewer
    // fields and are skipped.
    if (std::sscanf(l.c_str(), "DrawIndexedPrimitive %u %u %u %u %u", &type, &min, &count, &start,
                    &triangles) == 5)
      total += int(triangles);
  }
  return total;
}

TEST_F(SpritesOnDevice, KindsReachTheDeviceWithinTheBatchLimits) {
  FlushZoomSprites();
  InitTriSprites();
  ASSERT_EQ(E3D_start_scene(), d3d8::S_OK);
  for (int i = 0; i < 700; ++i)
    g2DStuff.AddZoomSprite(2, {float(i % 50), 0, 1000}, 2, 2, cColor{0xFFFFFFFF}, 1, 0);
  g2DStuff.AddZoomSprite(9, {0, 0, 1000}, 2, 2, cColor{0xFFFFFFFF}, 1, 0);
  setup.log->Clear();
  g2DStuff.RenderZoomSprites(camera);
  // Kind 2 is cut to 680 quads and kind 9 adds its single one: 1360 + 2 triangles. The limit
  // applies to each kind on its own.
  EXPECT_EQ(TrianglesDrawn(*setup.log), 2 * 680 + 2);
  // No lock was refused, so a full batch also fits the engine's real buffers and not just those of
  // the capture class.
  EXPECT_EQ(g2DStuff.lockFailedIndices + g2DStuff.lockFailedVertices, 0);
  EXPECT_EQ(g2DStuff.zoomKinds[2].queue.count, 0);

  // 1400 rectangles ask for 2800 triangles, of which a single call draws 1363.
  for (int i = 0; i < 1400; ++i) g2DStuff.AddTriSpriteRect(3, {0, 0, 1000}, 1, 1, 0, 0, cColor{0xFFFFFFFF});
  setup.log->Clear();
  g2DStuff.RenderTriSprites(camera);
  EXPECT_EQ(TrianglesDrawn(*setup.log), 1363);
  E3D_end_scene();
}

}  // namespace
