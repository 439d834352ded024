/*
 * Moves the player's car through its physics body. Each frame the body's position, axes and speeds
 * are copied into gPlayerCarState, then the car takes its step, and the engine sound follows last.
 * The control methods decide from that copy and answer with forces and torques on the body, while
 * engineRev and engineLoad are ramped alongside as input for the sound. Their strengths come from
 * parameters, which SetCar fills from the settings row of the car's model, so a car has to be set
 * before the controls mean anything.
 */
#include "vehicles/player_car.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/mapper.h"
#include "core/report.h"
#include "media/sound.h"
#include "media/sound_interface.h"
#include "vehicles/engine_sound.h"
#include "world/game.h"
#include "world/level.h"

cPlayerCarState gPlayerCarState;
float gPlayerHorizontalSpeed = 0;
std::int32_t gPlayerTiltCommand = 0;
PositionRing gPositionRing;
std::int32_t gPositionRingLength = 6;
PlayerCarWorld gPlayerCarWorld;
cPlayerCar gPlayerCar;

namespace {

float Uniform(float low, float high) { return low + (high - low) * PlayerCarRandom(); }

}  // namespace

// Both ends can occur, so the result runs from 0 to 1 inclusive.
float PlayerCarRandom() { return static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); }

void ResetPlayerCarWorld() { gPlayerCarWorld = PlayerCarWorld{}; }

// Has to run before the control methods in a frame, since they read speed, velocity and axes from
// this copy and not from the body.
void ReadPlayerCarState(TAMotion_body body) {
  cPlayerCarState& s = gPlayerCarState;
  TAMotion_GetPosition(body, s.position);
  TAMotion_GetMatrix(body, s.bodyMatrix);
  s.rotation = s.bodyMatrix;
  // With the position cleared, rotation holds orientation alone; bodyMatrix keeps both.
  s.rotation.t = {};
  TAMotion_GetVelocity(body, s.velocity);
  TAMotion_GetAngularVelocity(body, s.angularVelocity);
  s.speed = TAMotion_GetSpeed(body);
  gPlayerHorizontalSpeed = std::sqrt(s.velocity.x * s.velocity.x + s.velocity.z * s.velocity.z);
  const float* m = s.rotation.m;
  s.right = {m[0], m[3], m[6]};
  s.forward = {-m[2], -m[5], -m[8]};
}

PlayerCarKeys ReadPlayerCarKeys() {
  PlayerCarKeys keys;
  for (int action = 0; action < kMapperActions; ++action) keys.value[action] = gMapper.GetValue(action);
  keys.antigravHeldFrames = gMapper.GetHeldFrames(cMapper::ANTIGRAV);
  return keys;
}

float cPlayerCar::Damage() const { return object != nullptr ? object->damage : 0.0f; }

const char* cPlayerCar::ModelName() const {
  const char* name = object != nullptr ? object->TypeName() : nullptr;
  return name != nullptr ? name : "";
}

// Links the samples into a closed ring in both directions and puts them all at the current
// position, so no movement from before the reset remains. With length 6, sample 5 leads on to
// sample 0, and sample 0 back to (0 + 6 - 1) % 6 = 5; adding the length keeps that index from
// going negative.
void cPlayerCar::ResetRing() {
  PositionRing& ring = gPositionRing;
  ring.length = std::clamp(gPositionRingLength, 1, kPositionRingCapacity);
  for (int i = 0; i < ring.length; ++i) {
    PositionSample& sample = ring.samples[i];
    sample.position = gPlayerCarState.position;
    sample.time = static_cast<std::uint32_t>(i);
    sample.next = &ring.samples[(i + 1) % ring.length];
    sample.previous = &ring.samples[(i + ring.length - 1) % ring.length];
  }
  ring.head = &ring.samples[0];
  ring.lastPosition = gPlayerCarState.position;
}

