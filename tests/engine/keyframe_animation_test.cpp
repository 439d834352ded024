/*
 * Checks bone animation by building small 3di scenes in memory, loading them and comparing the
 * computed bone matrices and queued meshes with hand-worked values. The fixture loads a one-object
 * rig and hands each test an instance whose fields are raw bytes in the loaded image. Tests write
 * a time, weight or tick there, call the engine, then read results back from the same bytes.
 * Drawing reuses bone matrices while the instance's computed flag is set, so a test that changes
 * the time must clear it before drawing again. The later tests damage the written file and require
 * the engine to refuse it or carry on without the bad data.
 */
#include "engine/keyframe_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/camera.h"
#include "engine/collision_queries.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "render_fixture.h"
#include "writers/write_3di.h"

namespace {

using writers::Scene3diAnimation;
using writers::Scene3diChannel;
using writers::Scene3diSequence;

// Channels 0 to 2 of a bone move it along x, y and z, and 3 to 5 turn it about x, y and z, so 5
// pairs with rotation_scale[2].
constexpr int kPosX = 0, kRotZ = 5;

// Makes one set of empty channels per bone, so a bone stays at its base until a test fills a
// channel in. The count has to match the size of the animation's bone table.
Scene3diSequence Sequence(size_t bones) {
  Scene3diSequence q;
  q.channels.resize(bones);
  return q;
}

// One animated object at (0, 0, 1000) whose model has one mesh slot showing a
// bone-grouped square.
struct Rig {
  writers::Scene3di scene;
  int mesh = -1, node = -1;

  explicit Rig(const Scene3diAnimation& a) {
    scene.materials.resize(1);
    mesh = writers::add_mesh_leaf(scene, writers::square_vertices(0, 0, 1), {0, 1, 2, 0, 2, 3}, 0, 0x400);
    scene.vertex_data.back().bone_groups = {{0, 4}};
    writers::Scene3diNode n;
    n.flags = kNodeAnimated;
    n.centre[2] = 1000;
    n.radius = 1;
    n.animation = 0;
    scene.nodes.push_back(n);
    node = int(scene.nodes.size()) - 1;
    scene.objects.push_back({"rig", node});
    scene.animations.push_back(a);
    // The default slot is added only when the test gave none, so a test with its own slots gets
    // exactly those, with unchanged slot numbers.
    if (scene.animations[0].slots.empty()) scene.animations[0].slots.push_back({1, {mesh}});
  }
};

class Animation : public ::testing::Test {
 protected:
  void SetUp() override {
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    E3D_set_camera(eye, axes);
    I3D_set_frustum(0, 0, 640, 480, 640, 10000);
    E3D_start_objects();
  }
  // The queue is global and its entries point into the loaded model, so it is emptied before the
  // next test can see them.
  void TearDown() override { E3D_start_objects(); }

  // Loads the rig and opens its instance with an identity camera-space transform.
  I3D_animation_instance Load(const Scene3diAnimation& a) {
    Rig rig(a);
    h_ = scenes_.Load(rig.scene);
    root_ = h_ ? E3D_get_object(h_, 0) : nullptr;
    I3D_animation_instance inst;
    // The ASSERT macros work only in functions returning void, so this one can only EXPECT. A
    // failed load therefore runs on, and the check for an empty image below keeps the copy from
    // writing through an unfilled instance.
    EXPECT_EQ(I3D_find_animation(root_, &inst), 1);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (!inst.image.empty()) std::memcpy(inst.image.data() + inst.at + kInstanceTransform, identity, 48);
    return inst;
  }
  static float GetFloat(const I3D_animation_instance& i, size_t field) {
    float v;
    std::memcpy(&v, i.image.data() + i.at + field, 4);
    return v;
  }
  static uint32_t GetWord(const I3D_animation_instance& i, size_t field) {
    uint32_t v;
    std::memcpy(&v, i.image.data() + i.at + field, 4);
    return v;
  }
  // Copies four bytes whatever T is, so the argument must be a 4-byte type: 1.0f is right, while
  // 1.0 would store half of a double. The image is a view of the loaded model, so what is written
  // here is also seen when the object is drawn through root_.
  template <class T>
  static void Put(I3D_animation_instance& i, size_t field, T v) {
    std::memcpy(i.image.data() + i.at + field, &v, 4);
  }
  // Copies twelve floats: m[0] to m[8] are the rotation rows and m[9] to m[11] the position.
  static void Bone(const I3D_animation_instance& i, int b, float m[12]) {
    std::memcpy(m, i.image.data() + i.at + kInstanceBoneMatrices + kBoneMatrixBytes * b, 48);
  }

