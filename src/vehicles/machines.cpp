/*
 * Steps two kinds of AI actors each frame: machines, which are physics bodies pushed back upright
 * and toward a home point, and pedestrians, which walk along path points and react to the player's
 * car. Both are small state machines, set up by Init and advanced by Frame. Machines act through
 * forces and torques on their body, while pedestrians have none and move their cell directly. A
 * machine that comes to rest stops its own updates until WakeMachine restarts it.
 */
#include "vehicles/machines.h"

#include <cmath>

#include "base/config.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/ai_settings.h"
#include "vehicles/car_base.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/object_types.h"
#include "world/path.h"

namespace {

bool IsZero(const cVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Both ends are possible, 0 as well as exactly 1.
float Random01() { return float(crt::rand()) / float(crt::RAND_MAX_VALUE); }

}  // namespace

int cMachine::Init(int initialState, cGameCell* machineCell) {
  cell = machineCell;
  state = initialState;
  // The cell must already have its body here, because the torque factors below are computed from
  // that body's inertia.
  body = machineCell != nullptr ? machineCell->body : -1;
  if (machineCell != nullptr) position = machineCell->Position();
  if (initialState == kStateMachinePassive) return 1;
  const char* name = machineCell != nullptr ? machineCell->TypeName() : nullptr;
  for (int n = 0; n < kKIMachineTypes; ++n) {
    const KIMachineType& t = gKISettings.machines[n];
    if (!t.Lists(name)) continue;
    machineType = n;
    // Each setting is put through the inverse inertia on its own axis, and only that axis of the
    // result is kept.
    cVector out;
    TAMotion_InverseInertiaTimes(out, body, {t.rollbackX, 0, 0});
    aRollbackX = out.x;
    TAMotion_InverseInertiaTimes(out, body, {0, 0, t.rollbackZ});
    aRollbackZ = out.z;
    TAMotion_InverseInertiaTimes(out, body, {0, t.rollbackDamp, 0});
    rollbackDamp = out.y;
    rotation = t.rotation;
    rotationDamp = t.rotationDamp;
    return 1;
  }
  ErrorDialog("Machine Typ (%s) nicht in KI.ini definiert!", name != nullptr ? name : "");
  return 0;
}

void cMachine::Frame() {
  if (state == kStateMachinePassive) {
    // A passive machine works the other way round: the cell's matrix drives the body.
    if (cell != nullptr) TAMotion_SetMatrix(body, cell->GetMatrix());
    return;
  }
  if (state != kStateMachineMoving) return;
  TAMotion_GetPosition(body, position);
  TAMotion_GetVelocity(body, velocity);
  TAMotion_GetAngularVelocity(body, angularVelocity);
  cMatrix r;
  TAMotion_GetRotation(body, r);
  // R[1][0] is the y of the first column, R[1][2] that of the third.
  const float torqueZ = -r.m[3] * aRollbackZ;
  const float torqueX = r.m[5] * aRollbackX;
  TAMotion_AddLocalTorque(body, {0, 0, torqueZ});
  TAMotion_AddLocalTorque(body, {torqueX, 0, 0});
  const cVector& w = angularVelocity;
  // The y component is left at 0, so this damping stops wobbling without braking a turn about the
  // vertical axis.
  TAMotion_AddTorque(body, {-2 * rollbackDamp * w.x, 0, -2 * rollbackDamp * w.z});
  // Rest needs no rotation of its own, less than 100 units to home (10000 is the square) and both
  // righting torques under 200. A machine with a set rotation therefore never comes to rest.
  if (IsZero(rotation) && LengthSquared(home.Minus(position)) < 10000.0f && std::fabs(torqueZ) < 200.0f &&
      std::fabs(torqueX) < 200.0f) {
    state = 0;
    TAMotion_SetFlags(body, 0x100);
  }
  TAMotion_AddTorque(body, rotation);
  TAMotion_AddTorque(body, w.Times(-rotationDamp));
  const KIMachineType& t = gKISettings.machines[machineType];
  // A damped spring: the pull grows with the distance from home, and the second force works
  // against the current velocity.
  TAMotion_AddForce(body, home.Minus(position).Times(t.pullbackForce));
  TAMotion_AddForce(body, velocity.Times(-t.pullbackDamp));
}

void WakeMachine(cGameCell* cell) {
  for (auto& m : gMachines)
    if (m->cell == cell && m->state == 0) {
      m->state = kStateMachineMoving;
      TAMotion_ClearFlags(m->body, 0x100);
    }
}

float cPedestrian::GroundOffset() const { return cell != nullptr ? cell->node.half_extents[1] : 0.0f; }

int cPedestrian::Init(int initialState, cManCell* manCell) {
  state = initialState;
  cell = manCell;
  if (manCell != nullptr) {
    drawnPosition = manCell->Position();
    position = drawnPosition;
    position.y -= GroundOffset();
  }
  const int r = crt::rand();
  // The value lies between 1.5 and 3.5 and is squared because Reaction compares squared distances.
  // At speed 5000 a person thus reacts within 7500 to 17500 units, depending on the draw.
  const float f = 1.5f + 2.0f * float(r) / float(crt::RAND_MAX_VALUE);
  reactionFactor = f * f;
  return r;
}

void cPedestrian::FaceHeading() {
  if (cell == nullptr) return;
  const cVector& h = heading;
  // Expects a flat heading of length 1, otherwise the matrix would also scale the cell; (0, 0, 1)
  // gives the identity.
  cell->SetRotation(MakeMatrix(h.z, 0, h.x, 0, 1, 0, -h.x, 0, h.z));
}

void cPedestrian::SetAnimation(const char* womanModel, const char* manModel) {
  if (cell != nullptr) ReplaceAnimation(Game.level.pedestrianModels, *cell, woman ? womanModel : manModel);
}

void cPedestrian::StartWalk(cPathPoint* p) {
  if (p == nullptr || p->next == nullptr) return;
  waypoint = p->next;
  target = waypoint->position;
  // Starts at a random point on the stretch between the two path points, so walkers do not all
  // appear at the same spot.
  position = target.Plus(p->position.Minus(target).Times(Random01()));
  // The heading points away from the target, against the direction of walking; the movement step
  // and Reaction rely on that sign.
  heading = p->position.Minus(target);
  heading.Normalize();
  FaceHeading();
  state = kStatePedestrianWalking;
}

// From speed 5000 up, only a car above the person and driving toward them counts. Below that, it
// must be within 8000 units (6.4e7 is the square) and ahead of the walker: both the heading and g
// are reversed, so a positive product means in front.
int cPedestrian::Reaction() const {
  const cPlayerCarState& p = gPlayerCarState;
  const cVector g = drawnPosition.Minus(p.position);
  const float v = p.speed;
  if (v >= 5000.0f)
    return g.y > -4000.0f && g.y < 0 && LengthSquared(g) < v * v * reactionFactor && DotProduct(p.velocity, g) > 0
               ? kReactRush
               : kReactNone;
  return std::fabs(g.y) < 2000.0f && LengthSquared(g) < 6.4e7f && DotProduct(heading, g) > 0 ? kReactNear : kReactNone;
}

void cPedestrian::Frame(float dt) {
  switch (state) {
    case kStatePedestrianInactive: {
      int x = -1, z = -1;
      // Looks in slots 9 to 24 only, leaving out the first nine. If the sector has no waypoint,
      // the person stays inactive and tries again next frame.
      TAMotion_GetFocusSector(9 + crt::rand() % 16, x, z);
      const int count = KI_GetSectorWaypointCount(x, z, kPathKindPedestrians);
      if (count > 0) StartWalk(KI_GetSectorWaypoint(x, z, kPathKindPedestrians, crt::rand() % count));
      break;
    }
    case kStatePedestrianWalking: {
      if (waypoint == nullptr) {
        state = kStatePedestrianInactive;
        break;
      }
      heading = position.Minus(target);
      // Within 1000 units the point counts as reached. The next target is shifted by up to 1000
      // units in x and z, so people on one path spread out.
      if (LengthSquared(heading) < 1e6f && waypoint->next != nullptr) {
        const cVector left = waypoint->position;
        waypoint = waypoint->next;
        target = waypoint->position;
        target.x += -1000.0f + 2000.0f * Random01();
        target.z += -1000.0f + 2000.0f * Random01();
        heading = left.Minus(target);
        heading.Normalize();
        FaceHeading();
      }
      const int reaction = Reaction();
      if (reaction == kReactNear) {
        state = kStatePedestrianWatching;
        timer = 5.0f;
        break;
      }
      if (reaction == kReactRush) {
        state = kStatePedestrianReacting;
        break;
      }
      const float dx = position.x - gFocusPosition.x, dz = position.z - gFocusPosition.z;
      if (dx * dx + dz * dz > gFarDistanceSq) {
        state = kStatePedestrianInactive;
        break;
      }
      if (cell != nullptr) cell->flags &= ~kCellStanding;
      heading.Normalize();
      // The factor is negative because the heading points backward.
      velocity = velocity.Plus(heading.Times(-2200.0f * dt)).Minus(velocity.Times(0.1f));
      position = position.Plus(velocity.Times(dt));
      drawnPosition = position;
      drawnPosition.y += GroundOffset();
      if (cell != nullptr) cell->SetPosition(drawnPosition.x, drawnPosition.y, drawnPosition.z);
      break;
    }
    case kStatePedestrianWatching: {
      if (cell != nullptr) cell->flags |= kCellStanding;
      timer -= dt;
      if (timer < 0) {
        const int reaction = Reaction();
        // A car that is merely near changes nothing: the timer stays below 0 and the question is
        // asked again every frame until the answer differs.
        if (reaction == kReactNone) state = kStatePedestrianWalking;
        if (reaction == kReactRush) timer = 5.0f;
      }
      if (!InsideFarDistance(position)) state = kStatePedestrianWalking;
      break;
    }
    // Lasts a single frame: it starts the timer and the animation, and the jumping state does the
    // waiting.
    case kStatePedestrianReacting:
      timer = 5.0f;
      state = kStatePedestrianJumping;
      SetAnimation("woman1_duck1_detail1", "man1_jump1_detail1");
      if (cell != nullptr) cell->flags |= kCellStanding;
      break;
    case kStatePedestrianJumping: {
      timer -= dt;
      if (timer < 0) {
        const int reaction = Reaction();
        if (reaction == kReactRush) {
          timer = 5.0f;
        } else {
          // Once the danger is over, the person gets up, then walks on if no car is near or keeps
          // watching if one is.
          state = reaction == kReactNone ? kStatePedestrianUpWalk : kStatePedestrianUpWatch;
          SetAnimation("woman1_up1_detail1", "man1_up1_detail1");
          if (cell != nullptr) cell->flags |= kCellStanding;
        }
      }
      if (!InsideFarDistance(position)) state = kStatePedestrianWalking;
      break;
    }
    case kStatePedestrianUpWalk:
      // Waits until the animation has reached its last frame before switching models, so getting
      // up is not cut short.
      if (cell != nullptr && cell->framePosition256 > cell->frameCount256 - 256) {
        heading.Normalize();
        SetAnimation("woman1_walk1_detail1", "man1_walk1_detail1");
        state = kStatePedestrianWalking;
      }
      break;
    case kStatePedestrianUpWatch:
      if (cell != nullptr && cell->framePosition256 > cell->frameCount256 - 256) state = kStatePedestrianWatching;
      break;
    default: break;
  }
}
