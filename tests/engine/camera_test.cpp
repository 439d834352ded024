#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/static_lights.h"

namespace {

// The eye at the origin looking along +z; a 640 x 480 view with focal length 640.
class Culling : public ::testing::Test {
 protected:
  void SetUp() override {
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    E3D_set_camera(eye, axes);
    I3D_set_frustum(0, 0, 640, 480, 640, 10000);
    E3D_start_objects();
    gE3D.dynamic_lighting = 0;
  }
  void TearDown() override {
    E3D_start_objects();
    E3D_clear_static_lights();
    gE3D.dynamic_lighting = 0;
  }
  E3D_node& Leaf(float x, float y, float z, float r, std::uint32_t flags = kNodeMeshMask) {
    nodes_.emplace_back();
    E3D_node& n = nodes_.back();
    n.flags = flags;
    n.centre[0] = x, n.centre[1] = y, n.centre[2] = z;
    n.radius = r;
    return n;
  }
  E3D_node& Group(E3D_node* a, E3D_node* b, int axis, float split, std::uint32_t flags = kNodeGroup) {
    E3D_node& n = Leaf(0, 0, 1000, 5000, flags);
    n.first_child = a, n.second_child = b, n.split_axis = axis, n.split_value = split;
    return n;
  }
  std::vector<const E3D_node*> Queued() const {
    std::vector<const E3D_node*> out;
    for (int i = 0; i < gI3DQueue.count; ++i) out.push_back(gI3DQueue.entries[i].node);
    return out;
  }
  std::uint32_t FlagsOf(int i) const { return gI3DQueue.entries[i].clip_flags; }