  LoadedScenes scenes_;
  E3D_3di_handle* h_ = nullptr;
  E3D_node* root_ = nullptr;
};

TEST_F(Animation, RunsHoldTheirLastKeyAndReachIntoTheNextRunAtTheirEnd) {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.sequences.push_back(Sequence(1));
  // Each run is a list of keys and the number of frames it lasts. The first lasts five frames with
  // two keys, so 10 serves frame 0 and 20 serves frames 1 to 4; the second gives 30 to frame 5.
  a.sequences[0].channels[0][kPosX] = {{{10, 20}, 5}, {{30}, 1}};
  I3D_animation_instance inst = Load(a);
  const size_t keys = I3D_sequence_keys(inst, inst.sequences);
  ASSERT_NE(keys, 0u);
  struct Case {
    int frame;
    float key0, key1;
  } cases[] = {{0, 10, 20},
               {1, 20, 20},
               {2, 20, 20},
               {3, 20, 20},
               {4, 20, 30},
               // The chain ends after its second run: its key is held.
               {5, 30, 30},
               {9, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    float p[3];
    // The third argument picks the key at the frame (0) or the one after it (1). At frame 4 these
    // are 20, the held key, and 30, taken from the start of the next run.
    I3D_evaluate_position_keys(inst, c.frame, 0, inst.bones, keys, p);
    EXPECT_FLOAT_EQ(p[0], c.key0);
    I3D_evaluate_position_keys(inst, c.frame, 1, inst.bones, keys, p);
    EXPECT_FLOAT_EQ(p[0], c.key1);
  }
}

TEST_F(Animation, ChannelWithoutKeysGivesItsBasePlusItsController) {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.bones[0].position_base[0] = 1, a.bones[0].position_base[1] = 2, a.bones[0].position_base[2] = 3;
  // Ties the bone's y to controller 0. Input 255 is the full range of 0 to 10, so y becomes 2 + 10
  // = 12, while x and z keep their bases of 1 and 3.
  a.bones[0].position_controller[1] = 0;
  a.controllers.push_back({2, 0, 10, 3});  // position y from input byte 3
  a.inputs[3] = 255;
  a.sequences.push_back(Sequence(1));
  I3D_animation_instance inst = Load(a);
  // The bone has no keys, so the time must not matter, whether it is zero, between frames or far
  // beyond the end.
  for (float t : {0.0f, 3.5f, 250.0f}) {
    Put(inst, kInstanceTimeA, t);
    ASSERT_EQ(I3D_compute_bones(inst), 1);
    float m[12];
    Bone(inst, 0, m);
    EXPECT_FLOAT_EQ(m[9], 1);
    EXPECT_FLOAT_EQ(m[10], 12);
    EXPECT_FLOAT_EQ(m[11], 3);
  }
  EXPECT_EQ(GetWord(inst, kInstanceBonesComputed), 1u);
}

TEST_F(Animation, TimeBetweenFramesInterpolatesFromItsWholeFrame) {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.sequences.push_back(Sequence(1));
  a.sequences[0].channels[0][kPosX] = {{{0, 10, 20, 30}, 4}};
  I3D_animation_instance inst = Load(a);
  // Whole frame 2 has key 20 and the next key is 30, so x is 20 + 0.75 * 10 = 27.5.
  Put(inst, kInstanceTimeA, 2.75f);
  ASSERT_EQ(I3D_compute_bones(inst), 1);
  float m[12];
  Bone(inst, 0, m);
  EXPECT_FLOAT_EQ(m[9], 27.5f);
  // Before the start is the first frame.
  Put(inst, kInstanceTimeA, -3.0f);
  // The computed flag is still set from the call above, yet the matrices change: calling
  // I3D_compute_bones directly always recomputes, and only the drawing path skips the work.
  ASSERT_EQ(I3D_compute_bones(inst), 1);
  Bone(inst, 0, m);
  EXPECT_FLOAT_EQ(m[9], 0);
}

TEST_F(Animation, BlendWeightChoosesOrMixesTheSecondSequence) {
  // A: at rest at the origin; B: at x = 100, turned 90 degrees about z.
  Scene3diAnimation a;
  a.bones.resize(1);
  a.sequences.push_back(Sequence(1));
  a.sequences.push_back(Sequence(1));
  a.sequences[1].channels[0][kPosX] = {{{100}, 1}};
  a.sequences[1].channels[0][kRotZ] = {{{15708}, 1}};
  // Rotation keys are integers that this scale turns into radians: 15708 * 0.0001 = 1.5708, a
  // quarter turn.
  a.bones[0].rotation_scale[2] = 0.0001f;
  I3D_animation_instance inst = Load(a);
  // A weight of 0.995 gives B alone, x = 100 and not 99.5, while 0.5 gives the midpoint in both
  // position and angle. At weight 0 sequence B is not consulted, so the invalid number 7 stays.
  // With a weight that needs B, -2 is replaced by 0, and A blended with itself remains at rest.
  struct Case {
    float weight;
    int sequence_b;
    float x, angle;
    int b_afterwards;  // sequence B's number after the computation
  } cases[] = {{0.995f, 1, 100, 1.5708f, 1}, {0.5f, 1, 50, 0.7854f, 1}, {0, 7, 0, 0, 7}, {0.5f, -2, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    Put(inst, kInstanceBlendWeight, c.weight);
    Put(inst, kInstanceSequenceB, c.sequence_b);
    ASSERT_EQ(I3D_compute_bones(inst), 1);
    float m[12];
    Bone(inst, 0, m);
    EXPECT_NEAR(m[9], c.x, 1e-3);
    // Row 0 is where the bone's x axis goes.
    EXPECT_NEAR(std::atan2(m[1], m[0]), c.angle, 1e-3);
    EXPECT_EQ(int32_t(GetWord(inst, kInstanceSequenceB)), c.b_afterwards);
  }
}

TEST_F(Animation, RootLockZeroesTheLockedBonesAxes) {
  Scene3diAnimation a;
  a.bones.resize(2);
  a.bones[1].parent = 0;
  a.sequences.push_back(Sequence(2));
  Scene3diSequence& q = a.sequences[0];
  // Bit 0 locks x and bit 2 locks z. Bit 1 is clear, so y keeps its keys.
  q.root_lock = 0x1 | 0x4;
  q.locked_bone = 1;
  // Both bones get the same keys (5, 6, 7), so without the lock the child would end at twice the
  // parent's position, (10, 12, 14).
  for (int b = 0; b < 2; ++b)
    for (int c = 0; c < 3; ++c) q.channels[b][c] = {{{int16_t(5 + c)}, 1}};
  I3D_animation_instance inst = Load(a);
  ASSERT_EQ(I3D_compute_bones(inst), 1);
  float m[12];
  Bone(inst, 1, m);
  // The parent stays at (5, 6, 7); the locked child adds only its y.
  EXPECT_FLOAT_EQ(m[9], 5);
  EXPECT_FLOAT_EQ(m[10], 12);
  EXPECT_FLOAT_EQ(m[11], 7);
}

TEST_F(Animation, AngleStepControllerTurnsInputBytesIntoRadians) {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.bones[0].rotation_controller[2] = 0;
  a.controllers.push_back({0x8000 | 8, 0, 0, 2});
  a.controllers.push_back({1, 0, 8, 16});  // the blend input: 32 / 64 of the way
  a.controllers.push_back({64, 5, 5, 0});  // no kind: nothing is stored
  // For this kind of controller a byte spans a full turn in 256 steps, so 64 is a quarter turn,
  // 1.5707963 radians.
  a.inputs[2] = 64;
  a.blend_input = 32;
  a.sequences.push_back(Sequence(1));
  I3D_animation_instance inst = Load(a);
  // Controller values are four bytes apart, so this marks the third one. It has to survive the
  // update, because a controller of no known kind leaves its value alone.
  Put(inst, kInstanceControllerValues + 8, 123.0f);
  I3D_update_controllers(inst);
  EXPECT_FLOAT_EQ(GetFloat(inst, kInstanceControllerValues), 1.5707963f);
  // The blend input of 32 is half of 64, which on the range 0 to 8 gives 4.
  EXPECT_FLOAT_EQ(GetFloat(inst, kInstanceControllerValues + 4), 4);
  EXPECT_FLOAT_EQ(GetFloat(inst, kInstanceControllerValues + 8), 123);
  ASSERT_EQ(I3D_compute_bones(inst), 1);
  float m[12];
  Bone(inst, 0, m);
  // After a quarter turn about z the bone's x axis points along y, so row 0 is (0, 1, 0).
  EXPECT_NEAR(m[0], 0, 1e-5);
  EXPECT_NEAR(m[1], 1, 1e-5);
}

TEST(AnimationMath, SlerpOfOppositeQuaternionsStaysOnTheSameRotation) {
  const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  for (float t : {0.0f, 0.5f, 1.0f}) {
    // Declared inside the loop because I3D_slerp flips its second argument in place; a shared one
    // would be opposite to q on the first pass only. Since q and -q are the same rotation, mixing
    // them without the flip would cancel to zero at t = 0.5.
    float minus[4] = {-0.5f, -0.5f, -0.5f, -0.5f}, out[4];
    I3D_slerp(q, minus, t, out);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], q[i]) << t;
    // The caller's second quaternion is turned onto the first one's side.
    EXPECT_FLOAT_EQ(minus[0], 0.5f);
  }
  const float rest[4] = {0, 0, 0, 1};
  // This quaternion turns 90 degrees about z. Halfway is 45 degrees, and as quaternions hold half
  // angles the expected values use 22.5 degrees, 0.3926991 radians.
  float quarter[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}, half[4];
  I3D_slerp(rest, quarter, 0.5f, half);
  EXPECT_NEAR(half[2], std::sin(0.3926991f), 1e-6);
  EXPECT_NEAR(half[3], std::cos(0.3926991f), 1e-6);
}

TEST(AnimationMath, EulerAnglesTurnAboutXThenYThenZ) {
  const float angles[3] = {0.4f, -0.9f, 1.3f};
  float q[4], m[9];
  I3D_euler_to_quaternion(angles, q);
  I3D_quaternion_to_matrix(q, m);
  // Row vectors: p · Rx · Ry · Rz.
  float r[3][9];
  // Builds each single-axis rotation with the function under test, leaving the other two angles at
  // zero. Their product then checks only the order in which the combined call applies them.
  for (int axis = 0; axis < 3; ++axis) {
    float one[3] = {0, 0, 0}, qa[4];
    one[axis] = angles[axis];
    I3D_euler_to_quaternion(one, qa);
    I3D_quaternion_to_matrix(qa, r[axis]);
  }
  // Row-major 3x3 product a * b. With row vectors the left factor acts first, so the calls below
  // must multiply x by y and then by z.
  auto mul = [](const float* a, const float* b, float* out) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  };
  float xy[9], xyz[9];
  mul(r[0], r[1], xy);
  mul(xy, r[2], xyz);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], xyz[i], 1e-5) << i;
  // The series is the half-angle sine and cosine to single precision.
  EXPECT_NEAR(q[3] * q[3] + q[0] * q[0] + q[1] * q[1] + q[2] * q[2], 1, 1e-5);
  const float about_z[3] = {0, 0, 1.3f};
  I3D_euler_to_quaternion(about_z, q);
  EXPECT_NEAR(q[2], std::sin(0.65f), 1e-6);
  EXPECT_NEAR(q[3], std::cos(0.65f), 1e-6);
  float p[3];
  // The rows send x to +y and y to -x, then (10, 20, 30) is added: (1, 2, 3) becomes (-2 + 10, 1 +
  // 20, 3 + 30) = (8, 21, 33).
  const float point[3] = {1, 2, 3}, t[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30};
  I3D_transform_point(point, t, p);
  EXPECT_FLOAT_EQ(p[0], 8);
  EXPECT_FLOAT_EQ(p[1], 21);
  EXPECT_FLOAT_EQ(p[2], 33);
  // The differences of 0.0009 and 0.0011 lie on either side of the tolerance of about 0.001 per
  // component.
  const float a0[3] = {1, 2, 3}, near_a0[3] = {1.0009f, 2, 3}, far_a0[3] = {1, 2, 3.0011f};
  EXPECT_TRUE(I3D_vectors_equal(a0, near_a0));
  EXPECT_FALSE(I3D_vectors_equal(a0, far_a0));
}

