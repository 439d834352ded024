/*
 * Drives computer-controlled cars purely by pushing forces and torques, or a blended pose, into
 * their physics bodies. Frame copies the body's motion into the car's fields and then runs one
 * step chosen by state, so the steps must not run before that refresh. A racer needs
 * KI_AddEnemyCar to read its strengths and sector, then FindNearestWaypoint to pick a path point;
 * until then StepRacing returns at once. Steering aims at a single target point, which the
 * waypoints and the race gates in gKIGates take turns setting. Obstacle bits arrive through
 * gEnemyObstacleWord and last until the end of the frame that uses them.
 */
#include "vehicles/enemy_racers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/report.h"
#include "core/utils.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/car_settings.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/vehicle_services.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/path.h"

std::vector<KIGate> gKIGates;
KIGate gKIStartGate;
std::vector<std::unique_ptr<cEnemyCar>> gEnemyCars;

namespace {

// Both distances are in millimetres: a waypoint counts as reached at 40 m, and a gate is looked
// for within 100 m.
constexpr float kWaypointReach = 40000.0f;
constexpr float kGateLookAhead = 100000.0f;

// Dropping the height keeps steering in the horizontal plane, so a target far above or below does
// not weaken the turn.
cVector Flat(const cVector& v) {
  cVector f{v.x, 0, v.z};
  f.Normalize();
  return f;
}

float Length(const cVector& v) { return std::sqrt(LengthSquared(v)); }

// Handed to the physics side by Init as gEnemyObstacleWord. The result points into a
// heap-allocated car, so it stays valid when gEnemyCars grows; cells that belong to no racer give
// null.
std::uint32_t* ObstacleWordOf(cGameCell* cell) {
  for (auto& car : gEnemyCars)
    if (reinterpret_cast<cGameCell*>(car->cell) == cell) return &car->obstacleBits;
  return nullptr;
}

}  // namespace

void KI_ClearGates() { gKIGates.clear(); }

// Gates must be added in driving order, because StepRacing searches them by index. A start sign
// goes into the list like a checkpoint and is also kept as gKIStartGate, where a later one
// replaces it. Points p on the gate's plane satisfy normal . p + d = 0.
void KI_AddGate(cGameCell* sign, int kind) {
  if (sign == nullptr || (kind != 0 && kind != 1)) return;
  KIGate g;
  g.sign = sign;
  const cMatrix r = sign->GetRotation();
  g.normal = r.TransformVector(0, 0, 1);
  g.position = sign->Position();
  g.d = -DotProduct(g.normal, g.position);
  gKIGates.push_back(g);
  if (kind == 0) gKIStartGate = g;
}

cEnemyCar::cEnemyCar() {
  remoteMatrix = gIdentityMatrix;
  // FLT_MAX in all three coordinates means that no remote pose has arrived yet; StepRemote does
  // nothing while it stands.
  remoteMatrix.t = {FLT_MAX, FLT_MAX, FLT_MAX};
}

