// The player car's state machine: the handlers of each state and the
// operations that recover, wreck or re-bind the car.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/game_state.h"
#include "base/mapper.h"
#include "platform/win32/time.h"
#include "vehicles/ai_frame.h"
#include "vehicles/cops.h"
#include "vehicles/player_car.h"
#include "vehicles/replay.h"
#include "vehicles/vehicle_services.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/level.h"
#include "world/path.h"

namespace {

// Starting at 0 makes the first step with a positive dt draw a fresh code, so the initial 4 is
// replaced before it is driven.
float gAutopilotTimer = 0;
std::int32_t gAutopilotCode = 4;

bool Held(const PlayerCarKeys& keys, int action) { return keys.value[action] > 0; }

// The key's value 0..1 for the force operations; a forced key counts as 1000.
float KeyValue(const PlayerCarKeys& keys, int action, bool forced) {
  // Values outside 0 to 1000 are clamped, so 250 gives 0.25 and a negative value gives 0.
  return (forced ? 1000 : std::clamp(keys.value[action], 0, 1000)) * 0.001f;
}

bool DemoGameState() {
  return gGameState == kGameStateDemoCamera || gGameState == kGameStateAttract ||
         gGameState == kGameStateBenchmark;
}

// A zero vector comes back unchanged, which spares a standing car the division by zero.
cVector UnitOrZero(const cVector& v) {
  const float length = std::sqrt(LengthSquared(v));
  return length > 0.0f ? v.Times(1.0f / length) : v;
}

}  // namespace

// Pushes against sideways sliding. Since u has length 1, the dot product times the speed is the
// sideways part of the motion: at speed 10000 and 30 degrees off the nose it is 5000, which
// kPcATracking then scales.
void cPlayerCar::LateralGrip() {
  const cPlayerCarState& s = gPlayerCarState;
  cMatrix yaw;
  yaw.SetYawOf(s.rotation);
  const cVector r{yaw.m[0], yaw.m[3], yaw.m[6]};
  const cVector u = UnitOrZero(s.velocity);
  TAMotion_AddForce(body, r.Times(-DotProduct(r, u) * parameters[kPcATracking] * s.speed));
}

void cPlayerCar::Drive(float dt, int forcedKey) { Drive(dt, forcedKey, ReadPlayerCarKeys()); }