TEST_F(Animation, MeshVariantFollowsTheTickCounter) {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.sequences.push_back(Sequence(1));
  // Load builds its own rig in the same order, so the mesh index found here holds there too. The
  // probe adds its default slot to its own copy, leaving a.slots empty for the two below.
  Rig probe(a);  // for the mesh's node index
  // Each variant lasts two ticks, and -1 is a variant without a mesh.
  a.slots.push_back({2, {probe.mesh, -1, probe.mesh}});
  a.slots.push_back({0, {probe.mesh}});  // never ticks
  I3D_animation_instance inst = Load(a);
  // The result is the variant's offset in the image, with 0 meaning none. The first call gives
  // variant 0, from which the other offsets are counted in steps of kVariantSize.
  const uint32_t first = uint32_t(I3D_select_mesh_variant(inst, 0));
  ASSERT_NE(first, 0u);
  // The variant is tick / 2, wrapped to three: 5 / 2 = 2, and 7 / 2 = 3 wraps to 0. Division
  // rounds toward zero, so -1 still gives 0, while -3 gives -1, which wraps to the last variant,
  // 2.
  struct Case {
    int32_t tick;
    int variant;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 2}, {7, 0}, {-1, 0}, {-3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    Put(inst, kInstanceMeshTicks, c.tick);
    EXPECT_EQ(I3D_select_mesh_variant(inst, 0), first + kVariantSize * c.variant);
    EXPECT_EQ(GetWord(inst, kInstanceVariant), first + kVariantSize * c.variant);
    EXPECT_NE(I3D_select_mesh_variant(inst, 1), 0u);
  }
  // Tick 2 selects the empty variant: only the second slot is queued.
  Put(inst, kInstanceMeshTicks, 2);
  ASSERT_EQ(I3D_compute_bones(inst), 1);
  I3D_queue_animated_meshes(inst, 0x7);
  ASSERT_EQ(gI3DQueue.count, 1);
  const I3D_queue_entry& e = gI3DQueue.entries[0];
  ASSERT_NE(e.node, nullptr);
  EXPECT_EQ(e.node->flags & kNodeMeshMask, kNodeMeshMask);
  // The entry points at the matrices inside the image and holds no copy, so the model must stay
  // loaded until the queue has been used.
  EXPECT_EQ(e.bones, reinterpret_cast<const float*>(inst.image.data() + inst.at + kInstanceBoneMatrices));
  EXPECT_EQ(e.clip_flags, 0x7u);
}

}  // namespace