int cEnemyCar::Init(int initialState, cCarCell* carCell, int) {
  state = initialState;
  cell = carCell;
  body = carCell != nullptr ? carCell->body : -1;
  playerId = -1;
  velocityTarget = angularVelocityTarget = {};
  remoteMatrix = gIdentityMatrix;
  remoteMatrix.t = {FLT_MAX, FLT_MAX, FLT_MAX};
  racePlace = -1;
  gate = -1;
  lastGate = 0;
  obstacleBits = 0;
  gEnemyObstacleWord = ObstacleWordOf;
  const char* name = carCell != nullptr ? carCell->TypeName() : nullptr;
  const CarSettings* row = CarSettingsAt(FindCarSettings(name));
  if (row == nullptr) {
    ErrorDialog("Car Settings for Typ '%s' not found", name != nullptr ? name : "");
    return 0;
  }
  // Strength is the basic value times the model's percentage: a basic value of 500 with a row of
  // 120 gives 600.
  auto scaled = [row](int k) { return gBasicSettings.percentages[k] * row->percentages[k] * 0.01f; };
  auto inertia = [this](const cVector& v) {
    cVector out;
    TAMotion_InverseInertiaTimes(out, body, v);
    return out;
  };
  aUp = TAMotion_ScaleByMass(body, scaled(kAUp));
  tiltUp = scaled(kTiltUp);
  upDownDamp = scaled(kUpDownDamp);
  aLeftRight = inertia({0, scaled(kALeftRight), 0}).y;
  aTiltLeftRight = inertia({0, 0, scaled(kATiltLeftRight)}).z;
  leftRightDamp = inertia({0, scaled(kLeftRightDamp), 0}).y;
  aForward = TAMotion_ScaleByMass(body, scaled(kAForward));
  vmaxForward = scaled(kVmaxForward);
  autobrake = TAMotion_ScaleByMass(body, scaled(kAutobrake));
  aRollbackX = 4 * inertia({scaled(kARollbackX), 0, 0}).x;
  aRollbackZ = inertia({0, 0, scaled(kARollbackZ)}).z;
  rollbackDamp = inertia({0, scaled(kRollbackDamp), 0}).y;
  aTracking = TAMotion_ScaleByMass(body, scaled(kATracking));
  return 1;
}

// Levels the car: right.y and forward.y are zero on a level car and grow with roll and pitch, so
// the torques grow with the tilt. The damping leaves out the y axis, because the racing and
// finished steps damp the yaw themselves.
void cEnemyCar::ApplyForces() {
  TAMotion_AddLocalTorque(body, {0, 0, -aRollbackZ * right.y});
  TAMotion_AddLocalTorque(body, {-aRollbackX * forward.y, 0, 0});
  const cVector& w = angularVelocity;
  TAMotion_AddTorque(body, {-2 * rollbackDamp * w.x, 0, -2 * rollbackDamp * w.z});
}

void cEnemyCar::FindNearestWaypoint(int anyDirection) {
  // Cleared first, so that a failed search leaves no stale waypoint and StepRacing stays idle.
  waypoint = nullptr;
  if (sectorX == -1) return;
  cMatrix r;
  TAMotion_GetRotation(body, r);
  cVector f = r.TransformVector(0, 0, -1);
  f.Normalize();
  // The pose is read straight from the body, so the search does not depend on Frame having run.
  TAMotion_GetPosition(body, position);
  cPathPoint* best = nullptr;
  float bestDistance = 1e20f;
  auto consider = [&](int x, int z) {
    const int n = KI_GetSectorWaypointCount(x, z, pathKind);
    for (int i = 0; i < n; ++i) {
      cPathPoint* w = KI_GetSectorWaypoint(x, z, pathKind, i);
      cVector to = w->position.Minus(position);
      const float distance = LengthSquared(to);
      to.Normalize();
      // Both vectors have unit length, so 0.5 is the cosine of 60 degrees: only points within 60
      // degrees of the nose count, unless any direction is allowed.
      if (!anyDirection && DotProduct(f, to) <= 0.5f) continue;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = w;
      }
    }
  };
  consider(sectorX, sectorZ);
  // The loop visits the car's own sector a second time; the strict comparison in consider keeps
  // the earlier find, so this changes nothing.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dx = -1; dx <= 1; ++dx) consider(sectorX + dx, sectorZ + dz);
  if (best == nullptr || best->next == nullptr) {
    ErrorDialog("Gegnerpfade sind nicht im Sichtfeld der Gegner");
    return;
  }
  // The car heads for the point after the nearest one, so it does not start by turning toward a
  // point it is already passing.
  waypoint = best->next;
  path = waypoint->owner;
  target = waypoint->position;
}

