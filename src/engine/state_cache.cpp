/*
 * Keeps a copy of the Direct3D render, texture-stage and transform state so that temporary changes
 * can be undone and repeated values skipped. Each render or stage state has a base value, which
 * lasts, and a current value, the latest one handed on. Setting writes both; pushing changes only
 * the current value and notes the state in a restore list, and restoring brings noted states back
 * to their base. When a list is full, a flag makes the next restore sweep all states instead.
 * I3D_init_state_cache must run with the device present for the defaults to reach it.
 */
#include "engine/state_cache.h"

#include <cstring>

#include "engine/e3d_device.h"

using namespace d3d8;

// Zeroed as a whole, then given the one default that is not zero, the specular power.
I3D_state_cache gI3DStates = [] {
  I3D_state_cache c;
  std::memset(&c, 0, sizeof c);
  c.specular_power = 25.0f;
  return c;
}();

namespace {

// Guards the array indexes below; setters silently ignore a number out of range.
bool ValidRenderState(int s) { return s >= 0 && s < kI3DRenderStates; }
bool ValidStageState(int stage, int s) {
  return stage >= 0 && stage < kI3DStages && s >= 0 && s < kI3DStageStates;
}

void SendRender(int state, std::uint32_t value) {
  // Without a device the value still enters the cache, so later pushes of the same value are
  // skipped although no device received it.
  if (gE3DDevice) gE3DDevice->SetRenderState(D3DRENDERSTATETYPE(state), value);
}
void SendStage(int stage, int state, std::uint32_t value) {
  if (gE3DDevice) gE3DDevice->SetTextureStageState(DWORD(stage), D3DTEXTURESTAGESTATETYPE(state), value);
}

struct DefaultState {
  int state;
  std::uint32_t value;
};

// Sent in this order through I3D_set_render_state, so these become the base values that restores
// return to.
constexpr DefaultState kDefaultRenderStates[] = {
    {161, 0}, {162, 0xFFFFFFFF}, {168, 15},        {27, 0},  {19, 2},  {20, 1},          {171, 1},
    {15, 0},  {25, 8},           {24, 0},          {137, 0}, {139, 0}, {29, 0},          {142, 1},
    {143, 0}, {141, 1},          {147, 0},         {145, 1}, {148, 0}, {146, 2},         {136, 0},
    {152, 0}, {22, 3},           {8, 3},           {9, 2},   {60, 0},  {151, 0},         {26, 1},
    {16, 1},  {28, 0},           {34, 0x00FF0000}, {35, 0},  {140, 0}, {48, 0},          {38, 0},
    {36, 0},  {37, 0},           {52, 0},          {53, 1},  {56, 8},  {58, 0xFFFFFFFF}, {55, 1},
    {57, 0},  {59, 0xFFFFFFFF},  {54, 1},          {128, 0}, {129, 0}, {130, 0},         {131, 0},
    {132, 0}, {133, 0},          {134, 0},         {135, 0}, {7, 1},   {14, 1},          {47, 0},
    {23, 4},
};

}  // namespace

// Sends even when the value is unchanged, which brings the device back in step with the cache.
void I3D_set_render_state(int state, std::uint32_t value) {
  if (!ValidRenderState(state)) return;
  gI3DStates.render_base[state] = value;
  gI3DStates.render_current[state] = value;
  SendRender(state, value);
}

void I3D_push_render_state(int state, std::uint32_t value) {
  // Comparing with the current value, not the base, lets a push back to the base value through
  // after another push.
  if (!ValidRenderState(state) || gI3DStates.render_current[state] == value) return;
  SendRender(state, value);
  gI3DStates.render_current[state] = value;
  // Pushes do not nest. With base 1, pushing 5 and then 7 adds two entries, and one restore
  // returns to 1, not to 5. Past the limit the value is still applied and only the flag remembers
  // it.
  if (gI3DStates.render_restore_count < kI3DRenderRestoreMax)
    gI3DStates.render_restore[gI3DStates.render_restore_count++] = {state, value};
  else
    gI3DStates.render_restore_overflow = 1;
}

