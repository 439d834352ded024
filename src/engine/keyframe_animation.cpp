/*
 * Poses skeletal models straight from a loaded scene image and queues their meshes for drawing.
 * I3D_find_animation locates the instance and checks its tables once, and the later steps read by
 * byte offset relying on that. Controllers are updated from input bytes, keys are decoded into a
 * rotation and position per bone, a second sequence may be blended in, and the bones are composed
 * from parent to child in camera space. Matrices and a computed flag are written back into the
 * image, so further calls reuse them until the flag is cleared. The transform must therefore be
 * stored before the bones are computed, as I3D_animated_bones does.
 */
#include "engine/keyframe_animation.h"

#include <cmath>
#include <cstring>

#include "core/little_endian.h"
#include "core/math_kernels.h"
#include "engine/camera.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/static_lights.h"

namespace {

// A byte covers a full turn: 256 steps of 1.40625 degrees make 360.
constexpr float kDegreesPerInputStep = 1.40625f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kAnglesEqual = 0.001f;
// Far beyond any sequence; keeps the frame number an int.
constexpr float kLastFrame = 1.0e9f;

// The size is compared with what remains after `at`, not added to it, so a huge value cannot wrap
// round and pass. The first test keeps the subtraction from going below zero.
bool Fits(std::span<const uint8_t> img, uint64_t at, uint64_t size) {
  return at <= img.size() && size <= img.size() - at;
}
// A table of `count` records inside the image.
bool TableFits(std::span<const uint8_t> img, uint64_t at, uint64_t count, uint64_t size) {
  // Dividing the remaining bytes by the record size avoids overflow in count * size; size must not
  // be zero.
  return at <= img.size() && count <= (img.size() - at) / size;
}

// Reads of fields whose record was checked to lie in the image.
uint32_t Word(std::span<const uint8_t> img, size_t at) { return LoadLe32(img.data() + at); }
int32_t Int(std::span<const uint8_t> img, size_t at) { return int32_t(Word(img, at)); }
// Copied bytewise, as an offset in the image need not be aligned for a float.
float Float(std::span<const uint8_t> img, size_t at) {
  float v;
  std::memcpy(&v, img.data() + at, 4);
  return v;
}
void PutWord(std::span<uint8_t> img, size_t at, uint32_t v) { StoreLe32(img.data() + at, v); }
void PutFloat(std::span<uint8_t> img, size_t at, float v) { std::memcpy(img.data() + at, &v, 4); }
int16_t Key(std::span<const uint8_t> img, size_t at) { return int16_t(LoadLe16(img.data() + at)); }

// key0 and key1 of a channel's run chain at `frame`. A chain that leaves the
// image or meets a run without keys has ended: past its end, and at the last
// frame of its last run, the last key is held. False when the chain gives
// no key at all.
bool LookupKeys(std::span<const uint8_t> img, size_t run, int frame, float* key0, float* key1) {
  // A run is a byte k of stored keys, a byte n of frames covered, then k signed 16-bit keys. With
  // k 2, n 5 and keys 10 and 20, frame 0 gives 10 and 20, frames 1 to 3 give 20 and 20, and frame
  // 4 gives 20 and the first key of the next run.
  int64_t index = frame;
  bool have_last = false;
  int16_t last = 0;
  // A run holds at least one key, so each step moves forward by four bytes or more and the walk
  // ends inside the image even if n is 0.
  while (Fits(img, run, 2) && img[run] != 0 && Fits(img, run + 2, 2 * size_t(img[run]))) {
    const int k = img[run], n = img[run + 1];
    const size_t keys = run + 2;
    // Noted before the run is skipped, because this key is the answer if the chain ends before the
    // frame is reached.
    last = Key(img, keys + 2 * size_t(k - 1));
    have_last = true;
    if (index >= n) {
      index -= n;
      run = keys + 2 * size_t(k);
      continue;
    }
    // Frames beyond the stored keys but still within n repeat the last key.
    const int16_t k0 = index < k ? Key(img, keys + 2 * size_t(index)) : last;
    int16_t k1 = k0;
    if (index + 1 < k) {
      k1 = Key(img, keys + 2 * size_t(index + 1));
    } else if (index + 1 >= n) {
      const size_t next = keys + 2 * size_t(k);
      // Four bytes are needed: the next run's two count bytes and its first key. Without them k1
      // stays equal to k0 and the value is held.
      if (Fits(img, next, 4) && img[next] != 0) k1 = Key(img, next + 2);
    }
    *key0 = k0, *key1 = k1;
    return true;
  }
  if (!have_last) return false;
  *key0 = *key1 = last;
  return true;
}

// The six chain offsets of a bone's key record; 0 (no keys) where the
// record does not lie in the image.
void KeyOffsets(std::span<const uint8_t> img, size_t record, uint16_t out[6]) {
  // Offsets 0 to 2 belong to the position channels and 3 to 5 to the rotation channels; they count
  // from the start of the key record.
  const bool fits = record != 0 && Fits(img, record, kKeyRecordSize);
  for (int i = 0; i < 6; ++i)
    out[i] = fits ? LoadLe16(img.data() + record + 2 * i) : 0;
}

float ControllerValue(const I3D_animation_instance& inst, int32_t controller) {
  // A negative number means no controller; its 0 leaves the sum in the caller unchanged.
  if (controller < 0 || uint32_t(controller) >= inst.controller_count) return 0;
  return Float(inst.image, inst.at + kInstanceControllerValues + 4 * size_t(controller));
}

// Channel c (0..2) of a bone: key0 and key1 as values; false without keys.
bool ChannelKeys(const I3D_animation_instance& inst, size_t key_record, uint16_t offset, int frame, float* k0,
                 float* k1) {
  if (offset == 0) return false;
  return LookupKeys(inst.image, key_record + offset, frame, k0, k1);
}

// Power series up to the ninth power, used on half angles in radians. The angle is not reduced to
// one turn first, so the error grows with its size.
float SinSeries(float h) {
  const float h2 = h * h;
  return h * (1 - h2 * (0.16666667f - h2 * (0.008333334f - h2 * (0.0001984127f - h2 * 2.7557319e-6f))));
}
float CosSeries(float h) {
  const float h2 = h * h;
  return 1 - h2 * (0.5f - h2 * (0.041666668f - h2 * (0.0013888889f - h2 * 0.000024801588f)));
}

// The correction is written back into the image, so later readers of the field find a valid number
// too.
void SequenceNumber(I3D_animation_instance& inst, size_t field) {
  // Negative numbers are out of range too.
  if (uint32_t(Int(inst.image, inst.at + field)) >= inst.sequence_count)
    PutWord(inst.image, inst.at + field, 0);
}

float TimeAt(const I3D_animation_instance& inst, size_t field) { return Float(inst.image, inst.at + field); }

}  // namespace