void cEnemyCar::StepRacing() {
  if (pathKind == -1 || waypoint == nullptr) return;
  brakeLight = 0;
  if (LengthSquared(waypoint->position.Minus(position)) < kWaypointReach * kWaypointReach) {
    waypoint = waypoint->next;
    // With no gate in hand the aim runs one point ahead of the waypoint: on reaching W1 the
    // waypoint becomes W2 and the target W3. While a gate is held, the target stays on it.
    if (gate == -1) target = waypoint->next->position;
  }
  const cVector r = Flat(right);
  const cVector f = Flat(forward);
  if (gate == -1) {
    // Looks at the two gates after the last one taken, so one missed gate does not block the
    // search. As lastGate starts at 0, the first search covers gates 1 and 2.
    for (int i = lastGate + 1; i <= lastGate + 2 && i < int(gKIGates.size()); ++i) {
      const KIGate& g = gKIGates[std::size_t(i)];
      const cVector toSign = g.position.Minus(position);
      if (DotProduct(toSign, f) <= 0 || LengthSquared(toSign) >= kGateLookAhead * kGateLookAhead) continue;
      cVector u = waypoint->position.Minus(position);
      u.Normalize();
      const float nu = DotProduct(g.normal, u);
      if (nu != 0) {
        // Cuts the line from the car to the waypoint with the gate's plane, to pass through near
        // the racing line. For normal (0, 0, 1), d = -50000, the car at z = 0 and u = (0, 0, 1), t
        // is 50000, which is 50 m ahead.
        const float t = -(DotProduct(g.normal, position) + g.d) / nu;
        target = position.Plus(u.Times(t));
      }
      const float radius = g.sign != nullptr ? g.sign->radius : 0.0f;
      // 0.36 is 0.6 squared: a crossing point more than 0.6 radii from the sign's position would
      // miss the opening, so the car aims at the sign's position. The same goes for a line
      // parallel to the plane, where no crossing exists.
      if (nu == 0 || LengthSquared(target.Minus(g.position)) > 0.36f * radius * radius) target = g.position;
      gate = lastGate = i;
      break;
    }
  } else if (gate < int(gKIGates.size())) {
    const KIGate& g = gKIGates[std::size_t(gate)];
    const float radius = g.sign != nullptr ? g.sign->radius : 0.0f;
    // 2.25 is 1.5 squared: within 1.5 radii the gate is let go and the waypoint takes over again.
    // lastGate keeps the index, so the same gate is not picked twice.
    if (LengthSquared(g.position.Minus(position)) < 2.25f * radius * radius) {
      gate = -1;
      target = waypoint->position;
    }
  }
  // Steering toward the target, banking with the turn.
  const cVector t = Flat(target.Minus(position));
  const float w = angularVelocity.y;
  // The product with the right axis is zero when the target lies dead ahead and grows to the side,
  // so the turn eases off as the nose comes round.
  TAMotion_AddTorque(body, {0, -8 * aLeftRight * DotProduct(t, r), 0});
  TAMotion_AddLocalTorque(body, {0, 0, std::clamp(6 * aTiltLeftRight * w, -10000.0f, 10000.0f)});
  TAMotion_AddTorque(body, {0, -8 * leftRightDamp * w, 0});
  // The bend ahead: how far the coming segments turn from the car's right.
  const float lookAhead = speed >= vmaxForward ? 230000.0f : 150000.0f;
  float sum = 0;
  int points = 0;
  const auto near = [&](const cPathPoint* p) { return LengthSquared(p->position.Minus(position)) < lookAhead * lookAhead; };
  if (waypoint->previous != nullptr && near(waypoint->previous)) {
    sum += DotProduct(r, waypoint->previous->direction);
    ++points;
  }
  for (const cPathPoint* p = waypoint; p != nullptr && points < 10 && near(p); p = p->next) {
    sum += DotProduct(r, p->direction);
    ++points;
  }
  // The mean is signed, so left and right bends within the look-ahead partly cancel out.
  const float h = points > 0 ? sum / float(points) : 0.0f;
  // The allowed speed in km/h falls as the bend sharpens: a mean of 0.5 allows 260, a mean of 1
  // allows 130, and a straight has no limit.
  const float bendLimit = h != 0 ? std::fabs(130.0f / h) : FLT_MAX;
  if (DotProduct(forward, velocity) >= 0) {
    if (bendLimit >= speed) {
      const float limit = 1.4f * vmaxForward;
      if (speed >= limit)
        TAMotion_AddLocalForce(body, {0, 0, -autobrake});
      else
        TAMotion_AddLocalForce(body, {0, 0, -SpeedFactor(limit, speed, 1.05f * aForward)});
    } else {
      // Forward is the local negative z axis, so a positive z force brakes.
      TAMotion_AddLocalForce(body, {0, 0, aForward});
      brakeLight = 2;
    }
  } else {
    TAMotion_AddLocalForce(body, {0, 0, -4 * aForward});
  }
  // The height error in mm becomes a lift factor: 10 m gives 0.5, and the limit of 3 is reached at
  // 60 m.
  const float h2 = std::clamp((target.y - position.y) * 0.00005f, -3.0f, 3.0f);
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -0.15f}, {0, h2 * aUp, 0});
  cVector n = velocity;
  n.Normalize();
  // Works against the sideways part of the velocity only, so the car follows its nose instead of
  // drifting through bends.
  TAMotion_AddForce(body, r.Times(-5 * Length(velocity) * DotProduct(n, r)));
  TAMotion_AddForce(body, {0, -upDownDamp * velocity.y, 0});
  if (obstacleBits != 0) {
    // With no direction bit set, the car dodges the way it already wants to climb or sink. With up
    // and down both set, neither vertical push is applied.
    if ((obstacleBits & (kObstacleUp | kObstacleDown | kObstacleLeft | kObstacleRight)) == 0) {
      TAMotion_AddForce(body, {0, 2 * aUp * (h2 >= 0 ? 1.0f : -1.0f), 0});
    } else {
      const bool down = obstacleBits & kObstacleDown, up = obstacleBits & kObstacleUp;
      if (down && !up) TAMotion_AddForce(body, {0, 2 * aUp, 0});
      if (up && !down) TAMotion_AddForce(body, {0, -2 * aUp, 0});
      if (obstacleBits & kObstacleRight) TAMotion_AddTorque(body, {0, -16, 0});
      if (obstacleBits & kObstacleLeft) TAMotion_AddTorque(body, {0, 16, 0});
    }
  }
}

