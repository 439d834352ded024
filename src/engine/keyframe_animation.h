#pragma once
// Keyframe animation of jointed models: bone matrices in camera space from
// run-length key tracks, two blended sequences and input-driven controllers,
// and the model's meshes queued with those matrices. Instances and models are
// read in place in the scene image; every offset, count and reference is
// checked against the image before use, and a model that does not hold
// computes and queues nothing. Game thread only.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/animation_layout.h"

struct E3D_node;
struct E3D_3di_handle;

// An instance in its scene image, with its model's tables as found by
// I3D_open_animation (all image offsets).
struct I3D_animation_instance {
  std::span<uint8_t> image;
  size_t at = 0;
  const E3D_3di_handle* scene = nullptr;  // the loaded scene owning the image, if any
  size_t model = 0;
  uint32_t bone_count = 0, controller_count = 0, box_count = 0, sequence_count = 0, slot_count = 0;
  size_t bones = 0, controllers = 0, boxes = 0, sequences = 0, slots = 0;
};

// Fills `out` when the instance and its model's tables lie in the image and
// hold (bone count at most 128, parents before children, at least one
// sequence, at most 16 controllers); returns 1 then, else 0.
int I3D_open_animation(std::span<uint8_t> image, size_t at, I3D_animation_instance* out);
// The instance of an animated node, looked up in the loaded scenes.
int I3D_find_animation(const E3D_node* node, I3D_animation_instance* out);
// The instance with its bones: when its bones-computed flag is clear, the
// camera-space transform is set and the bones are computed now. 0 when the
// node has no instance or its model does not hold.
int I3D_animated_bones(const E3D_node* node, I3D_animation_instance* out);

using I3D_bone_rotations = float[kMaxBones][4];
using I3D_bone_positions = float[kMaxBones][3];

// Bone matrices from the camera-space transform at the instance's times and
// blend; sets the bones-computed flag. Returns 1, or 0 when nothing could be read.
int I3D_compute_bones(I3D_animation_instance& inst);
// One render-queue entry per mesh slot with a mesh, from the last slot to the
// first, carrying the bone matrices and the gathered lights.
void I3D_queue_animated_meshes(I3D_animation_instance& inst, uint32_t clip_flags);
void I3D_evaluate_sequence(I3D_animation_instance& inst, I3D_bone_rotations rotations,
                           I3D_bone_positions positions, size_t sequence, size_t keys, float time);
void I3D_evaluate_rotation_keys(const I3D_animation_instance& inst, int frame, float fraction, size_t bone,
                                size_t key_record, float out[4]);
void I3D_evaluate_position_keys(const I3D_animation_instance& inst, int frame, float fraction, size_t bone,
                                size_t key_record, float out[3]);
void I3D_update_controllers(I3D_animation_instance& inst);
void I3D_blend_sequences(I3D_bone_rotations rotations_a, I3D_bone_positions positions_a,
                         I3D_bone_rotations rotations_b, I3D_bone_positions positions_b, int bone_count,
                         float weight);
// Image offset of a sequence's key data; 0 when its block or the key area is missing.
size_t I3D_sequence_keys(const I3D_animation_instance& inst, size_t sequence);
// Image offset of the slot's current variant record (remembered in the
// instance); 0 when the slot has none.
size_t I3D_select_mesh_variant(I3D_animation_instance& inst, uint32_t slot);
// The box of sequence A, joined with sequence B's while B is blended in.
int I3D_get_animated_box(const I3D_animation_instance& inst, float minimum[3], float maximum[3]);

void I3D_euler_to_quaternion(const float angles[3], float out[4]);
void I3D_quaternion_to_matrix(const float q[4], float out[9]);
// q2 may be negated in place.
void I3D_slerp(const float q1[4], float q2[4], float t, float out[4]);
void I3D_transform_point(const float p[3], const float m[12], float out[3]);
bool I3D_vectors_equal(const float a[3], const float b[3]);