// Checks the instance and its model once; the readers above do no checks of their own and depend
// on this. Offsets in the result count from the start of the image, and on failure *out stays
// empty.
int I3D_open_animation(std::span<uint8_t> img, size_t at, I3D_animation_instance* out) {
  *out = {};
  // The bone matrices are later read through a float pointer, hence the four-byte alignment of the
  // instance.
  if (at % 4 != 0 || !Fits(img, at, kInstanceBoneMatrices)) return 0;
  I3D_animation_instance a;
  a.image = img;
  a.at = at;
  a.model = Word(img, at + kInstanceModel);
  if (a.model == 0 || !Fits(img, a.model, kModelHeader)) return 0;
  auto table = [&](size_t count_field, size_t offset_field, size_t size, uint32_t* count, size_t* table_at) {
    *count = Word(img, a.model + count_field);
    // Summed in 64 bits so that a large offset cannot wrap back into the image. An empty table
    // passes whatever its offset is.
    const uint64_t t = uint64_t(a.model) + Word(img, a.model + offset_field);
    *table_at = size_t(t);
    return *count == 0 || TableFits(img, t, *count, size);
  };
  if (!table(kModelBoneCount, kModelBones, kBoneSize, &a.bone_count, &a.bones) ||
      !table(kModelControllerCount, kModelControllers, kControllerSize, &a.controller_count,
             &a.controllers) ||
      !table(kModelBoxCount, kModelBoxes, kBoneBoxSize, &a.box_count, &a.boxes) ||
      !table(kModelSequenceCount, kModelSequences, kSequenceSize, &a.sequence_count, &a.sequences) ||
      !table(kModelSlotCount, kModelSlots, kSlotSize, &a.slot_count, &a.slots))
    return 0;
  // The bone limit protects the fixed-size arrays in I3D_compute_bones. At least one sequence is
  // required because bad sequence numbers fall back to 0.
  if (a.bone_count > kMaxBones || a.controller_count > kMaxControllers || a.sequence_count == 0) return 0;
  if (!Fits(img, at + kInstanceBoneMatrices, uint64_t(a.bone_count) * kBoneMatrixBytes)) return 0;
  // A parent must come before its child, with -1 marking a root. I3D_compute_bones depends on this
  // to find the parent's matrix ready in one forward pass, and it also rules out cycles.
  for (uint32_t b = 0; b < a.bone_count; ++b) {
    const int32_t parent = Int(img, a.bones + kBoneSize * b + kBoneParent);
    if (parent < -1 || parent >= int32_t(b)) return 0;
  }
  *out = a;
  return 1;
}

