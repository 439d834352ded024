// The game camera: one Update per frame dispatches on the type to the inside
// view, the chase, the free view point or a look from a held position.
#include "vehicles/game_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/utils.h"
#include "engine/collision_queries.h"
#include "media/sound_interface.h"
#include "physics/tamotion.h"
#include "world/game.h"
#include "world/level.h"

cCamera gCamera;
cFreeViewPoint gFreeView;

// The first eight offsets circle the object 50000 up, the next eight 40000 up and closer in.
// FindFreeViewPoint relies on this order, because an index below kFarCandidates also decides
// whether the camera drifts.
const cVector kFreeViewOffsets[kFreeViewCandidates] = {
    {0, 50000, -50000}, {50000, 50000, -50000},
    {50000, 50000, 0},  {50000, 50000, 50000},
    {0, 50000, 50000},  {-50000, 50000, 50000},
    {-50000, 50000, 0}, {-50000, 50000, -50000},
    {0, 40000, -20000}, {20000, 40000, -20000},
    {20000, 40000, 0},  {20000, 40000, 20000},
    {0, 40000, 20000},  {-20000, 40000, 20000},
    {-20000, 40000, 0}, {-20000, 40000, -20000},
    {0, 20, -40},       {40, 20, -40},
    {40, 20, 0},        {40, 20, 40},
    {0, 20, 40},        {-40, 20, 40},
    {-40, 20, 0},       {-40, 20, -40},
    {0, 0, 0},          {0, 0, 0},
    {0, 0, 0},
};

