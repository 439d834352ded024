#pragma once
// Render-state, texture-stage-state and transform caches in front of the
// device. Persistent settings set the base value; temporary settings for one
// drawing step are pushed, recorded, and returned to the base by a restore.
#include <cstdint>

#include "platform/d3d8/d3d8_types.h"

constexpr int kI3DRenderStates = 200;
constexpr int kI3DStages = 4;
constexpr int kI3DStageStates = 30;
constexpr int kI3DRenderRestoreMax = 20;
constexpr int kI3DStageRestoreMax = 30;
constexpr int kI3DTransforms = 24;
constexpr std::uint32_t kI3DUnsetState = 0x69ACDC69;

struct I3D_render_restore {
  int state;
  std::uint32_t value;
};
struct I3D_stage_restore {
  int stage;
  int state;
  std::uint32_t value;
};

struct I3D_state_cache {
  std::uint32_t render_base[kI3DRenderStates];
  std::uint32_t render_current[kI3DRenderStates];
  std::uint32_t stage_base[kI3DStages * kI3DStageStates];
  std::uint32_t stage_current[kI3DStages * kI3DStageStates];
  I3D_render_restore render_restore[kI3DRenderRestoreMax];
  int render_restore_count;
  I3D_stage_restore stage_restore[kI3DStageRestoreMax];
  int stage_restore_count;
  // Set when a step pushed more distinct states than a list holds; the next
  // restore then returns every state that differs from its base.
  int render_restore_overflow;
  int stage_restore_overflow;
  const d3d8::D3DMATRIX* transforms[kI3DTransforms];
  int specular_on;
  float specular_power;
  std::uint32_t ambient;
};
extern I3D_state_cache gI3DStates;

void I3D_set_render_state(int state, std::uint32_t value);
void I3D_push_render_state(int state, std::uint32_t value);
std::uint32_t I3D_get_render_state(int state);
void I3D_restore_render_states();
void I3D_set_stage_state(int stage, int state, std::uint32_t value);
void I3D_push_stage_state(int stage, int state, std::uint32_t value);
std::uint32_t I3D_get_stage_state(int stage, int state);
void I3D_restore_states();
// state: the Direct3D transform number; 256 (world) is cached in no slot and always sent.
void I3D_set_transform(int state, const d3d8::D3DMATRIX* matrix, int force);
void I3D_init_state_cache();
void I3D_set_default_states();
void I3D_apply_global_material();
// Back to the start-of-program contents (all zero, specular power 25).
void I3D_reset_state_cache_for_tests();