// forced stands for a held key: 0 up, 1 down, 2 left, 3 right, 4 turbo, 5 brake; other values such
// as -1 or 6 press nothing. Real keys still count beside it.
void cPlayerCar::Drive(float dt, int forced, const PlayerCarKeys& keys) {
  brakeLights = 0;
  bool verticalInput = false;
  if (body < 0) return;
  if (gReplay != nullptr && gReplayMode == 1) return;
  cPlayerCarState& s = gPlayerCarState;
  const PlayerCarWorld& world = gPlayerCarWorld;

  // 4166.7 is 15 km/h. One frame that fails a condition resets the timer, so the arrest in
  // cCopCar::Chase needs an unbroken stop with a cop near.
  if (s.speed < 4166.7f && world.copAlarm != 0 && world.copNear != 0 && world.missionCountdown == 0.0f)
    s.standStillTimer += dt;
  else
    s.standStillTimer = 0;

  const float floor = Game.level.ini.minHeight + 1000.0f;
  if (state == kCarAntigravOff) {
    TAMotion_AddForce(body, {0, -10000.0f, 0});
    // Below the floor a spring of 2 per unit works against the constant pull of 10000, so these
    // two balance 5000 under it; the velocity term damps the bouncing.
    if (s.position.y < floor) {
      TAMotion_AddForce(body, {0, 2.0f * (floor - s.position.y), 0});
      TAMotion_AddForce(body, s.velocity.Times(-1.0f));
    }
  }
  if (DemoGameState()) return;

  if (Damage() > 10000.0f && effectSlot < 0)
    effectSlot = gEffects.EffectInit("SMOKECAR", {0, 0, -1000.0f}, {0, 1.0f, 0}, 0, object);

  PositionRing& ring = gPositionRing;
  // Lays the trail that chasing cops follow, one sample per 50000 units travelled. After the write
  // head moves on, so head->previous is the newest sample, and the new time tells a cop that its
  // old sample was overwritten.
  if (ring.head != nullptr && LengthSquared(s.position.Minus(ring.lastPosition)) > 50000.0f * 50000.0f) {
    ring.head->position = s.position;
    ring.head->time = win32::GetTickCount();
    ring.head = ring.head->next;
    ring.lastPosition = s.position;
  }

  LateralGrip();

  // A cop's bolt sets this lock. It blocks sinking, accelerating, braking and steering, while
  // rising, turbo and the antigrav switch still work.
  const bool locked = world.controlLock > 0.0f;
  turboActive = 0;
  if (Held(keys, cMapper::TURBO) || forced == 4) {
    if (turboFuel > 0.0f) {
      if (world.unlimitedTurbo == 0) {
        // The extra halves the consumption: 70 units of fuel last 20 s with it and 10 s without.
        turboFuel -= dt * ((gExtrasMask & kExtraTurbo) != 0 ? 3.5f : 7.0f);
        turboFuel = std::max(turboFuel, 0.0f);
      }
      turboActive = 1;
      turboViewRamp = std::min(turboViewRamp + dt * 0.5f, 1.0f);
      Turbo(dt, 1.0f);
    }
  } else {
    turboViewRamp = 0;
  }

  // Testing for exactly 1 toggles once per key press; a plain held test would toggle again on each
  // frame.
  if (keys.antigravHeldFrames == 1) ToggleAntigrav();
  gCamera.lookBack = Held(keys, cMapper::LOOKBACK) ? 1 : 0;

  gPlayerTiltCommand = 0;
  if (Held(keys, cMapper::UP) || forced == 0) {
    if (state != kCarAntigravOff) {
      Rise(dt, KeyValue(keys, cMapper::UP, forced == 0));
      gPlayerTiltCommand = 1;
    }
    verticalInput = true;
  } else if (Held(keys, cMapper::DOWN) || forced == 1) {
    if (state != kCarAntigravOff) {
      if (!locked) Sink(dt, KeyValue(keys, cMapper::DOWN, forced == 1));
      gPlayerTiltCommand = 2;
    }
    verticalInput = true;
  } else if (state == kCarDriving) {
    // Without a height key the car drifts back to its normal height, at 5000 per second from above
    // or just below and at 15000 from under the lowest height. A row outside the table leaves the
    // height alone.
    const CarSettings* row = CarSettingsAt(carIndex);
    if (row != nullptr) {
      if (rideHeight > row->heights[1]) rideHeight -= dt * 5000.0f;
      else if (rideHeight < row->heights[0]) rideHeight += dt * 15000.0f;
      else if (rideHeight < row->heights[1]) rideHeight += dt * 5000.0f;
    }
  }

  bool accelerated = false, braked = false;
  if (turboActive == 0 && Held(keys, cMapper::ACCELERATE)) {
    if (!locked) Accelerate(dt, KeyValue(keys, cMapper::ACCELERATE, false));
    // Set even while locked, so that a locked car with the key held does not fall into AutoBrake.
    accelerated = true;
  }
  if (Held(keys, cMapper::BREAK) || forced == 5) {
    if (!locked) Brake(dt, KeyValue(keys, cMapper::BREAK, forced == 5));
    braked = true;
  }
  // The second case brings a car back down after turbo: with a top speed of 50000 it brakes above
  // 55000 although the accelerator is held.
  if (turboActive == 0 && !braked && (!accelerated || s.speed > 1.1f * parameters[kPcVmaxForward])) AutoBrake(dt);

  const float damp = parameters[kPcLeftRightDamp];
  if (Held(keys, cMapper::LEFT) || forced == 2) {
    if (!locked) SteerLeft(dt, KeyValue(keys, cMapper::LEFT, forced == 2));
  } else if (Held(keys, cMapper::RIGHT) || forced == 3) {
    if (!locked) SteerRight(dt, KeyValue(keys, cMapper::RIGHT, forced == 3));
  } else {
    // Added to the damping below, this makes 1.75 times the yaw damping while no steering key is
    // held, so the car stops turning quickly.
    TAMotion_AddTorque(body, {0, -0.75f * damp * s.angularVelocity.y, 0});
  }
  TAMotion_AddTorque(body, {0, -damp * s.angularVelocity.y, 0});

  // With antigrav off the vertical damping is left out, since it would slow the fall.
  if (state == kCarAntigravOff) rideHeight = std::max(rideHeight - dt * 10000.0f, -6000.0f);
  else TAMotion_AddForce(body, {0, -parameters[kPcUpDownDamp] * s.velocity.y, 0});

  if (!verticalInput) {
    if (state != kCarParked) {
      if (s.speed < 3000.0f) {
        for (int i = 0; i < world.parkBoxCount; ++i) {
          const cGameCell* box = world.parkBoxes[i];
          if (box == nullptr) continue;
          const cMatrix m = box->GetMatrix();
          // Squared lengths save the root. A box 3000 across and 4000 along is exactly 5000 away
          // and does not catch the car yet. Park takes hold from the next frame.
          if (LengthSquared(s.position.Minus(m.t)) < 5000.0f * 5000.0f) {
            parkBox = m;
            state = kCarParked;
            break;
          }
        }
      }
    } else {
      Park();
    }
  }
  // A height key suspends Park's pull, which lets the car leave; the state changes once it is more
  // than 5000 away.
  if (state == kCarParked && LengthSquared(s.position.Minus(parkBox.t)) > 5000.0f * 5000.0f) state = kCarDriving;
}

