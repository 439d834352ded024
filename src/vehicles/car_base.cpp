/*
 * Runs path cars as states around a physics body: the Step functions read the cell's damage,
 * switch smoke and state, and DriveOnPath turns the shared traffic step into forces. A car that
 * leaves the active area goes through Park, which frees its waypoint entries, picks a spawn
 * waypoint and hands it to PlaceOnWaypoint. Waypoint occupants, dodge slots and the smoke count
 * are shared between cars. DriveOnPath works from position, forward and right without refreshing
 * them, so IsActive and RefreshAxes have to run before it.
 */
#include "vehicles/car_base.h"

#include <cmath>
#include <cstdlib>

#include "base/config.h"
#include "core/crt.h"
#include "core/utils.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/ai_settings.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/path.h"

namespace {

constexpr float kDodgeSpeed = 1000.0f;
constexpr float kDodgeDistanceSq = 4e8f;

const cVector kSmokeUp{0, 1, 0};

cVector SmokePoint(const cVector& p) { return {p.x, p.y, p.z - 1000.0f}; }

bool InsideFocusSectors(int x, int z) {
  return std::abs(x - gFocusSector.x) <= 2 && std::abs(z - gFocusSector.z) <= 2;
}

void ParkingMatrix(cMatrix& m) {
  m = gIdentityMatrix;
  m.t = {kParkedCoordinate, kParkedCoordinate, kParkedCoordinate};
}

// Rows (-dz, 0, -dx), (0, 1, 0), (dx, 0, -dz): the nose (-Z) along d.
cMatrix FacingMatrix(const cVector& d, const cVector& at) {
  cMatrix m = MakeMatrix(-d.z, 0, -d.x, 0, 1, 0, d.x, 0, -d.z);
  m.t = at;
  return m;
}

// A cell holds at most one slot: an earlier claim is left unchanged, and with no free slot nothing
// happens.
void ClaimDodgeSlot(cGameCell* cell, const cVector& d) {
  for (const KIDodgeSlot& s : gDodgeSlots)
    if (s.object == cell) return;
  for (KIDodgeSlot& s : gDodgeSlots) {
    if (s.object != nullptr) continue;
    s.object = cell;
    s.countdown = crt::rand() % 10 + 1;
    s.flareSize = 0;
    s.vertical = d.y >= 0 ? 1 : -1;
    s.lateral = 0;
    return;
  }
}

KIDodgeSlot* SlotOf(const cGameCell* cell) {
  for (KIDodgeSlot& s : gDodgeSlots)
    if (s.object == cell) return &s;
  return nullptr;
}

}  // namespace

int WaypointClass(const cPathPoint* w) {
  const int c = w != nullptr && w->owner != nullptr ? w->owner->speedClass : 1;
  // Clamped so that the result can index gTrafficStep.
  return c < 0 ? 0 : c >= kSpeedClasses ? kSpeedClasses - 1 : c;
}

bool InsideFarDistance(const cVector& p) {
  const float dx = p.x - gFocusPosition.x, dz = p.z - gFocusPosition.z;
  return dx * dx + dz * dz <= gFarDistanceSq;
}

void cCar::Hide() {
  if (cell != nullptr) cell->flags |= kCellHiddenFlag;
}

void cCar::Show() {
  if (cell != nullptr) cell->flags &= ~kCellHiddenFlag;
}

// Forgets the waypoint without freeing its occupant entries; Park frees them before it gets here.
void cCar::MoveToParkingPlace() {
  Hide();
  target = {kParkedCoordinate, kParkedCoordinate, kParkedCoordinate};
  if (cell != nullptr) cell->SetPosition(target.x, target.y, target.z);
  waypoint = nullptr;
  cMatrix m;
  ParkingMatrix(m);
  TAMotion_SetMatrix(body, m);
}

void cCar::RefreshAxes() {
  TAMotion_GetRotation(body, rotation);
  const float* m = rotation.m;
  right = {m[0], m[3], m[6]};
  forward = {-m[2], -m[5], -m[8]};
}

void cCar::StartSmoke(const char* name) {
  // A car runs one effect at a time, so changing to another name needs EndSmoke first.
  if (effectSlot >= 0 || gCarSmokeCount >= kMaxCarSmoke) return;
  TAMotion_GetPosition(body, position);
  effectSlot = gEffects.EffectInit(name, SmokePoint(position), kSmokeUp, 0, nullptr);
  // Only an effect that really started is counted, which keeps the decrement in EndSmoke matched.
  if (effectSlot >= 0) ++gCarSmokeCount;
}

void cCar::FollowSmoke() {
  if (effectSlot >= 0) gEffects.EffectMove(effectSlot, SmokePoint(position), kSmokeUp);
}

void cCar::EndSmoke() {
  if (effectSlot < 0) return;
  gEffects.EffectFree(effectSlot);
  effectSlot = -1;
  if (gCarSmokeCount > 0) --gCarSmokeCount;
}