// Searches the loaded scenes for the image that contains the node's animation pointer. The scene
// handle is set here and not by I3D_open_animation, and I3D_queue_animated_meshes needs it to look
// up mesh nodes.
int I3D_find_animation(const E3D_node* node, I3D_animation_instance* out) {
  *out = {};
  if (!node || !node->animation) return 0;
  for (int i = 0; i < I3D_loaded_3di_count(); ++i) {
    const E3D_3di_handle* h = I3D_loaded_3di(i);
    std::span<uint8_t> s = I3D_3di_image(h);
    if (s.empty() || node->animation < s.data() || node->animation >= s.data() + s.size()) continue;
    if (!I3D_open_animation(s, size_t(node->animation - s.data()), out)) return 0;
    out->scene = h;
    return 1;
  }
  return 0;
}

// Angles are in radians, turning about x, then y, then z on fixed axes; the result is ordered x,
// y, z, w. Angles (0, 0, pi/2) give about (0, 0, 0.707, 0.707).
void I3D_euler_to_quaternion(const float angles[3], float out[4]) {
  const float sx = SinSeries(angles[0] / 2), cx = CosSeries(angles[0] / 2);
  const float sy = SinSeries(angles[1] / 2), cy = CosSeries(angles[1] / 2);
  const float sz = SinSeries(angles[2] / 2), cz = CosSeries(angles[2] / 2);
  out[0] = sx * cy * cz - cx * sy * sz;
  out[1] = cx * sy * cz + sx * cy * sz;
  out[2] = cx * cy * sz - sx * sy * cz;
  out[3] = cx * cy * cz + sx * sy * sz;
}

// Expects a unit quaternion and writes the matrix for row vectors. A quarter turn about z gives
// m[1] = 1 and m[3] = -1, so (1, 0, 0) goes to (0, 1, 0).
void I3D_quaternion_to_matrix(const float q[4], float m[9]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1 - 2 * y * y - 2 * z * z, m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
  m[3] = 2 * (x * y - z * w), m[4] = 1 - 2 * x * x - 2 * z * z, m[5] = 2 * (y * z + x * w);
  m[6] = 2 * (x * z + y * w), m[7] = 2 * (y * z - x * w), m[8] = 1 - 2 * x * x - 2 * y * y;
}

// Interpolates along the shorter arc from q1 at t 0 to q2 at t 1. The caller's q2 may have its
// signs changed on the way.
void I3D_slerp(const float q1[4], float q2[4], float t, float out[4]) {
  float sum = 0, diff = 0;
  for (int i = 0; i < 4; ++i) {
    sum += (q1[i] + q2[i]) * (q1[i] + q2[i]);
    diff += (q1[i] - q2[i]) * (q1[i] - q2[i]);
  }
  // A quaternion and its negative are the same rotation. When q2 is nearer to -q1 than to q1 it is
  // negated, or the bone would turn the long way round.
  if (sum < diff)
    for (int i = 0; i < 4; ++i) q2[i] = -q2[i];
  const float c = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
  if (1 + c > 1e-8f) {
    float k1 = 1 - t, k2 = t;
    // For nearly equal rotations sin(theta) is close to 0 and the division would fail, so the
    // plain linear weights stay. This also keeps a cosine rounded above 1 away from acos.
    if (1 - c > 1e-8f) {
      const float theta = std::acos(c), s = std::sin(theta);
      k1 = std::sin((1 - t) * theta) / s;
      k2 = std::sin(t * theta) / s;
    }
    for (int i = 0; i < 4; ++i) out[i] = k1 * q1[i] + k2 * q2[i];
    return;
  }
  const float half_pi = 1.5707963f;
  const float p[3] = {-q1[1], q1[0], -q1[3]};
  const float k1 = std::sin((1 - t) * half_pi), k2 = std::sin(t * half_pi);
  for (int i = 0; i < 3; ++i) out[i] = k1 * q1[i] + k2 * p[i];
  out[3] = q1[2];
}