namespace {

// One bone that moves from x = 0 at frame 0 to x = 10 at frame 1, in a
// sequence whose box is (-2, -3, -4) .. (2, 3, 5) with z up.
Scene3diAnimation MovingBone() {
  Scene3diAnimation a;
  a.bones.resize(1);
  a.boxes.resize(1);
  a.sequences.push_back(Sequence(1));
  Scene3diSequence& q = a.sequences[0];
  q.channels[0][kPosX] = {{{0, 10}, 2}};
  q.box_min[0] = -2, q.box_min[1] = -3, q.box_min[2] = -4;
  q.box_max[0] = 2, q.box_max[1] = 3, q.box_max[2] = 5;
  return a;
}

TEST_F(Animation, CulledObjectQueuesItsMeshWithBonesThatFollowTheSequenceTime) {
  I3D_animation_instance inst = Load(MovingBone());
  ASSERT_NE(root_, nullptr);
  ASSERT_EQ(E3D_draw_object(root_, 0x7), 1);
  // Bounds from the sequence box, model z becoming node y.
  EXPECT_FLOAT_EQ(root_->half_extents[0], 2);
  EXPECT_FLOAT_EQ(root_->half_extents[1], 5);
  EXPECT_FLOAT_EQ(root_->half_extents[2], 3);
  // The half extents take the larger side of the box on each axis, giving 2, 5 and 3. Their
  // squares add up to 4 + 25 + 9 = 38, and the factor adds a small margin.
  EXPECT_FLOAT_EQ(root_->radius, std::sqrt(38.0f) * 1.001f);
  ASSERT_EQ(gI3DQueue.count, 1);
  const I3D_queue_entry& e = gI3DQueue.entries[0];
  ASSERT_NE(e.node, nullptr);
  ASSERT_NE(e.node->batches, nullptr);
  EXPECT_EQ(e.node->batches->count, 1u);
  ASSERT_EQ(e.bones, reinterpret_cast<const float*>(inst.image.data() + inst.at + kInstanceBoneMatrices));
  EXPECT_FLOAT_EQ(e.position[2], 1000);
  // Rows 1 and 2 are swapped against an identity matrix because the model's z is up while the
  // node's up axis is y. The last three values are the object's position seen from a camera at the
  // origin.
  const float at_rest[12] = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1000};
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(e.bones[k], at_rest[k]) << k;