std::uint32_t I3D_get_render_state(int state) {
  // An invalid number also gives 0, which a caller cannot tell from a stored 0.
  return ValidRenderState(state) ? gI3DStates.render_current[state] : 0;
}

void I3D_restore_render_states() {
  // The list is incomplete after an overflow, so every state with a base is compared. The loop
  // below then sends the listed states once more, which changes nothing.
  if (gI3DStates.render_restore_overflow) {
    for (int s = 0; s < kI3DRenderStates; ++s) {
      std::uint32_t base = gI3DStates.render_base[s];
      if (base == kI3DUnsetState || base == gI3DStates.render_current[s]) continue;
      gI3DStates.render_current[s] = base;
      SendRender(s, base);
    }
    gI3DStates.render_restore_overflow = 0;
  }
  for (int i = 0; i < gI3DStates.render_restore_count; ++i) {
    int s = gI3DStates.render_restore[i].state;
    std::uint32_t base = gI3DStates.render_base[s];
    // A state without a persistent value keeps what it has: the marker is not a value to send.
    if (base == kI3DUnsetState) continue;
    gI3DStates.render_current[s] = base;
    SendRender(s, base);
  }
  gI3DStates.render_restore_count = 0;
}

void I3D_set_stage_state(int stage, int state, std::uint32_t value) {
  if (!ValidStageState(stage, state)) return;
  // Stage states lie in one flat array, stage after stage; the restore sweep reverses this with a
  // division and a remainder.
  int i = stage * kI3DStageStates + state;
  gI3DStates.stage_base[i] = value;
  gI3DStates.stage_current[i] = value;
  SendStage(stage, state, value);
}

namespace {
void RestoreStageStates() {
  if (gI3DStates.stage_restore_overflow) {
    for (int k = 0; k < kI3DStages * kI3DStageStates; ++k) {
      std::uint32_t base = gI3DStates.stage_base[k];
      if (base == kI3DUnsetState || base == gI3DStates.stage_current[k]) continue;
      gI3DStates.stage_current[k] = base;
      SendStage(k / kI3DStageStates, k % kI3DStageStates, base);
    }
    gI3DStates.stage_restore_overflow = 0;
  }
  for (int i = 0; i < gI3DStates.stage_restore_count; ++i) {
    const I3D_stage_restore& r = gI3DStates.stage_restore[i];
    int k = r.stage * kI3DStageStates + r.state;
    std::uint32_t base = gI3DStates.stage_base[k];
    if (base == kI3DUnsetState) continue;
    gI3DStates.stage_current[k] = base;
    SendStage(r.stage, r.state, base);
  }
  gI3DStates.stage_restore_count = 0;
}
}  // namespace

// Works like I3D_push_render_state, with its own list and limit, so an overflow here does not
// force a sweep of the render states.
void I3D_push_stage_state(int stage, int state, std::uint32_t value) {
  if (!ValidStageState(stage, state)) return;
  int i = stage * kI3DStageStates + state;
  if (gI3DStates.stage_current[i] == value) return;
  SendStage(stage, state, value);
  gI3DStates.stage_current[i] = value;
  if (gI3DStates.stage_restore_count < kI3DStageRestoreMax)
    gI3DStates.stage_restore[gI3DStates.stage_restore_count++] = {stage, state, value};
  else
    gI3DStates.stage_restore_overflow = 1;
}

std::uint32_t I3D_get_stage_state(int stage, int state) {
  return ValidStageState(stage, state) ? gI3DStates.stage_current[stage * kI3DStageStates + state] : 0;
}

// Returns both kinds of state to their base values; transforms are not restored.
void I3D_restore_states() {
  I3D_restore_render_states();
  RestoreStageStates();
}