int cPlayerCar::Init(int initialState, cGameCell* cell, int) {
  state = initialState;
  SetCar(cell);
  // SetCar returns before its own ring reset when there is no cell or no settings row, so the ring
  // is built here in any case.
  ResetRing();
  if (object != nullptr) object->damage = 0;
  effectSlot = -1;
  multiplayerField = -1;
  engineRev = -125.0f;
  engineLoad = 0;
  rideHeight = -6000.0f;
  turboActive = 0;
  aiWord = 0;
  turboViewRamp = 0;
  gPlayerCarState.standStillTimer = 0;
  gPlayerEngineSound = EngineSoundState{};
  for (cSound* layer : gPlayerEngineLayers) {
    if (layer != nullptr) layer->Stop(0);
  }
  if (body >= 0) {
    TAMotion_SetFriction(body, 0);
    TAMotion_SetFlags(body, kBodyPlayerCar);
  }
  return 1;
}

int cPlayerCar::SetCar(cGameCell* cell) {
  if (cell == nullptr) return 0;
  // Object and body are taken over before the lookup because ModelName reads the object. When no
  // row is found, the new car therefore runs with the parameters already in place.
  object = cell;
  body = cell->body;
  const int row = FindCarSettings(ModelName());
  if (row < 0) {
    // Keep the previous parameters: a car with no row must not read row -1.
    ErrorDialog("Car Settings for Typ '%s' not found", ModelName());
    return 0;
  }
  SetParameters(row, gExtrasMask);
  ResetRing();
  // Two small random leans between -0.00001 and 0.00001, fixed per car; ApplyForces multiplies
  // them by the damage.
  wobble[0] = PlayerCarRandom() * 0.00002f - 0.00001f;
  wobble[1] = PlayerCarRandom() * 0.00002f - 0.00001f;
  return 1;
}

void cPlayerCar::SetParameters(int row, std::int32_t extrasMask) {
  float table[kCarParameterCount];
  const CarBodyScales scales = body >= 0 ? CarBodyScalesOf(body) : CarBodyScales{};
  // A failed derivation leaves both carIndex and the old parameters untouched, so the two still
  // belong together.
  if (DeriveCarParameters(row, extrasMask, scales, table) == 0) return;
  carIndex = row;
  static constexpr int kFromTable[kCarParameterCount] = {
      kAUp,          kTiltUp,   kADown,       kTiltDown,     kUpDownDamp, kALeftRight,
      kATiltLeftRight, kLeftRightDamp, kAForward, kABackward, kAutobrake,  kBrake,
      kVmaxForward,  kVmaxBackward, kARollbackX, kARollbackZ, kRollbackDamp, kATracking,
  };
  // The table has its own column order; entry k of kFromTable names the column that goes into
  // parameter k, so its order must match the kPc indices.
  for (int k = 0; k < kCarParameterCount; ++k) parameters[k] = table[kFromTable[k]];
}

// Works like a spring towards level: the height parts of the right and forward axes are zero on a
// level car, and any lean gives a torque against it. From 12500 damage on the wobble shifts that
// resting point; 20000 damage with a wobble of 0.00001 shifts it by 0.2.
void cPlayerCar::ApplyForces() {
  if (body < 0) return;
  const float damage = Damage();
  float wx = 0, wz = 0;
  if (damage > 12500.0f) {
    wx = wobble[0] * damage;
    wz = wobble[1] * damage;
  }
  const cPlayerCarState& s = gPlayerCarState;
  TAMotion_AddLocalTorque(body, {0, 0, -(wz + s.right.y) * parameters[kPcARollbackZ]});
  float g = 0;
  // A tilt command moves the pitch at rest instead of turning the car directly: command 1 settles
  // where forward.y equals the tilt-up parameter, nose raised. At 2000 or slower the car goes back
  // to level.
  if (gPlayerHorizontalSpeed > 2000.0f) {
    if (gPlayerTiltCommand == 1) g = -parameters[kPcTiltUp];
    else if (gPlayerTiltCommand == 2) g = parameters[kPcTiltDown];
  }
  TAMotion_AddLocalTorque(body, {(wx - (s.forward.y + g)) * parameters[kPcARollbackX], 0, 0});
  const float damp = parameters[kPcRollbackDamp];
  // Only x and z are damped, so this does not slow the car's turning about the vertical.
  TAMotion_AddTorque(body, {-damp * s.angularVelocity.x, 0, -damp * s.angularVelocity.z});
}