  // A new time shows only once the flag is cleared.
  Put(inst, kInstanceTimeA, 1.0f);
  E3D_start_objects();
  ASSERT_EQ(E3D_draw_object(root_, 0x7), 1);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].bones[9], 0);
  Put(inst, kInstanceBonesComputed, 0);
  E3D_start_objects();
  ASSERT_EQ(E3D_draw_object(root_, 0x7), 1);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].bones[9], 10);
  EXPECT_FLOAT_EQ(gI3DQueue.entries[0].bones[11], 1000);

  // The bone's world position does not depend on the camera it was computed for.
  const float eye[3] = {30, 0, -50}, axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  E3D_set_camera(eye, axes);
  Put(inst, kInstanceBonesComputed, 0);
  float p[3];
  I3D_get_bone_position(root_, 0, p);
  EXPECT_NEAR(p[0], 10, 1e-4);
  EXPECT_NEAR(p[1], 0, 1e-4);
  EXPECT_NEAR(p[2], 1000, 1e-3);
  EXPECT_EQ(GetWord(inst, kInstanceBonesComputed), 1u);
}

TEST_F(Animation, ObjectOutsideTheViewComputesNothing) {
  I3D_animation_instance inst = Load(MovingBone());
  ASSERT_NE(root_, nullptr);
  // The camera still looks along +z but stands at z = 2000, which puts the object at z = 1000
  // behind it.
  const float eye[3] = {0, 0, 2000}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  E3D_set_camera(eye, axes);
  EXPECT_EQ(E3D_draw_object(root_, 0x7), 0);
  EXPECT_EQ(gI3DQueue.count, 0);
  EXPECT_EQ(GetWord(inst, kInstanceBonesComputed), 0u);
}