void I3D_set_transform(int state, const D3DMATRIX* matrix, int force) {
  if (!matrix) return;
  bool cached = state >= 0 && state < kI3DTransforms;
  // Compares the address, not the contents. A matrix changed in place, or a new one at the same
  // address, needs force to be sent.
  if (cached && !force && gI3DStates.transforms[state] == matrix) return;
  if (cached) gI3DStates.transforms[state] = matrix;
  if (gE3DDevice) gE3DDevice->SetTransform(D3DTRANSFORMSTATETYPE(state), matrix);
}

void I3D_init_state_cache() {
  // The marker comes before the defaults, so a state that no default names stays without a base
  // and restores leave it alone. Clearing the transform pointers makes the next matrix go out even
  // at a familiar address.
  for (auto& v : gI3DStates.render_base) v = kI3DUnsetState;
  for (auto& v : gI3DStates.stage_base) v = kI3DUnsetState;
  for (auto& t : gI3DStates.transforms) t = nullptr;
  gI3DStates.render_restore_count = 0;
  gI3DStates.render_restore_overflow = 0;
  I3D_set_default_states();
  I3D_apply_global_material();
}

void I3D_set_default_states() {
  for (const DefaultState& d : kDefaultRenderStates) I3D_set_render_state(d.state, d.value);
  for (int stage = 0; stage < kI3DStages; ++stage) {
    // Stage 0 combines and the later stages are off. As these are base values, a restore also
    // switches off a stage that was enabled by a push.
    std::uint32_t op = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    const DefaultState table[] = {
        {11, std::uint32_t(stage)},
        {2, 2},
        {3, 0},
        {5, 2},
        {6, 0},
        {1, op},
        {4, op},
        {17, 2},
        {16, 2},
        {18, 2},
        {7, 0},
        {8, 0},
        {9, 0},
        {10, 0},
        {13, 1},
        {14, 1},
        {25, 1},
        {15, 0},
        {19, 0},
        {20, 0},
        {21, 1},
        {22, 0},
        {23, 0},
        {24, 0},
    };
    for (const DefaultState& d : table) I3D_set_stage_state(stage, d.state, d.value);
  }
}

// The states go through I3D_set_render_state, so the choice of specular survives restores.
// Switching it off changes only the enable state; the viewer and normalising states keep their
// values.
void I3D_apply_global_material() {
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  m.Emissive = {0, 0, 0, 0};
  if (gI3DStates.specular_on) {
    m.Specular = {1, 1, 1, 1};
    m.Power = gI3DStates.specular_power;
    I3D_set_render_state(D3DRS_LOCALVIEWER, 1);
    I3D_set_render_state(D3DRS_SPECULARENABLE, 1);
    I3D_set_render_state(D3DRS_NORMALIZENORMALS, 0);
  } else {
    m.Specular = {0, 0, 0, 0};
    m.Power = 0;
    I3D_set_render_state(D3DRS_SPECULARENABLE, 0);
  }
  if (gE3DDevice) gE3DDevice->SetMaterial(&m);
}

// Any power turns specular on, including 0.
void E3D_set_specular(float power) {
  gI3DStates.specular_on = 1;
  gI3DStates.specular_power = power;
  I3D_apply_global_material();
}

void E3D_set_ambient(std::uint32_t colour) {
  gI3DStates.ambient = colour;
  // The colour is remembered in both cases but reaches the device only with hardware transform;
  // the software loops take theirs from I3D_set_tnl_ambient.
  if (gE3D.use_hw_tnl) I3D_set_render_state(D3DRS_AMBIENT, colour);
}

// Returns the cache to its start-up contents without sending anything to the device. Base values
// become 0, not the unset marker.
void I3D_reset_state_cache_for_tests() {
  std::memset(&gI3DStates, 0, sizeof gI3DStates);
  gI3DStates.specular_power = 25.0f;
}