// A parked car within 1000 of its box ignores throttle, brake and steering; farther away it can
// still be driven. Squared lengths are compared, which saves the root.
bool cPlayerCar::HeldAtParkBox() const {
  if (state != kCarParked) return false;
  return LengthSquared(gPlayerCarState.position.Minus(parkBox.t)) < 1000.0f * 1000.0f;
}

// Starts from zero at 7500 damage and grows evenly: 10000 gives up to 3750 about x and y and 6250
// about z. The body is not checked here, so callers must have done that.
void cPlayerCar::DamageShake() {
  const float damage = Damage();
  if (damage <= 7500.0f) return;
  const float k = damage - 7500.0f;
  TAMotion_AddLocalTorque(body, {Uniform(-1.5f, 1.5f) * k, Uniform(-1.5f, 1.5f) * k, Uniform(-2.5f, 2.5f) * k});
}

void cPlayerCar::Accelerate(float dt, float value) {
  if (body < 0 || HeldAtParkBox()) return;
  // The gain fades as revs climb: 40000 per unit of dt at zero, about 14700 at 30000.
  if (engineRev < 60000.0f) engineRev += dt * 40000.0f * std::exp(-engineRev / 30000.0f);
  if (engineLoad < 25000.0f) engineLoad += dt * 8000.0f;
  DamageShake();
  const cPlayerCarState& s = gPlayerCarState;
  // Rolling backwards faster than 2000, the car is braked first; the forward push starts only
  // below that.
  if (s.speed > 2000.0f && DotProduct(s.velocity, s.forward) < 0.0f) {
    brakeLights = 2;
    TAMotion_AddLocalForce(body, {0, 0, 2.0f * parameters[kPcBrake]});
  } else if (s.speed <= parameters[kPcVmaxForward]) {
    const float vmax = parameters[kPcVmaxForward];
    TAMotion_AddLocalForce(body, {0, 0, SpeedFactor(1.4f * vmax, s.speed, -value * parameters[kPcAForward])});
  } else {
    // Above top speed there is no push, and the body is not marked active either.
    return;
  }
  TAMotion_SetFlags(body, kBodyActive);
}

void cPlayerCar::Brake(float dt, float value) {
  if (body < 0 || HeldAtParkBox()) return;
  // Revs are drawn to about 15000 from both sides: the climb is 54000 per unit of dt at zero, and
  // anything from 15000 up falls.
  if (engineRev < 15000.0f) engineRev += (60000.0f - engineRev) * (60000.0f - engineRev) * dt * 0.000015f;
  else if (engineRev > 250.0f) engineRev -= dt * 6000.0f;
  if (engineLoad < 25000.0f) engineLoad += dt * 10000.0f;
  DamageShake();
  TAMotion_SetFlags(body, kBodyActive);
  brakeLights = 1;
  const cPlayerCarState& s = gPlayerCarState;
  if (s.speed > 2000.0f && DotProduct(s.velocity, s.forward) > 0.0f) {
    brakeLights = 2;
    TAMotion_AddLocalForce(body, {0, 0, -parameters[kPcBrake]});
  } else if (s.speed <= parameters[kPcVmaxBackward]) {
    TAMotion_AddLocalForce(body, {0, 0, -value * parameters[kPcABackward]});
  }
}

