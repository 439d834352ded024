/*
 * Steers path-following cars by forces on their physics bodies, one AI frame at a time. Frame
 * refreshes the axes first, because the righting torques read them, then runs the step for the
 * current state. A transport switches between driving and halting through state, waypoint, target
 * and haltCountdown, which its two step methods share. Init has to come first, since it stores the
 * body that later calls act on.
 */
#include "vehicles/traffic.h"

#include "core/utils.h"
#include "physics/tamotion.h"
#include "vehicles/ai_settings.h"
#include "world/level.h"
#include "world/path.h"

namespace {

// Compared with a squared distance, so no root is needed: 30000 * 30000 = 9e8.
constexpr float kTransportReachSq = 9e8f;  // 30000 mm
constexpr std::uint32_t kBodyRigid = 0x400;

// The y parts of the two axes are zero on a level car, so the torques vanish there and grow with
// the tilt, against it.
void Righting(std::int32_t body, const cVector& forward, const cVector& right) {
  const KITrafficSettings& t = gKISettings.traffic;
  TAMotion_AddLocalTorque(body, {0, 0, -t.rollbackZ * right.y});
  TAMotion_AddLocalTorque(body, {-t.rollbackX * forward.y, 0, 0});
}

// The height of the model's origin above its lowest point.
float GroundOffset(const cCarCell* cell) { return cell != nullptr ? cell->node.half_extents[1] : 0.0f; }

}  // namespace

int cTrafficCar::Init(int initialState, cCarCell* carCell, int) {
  state = initialState;
  cell = carCell;
  body = carCell != nullptr ? carCell->body : -1;
  if (cell != nullptr) cell->damage = 0;
  TAMotion_ClearFlags(body, 0x100);
  TAMotion_SetLinearDamping(body, 676.0f);
  TAMotion_SetAngularDamping(body, 10000.0f);
  offset = {-500.0f + 1000.0f * RandomFloat(), float(RandomInt(-1000, 1000)), float(RandomInt(-500, 500))};
  return 1;
}

void cTrafficCar::ApplyForces() { Righting(body, forward, right); }

void cTrafficCar::Frame(float dt) {
  RefreshAxes();
  switch (state) {
    case kStatePathDriving:
      if (IsActive()) {
        StepDriving();
        ApplyForces();
      }
      break;
    case kStatePathSmoking:
      if (IsActive()) {
        StepSmoking();
        ApplyForces();
      }
      break;
    case kStatePathDamaged:
      if (IsActive()) {
        StepDamaged();
        ApplyForces();
      }
      break;
    // Parking runs even for an inactive car and, like falling, gets no righting torque.
    case kStatePathParked: Park(); break;
    case kStatePathFalling:
      if (IsActive()) StepFalling(dt);
      break;
    default: break;
  }
}

int cTransportCar::Init(int initialState, cCarCell* carCell, int) {
  state = initialState;
  cell = carCell;
  body = carCell != nullptr ? carCell->body : -1;
  haltCountdown = -1;
  TAMotion_SetLinearDamping(body, 676.0f);
  TAMotion_SetAngularDamping(body, 10000.0f);
  return 1;
}

void cTransportCar::ApplyForces() { Righting(body, forward, right); }

int cTransportCar::PlaceOnPath(cPathPoint* w) {
  if (w == nullptr) return 0;
  target = w->position;
  waypoint = w;
  path = w->owner;
  cVector d = w->next != nullptr ? w->next->position.Minus(w->position) : cVector{};
  d.Normalize();
  // Turns the body's local -z along d: for d = (0, 0, -1) the matrix is the identity.
  cMatrix m = MakeMatrix(-d.z, 0, -d.x, 0, 1, 0, d.x, 0, -d.z);
  m.t = target;
  TAMotion_SetMatrix(body, m);
  TAMotion_StopLinear(body);
  TAMotion_StopAngular(body);
  // Comes after the two stops, which would otherwise take the starting speed away again.
  TAMotion_SetVelocity(body, d.Times(3000.0f));
  state = kStateTransportDriving;
  return 1;
}

void cTransportCar::StepDriving() {
  if (pathKind == -1 || waypoint == nullptr) return;
  TAMotion_GetPosition(body, position);
  if (LengthSquared(position.Minus(target)) < kTransportReachSq) {
    // The waypoint stays on the halt point, so target remains the place StepHalted holds the
    // transport at.
    if (waypoint->flags & kPathPointHalt) {
      state = kStateTransportHalted;
      TAMotion_SetFlags(body, kBodyRigid);
      haltCountdown = kTransportHaltFrames;
      return;
    }
    if (waypoint->next != nullptr) waypoint = waypoint->next;
    target = waypoint->position;
  }
  cVector u = target.Minus(position);
  u.Normalize();
  // The direction has unit length, so the pull is the same at every distance. It acts ahead of the
  // origin, towards local -z, and so also turns the nose to the target.
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -0.5f}, u.Times(gKISettings.transport.forceForward));
  cVector w;
  TAMotion_GetAngularVelocity(body, w);
  TAMotion_AddLocalTorque(body, {0, 0, gKISettings.transport.tiltLeftRight * w.y});
}

void cTransportCar::StepHalted() {
  // Counting from 200, the value first drops below zero on the 201st call, which ends the halt.
  --haltCountdown;
  TAMotion_GetPosition(body, position);
  // Not normalized, unlike the driving pull: the force grows with the distance from a point 500
  // plus the ground offset above the target.
  const cVector s{target.x - position.x, target.y + GroundOffset(cell) + 500.0f - position.y, target.z - position.z};
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -1}, s);
  if (haltCountdown < 0) {
    state = kStateTransportDriving;
    TAMotion_ClearFlags(body, kBodyRigid);
    // Without this step StepDriving would find the same halt point in reach and halt again.
    if (waypoint != nullptr && waypoint->next != nullptr) waypoint = waypoint->next;
    if (waypoint != nullptr) target = waypoint->position;
  }
}

void cTransportCar::Frame(float) {
  RefreshAxes();
  if (state == kStateTransportDriving) {
    StepDriving();
    ApplyForces();
  } else if (state == kStateTransportHalted) {
    StepHalted();
    ApplyForces();
  }
}