// A damped spring draws the car to the box while a torque lines it up. The axis b and its opposite
// give the same torque, so the car settles facing whichever way is nearer instead of turning
// round.
void cPlayerCar::Park() {
  const cPlayerCarState& s = gPlayerCarState;
  TAMotion_AddForce(body, parkBox.t.Minus(s.position).Times(8.0f));
  TAMotion_AddForce(body, s.velocity.Times(-3.0f));
  const cVector b{parkBox.m[2], parkBox.m[5], parkBox.m[8]};
  const float k = DotProduct(b, s.right);
  const float turn = parameters[kPcALeftRight];
  TAMotion_AddTorque(body, {0, DotProduct(b, s.forward) > 0.0f ? -k * turn : k * turn, 0});
  TAMotion_AddTorque(body, {0, -parameters[kPcLeftRightDamp] * s.angularVelocity.y, 0});
}

// Holds a random forced key for a random time: with r = 0.5, turbo lasts 8 s, the brake 3 s and
// the other keys 2.05 s. Code 6 presses nothing and leaves the timer negative, so the next step
// draws again.
void cPlayerCar::Autopilot(float dt) {
  gAutopilotTimer -= dt;
  if (gAutopilotTimer < 0.0f) {
    gAutopilotCode = std::rand() % 7;
    const float r = PlayerCarRandom();
    if (gAutopilotCode == 4) gAutopilotTimer = 1.0f + 14.0f * r;
    else if (gAutopilotCode == 5) gAutopilotTimer = 1.0f + 4.0f * r;
    else if (gAutopilotCode < 4) gAutopilotTimer = 1.1f + 1.9f * r;
  }
  Drive(dt, gAutopilotCode);
}