void cPlayerCar::AutoBrake(float dt) {
  if (body < 0) return;
  const cPlayerCarState& s = gPlayerCarState;
  // At or above top speed the engine only drops to 60000 revs and 25000 load; below it, it runs
  // down or up to the idle values 250 and 100.
  if (s.speed >= parameters[kPcVmaxForward]) {
    if (engineRev > 60000.0f) engineRev -= dt * 24000.0f;
    if (engineLoad > 25000.0f) engineLoad -= dt * 6000.0f;
  } else {
    if (engineRev > 250.0f) engineRev -= dt * 24000.0f;
    else if (engineRev < 250.0f) engineRev += dt * 12000.0f;
    if (engineLoad > 100.0f) engineLoad -= dt * 6000.0f;
    else if (engineLoad < 100.0f) engineLoad += dt * 12000.0f;
  }
  const float sign = DotProduct(s.velocity, s.forward) > 0.0f ? -1.0f : 1.0f;
  const float push = sign * parameters[kPcAutobrake];
  // Below 200 only a hundredth of the force is used, since the sign flips with the direction of
  // travel and the full force could throw a nearly still car back and forth.
  TAMotion_AddLocalForce(body, {0, 0, s.speed >= 200.0f ? push : 0.01f * push});
}

void cPlayerCar::Rise(float dt, float value) {
  if (body < 0) return;
  const CarSettings* row = CarSettingsAt(carIndex);
  if (row != nullptr && rideHeight < row->heights[2]) rideHeight += dt * 2000.0f;
  TAMotion_SetFlags(body, kBodyActive);
  float d = value * 0.75f * parameters[kPcAUp];
  const float ceiling = Game.level.ini.maxHeight - 10000.0f;
  const float y = gPlayerCarState.position.y;
  // The lift fades from 10000 below the level's top. With d at 30000, it is gone 3000 above that
  // line, and from 3600 on the limit of 1.2 d leaves a downward 6000.
  if (y > ceiling) d -= std::min((y - ceiling) * 10.0f, 1.2f * d);
  // The force acts off the centre along z, so the car pitches as it climbs.
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -0.5f * value * parameters[kPcTiltUp]}, {0, d, 0});
}

void cPlayerCar::Sink(float dt, float value) {
  if (body < 0) return;
  const CarSettings* row = CarSettingsAt(carIndex);
  if (row != nullptr && rideHeight > row->heights[0]) rideHeight -= dt * 2000.0f;
  TAMotion_SetFlags(body, kBodyActive);
  float d = -(value * 0.75f * parameters[kPcADown]);
  // Close to the ground the downward force is dropped, except for a wreck, which may go on
  // sinking.
  if (gPlayerCarState.position.y < Game.level.ini.minHeight + 1000.0f && state != kCarWrecked) d = 0;
  TAMotion_AddForceAtLocalPoint(body, {0, 0, -0.5f * value * parameters[kPcTiltDown]}, {0, d, 0});
}

void cPlayerCar::Turbo(float dt, float value) {
  if (body < 0 || state == kCarParked) return;
  if (engineRev < 84000.0f) engineRev += dt * 8000.0f;
  if (engineLoad < 31250.0f) engineLoad += dt * 8000.0f;
  // Turbo reaches 1.4 times the normal top speed: 20000 becomes 28000.
  const float limit = 1.4f * parameters[kPcVmaxForward];
  const cPlayerCarState& s = gPlayerCarState;
  if (s.speed > limit) return;
  // Up to 10000 the push is kept level however the nose points, together with a pitching torque;
  // faster than that it acts along the nose.
  if (s.speed < 10000.0f) {
    TAMotion_AddLocalTorque(body, {0.5f * parameters[kPcATiltLeftRight], 0, 0});
    const float push = -value * parameters[kPcAForward];
    const float* m = s.rotation.m;
    // The rotation's third column times the local push, level with the ground.
    TAMotion_AddForce(body, {m[2] * push, 0, m[8] * push});
  } else {
    TAMotion_AddLocalForce(body, {0, 0, -1.4f * value * SpeedFactor(limit, s.speed, parameters[kPcAForward])});
  }
}