namespace {

constexpr float kSweepRadius = 1000.0f;
constexpr int kFarCandidates = 8;  // these drift toward a nearer, jittered goal
constexpr int kGoalJitter = 25000;
constexpr float kLookBackHeight = 1200.0f;

// The matrix is stored row by row, so a column is every third element.
cVector AxisY(const cMatrix& m) { return {m.m[1], m.m[4], m.m[7]}; }
cVector AxisZ(const cMatrix& m) { return {m.m[2], m.m[5], m.m[8]}; }

// The FLT_MAX in the first element is what HasCachedTarget tests; a rotation's entries stay within
// -1 to 1 and can't be mistaken for it.
const cMatrix kEmptyCache{{FLT_MAX}, {}};

// The level scene and every level object except the followed one, which the
// sight line always ends in.
bool LevelHit(const cGameCell* skip) {
  cLevel& level = Game.level;
  if (E3D_sphere_test_3di(&level.levelScene) != 0) return true;
  for (int i = 0; i < level.cells.cells.count; ++i)
    if (&level.cells.cells.data[i] != skip && E3D_sphere_test(&level.cells.cells.data[i].node) != 0)
      return true;
  for (int i = 0; i < level.cars.cells.count; ++i)
    if (&level.cars.cells.data[i] != skip && E3D_sphere_test(&level.cars.cells.data[i].node) != 0)
      return true;
  return false;
}

bool RayBlocked(const cVector& from, const cVector& to, const cGameCell* skip) {
  const cVector d = to.Minus(from);
  // Equal end points leave no direction to test, so the line counts as clear.
  if (LengthSquared(d) == 0.0f) return false;
  const float start[3] = {from.x, from.y, from.z};
  const float direction[3] = {d.x, d.y, d.z};
  // The setup hands the ray to the engine, and the tests below take only an object, so it has to
  // come first.
  E3D_ray_setup(start, direction);
  cLevel& level = Game.level;
  if (E3D_ray_test_3di(&level.levelScene) != 0) return true;
  for (int i = 0; i < level.cells.cells.count; ++i)
    if (&level.cells.cells.data[i] != skip && E3D_ray_test(&level.cells.cells.data[i].node) != 0) return true;
  for (int i = 0; i < level.cars.cells.count; ++i)
    if (&level.cars.cells.data[i] != skip && E3D_ray_test(&level.cars.cells.data[i].node) != 0) return true;
  return false;
}

bool SphereBlocked(const cVector& from, const cVector& direction, const cGameCell* skip) {
  const float start[3] = {from.x, from.y, from.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  E3D_sphere_setup(start, d, kSweepRadius);
  return LevelHit(skip);
}

// crt::rand has 15 bits, too few for RandomInt over 50001 values: it would
// never reach the upper part of the range.
float GoalJitter() {
  // The span is 50001, so a random value of 0.5 gives floor(25000.5) - 25000 = 0.
  const float span = 2.0f * kGoalJitter + 1.0f;
  return std::floor(RandomFloat() * span) - static_cast<float>(kGoalJitter);
}

// The group must be chosen before the start call, which plays whatever gEngineSoundGroup names. A
// group of -1 stays -1, so a view change doesn't switch on sounds that are absent.
void RestartEngineSounds(int cameraType) {
  StopCarEngineSounds();
  const bool inside = cameraType == kCameraInside;
  gSoundInterface.SetRolloff(inside ? 0.8f : 0.4f);
  if (gEngineSoundGroup != -1) gEngineSoundGroup = inside ? 1 : 0;
  StartPlayerEngineSounds();
}

}  // namespace

cMatrix& cCamera::View() { return viewMatrix != nullptr ? *viewMatrix : gCameraMatrix; }

void cCamera::SetViewMatrix(cMatrix* view) { viewMatrix = view; }

void cCamera::SetTarget(cGameCell* cell) {
  target = cell;
  cachedTarget = kEmptyCache;
  // A cell without a body leaves the physics focus where it was.
  if (cell != nullptr && cell->body >= 0) TAMotion_SetFocusBody(cell->body);
}

// Choosing the current type again is not a no-op: the sounds restart and the next chase update
// snaps into place.
void cCamera::SetType(int cameraType) {
  type = cameraType;
  cachedTarget = kEmptyCache;
  lookBack = 0;
  RestartEngineSounds(cameraType);
  distance = kChaseDistanceDefault;
  height = kChaseHeightDefault;
}

void cCamera::ResetTargetCache() { cachedTarget = kEmptyCache; }

// The type comes back even when the point was ignored, so a caller can tell from it whether the
// point was taken.
int cCamera::SetFixedPosition(const cVector& point) {
  if (type >= kCameraFrozen && type <= kCameraUntouched) position = point;
  return type;
}

void cCamera::GetTargetPosition(cVector* out) const {
  if (out != nullptr && target != nullptr) *out = target->Position();
}

void cCamera::GetTargetMatrix(cMatrix* out) const {
  if (out != nullptr && target != nullptr) *out = target->GetMatrix();
}

void cCamera::Compute(float frameTime) {
  if (type == kCameraUntouched || target == nullptr) return;
  Update(target->GetMatrix(), frameTime);
}

void cCamera::Update(const cMatrix& m, float frameTime) {
  switch (type) {
    case kCameraInside:
      Inside(m, 400.0f, -400.0f);
      break;
    case kCameraChaseNear:
      Chase(m, frameTime, 200.0f, 8500.0f);
      break;
    case kCameraChase:
      Chase(m, frameTime, height, distance);
      break;
    case kCameraFreeView:
      FreeView(m, frameTime);
      break;
    case kCameraInsideHigh:
      Inside(m, 500.0f, -600.0f);
      break;
    case kCameraFrozen:
      // Chase fills the cache, so only the first update places the eye; later ones just turn it
      // toward the object. Emptying the cache makes it take a new place.
      if (!HasCachedTarget()) Chase(m, frameTime, 200.0f, 6500.0f);
      LookAt(position, m.t);
      break;
    case kCameraFixed:
      // Before any SetFixedPosition there is no point to look from.
      if (HasFixedPosition()) LookAt(position, m.t);
      break;
    default:
      break;
  }
}

void cCamera::LookAt(const cVector& eye, const cVector& point) {
  cMatrix& view = View();
  view.SetDirection(point.Minus(eye));
  view.t = eye;
}

void cCamera::Inside(const cMatrix& m, float up, float forward) {
  // The nose points along minus Z, so a forward of -400 puts the eye 400 mm ahead of the object's
  // origin.
  const cVector eye = m.t.Plus(AxisY(m).Times(up)).Plus(AxisZ(m).Times(forward));
  cMatrix& view = View();
  // The direction alone says nothing about how the car leans, so the roll is taken from m and
  // multiplied in afterwards.
  cMatrix roll;
  roll.SetInverseRollOf(m);
  view.SetDirection(AxisZ(m).Times(-10.0f));
  view.SetProduct(view, roll);
  if (lookBack != 0) view.RotateY(std::numbers::pi_v<float>);
  view.t = eye;
}

void cCamera::Chase(const cMatrix& m, float frameTime, float h, float d) {
  cMatrix& c = cachedTarget;
  if (!HasCachedTarget()) {
    c = m;
  } else {
    // Only the rotation lags; the position is copied, so the eye keeps its distance at any speed.
    // A frame of 0.02 s blends by 0.06, and from 0.3 s on the blend is held at 0.9.
    c.SetInterpolated(c, m, std::min(3.0f * frameTime, 0.9f));
    c.t = m.t;
  }
  // Looking back puts the eye on the nose side, at a fixed height in place of h.
  if (lookBack != 0)
    position = c.t.Minus(AxisZ(c).Times(d)).Plus(AxisY(c).Times(kLookBackHeight));
  else
    position = c.t.Plus(AxisZ(c).Times(d)).Plus(AxisY(c).Times(h));
  LookAt(position, c.t);
}

void cCamera::FreeView(const cMatrix& m, float frameTime) {
  cFreeViewPoint& f = gFreeView;
  // Here the cache only marks that a view point has been chosen. The look point is set once from
  // m, so the object can move away from it afterwards.
  if (!HasCachedTarget()) {
    cachedTarget = m;
    cVector offset, goalOffset;
    // With every candidate blocked the camera returns to the player's own view and car. The view
    // matrix is not written in this call; the next update does that.
    if (FindFreeViewPoint(m, &offset, &goalOffset) == 0) {
      SetType(Game.PlayerCamera);
      SetTarget(Game.level.playerCell);
      return;
    }
    f.position = m.t.Plus(offset);
    f.positionGoal = m.t.Plus(goalOffset);
    f.look = f.lookGoal = m.t;
  }
  // These must be saved before the move, as they are the values the sight-line test falls back on.
  f.lastPosition = f.position;
  f.lastLook = f.look;
  f.position.MoveToward(f.positionGoal, std::min(0.5f * frameTime, 1.0f));
  f.look.MoveToward(f.lookGoal, std::min(frameTime, 1.0f));
  if (RayBlocked(f.position, f.look, target)) {
    // Resetting the goals as well ends the drift; otherwise each later frame would push against
    // the same obstacle.
    f.position = f.positionGoal = f.lastPosition;
    f.look = f.lookGoal = f.lastLook;
  }
  LookAt(f.position, f.look);
}

int cCamera::FindFreeViewPoint(const cMatrix& m, cVector* offset, cVector* goalOffset) {
  // The search starts among the far candidates and wraps around: a start at 5 tries 5 to 26, then
  // 0 to 4.
  int i = RandomInt(0, kFarCandidates - 1);
  for (int tried = 0; tried < kFreeViewCandidates; ++tried, i = (i + 1) % kFreeViewCandidates) {
    const cVector& o = kFreeViewOffsets[i];
    // A zero offset puts the camera on the object with no direction to look in.
    if (LengthSquared(o) == 0.0f) continue;
    const cVector from = m.t.Plus(o);
    // The path is swept from the candidate to the object and then from the object outward, and
    // both sweeps must be clear. The followed object is skipped, since it sits at one end of each.
    if (SphereBlocked(from, o.Times(-1.0f), target)) continue;
    if (SphereBlocked(m.t, o, target)) continue;
    if (offset != nullptr) *offset = o;
    if (goalOffset != nullptr) {
      *goalOffset = o;
      // A far offset of (0, 50000, -50000) gets a goal of (0, 25000, -25000), shifted by up to
      // 25000 on each axis. The nearer candidates keep goal and offset equal, so the camera stays
      // still there.
      if (i < kFarCandidates) *goalOffset = o.Times(0.5f).Plus({GoalJitter(), GoalJitter(), GoalJitter()});
    }
    return 1;
  }
  return 0;
}