int cCar::PlaceOnWaypoint(cPathPoint* w) {
  const float speed = TAMotion_GetSpeed(body);
  TAMotion_ClearFlags(body, 0x1);
  // Parking first means that each early return leaves the car hidden and out of the way. A placed
  // car also stays hidden until DriveOnPath shows it.
  MoveToParkingPlace();
  if (w == nullptr || w->next == nullptr) return 0;
  const int c = WaypointClass(w);
  const KITrafficStep& step = gTrafficStep[c];
  // Either entry being taken refuses the waypoint, so a car is not spawned onto one in use.
  if (step.advanced || w->occupant[0] != -1 || w->occupant[1] != -1) return 0;
  // Starts 0.15 of toNext behind the point DriveOnPath pulls towards in the same phase, leaving
  // offset aside: phase 0.5 places the car at 0.35.
  target = w->position.Plus(w->toNext.Times(step.phase - 0.15f));
  TAMotion_GetSectorAt(target, sectorX, sectorZ);
  if (!InsideFarDistance(w->position) || !InsideFarDistance(w->next->position) ||
      !InsideFocusSectors(sectorX, sectorZ)) {
    MoveToParkingPlace();
    return 0;
  }
  waypoint = w;
  path = w->owner;
  cVector d = w->next->position.Minus(target);
  d.Normalize();
  TAMotion_SetMatrix(body, FacingMatrix(d, target));
  TAMotion_StopLinear(body);
  TAMotion_StopAngular(body);
  TAMotion_SetVelocity(body, d.Times(speed));
  w->occupant[step.occupantSlot] = body;
  state = kStatePathDriving;
  return 1;
}

int cCar::IsActive() {
  TAMotion_GetPosition(body, position);
  int x = 0, z = 0;
  TAMotion_GetBodySector(body, x, z);
  if (InsideFarDistance(position) && InsideFocusSectors(x, z)) return 1;
  // The state is set before Park, because a successful placement in there sets state 10, which the
  // other order would overwrite. The result is 0 even then.
  state = kStatePathParked;
  Park();
  return 0;
}

void cCar::Park() {
  for (std::uint32_t bit : {0x1u, 0x20u, 0x40u, 0x2u, 0x100u}) TAMotion_ClearFlags(body, bit);
  TAMotion_SetLinearDamping(body, 676.0f);
  Hide();
  target = {kParkedCoordinate, kParkedCoordinate, kParkedCoordinate};
  EndSmoke();
  // Has to happen while waypoint still points here, since PlaceOnWaypoint clears it.
  if (waypoint != nullptr)
    for (std::int32_t& o : waypoint->occupant)
      if (o == body) o = -1;
  static constexpr int kAround[9][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
  // Tries the focus sector, then its eight neighbours, and settles on the first with waypoints of
  // this kind. If the random pick is refused the car stays parked until the next call.
  for (const auto& a : kAround) {
    const int x = gFocusSector.x + a[0], z = gFocusSector.z + a[1];
    const int count = KI_GetSectorWaypointCount(x, z, pathKind);
    if (count <= 0) continue;
    cPathPoint* w = ChooseSpawnWaypoint(KI_GetSectorWaypoint(x, z, pathKind, crt::rand() % count));
    TAMotion_StopLinear(body);
    TAMotion_StopAngular(body);
    PlaceOnWaypoint(w);
    return;
  }
}

cPathPoint* cCar::ChooseSpawnWaypoint(cPathPoint* w) {
  if (w == nullptr) return nullptr;
  const float s = Game.level.sectorSize;
  const float r = 4 * s * s;
  // m sums squared lengths, not the length walked. With a sector size of 100 and segments of 100,
  // each adds 10000 against the limit of 90000, so the walk takes up to nine steps.
  float m = w->length * w->length;
  if (LengthSquared(w->position.Minus(gFocusPosition)) > r) return w;
  const bool backward = (crt::rand() & 1) == 0;
  // A closed chain walks round at most once.
  for (int guard = 0; m <= 9 * s * s && guard < 100000; ++guard) {
    cPathPoint* n = backward ? w->previous : w->next;
    if (n == nullptr) break;
    w = n;
    m += w->length * w->length;
    if (LengthSquared(w->position.Minus(gFocusPosition)) > r) break;
  }
  return w;
}

void cCar::DriveOnPath() {
  if (waypoint == nullptr) return;
  TAMotion_GetBodySector(body, sectorX, sectorZ);
  const int c = WaypointClass(waypoint);
  const KITrafficStep& step = gTrafficStep[c];
  const int slot = step.occupantSlot;
  if (step.advanced) {
    waypoint->occupant[1 - slot] = -1;
    // At the end of a chain the car keeps its last waypoint.
    if (waypoint->next != nullptr) waypoint = waypoint->next;
    waypoint->occupant[slot] = body;
    waypoint->occupant[1 - slot] = -1;
  } else {
    const cPlayerCarState& p = gPlayerCarState;
    cVector d = position.Minus(p.position);
    const float D = LengthSquared(d);
    const float v = p.speed;
    if (v >= kDodgeSpeed || D >= kDodgeDistanceSq) {
      // 9 * v * v is the square of the way the player covers in three seconds: 30000 mm at 10000
      // mm/s.
      if (gTrafficEvade && D < 9 * v * v) {
        const float s1 = DotProduct(p.forward, forward) < 0 ? -1.0f : 1.0f;
        const float s2 = DotProduct(d, p.right) > 0 ? -2500.0f : 2500.0f;
        TAMotion_AddLocalForceAtLocalPoint(body, {0, 0, s1}, {s2, d.y >= 0 ? 5000.0f : -5000.0f, 0});
        // Returns before the pull towards the target, so an evading car gets only this force in
        // this step.
        return;
      }
      if (D < 9 * v * v && std::fabs(position.y - p.position.y) < 5000.0f) {
        d.Normalize();
        if (LengthSquared(d) > 0) {
          const cVector n = d;
          // The car's nose must point at the player to within about 8 degrees, and the player must
          // be heading the opposite way.
          if (DotProduct(n, forward) < -0.99f && DotProduct(p.forward, forward) < 0 && cell != nullptr) {
            ClaimDodgeSlot(cell, n);
            if (KIDodgeSlot* s = SlotOf(cell)) {
              cVector pv = p.velocity;
              pv.Normalize();
              const float side = DotProduct(pv, right);
              // Up to 0.05 the side counts as undecided and lateral keeps its value.
              if (std::fabs(side) > 0.05f) s->lateral = side > 0 ? 1 : -1;
            }
          }
        }
      }
    } else {
      cVector n = d;
      n.Normalize();
      if (std::fabs(DotProduct(n, forward)) > 0.9f)
        TAMotion_AddLocalForceAtLocalPoint(body, {0, 0, -5}, {0, d.y >= 0 ? 1000.0f : -1000.0f, 0});
    }
  }
  target = waypoint->position.Plus(offset).Plus(waypoint->toNext.Times(step.phase));
  // The pull grows with the distance to the target like a spring, and acts on the nose side, so it
  // turns the car as well as moving it.
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -6}, target.Minus(position).Times(0.375f));
  FollowSmoke();
  cVector w;
  TAMotion_GetAngularVelocity(body, w);
  // Roll torque in proportion to the yaw rate, which banks the car in curves.
  TAMotion_AddLocalTorque(body, {0, 0, gKISettings.traffic.tiltLeftRight * w.y});
  TAMotion_SetFlags(body, 0x1);
  Show();
}