// Brakes against the actual direction of travel, not the nose, so a car sliding sideways also
// stops. Below 5 km/h a quarter of the force is enough and the brake light goes out.
void cEnemyCar::StepFinished() {
  cVector u = velocity;
  u.Normalize();
  if (speed > 5) {
    TAMotion_AddForce(body, u.Times(-aForward));
    brakeLight = 2;
  } else {
    TAMotion_AddForce(body, u.Times(-0.25f * aForward));
    brakeLight = 0;
  }
  TAMotion_AddTorque(body, {0, -0.5f * leftRightDamp * angularVelocity.y, 0});
}

void cEnemyCar::StepRemote() {
  if (remoteMatrix.t.x == FLT_MAX && remoteMatrix.t.y == FLT_MAX && remoteMatrix.t.z == FLT_MAX) return;
  // Blending spreads a correction over several frames instead of jumping: 60% of the target
  // velocity is taken per frame, but only 20% of the rotation gap and 30% of the position gap, so
  // a car 1000 mm off moves 300 mm.
  const cVector v = velocity.Times(0.4f).Plus(velocityTarget.Times(0.6f));
  TAMotion_SetVelocity(body, v);
  TAMotion_SetAngularVelocity(body, angularVelocity.Times(0.4f).Plus(angularVelocityTarget.Times(0.6f)));
  cMatrix m = AddMatrix(rotation, ScaleMatrix(0.2f, SubtractMatrix(remoteMatrix, rotation)));
  const cVector d = remoteMatrix.t.Minus(position);
  // A moving car that is ahead of its remote position is not pulled back; it keeps the blended
  // velocity and lets the remote pose catch up.
  if (TAMotion_GetSpeed(body) > 5 && DotProduct(d, v) < 0) return;
  m.t = position.Plus(d.Times(0.3f));
  TAMotion_SetMatrix(body, m);
}