// Brakes hard with a constant yaw and roll torque while moving forward above 1000. Below that a
// weak force takes over, because a strong one of fixed size would throw a nearly standing car
// backwards.
void cPlayerCar::CoastToStop(float) {
  if (body < 0) return;
  const cPlayerCarState& s = gPlayerCarState;
  const cVector u = UnitOrZero(s.velocity);
  if (DotProduct(s.velocity, s.forward) > 0.0f && s.speed > 1000.0f) {
    TAMotion_AddLocalTorque(body, {0, -2.0f * parameters[kPcALeftRight], 0});
    TAMotion_AddLocalTorque(body, {0, 0, -parameters[kPcATiltLeftRight] - s.speed * 0.000005f});
    TAMotion_AddForce(body, u.Times(-9.0f * parameters[kPcAForward]));
    brakeLights = 2;
  } else {
    TAMotion_AddForce(body, u.Times(-0.15f * parameters[kPcAForward]));
    TAMotion_AddTorque(body, {0, -6.0f * parameters[kPcLeftRightDamp] * s.angularVelocity.y, 0});
    brakeLights = 0;
  }
}

// Brakes like CoastToStop but without the swerve. The spin is cut by 5 percent per call whatever
// the frame time, so it is under half after 14 calls.
void cPlayerCar::HandOver(float) {
  if (body < 0) return;
  const cPlayerCarState& s = gPlayerCarState;
  const cVector u = UnitOrZero(s.velocity);
  if (DotProduct(s.velocity, s.forward) > 0.0f && s.speed > 1000.0f) {
    TAMotion_AddForce(body, u.Times(-9.0f * parameters[kPcAForward]));
    brakeLights = 2;
  } else {
    TAMotion_AddForce(body, u.Times(-0.15f * parameters[kPcAForward]));
    brakeLights = 0;
  }
  cVector w;
  TAMotion_GetAngularVelocity(body, w);
  TAMotion_SetAngularVelocity(body, w.Times(0.95f));
}

// The early return matters: a second call would overwrite the saved camera and restart the
// countdown. turboFuel is reused here as a clock of 3 seconds that Wrecked runs down.
void cPlayerCar::Wreck() {
  if (state == kCarWrecked) return;
  gPlayerCarState.savedCameraType = gCamera.type;
  wreckKind = gPlayerCarWorld.multiplayerRace != 0 ? 0 : std::rand() % 3;
  KI_SetAllCopStates(kStateCopGiveUp);
  SetCopAlarm(nullptr);
  state = kCarWrecked;
  turboFuel = 3.0f;
  if (effectSlot >= 0) gEffects.EffectFree(effectSlot);
  cVector at = gPlayerCarState.position;
  at.z -= 1000.0f;
  effectSlot = gEffects.EffectInit("SMOKECARFALLING", at, {0, 1.0f, 0}, 0, nullptr);
}

void cPlayerCar::Wrecked(float dt) {
  if (body < 0) return;
  const cPlayerCarState& s = gPlayerCarState;
  // Only a multiplayer race ends the wreck here; otherwise the state stays and the forces below
  // simply stop when the clock runs out.
  if (gPlayerCarWorld.multiplayerRace != 0 && turboFuel < 0.0f) {
    state = kCarWreckOver;
    if (object != nullptr) object->damage = 0;
    TAMotion_ClearFlags(body, kBodyGravity);
    if (effectSlot >= 0) gEffects.EffectFree(effectSlot);
    effectSlot = -1;
  }
  // Without world collision the wreck can drop on through the bottom of the level.
  if (s.position.y < Game.level.ini.minHeight) TAMotion_ClearFlags(body, kBodyWorldCollision);
  turboFuel -= dt;
  engineRev -= dt * 18000.0f;
  engineLoad -= dt * 18000.0f;
  if (turboFuel > 0.0f) {
    std::int32_t column = 0, row = 0;
    TAMotion_GetFocusCentre(column, row);
    const float side = (column & 1) != 0 ? 1.0f : -1.0f;
    switch (wreckKind) {
      case 0:
        TAMotion_AddLocalTorque(body, {float(std::rand() % 60001 - 30000), side * 12000.0f, side * 3000.0f});
        TAMotion_SetFlags(body, kBodyGravity);
        break;
      case 1:
        TAMotion_AddForceAtLocalPoint(body, {side, 0, -1.0f}, {0, -1000.0f, 0});
        TAMotion_SetFlags(body, kBodyGravity);
        break;
      default:
        if (side > 0.0f) SteerLeft(dt, 0.75f);
        else SteerRight(dt, 0.75f);
        Accelerate(dt, 0.3f);
        Sink(dt, 0.5f);
        // Step skips ApplyForces for a wrecked car, so this powered dive calls it itself; the
        // other two kinds tumble without it.
        ApplyForces();
        LateralGrip();
        TAMotion_ClearFlags(body, kBodyGravity);
        TAMotion_AddForce(body, {0, -parameters[kPcUpDownDamp] * s.velocity.y, 0});
        TAMotion_AddTorque(body, {0, -parameters[kPcLeftRightDamp] * s.angularVelocity.y, 0});
        break;
    }
  }
  if (effectSlot >= 0) {
    cVector at = s.position;
    at.z -= 1000.0f;
    gEffects.EffectMove(effectSlot, at, {0, 1.0f, 0});
  }
}