  std::deque<E3D_node> nodes_;
};

TEST_F(Culling, SpheresAgainstTheSixPlanes) {
  struct Case {
    float x, y, z, r;
    bool queued;
    std::uint32_t out;  // with 0x7 requested
  } cases[] = {
      {0, 0, 1000, 10, true, 0},         // wholly inside
      {0, 0, 630, 10, true, kClipNear},  // z + r exactly at the near plane
      {0, 0, 629, 10, false, 0},         // just behind it
      {0, 0, 9995, 10, true, kClipFar},  // crosses the far plane
      {0, 0, 10011, 10, false, 0},
      {500, 0, 1000, 10, true, kClipSides},  // crosses the right plane (x = z / 2)
      {600, 0, 1000, 10, false, 0},
      {0, -380, 1000, 10, true, kClipSides},  // crosses the bottom plane (y = -3z / 8)
      {0, 420, 1000, 10, false, 0},
  };
  for (const Case& c : cases) {
    E3D_start_objects();
    E3D_node& n = Leaf(c.x, c.y, c.z, c.r);
    EXPECT_EQ(E3D_draw_object(&n, 0x7), c.queued ? 1 : 0) << c.x << " " << c.y << " " << c.z;
    ASSERT_EQ(gI3DQueue.count, c.queued ? 1 : 0);
    if (c.queued) {
      EXPECT_EQ(FlagsOf(0), c.out) << c.x << " " << c.y << " " << c.z;
    }
  }
}

TEST_F(Culling, FlagsZeroQueueTheWholeTreeUntested) {
  E3D_node& behind = Leaf(0, 0, -5000, 1);
  E3D_node& beside = Leaf(90000, 0, 10, 1);
  E3D_node& root = Group(&behind, &beside, 0, 0);
  E3D_draw_object(&root, 0);
  EXPECT_EQ(Queued().size(), 2u);
  EXPECT_EQ(FlagsOf(0), 0u);
}

TEST_F(Culling, GuardBandBitFollowsTheGuardPlanesUnless0x20) {
  // The right guard plane at x = 0.75 z, the others far out.
  gE3D.guard_left = -1000, gE3D.guard_right = 800, gE3D.guard_top = -1000, gE3D.guard_bottom = 1480;
  I3D_set_frustum(0, 0, 640, 480, 640, 10000);
  E3D_node& inside_band = Leaf(500, 0, 1000, 10);  // crosses the side plane, not the guard band
  E3D_node& crossing = Leaf(600, 0, 1000, 200);    // reaches the guard band too
  E3D_draw_object(&inside_band, 0x9);
  E3D_draw_object(&crossing, 0x9);
  E3D_draw_object(&inside_band, 0x29);
  ASSERT_EQ(gI3DQueue.count, 3);
  EXPECT_EQ(FlagsOf(0), kClipSides);
  EXPECT_EQ(FlagsOf(1), kClipSides | kClipGuardBand);
  EXPECT_EQ(FlagsOf(2), 0x29u);  // 0x8 passes through with 0x20
  gE3D.guard_left = gE3D.guard_right = gE3D.guard_top = gE3D.guard_bottom = 0;
}

TEST_F(Culling, InsideAPlaneClearsItsTestForTheSubtree) {
  E3D_node& a = Leaf(0, 0, 1000, 10);
  E3D_node& root = Group(&a, nullptr, 0, 0);
  root.radius = 50, root.centre[2] = 1000;
  E3D_draw_object(&root, 0x7 | 0x1000000);
  ASSERT_EQ(gI3DQueue.count, 1);
  EXPECT_EQ(FlagsOf(0), 0x1000000u);  // other bits pass through
}

TEST_F(Culling, ChildrenAreVisitedNearerSideFirst) {
  E3D_node& low = Leaf(-100, 0, 1000, 10);
  E3D_node& high = Leaf(100, 0, 1000, 10);
  E3D_node& root = Group(&low, &high, 0, -50);  // the camera (x = 0) is on the high side
  E3D_draw_object(&root, 0x7);
  EXPECT_EQ(Queued(), (std::vector<const E3D_node*>{&high, &low}));
  E3D_start_objects();
  root.split_value = 50;
  E3D_draw_object(&root, 0x7);
  EXPECT_EQ(Queued(), (std::vector<const E3D_node*>{&low, &high}));
}

TEST_F(Culling, MergedGroupIsOneEntryWhenAllChildrenAreVisible) {
  E3D_node& a = Leaf(-100, 0, 1000, 10);
  E3D_node& b = Leaf(100, 0, 1000, 10);
  E3D_node& merged = Group(&a, &b, 0, 0, kNodeGroup | kNodeMeshMask | kNodeObjectOrigin);
  merged.centre[2] = 1000, merged.radius = 200;
  // Crossing a side plane, the group is walked; both children visible: one entry, the group's.
  merged.centre[0] = 0;
  E3D_node& wide = Group(&a, &b, 0, 0, kNodeGroup | kNodeMeshMask | kNodeObjectOrigin);
  wide.centre[2] = 1000, wide.radius = 600;
  EXPECT_EQ(E3D_draw_object(&wide, 0x7), 1);
  EXPECT_EQ(Queued(), std::vector<const E3D_node*>{&wide});

  // One child culled: the other child's entry stays and the group is not queued.
  E3D_start_objects();
  b.centre[0] = 5000;
  EXPECT_EQ(E3D_draw_object(&wide, 0x7), 0);
  EXPECT_EQ(Queued(), std::vector<const E3D_node*>{&a});

  // Wholly inside: not walked at all.
  E3D_start_objects();
  EXPECT_EQ(E3D_draw_object(&merged, 0x7), 1);
  EXPECT_EQ(Queued(), std::vector<const E3D_node*>{&merged});
}

TEST_F(Culling, PartOfAnOriginUsesTheOriginCentre) {
  E3D_node& part = Leaf(100, 0, 1000, 10, kNodeMeshMask | kNodeInOrigin);
  E3D_node& gone = Leaf(0, 0, -5000, 10);
  E3D_node& origin = Group(&part, &gone, 0, 0, kNodeGroup | kNodeMeshMask | kNodeObjectOrigin);
  origin.centre[0] = 7, origin.centre[2] = 900, origin.radius = 600;
  E3D_draw_object(&origin, 0x7);
  // With one child culled the group stays unqueued; its part is queued at the origin's centre.
  ASSERT_EQ(gI3DQueue.count, 1);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].position[0], 7);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].position[2], 900);
}