// The point is a row vector and the translation sits in m[9] to m[11]. The temporary lets out be
// the same array as p.
void I3D_transform_point(const float p[3], const float m[12], float out[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
  out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

bool I3D_vectors_equal(const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i)
    if (std::fabs(a[i] - b[i]) > kAnglesEqual) return false;
  return true;
}

// Turns each controller's input byte into a value between its limits or an angle, and stores it in
// the instance, where ControllerValue reads it. It must run before keys are evaluated.
void I3D_update_controllers(I3D_animation_instance& inst) {
  std::span<uint8_t> img = inst.image;
  for (uint32_t c = 0; c < inst.controller_count; ++c) {
    const size_t rec = inst.controllers + kControllerSize * c;
    const uint32_t flags = Word(img, rec + kControllerFlags);
    const float lo = Float(img, rec + kControllerMinimum), hi = Float(img, rec + kControllerMaximum);
    // Negative input numbers count as above 15.
    const uint32_t input = Word(img, rec + kControllerInput);
    float value;
    if (input < kInputBytes) {
      const uint8_t b = img[inst.at + kInstanceInputs + input];
      if (flags & kControllerAngleSteps) {
        // The upper limit is not used in this mode: a byte of 64 gives the minimum plus 90
        // degrees.
        value = lo + float(b) * kDegreesPerInputStep;
      } else {
        const float f = std::fmin(std::fmax(float(b) / 255.0f, 0.0f), 1.0f);
        value = (1 - f) * lo + f * hi;
      }
    } else {
      // The blend input reaches the maximum at 64 and stays there for larger bytes; 32 lies
      // halfway between the limits.
      const float f = std::fmin(float(img[inst.at + kInstanceBlendInput]) / 64.0f, 1.0f);
      value = (1 - f) * lo + f * hi;
    }
    const size_t slot = inst.at + kInstanceControllerValues + 4 * size_t(c);
    // Kinds 1, 2 and 4 are stored as they are, while 8, 16 and 32 hold degrees and are stored in
    // radians. With another kind the old value in the slot remains.
    switch (flags & kControllerKindMask) {
      case 1:
      case 2:
      case 4:
        PutFloat(img, slot, value);
        break;
      case 8:
      case 16:
      case 32:
        PutFloat(img, slot, value * kRadiansPerDegree);
        break;
      default:
        break;
    }
  }
}

// A channel is its base plus the scaled key, interpolated linearly, plus its controller. With base
// 10, scale 0.5, keys 4 and 8 and fraction 0.25, the key is 5 and the result 12.5 before the
// controller. Without keys the base stands alone.
void I3D_evaluate_position_keys(const I3D_animation_instance& inst, int frame, float fraction, size_t bone,
                                size_t key_record, float out[3]) {
  std::span<const uint8_t> img = inst.image;
  uint16_t offsets[6];
  KeyOffsets(img, key_record, offsets);
  for (int i = 0; i < 3; ++i) {
    const float base = Float(img, bone + kBonePositionBase + 4 * i);
    const float scale = Float(img, bone + kBonePositionScale + 4 * i);
    float k0, k1;
    out[i] = ChannelKeys(inst, key_record, offsets[i], frame, &k0, &k1)
                 ? base + scale * (k0 * (1 - fraction) + k1 * fraction)
                 : base;
    out[i] += ControllerValue(inst, Int(img, bone + kBonePositionController + 4 * i));
  }
}

// Builds the angles at both surrounding keys and interpolates between them as quaternions, not
// angle by angle. Channels without keys use their base at both ends.
void I3D_evaluate_rotation_keys(const I3D_animation_instance& inst, int frame, float fraction, size_t bone,
                                size_t key_record, float out[4]) {
  std::span<const uint8_t> img = inst.image;
  uint16_t offsets[6];
  KeyOffsets(img, key_record, offsets);
  float a0[3], a1[3];
  for (int i = 0; i < 3; ++i) {
    const float base = Float(img, bone + kBoneRotationBase + 4 * i);
    const float scale = Float(img, bone + kBoneRotationScale + 4 * i);
    float k0, k1;
    if (ChannelKeys(inst, key_record, offsets[3 + i], frame, &k0, &k1))
      a0[i] = base + scale * k0, a1[i] = base + scale * k1;
    else
      a0[i] = a1[i] = base;
    const float c = ControllerValue(inst, Int(img, bone + kBoneRotationController + 4 * i));
    // The controller is added to both ends, so it shifts the whole motion without changing the
    // difference between the keys.
    a0[i] += c, a1[i] += c;
  }
  // A held pose needs no interpolation, so one conversion replaces two and the slerp.
  if (I3D_vectors_equal(a0, a1)) {
    I3D_euler_to_quaternion(a0, out);
    return;
  }
  float q0[4], q1[4];
  I3D_euler_to_quaternion(a0, q0);
  I3D_euler_to_quaternion(a1, q1);
  I3D_slerp(q0, q1, fraction, out);
}

// Fills rotations and positions relative to each bone's parent. Time is in frames: 7.25 blends a
// quarter of the way from frame 7 to frame 8.
void I3D_evaluate_sequence(I3D_animation_instance& inst, I3D_bone_rotations rotations,
                           I3D_bone_positions positions, size_t sequence, size_t keys, float time) {
  I3D_update_controllers(inst);
  // Times before the start (and NaN) are the first frame.
  if (!(time >= 0)) time = 0;
  if (time > kLastFrame) time = kLastFrame;
  const int frame = int(time);
  const float fraction = time - float(frame);
  for (uint32_t b = 0; b < inst.bone_count; ++b) {
    const size_t bone = inst.bones + kBoneSize * b;
    // With no key area the record is 0, which leaves the bones at their base values plus
    // controllers.
    const size_t record = keys ? keys + kKeyRecordSize * b : 0;
    I3D_evaluate_rotation_keys(inst, frame, fraction, bone, record, rotations[b]);
    I3D_evaluate_position_keys(inst, frame, fraction, bone, record, positions[b]);
  }
  // Bits 0 to 2 zero the x, y and z position of the locked bone; a value of 3 clears x and y and
  // keeps z. This happens before blending and before the parent's transform is applied.
  const uint8_t lock = inst.image[sequence + kSequenceRootLock];
  const uint32_t locked = Word(inst.image, sequence + kSequenceLockedBone);
  if (locked < inst.bone_count)
    for (int i = 0; i < 3; ++i)
      if (lock & (1 << i)) positions[locked][i] = 0;
}

// The result replaces ra and pa, with w the share of the second pose. The signs in rb may change,
// as I3D_slerp can negate its second argument.
void I3D_blend_sequences(I3D_bone_rotations ra, I3D_bone_positions pa, I3D_bone_rotations rb,
                         I3D_bone_positions pb, int bone_count, float w) {
  w = std::fmin(std::fmax(w, 0.0f), 1.0f);
  for (int b = 0; b < bone_count; ++b) {
    float q[4];
    I3D_slerp(ra[b], rb[b], w, q);
    for (int i = 0; i < 4; ++i) ra[b][i] = q[i];
    for (int i = 0; i < 3; ++i) pa[b][i] = (1 - w) * pa[b][i] + w * pb[b][i];
  }
}

// Returns where the sequence's key records start, or 0 for none. A non-zero block number picks an
// entry from the instance's own table; zero uses the key area named by the model.
size_t I3D_sequence_keys(const I3D_animation_instance& inst, size_t sequence) {
  std::span<const uint8_t> img = inst.image;
  const uint32_t offset = Word(img, sequence + kSequenceKeys);
  const uint32_t e = Word(img, sequence + kSequenceExtraBlock);
  uint64_t keys;
  if (e != 0) {
    if (e > kMaxExtraKeyBlocks) return 0;
    const uint32_t block = Word(img, inst.at + kInstanceExtraKeys + 4 * size_t(e));
    if (block == 0) return 0;
    keys = uint64_t(block) + offset;
  } else {
    const uint64_t record = uint64_t(inst.model) + Word(img, inst.model + kModelKeyAreaRecord);
    if (!Fits(img, record, kKeyAreaRecordOffset + 4)) return 0;
    keys = uint64_t(inst.model) + Word(img, size_t(record) + kKeyAreaRecordOffset) + offset;
  }
  // One byte is enough here, since KeyOffsets and LookupKeys check each record and run against the
  // image before reading it.
  return Fits(img, keys, 1) ? size_t(keys) : 0;
}

// Evaluates the active sequences, composes the bones and stores matrices and flag in the instance.
// The instance transform must be current on entry, because the root bones are built on it.
int I3D_compute_bones(I3D_animation_instance& inst) {
  if (inst.image.empty() || inst.sequence_count == 0) return 0;
  std::span<uint8_t> img = inst.image;
  I3D_bone_rotations rotations, rotations_b;
  I3D_bone_positions positions, positions_b;
  SequenceNumber(inst, kInstanceSequenceA);
  size_t seq = inst.sequences + kSequenceSize * Word(img, inst.at + kInstanceSequenceA);
  I3D_evaluate_sequence(inst, rotations, positions, seq, I3D_sequence_keys(inst, seq),
                        TimeAt(inst, kInstanceTimeA));
  const float weight = Float(img, inst.at + kInstanceBlendWeight);
  // At 0 or below, sequence A stands alone. Above 0.99 sequence B overwrites A's pose in the same
  // arrays, and in between the two are blended.
  if (weight > 0) {
    SequenceNumber(inst, kInstanceSequenceB);
    seq = inst.sequences + kSequenceSize * Word(img, inst.at + kInstanceSequenceB);
    const size_t keys = I3D_sequence_keys(inst, seq);
    if (weight > 0.99f) {
      I3D_evaluate_sequence(inst, rotations, positions, seq, keys, TimeAt(inst, kInstanceTimeB));
    } else {
      I3D_evaluate_sequence(inst, rotations_b, positions_b, seq, keys, TimeAt(inst, kInstanceTimeB));
      I3D_blend_sequences(rotations, positions, rotations_b, positions_b, int(inst.bone_count), weight);
    }
  }
  float node[12];
  for (int k = 0; k < 12; ++k) node[k] = Float(img, inst.at + kInstanceTransform + 4 * k);
  float matrices[kMaxBones][12];
  for (uint32_t b = 0; b < inst.bone_count; ++b) {
    float local[12];
    I3D_quaternion_to_matrix(rotations[b], local);
    local[9] = positions[b][0], local[10] = positions[b][1], local[11] = positions[b][2];
    const int32_t parent = Int(img, inst.bones + kBoneSize * b + kBoneParent);
    // Roots hang from the instance transform and other bones from a parent already composed in
    // this loop, so the resulting matrices include the whole chain.
    I3D_kernels->I3D_compose_transform(parent < 0 ? node : matrices[parent], local, matrices[b]);
  }
  std::memcpy(img.data() + inst.at + kInstanceBoneMatrices, matrices,
              size_t(inst.bone_count) * kBoneMatrixBytes);
  // From here on I3D_animated_bones returns these matrices as they are. A change of sequence,
  // time, input or transform shows only after this flag is cleared.
  PutWord(img, inst.at + kInstanceBonesComputed, 1);
  return 1;
}

// Picks the mesh a slot shows at the current tick count and records its offset in the instance. It
// returns 0 if the slot has no usable variant.
size_t I3D_select_mesh_variant(I3D_animation_instance& inst, uint32_t slot) {
  std::span<uint8_t> img = inst.image;
  if (slot >= inst.slot_count) return 0;
  const size_t rec = inst.slots + kSlotSize * slot;
  const int32_t count = Int(img, rec + kSlotVariantCount);
  const int32_t ticks = Int(img, rec + kSlotTicksPerVariant);
  const uint64_t variants = uint64_t(inst.model) + Word(img, rec + kSlotVariants);
  if (count <= 0 || !TableFits(img, variants, uint32_t(count), kVariantSize)) return 0;
  // Slots that do not tick show their first variant; the counter may run negative.
  const int64_t step = ticks > 0 ? int64_t(Int(img, inst.at + kInstanceMeshTicks)) / ticks : 0;
  // The second remainder brings negative steps into range. With 3 variants and 10 ticks each, a
  // counter of 25 gives index 2, and -10 gives step -1 and also index 2.
  const int64_t index = ((step % count) + count) % count;
  const size_t variant = size_t(variants + uint64_t(index) * kVariantSize);
  PutWord(img, inst.at + kInstanceVariant, uint32_t(variant));
  return variant;
}

// Gives the stored box of sequence A in model axes, widened to hold B's box whenever B has any
// weight.
int I3D_get_animated_box(const I3D_animation_instance& inst, float lo[3], float hi[3]) {
  if (inst.image.empty() || inst.sequence_count == 0) return 0;
  std::span<const uint8_t> img = inst.image;
  auto box = [&](size_t field, float* l, float* h) {
    uint32_t n = Word(img, inst.at + field);
    // Bad numbers count as 0 as in SequenceNumber, but the image is left alone because the
    // instance is const here.
    if (n >= inst.sequence_count) n = 0;
    const size_t seq = inst.sequences + kSequenceSize * n;
    for (int i = 0; i < 3; ++i)
      l[i] = Float(img, seq + kSequenceBox + 4 * i), h[i] = Float(img, seq + kSequenceBox + 12 + 4 * i);
  };
  box(kInstanceSequenceA, lo, hi);
  if (Float(img, inst.at + kInstanceBlendWeight) > 0) {
    float l[3], h[3];
    box(kInstanceSequenceB, l, h);
    for (int i = 0; i < 3; ++i) lo[i] = std::fmin(lo[i], l[i]), hi[i] = std::fmax(hi[i], h[i]);
  }
  return 1;
}

// Appends one queue entry for each slot with a usable mesh, going from the last slot to the first.
// Bones and gathered lights must be ready before the call.
void I3D_queue_animated_meshes(I3D_animation_instance& inst, uint32_t clip_flags) {
  if (inst.image.empty() || inst.sequence_count == 0) return;
  std::span<uint8_t> img = inst.image;
  // Queue entries keep this pointer into the image and not a copy, so the image must stay loaded
  // and the matrices unchanged until the entries are drawn.
  const float* bones = reinterpret_cast<const float*>(img.data() + inst.at + kInstanceBoneMatrices);
  for (uint32_t s = inst.slot_count; s-- > 0;) {
    const size_t variant = I3D_select_mesh_variant(inst, s);
    if (variant == 0) continue;
    E3D_node* mesh = I3D_3di_node_at(inst.scene, Word(img, variant + kVariantMesh));
    if (!mesh || !(mesh->flags & kNodeMeshMask)) continue;
    // The dispatcher reads the matrix each bone group names: it must be one of ours.
    bool fits = true;
    for (uint32_t i = 0; mesh->batches && i < mesh->batches->count && fits; ++i) {
      const E3D_vertex_run* run = mesh->batches->batches[i].vertex_run;
      const E3D_vertex_data* vd = run ? run->data : nullptr;
      // The byte offset divided by the matrix size is the bone number. One group outside the
      // skeleton drops the whole mesh.
      for (uint32_t g = 0; vd && g < vd->bone_group_count && fits; ++g)
        fits = vd->bone_groups[g].matrix_offset / kBoneMatrixBytes < inst.bone_count;
    }
    if (!fits) continue;
    I3D_queue_entry* e = I3D_queue_append();
    // When no entry is available the remaining slots are given up; those already queued stay.
    if (!e) return;
    e->node = mesh;
    // Byte 36 is the tenth float of the transform, where its translation starts, so the position
    // is in camera space.
    for (int i = 0; i < 3; ++i) e->position[i] = Float(img, inst.at + kInstanceTransform + 36 + 4 * i);
    e->clip_flags = clip_flags;
    e->bones = bones;
    e->light_count = gI3DGatheredLights.count;
    for (int i = 0; i < gI3DGatheredLights.count && i < kE3DLightsPerObject; ++i)
      e->lights[i] = gI3DGatheredLights.lights[i];
    e->zero = 0;
  }
}

// ---- the cull's and the queries' side of animated nodes --------------------

void I3D_update_animated_bounds(E3D_node* node) {
  I3D_animation_instance inst;
  float lo[3], hi[3];
  if (!I3D_find_animation(node, &inst) || !I3D_get_animated_box(inst, lo, hi)) return;
  // Models are stored with z up.
  static constexpr int kModelAxis[3] = {0, 2, 1};
  float r2 = 0;
  for (int i = 0; i < 3; ++i) {
    const int m = kModelAxis[i];
    // The extents are symmetric about the node's centre, so the farther side counts: a box from -1
    // to 3 gives 3. Model y and z change places on the way to the node's axes.
    node->half_extents[i] = std::fmax(std::fabs(lo[m]), std::fabs(hi[m]));
    r2 += node->half_extents[i] * node->half_extents[i];
  }
  // The radius reaches the corner of that box, with 0.1 percent added as a margin against
  // rounding.
  node->radius = std::sqrt(r2) * 1.001f;
}

namespace {

// Writes the model-to-camera transform into the instance. The game's rotation rows are taken in
// the order 0, 2, 1 because model z is up, then turned by the camera rotation.
void SetCameraTransform(const E3D_node* node, I3D_animation_instance& inst) {
  // A node of a scene file has no rotation of its own unless the game gave it one.
  static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float* r = (node->flags & kNodeOwnRotation) ? node->rotation : kIdentity;
  float t[12];
  static constexpr int kRow[3] = {0, 2, 1};  // model y and z exchanged
  for (int i = 0; i < 3; ++i) I3D_vec_mul_mat3(r + 3 * kRow[i], gE3DCameraRotation, t + 3 * i);
  // The camera position is subtracted before rotating, so the translation is the node's centre as
  // seen from the camera.
  const float d[3] = {node->centre[0] - gE3DCameraPosition[0], node->centre[1] - gE3DCameraPosition[1],
                      node->centre[2] - gE3DCameraPosition[2]};
  I3D_vec_mul_mat3(d, gE3DCameraRotation, t + 9);
  std::memcpy(inst.image.data() + inst.at + kInstanceTransform, t, sizeof t);
}

}  // namespace

// Stores the transform alone; bones already computed are not refreshed and the computed flag is
// not touched.
void I3D_set_animated_camera_transform(E3D_node* node) {
  I3D_animation_instance inst;
  if (I3D_find_animation(node, &inst)) SetCameraTransform(node, inst);
}

// The instance's bones, computed now when its flag was cleared since.
int I3D_animated_bones(const E3D_node* node, I3D_animation_instance* inst) {
  if (!I3D_find_animation(node, inst)) return 0;
  if (Word(inst->image, inst->at + kInstanceBonesComputed) != 0) return 1;
  // The instance is the one just found: no second search for the transform.
  SetCameraTransform(node, *inst);
  return I3D_compute_bones(*inst);
}

void I3D_draw_animated_node(E3D_node* node, const float*, uint32_t flags) {
  I3D_animation_instance inst;
  if (!I3D_animated_bones(node, &inst)) return;
  // Cleared first, because the queue entries copy this shared list and a node without point lights
  // would otherwise take over those gathered for an earlier one.
  gI3DGatheredLights.count = 0;
  if ((node->flags & kNodePointLights) && gE3D.dynamic_lighting) I3D_gather_lights(node);
  I3D_queue_animated_meshes(inst, flags);
}

// Gives the bone's origin in world space. When there is no usable animation or the bone number is
// out of range, the node's centre is returned instead.
void I3D_get_bone_position(const E3D_node* node, int bone, float out[3]) {
  I3D_animation_instance inst;
  if (!I3D_animated_bones(node, &inst) || bone < 0 || uint32_t(bone) >= inst.bone_count) {
    out[0] = node->centre[0], out[1] = node->centre[1], out[2] = node->centre[2];
    return;
  }
  const size_t m = inst.at + kInstanceBoneMatrices + kBoneMatrixBytes * size_t(bone);
  // Bytes 36 to 47 of the matrix hold its translation, which is the bone's origin in camera space.
  const float t[3] = {Float(inst.image, m + 36), Float(inst.image, m + 40), Float(inst.image, m + 44)};
  // Camera space back to world: the camera rotation applied to t, then its position.
  for (int i = 0; i < 3; ++i)
    out[i] = gE3DCameraRotation[3 * i] * t[0] + gE3DCameraRotation[3 * i + 1] * t[1] +
             gE3DCameraRotation[3 * i + 2] * t[2] + gE3DCameraPosition[i];
}