// Model files altered after writing: each is refused by the loader, or loads
// and then computes and queues nothing (or, for bad key data, only what holds).
class AlteredModel : public Animation {
 protected:
  void SetUp() override {
    Animation::SetUp();
    Rig rig(MovingBone());
    node_ = size_t(rig.node);
    // Writing also fills layout_ with the file offsets of the instance, model and node, which the
    // tests use to find the bytes to alter.
    file_ = writers::write_3di(rig.scene, &layout_);
    path_ = folder_ / "anim.3di";
  }
  void TearDown() override {
    E3D_unload_3di(&handle_);
    Animation::TearDown();
  }
  // Loads the bytes and draws, queries and locates the object; returns the
  // number of queued entries, or -1 when the file was refused.
  int Try(const std::vector<uint8_t>& bytes) {
    // Drops the previous file first, and the restart below empties the queue, so the count
    // returned belongs to this file alone.
    E3D_unload_3di(&handle_);
    E3D_start_objects();
    EXPECT_TRUE(writers::write_file_atomic(path_, bytes));
    if (E3D_load_3di(path_.c_str(), &handle_) != 0) return -1;
    E3D_node* root = E3D_get_object(&handle_, 0);
    if (!root) return -1;
    E3D_draw_object(root, 0x7);
    // Read before the ray test and the bone query, whose results are ignored: they run only to
    // take the altered data through those paths too. The ray goes from the origin through the
    // object at z = 1000.
    const int queued = gI3DQueue.count;
    const float s[3] = {0, 0, 0}, d[3] = {0, 0, 2000};
    E3D_ray_setup(s, d);
    E3D_ray_test(root);
    float p[3];
    I3D_get_bone_position(root, 0, p);
    return queued;
  }
  void PutFileWord(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
  uint32_t FileWord(size_t at) const {
    uint32_t v;
    std::memcpy(&v, file_.data() + at, 4);
    return v;
  }

  std::vector<uint8_t> file_;
  writers::Scene3diLayout layout_;
  fixtures::ScratchFolder folder_{"anim"};
  std::string path_;
  size_t node_ = 0;
  E3D_3di_handle handle_;
};

TEST_F(AlteredModel, BadTablesComputeAndQueueNothing) {
  // The unaltered file must queue one mesh, or a count of 0 further down would prove nothing.
  ASSERT_EQ(Try(file_), 1);
  const size_t inst = layout_.instance_offsets[0], model = layout_.model_offsets[0];
  // The model stores its table positions relative to its own start, so the model's offset is added
  // to get a place in the file.
  const size_t bones = model + FileWord(model + kModelBones);
  const size_t slots = model + FileWord(model + kModelSlots);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    int queued;
  } cases[] = {
      {"129 bones", model + kModelBoneCount, 129, 0},
      {"bone table beyond the image", model + kModelBones, 0x7FFFFF00u, 0},
      {"no sequences", model + kModelSequenceCount, 0, 0},
      {"sequence table beyond the image", model + kModelSequences, 0xFFFFFFF0u, 0},
      {"17 controllers", model + kModelControllerCount, 17, 0},
      {"parent after its child", bones + kBoneParent, 0, 0},
      {"parent below -1", bones + kBoneParent, uint32_t(-2), 0},
      {"120 bones beyond the image", model + kModelBoneCount, 120, 0},
      {"slot table beyond the image", model + kModelSlotCount, 0x01000000u, 0},
      {"variant table beyond the image", slots + kSlotVariantCount, 0x00FFFFFFu, 0},
      {"negative variant count", slots + kSlotVariantCount, uint32_t(-3), 0},
      {"misaligned instance", layout_.node_offsets[node_] + 48, uint32_t(inst + 2), 0},
      // Bad key data only loses the keys: the bone keeps its base.
      {"key area beyond the image", model + kModelKeyAreaRecord, 0x7FFFFFF0u, 1},
      {"sequence out of range", inst + kInstanceSequenceA, 99, 1},
      {"extra key block out of range", model + FileWord(model + kModelSequences) + kSequenceExtraBlock, 40,
       1},
      {"extra key block missing", model + FileWord(model + kModelSequences) + kSequenceExtraBlock, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the intact file each time, so a case tests its one altered word and nothing left
    // over from the case before.
    std::vector<uint8_t> f = file_;
    PutFileWord(f, c.at, c.value);
    const int queued = Try(f);
    // A refusal (-1) is as good as loading and queuing the expected number, so the count is
    // compared only for files that loaded.
    if (queued >= 0) {
      EXPECT_EQ(queued, c.queued);
    }
  }
  // A file cut short is refused.
  for (size_t keep : {file_.size() - 1, size_t(layout_.relocation_offset), size_t(model + 100)}) {
    std::vector<uint8_t> f(file_.begin(), file_.begin() + keep);
    EXPECT_EQ(Try(f), -1) << keep;
  }
}

TEST_F(AlteredModel, RandomBytesInTheInstanceAndModelNeverCrash) {
  const size_t from = layout_.instance_offsets[0];
  // Stops at the relocation table at the latest, so only instance and model bytes change. The
  // range must not be empty, because its length is the divisor below.
  const size_t to = std::min<size_t>(layout_.model_offsets[0] + 1024, layout_.relocation_offset);
  // The fixed seed gives the same 300 files on each run, so a crash can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> f = file_;
    for (int k = 0; k < 4; ++k) f[from + rng() % (to - from)] = uint8_t(rng());
    // The returned count is ignored, since random bytes may give a refusal or any count; what
    // matters is that loading, drawing and querying return.
    Try(f);
  }
}

}  // namespace