void cCar::BeginFall() {
  state = kStatePathFalling;
  fallTimer = 5.0f;
  // Park clears these bits again and sets its own damping.
  for (std::uint32_t bit : {0x20u, 0x40u, 0x2u, 0x100u}) TAMotion_SetFlags(body, bit);
  TAMotion_SetLinearDamping(body, 67.5f);
}

void cCar::StepDriving() {
  const float damage = cell != nullptr ? cell->damage : 0;
  if (damage > 50) {
    EndSmoke();
    StartSmoke("SMOKECAR");
    state = kStatePathSmoking;
  }
  DriveOnPath();
}

void cCar::StepSmoking() {
  const float damage = cell != nullptr ? cell->damage : 0;
  if (damage > 150) {
    EndSmoke();
    StartSmoke("SMOKECARFALLING");
    BeginFall();
  } else if (effectSlot < 0) {
    StartSmoke("SMOKECAR");
  }
  // Above 75 the path forces stop; StepDamaged applies only random torques.
  if (damage > 75)
    state = kStatePathDamaged;
  else
    DriveOnPath();
}

void cCar::StepDamaged() {
  const float damage = cell != nullptr ? cell->damage : 0;
  if (effectSlot < 0) {
    if (damage > 50) StartSmoke("SMOKECAR");
    if (effectSlot < 0)
      TAMotion_AddLocalTorque(body, {float(RandomInt(-1000, 1000)), float(RandomInt(-1000, 1000)),
                                     float(RandomInt(-1000, 1000))});
  } else {
    FollowSmoke();
    TAMotion_AddLocalTorque(body, {float(RandomInt(-2500, 2500)), float(RandomInt(-2500, 2500)),
                                   float(RandomInt(-2500, 2500))});
  }
  if (damage > 150) {
    BeginFall();
    EndSmoke();
    StartSmoke("SMOKECARFALLING");
  }
}

void cCar::StepFalling(float dt) {
  // The parity of the body number picks the roll direction, so a car keeps it for the whole fall.
  TAMotion_AddLocalTorque(body, {float(RandomInt(-3000, 3000)), 0, (body & 1) ? 1000.0f : -1000.0f});
  if (effectSlot >= 0)
    FollowSmoke();
  else
    StartSmoke("SMOKECARFALLING");
  fallTimer -= dt;
  // The fall ends when the five seconds run out or 30 m below the level's minimum height. Damage
  // goes back to 0 so that the car returns intact.
  if (fallTimer < 0 || position.y < Game.level.ini.minHeight - 30000.0f) {
    state = kStatePathParked;
    if (cell != nullptr) cell->damage = 0;
    EndSmoke();
  }
}