// Puts the car on the marker or, failing that, on the nearest point of the recovery path. Returns
// 0 with nothing changed when there is no body, marker or built path.
int cPlayerCar::Recover(float countdown) {
  if (body < 0) return 0;
  const PlayerCarWorld& world = gPlayerCarWorld;
  if (world.recoverMarker != nullptr) {
    TAMotion_StopBody(body);
    TAMotion_SetMatrix(body, world.recoverMarker->GetMatrix());
  } else if (world.recoverPath != nullptr && world.recoverPath->built.count > 0) {
    const cPathPointArray& points = world.recoverPath->built;
    const cPathPoint* nearest = points.At(0);
    for (std::int32_t i = 1; i < points.count; ++i) {
      if (LengthSquared(points.At(i)->position.Minus(gPlayerCarState.position)) <
          LengthSquared(nearest->position.Minus(gPlayerCarState.position)))
        nearest = points.At(i);
    }
    TAMotion_StopBody(body);
    cMatrix m;
    m.SetIdentity();
    const cVector d = nearest->direction;
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    if (length > 0.0f) {
      // Nose (local -Z) along the horizontal direction.
      const float sx = d.x / length, sz = d.z / length;
      // For direction (1, 0, 0) the third column becomes (-1, 0, 0), so local -Z points along +x.
      // A purely vertical direction keeps the identity.
      m.m[0] = -sz, m.m[2] = -sx;
      m.m[6] = sx, m.m[8] = -sz;
    }
    m.t = nearest->position;
    TAMotion_SetMatrix(body, m);
  } else {
    return 0;
  }
  gPlayerCarWorld.recoverCountdown = countdown;
  if (steer != nullptr) steer->recoverCountdown = countdown;
  TAMotion_ClearFlags(body, kBodyObjectCollision);
  state = kCarRecovering;
  gCamera.SetType(1);
  return 1;
}

// Reads the state at once so that gPlayerCarState no longer describes the former car. A null cell
// keeps the old binding.
void cPlayerCar::SetObject(cGameCell* cell) {
  if (cell == nullptr) return;
  object = cell;
  body = cell->body;
  if (body >= 0) ReadPlayerCarState(body);
}

void cPlayerCar::Step(float dt) {
  switch (state) {
    case kCarAutopilot: Autopilot(dt); break;
    case kCarDriving:
    case kCarAntigravOff:
    case kCarParked: Drive(dt, -1); break;
    case kCarCoasting: CoastToStop(dt); break;
    case kCarHandedOver: HandOver(dt); break;
    case kCarWrecked: Wrecked(dt); break;
    default: break;
  }
  // Tested after the handler, so a car whose wreck ended in this step already gets its forces
  // again.
  if (state != kCarWrecked) ApplyForces();
}