void cPlayerCar::ToggleAntigrav() {
  if (body < 0) return;
  TAMotion_SetFlags(body, kBodyActive);
  // Any state other than kCarAntigravOff switches to it, so a second call always ends in
  // kCarDriving and not in the state before the first.
  if (state == kCarAntigravOff) {
    state = kCarDriving;
    TAMotion_ClearFlags(body, kBodyGravity | kBodyDeactivation);
    // A single upward kick lifts the car as gravity goes off; the random torque below, up to
    // 500000 either way per axis, comes with both switches.
    TAMotion_AddLocalForceAtLocalPoint(body, {0, 0, 0}, {0, 30000.0f, 0});
  } else {
    state = kCarAntigravOff;
    TAMotion_SetFlags(body, kBodyGravity | kBodyDeactivation);
  }
  TAMotion_AddLocalTorque(body, {PlayerCarRandom() * 1000000.0f - 500000.0f, PlayerCarRandom() * 1000000.0f - 500000.0f,
                                 PlayerCarRandom() * 1000000.0f - 500000.0f});
}

void cPlayerCar::SteerLeft(float dt, float value) {
  if (body < 0 || HeldAtParkBox()) return;
  if (engineRev > 30000.0f) engineRev -= dt * 1000.0f;
  TAMotion_SetFlags(body, kBodyActive);
  const float turn = parameters[kPcALeftRight];
  // With antigrav off the car turns with a quarter of the force and does not bank.
  if (state == kCarAntigravOff) {
    TAMotion_AddTorque(body, {0, -0.25f * value * turn, 0});
    return;
  }
  TAMotion_AddTorque(body, {0, -value * turn, 0});
  // The yaw is about the world's vertical, the bank about the car's own z axis, with 0.1 added to
  // it at a speed of 20000.
  TAMotion_AddLocalTorque(body, {0, 0, -parameters[kPcATiltLeftRight] - gPlayerCarState.speed * 0.000005f});
}

// Mirrors SteerLeft with the signs reversed; a change to one has to be made in the other, or the
// car pulls to one side.
void cPlayerCar::SteerRight(float dt, float value) {
  if (body < 0 || HeldAtParkBox()) return;
  if (engineRev > 30000.0f) engineRev -= dt * 1000.0f;
  TAMotion_SetFlags(body, kBodyActive);
  const float turn = parameters[kPcALeftRight];
  if (state == kCarAntigravOff) {
    TAMotion_AddTorque(body, {0, 0.25f * value * turn, 0});
    return;
  }
  TAMotion_AddTorque(body, {0, value * turn, 0});
  TAMotion_AddLocalTorque(body, {0, 0, parameters[kPcATiltLeftRight] + gPlayerCarState.speed * 0.000005f});
}

void cPlayerCar::UpdateEngineSound() {
  const cPlayerCarState& s = gPlayerCarState;
  EngineSoundInput in;
  in.speed = s.speed;
  in.rev = engineRev;
  in.load = engineLoad;
  in.rideHeight = rideHeight;
  in.yawRate = s.angularVelocity.y;
  in.damage = Damage();
  // A random number is drawn only above 10000 damage; otherwise the input is a steady zero.
  in.random = in.damage > 10000.0f ? PlayerCarRandom() : 0.0f;
  in.cameraDistance = std::sqrt(LengthSquared(gCameraPosition.Minus(s.position)));
  in.quality = gSoundInterface.Soundquality;
  ApplyEngineSound(ComputeEngineSound(in, gPlayerEngineSound), gPlayerEngineLayers);
}

// Without a car or body nothing runs and gPlayerCarState keeps its last values. The sound comes
// last so that it hears the revs and load this frame's step has left.
void PlayerCarFrame(float dt) {
  cPlayerCar& car = gPlayerCar;
  if (car.object == nullptr || car.body < 0) return;
  ReadPlayerCarState(car.body);
  car.Step(dt);
  car.UpdateEngineSound();
}