void cEnemyCar::Wreck() {
  // A second call must not restart the timer or start another smoke effect.
  if (state == kStateEnemyWrecked) return;
  wreckSpin = RandomInt(0, 32767) & 1;
  for (std::uint32_t bit : {0x20u, 0x40u, 0x2u, 0x100u}) TAMotion_SetFlags(body, bit);
  state = kStateEnemyWrecked;
  stateTimer = 3.0f;
  // The old smoke has to end before effectSlot is overwritten below, or its slot number would be
  // lost.
  EndSmoke();
  TAMotion_GetPosition(body, position);
  // A wreck smokes whatever the limit says.
  effectSlot = gEffects.EffectInit("SMOKECARFALLING", {position.x, position.y, position.z - 1000.0f}, {0, 1, 0}, 0,
                                   nullptr);
  if (effectSlot >= 0) ++gCarSmokeCount;
}

void cEnemyCar::StepWrecked(float dt) {
  if (position.y < Game.level.ini.minHeight)
    for (std::uint32_t bit : {0x20u, 0x40u, 0x80u}) TAMotion_ClearFlags(body, bit);
  stateTimer -= dt;
  // Tumbling is driven for the three seconds set by Wreck; after that only the smoke is moved
  // along. The parity of the focus sector picks the side, so the direction can flip when the focus
  // changes sector.
  if (stateTimer >= 0) {
    const bool odd = (gFocusSector.x & 1) != 0;
    if (wreckSpin == 1)
      TAMotion_AddForceAtLocalPoint(body, {odd ? 1.0f : -1.0f, 0, -1}, {0, -1000, 0});
    else
      TAMotion_AddLocalTorque(body, {float(RandomInt(-10000, 10000)), odd ? 4000.0f : -4000.0f, odd ? 1000.0f : -1000.0f});
    TAMotion_SetFlags(body, 0x2);
  }
  FollowSmoke();
}

void cEnemyCar::Frame(float dt) {
  RefreshAxes();
  TAMotion_GetPosition(body, position);
  TAMotion_GetVelocity(body, velocity);
  TAMotion_GetAngularVelocity(body, angularVelocity);
  // Converts mm/s to km/h: 10000 mm/s is 36 km/h. Vertical motion is left out, so a falling car
  // does not count as fast.
  speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z) * 0.0036f;
  // Remote cars and wrecks skip ApplyForces: its levelling torques would work against the received
  // pose and the tumbling.
  switch (state) {
    case kStateEnemyRemoteRace:
    case kStateEnemyRemote: StepRemote(); break;
    case kStateEnemyRacing:
      StepRacing();
      ApplyForces();
      break;
    case kStateEnemyFinished:
      StepFinished();
      ApplyForces();
      break;
    case kStateEnemyWrecked: StepWrecked(dt); break;
    default: ApplyForces(); break;
  }
  KI_WindGust(body);
  // Cleared only after the step has used them, so an obstacle reported once affects one frame.
  obstacleBits = 0;
}

int KI_AddEnemyCar(cCarCell* cell, int state, int pathKind) {
  auto car = std::make_unique<cEnemyCar>();
  // On failure the record is dropped before the cell or the list refers to it.
  if (!car->Init(state, cell, 0)) return -1;
  car->pathKind = pathKind;
  if (car->body >= 0) {
    cVector at;
    TAMotion_GetPosition(car->body, at);
    // FindNearestWaypoint searches around this sector and gives up when sectorX is -1.
    TAMotion_GetSectorAt(at, car->sectorX, car->sectorZ);
  }
  // The cell gets a plain pointer; gEnemyCars owns the record, so the pointer is good only as long
  // as the record stays in that list.
  if (cell != nullptr) cell->aiRecord = car.get();
  gEnemyCars.push_back(std::move(car));
  return int(gEnemyCars.size()) - 1;
}