TEST_F(Culling, OccludersAndNeverQueuedNodesStayOutOfTheQueue) {
  E3D_node& occluder = Leaf(0, 0, 1000, 10, kNodeMeshMask | kNodeSpecialCull);
  E3D_node& hidden = Leaf(0, 0, 1000, 10, kNodeMeshMask | kNodeNeverQueued);
  EXPECT_EQ(E3D_draw_object(&occluder, 0x107), 0);
  EXPECT_EQ(E3D_draw_object(&hidden, 0x7), 0);
  EXPECT_EQ(gI3DQueue.count, 0);
  // Without the occlusion bit an occluder-only node is an ordinary mesh.
  EXPECT_EQ(E3D_draw_object(&occluder, 0x7), 1);
}

TEST_F(Culling, AFullQueueDropsNodesButStillAnswersQueued) {
  E3D_node& n = Leaf(0, 0, 1000, 10);
  for (int i = 0; i < kE3DQueueEntries; ++i) ASSERT_EQ(E3D_draw_object(&n, 0x7), 1);
  EXPECT_EQ(E3D_draw_object(&n, 0x7), 1);
  EXPECT_EQ(gI3DQueue.count, kE3DQueueEntries);
}

TEST_F(Culling, LitNodesGetTheirStaticLightsOnlyWithDynamicLighting) {
  E3D_clear_static_lights();
  E3D_light* l = E3D_add_static_light();
  l->position[0] = 0, l->position[1] = 0, l->position[2] = 1000, l->colour = 0xFFFFFF;
  E3D_init_light(l, 100, 0.5f);
  E3D_build_static_lights();
  E3D_node& lit = Leaf(0, 0, 1000, 10, kNodeMeshMask | kNodePointLights);
  E3D_node& plain = Leaf(0, 0, 1000, 10);
  E3D_draw_object(&lit, 0x7);
  gE3D.dynamic_lighting = 1;
  E3D_draw_object(&lit, 0x7);
  E3D_draw_object(&plain, 0x7);
  ASSERT_EQ(gI3DQueue.count, 3);
  EXPECT_EQ(gI3DQueue.entries[0].light_count, 0);
  EXPECT_EQ(gI3DQueue.entries[1].light_count, 1);
  EXPECT_EQ(gI3DQueue.entries[1].lights[0], l);
  EXPECT_EQ(gI3DQueue.entries[2].light_count, 0);
}

TEST_F(Culling, CameraRotationAndPositionGiveCameraSpace) {
  // Looking along +x from (100, 0, 0): camera z is world x.
  const float eye[3] = {100, 0, 0}, axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  E3D_set_camera(eye, axes);
  E3D_node& ahead = Leaf(1100, 0, 0, 10);
  E3D_node& behind = Leaf(-900, 0, 0, 10);
  E3D_draw_object(&ahead, 0x7);
  E3D_draw_object(&behind, 0x7);
  ASSERT_EQ(gI3DQueue.count, 1);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].position[2], 1000);
}

TEST_F(Culling, PointsInTheEyesPlaneProjectToFiniteValues) {
  const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (float z : {0.0f, -0.0f, 1e-9f}) {
    const float p[3] = {100, -50, z};
    E3D_screen_point s{};
    E3D_project_point(axes, eye, p, &s);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.rhw)) << z;
  }
  const float ahead[3] = {0, 0, 1000};
  E3D_screen_point s{};
  E3D_project_point(axes, eye, ahead, &s);
  EXPECT_FLOAT_EQ(s.rhw, 0.001f);
}

}  // namespace
