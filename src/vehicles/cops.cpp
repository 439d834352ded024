/*
 * Runs the police cars that hunt the player. KI_SimulateCops clears the flags shared with the
 * player's car and then steps the records in gKICopCars; Frame copies the body's motion, serves
 * the siren and calls the handler of the current state. Watch turns a cruising, guarding or lost
 * cop into a chaser while fewer than the allowed number chase. Chase then follows the player
 * directly or along the trail in gPositionRing, and Bolt shoots. Losing the trail leads to Lost,
 * heavy damage to Falling. gChasingCops has to follow each change into or out of the chase,
 * because it limits new chases and sizes the formation.
 */
#include "vehicles/cops.h"

#include <cmath>

#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/speech.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/ai_settings.h"
#include "vehicles/game_camera.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/flares.h"
#include "world/game.h"
#include "world/hud_materials.h"
#include "world/path.h"

cCopHooks gCopHooks;
std::vector<std::unique_ptr<cCopCar>> gKICopCars;
std::int32_t gCopPursuit = 0;
std::int32_t gBoltHit = 0;
std::int32_t gBoltOverlay = 0;
float gCopChatterTimer = 0;
std::int32_t gChasingCops = 0;
std::int32_t gCopsDown = 0;

namespace {

// Within this distance a cop heads for the player instead of the trail, and it also moves on to
// the next trail sample this far ahead.
constexpr float kCloseDistance = 50000.0f;
constexpr float kTrailReach = 75000.0f;
constexpr float kFastSpeed = 22222.4f;  // 80 km/h
constexpr float kRamSpeed = 11111.2f;   // 40 km/h
constexpr float kBoltReach = 12000.0f;
constexpr float kOverlayStep = 0.15f;
constexpr int kMissionSurvival = 7;
constexpr std::uint32_t kBodyChase = 0x8;
constexpr std::uint32_t kBodyChaseMark = 0x200;
constexpr std::uint32_t kBodyWorldSides = 0x20 | 0x40;

const cVector kSmokeUp{0, 1, 0};

// a .. b from the C runtime's rand.
float Uniform(float a, float b) { return a + (b - a) * float(crt::rand()) / 32767.0f; }

float Length(const cVector& v) { return std::sqrt(LengthSquared(v)); }

cVector Normalised(cVector v) {
  v.Normalize();
  return v;
}

cVector Flat(const cVector& v) { return {v.x, 0, v.z}; }

// A hook that is not set gives a neutral answer. With 0 active cops Watch starts no chase and
// StartSiren finds no voice.
bool MissionRunning() { return gCopHooks.missionRunning != nullptr && gCopHooks.missionRunning() != 0; }
int MissionType() { return gCopHooks.missionType != nullptr ? gCopHooks.missionType() : -1; }
bool AnticopRunning() { return gCopHooks.anticopRunning != nullptr && gCopHooks.anticopRunning() != 0; }
int MaxActiveCops() { return gCopHooks.maxActiveCops != nullptr ? gCopHooks.maxActiveCops() : 0; }

bool PlayerWrecked() { return gPlayerCar.state == kCarWrecked; }

// The sounds of a voice, or null when the sound has no such channel.
cSound* Voice(cSound& s, int voice) {
  // A voice is a channel number that a cop uses in all four sounds. For -1 the result is null, and
  // the helpers below then do nothing.
  return voice >= 0 && s.Loaded() && voice < s.channelCount ? &s : nullptr;
}
cSound* SirenA(int v) { return Voice(gSirenSounds[0], v); }
cSound* SirenB(int v) { return Voice(gSirenSounds[1], v); }
cSound* BoltSound(int v) { return Voice(gElectricSounds[0], v); }
cSound* FurtherSound(int v) { return Voice(gElectricSounds[1], v); }

bool Playing(cSound* s, int v) { return s != nullptr && s->IsPlaying(v) != 0; }
void Stop(cSound* s, int v) {
  if (s != nullptr) s->Stop(v);
}
void Place(cSound* s, int v, const cVector& at, const cVector& velocity) {
  if (s != nullptr) s->SetPosition(v, at, velocity, 0);
}

// The newest position sample: the one written last.
PositionSample* NewestSample() { return gPositionRing.head != nullptr ? gPositionRing.head->previous : nullptr; }

// Kept between calls so that the overlay's texture slides by 0.15 per drawing and wraps: 0.9 is
// followed by 0.05.
float gBoltOverlayOffset = 0;

void QueueBoltOverlay() {
  cColor colour;
  colour.Set(55, 85, 255, 155);
  g2DStuff.AddQuadUV(&gHudMaterials.electroshock, 0, 0, 640, 480, gBoltOverlayOffset, 0, 1, 1, colour);
  gBoltOverlayOffset += kOverlayStep;
  if (gBoltOverlayOffset >= 1.0f) gBoltOverlayOffset -= 1.0f;
}

cCopCar* CopRecord(int record) {
  return record >= 0 && std::size_t(record) < gKICopCars.size() ? gKICopCars[std::size_t(record)].get() : nullptr;
}

}  // namespace

bool CopAlarmRaised() { return gCopAlarm != nullptr && gPlayerCarWorld.copAlarm != 0; }

void KI_ResetCops() {
  gKICopCars.clear();
  gPlayerCarWorld.controlLock = 0;
  gPlayerCarWorld.copNear = 0;
  gCopsDown = 0;
  gChasingCops = 0;
  gCopPursuit = gBoltHit = gBoltOverlay = 0;
  // Gives 8 to 16 seconds until the first radio speech; the timer runs only while the alarm is
  // raised.
  gCopChatterTimer = 8.0f * (1.0f + float(crt::rand()) / 32767.0f);
}

// The sirens stop before the records go, because the voice number is stored in the record and is
// lost with it.
void KI_ForgetCops() {
  for (auto& cop : gKICopCars) cop->StopSiren();
  gKICopCars.clear();
  gChasingCops = 0;
}

// Takes the speed factor in percent: 110 becomes 1.1 times the configured top speed.
int cCopCar::Init(int initialState, cCarCell* carCell, int param) {
  return Init(initialState, carCell, float(param) * 0.01f);
}

int cCopCar::Init(int initialState, cCarCell* carCell, float speedFactor) {
  state = initialState;
  cell = carCell;
  body = carCell != nullptr ? carCell->body : -1;
  if (cell != nullptr) {
    cell->flags |= kCellCop;
    cell->damage = 0;
  }
  TAMotion_ClearFlags(body, 0x100);
  TAMotion_SetLinearDamping(body, 676.0f);
  TAMotion_SetAngularDamping(body, 10000.0f);
  offset = {-500.0f + 1000.0f * RandomFloat(), float(RandomInt(-1000, 1000)), float(RandomInt(-500, 500))};
  // -2 means lights off: KI_DrawCopFlashLights skips a cop whose first timer is not above it.
  flashTimers[0] = flashTimers[1] = -2.0f;
  const char* name = carCell != nullptr ? carCell->TypeName() : nullptr;
  if (name != nullptr && crt::stricmp(name, "traffic_cop1") == 0) {
    // lightKind decides more than the lamps: kind 1 chases with mass 1500, kind 0 with 2000, and
    // only kind 0 rams the player.
    lightKind = 1;
    lightOffset = {528, 744, -118};
    gunOffset = {0, 744, -118};
  } else if (name != nullptr && crt::stricmp(name, "traffic_cop2") == 0) {
    lightKind = 0;
    lightOffset = {820, 1128, -628};
    gunOffset = {0, 1128, -628};
  } else {
    ErrorDialog("Unbekannter Cop aufgetaucht!");
    // An unknown model flies as the smaller cop, lights and gun on its roof.
    lightKind = 1;
    lightOffset = {528, 744, -118};
    gunOffset = {0, 744, -118};
  }
  // The strengths are those of the chase mass; the body keeps its own until the chase.
  const KICopSettings& k = gKISettings.cops;
  const float mass = TAMotion_GetMass(body);
  TAMotion_SetMass(body, lightKind == 1 ? 1500.0f : 2000.0f);
  auto inertia = [this](const cVector& v) {
    cVector out;
    TAMotion_InverseInertiaTimes(out, body, v);
    return out;
  };
  // These conversions have to stay between the two SetMass calls, or the strengths would be worked
  // out for the cruising mass.
  aForward = TAMotion_ScaleByMass(body, k.aForward);
  vmax = speedFactor * k.vmaxForward;
  aTiltLeftRight = inertia({0, 0, k.aTiltLeftRight}).z;
  leftRightDamp = inertia({0, k.leftRightDamp, 0}).y;
  aRollbackX = inertia({k.aRollbackX, 0, 0}).x;
  aRollbackZ = inertia({0, 0, k.aRollbackZ}).z;
  tiltDamping = inertia({0, 0.6f, 0}).y;
  TAMotion_SetMass(body, mass);
  target = gPlayerCarState.position;
  // -1 stands for no bolt burning and, below, for no sound channel held.
  shotTimer = -1;
  sirenVoice = -1;
  trail = nullptr;
  // A random first delay keeps cops created together from firing at the same moment.
  reloadTimer = Uniform(0.1f, 1.0f);
  return 1;
}

// Turns the cop level: right.y and forward.y are 0 when it is upright and grow with the tilt, and
// so does the torque. Only x and z spin is damped, as the state handlers control the yaw.
void cCopCar::ApplyForces() {
  TAMotion_AddLocalTorque(body, {0, 0, -aRollbackZ * right.y});
  TAMotion_AddLocalTorque(body, {-aRollbackX * forward.y, 0, 0});
  const cVector& w = angularVelocity;
  TAMotion_AddTorque(body, {-tiltDamping * w.x, 0, -tiltDamping * w.z});
}

// Keeps gChasingCops in step with the state; setting the same state again changes nothing.
// Entering the chase this way does not do StartChase's changes to the body.
void cCopCar::SetState(int newState) {
  if (state == kStateCopChasing && newState != kStateCopChasing && gChasingCops > 0) --gChasingCops;
  if (state != kStateCopChasing && newState == kStateCopChasing) ++gChasingCops;
  state = newState;
}

// Starts a chase if the player is in range and a place is free. With horizontal set the height
// difference is ignored, so a guard also notices a player far above or below it.
void cCopCar::Watch(bool horizontal) {
  if (PlayerWrecked() || !CopAlarmRaised()) return;
  const cVector& player = gPlayerCarState.position;
  target = player;
  const cVector d = horizontal ? Flat(player.Minus(position)) : player.Minus(position);
  if (gChasingCops < MaxActiveCops() && Length(d) < gKISettings.cops.watchoutRadius) StartChase();
}

// Call it only for a cop that is not chasing yet, since the count is raised without a test.
void cCopCar::StartChase() {
  flashTimers[0] = Uniform(0, 2);
  flashTimers[1] = Uniform(0, 2);
  for (std::uint32_t bit : {0x1u, 0x20u, 0x40u, kBodyChase}) TAMotion_SetFlags(body, bit);
  // Has to come before the state changes. The scaling is relative, so a cop that resumes from Lost
  // must not have it applied again.
  if (state == kStatePathDriving || state == kStatePathSmoking) TAMotion_ScaleInertia(body, 0.5f);
  // A cruising cop leaves its path: its waypoint is free for the traffic.
  if (waypoint != nullptr)
    for (std::int32_t& o : waypoint->occupant)
      if (o == body) o = -1;
  state = kStateCopChasing;
  trail = nullptr;
  TAMotion_SetMass(body, lightKind == 1 ? 1500.0f : 2000.0f);
  TAMotion_SetLinearDamping(body, 1.0f);
  TAMotion_SetAngularDamping(body, 1.0f);
  TAMotion_SetFlags(body, kBodyChaseMark);
  ++gChasingCops;
  // Comes after the state and the count are set, so that the new chaser gets a place too.
  ArrangeChase();
  ramTimer = -1;
  if (sirenVoice < 0) StartSiren();
}

// Spreads the chasers on a circle of radius 9000 in the player's frame, shifted 3000 forward and
// jittered by up to 2000. With two cops the first gets z from -12000 to -10000, ahead of the
// player, and the second 6000 to 8000, behind. It must run again whenever the number of chasers
// changes.
void cCopCar::ArrangeChase() {
  if (!MissionRunning() || gChasingCops <= 0) return;
  const float n = float(gChasingCops);
  int k = 0;
  for (auto& cop : gKICopCars) {
    if (cop->state != kStateCopChasing) continue;
    const float angle = -2.0f * float(M_PI) * float(k) / n;
    const float u1 = Uniform(0, 2000), u2 = Uniform(0, 2000);
    cop->formation = {u1 - 1000 + 9000 * std::sin(angle), 0, u2 - 9000 * std::cos(angle) - 3000};
    ++k;
  }
}

// Picks the nearest sample within 75000 that lies less than 60 degrees off the direction to the
// player, so the cop is not led back along the trail. The sample's time is kept in trailId to
// notice later that the ring has overwritten it.
int cCopCar::FindTrailSample() {
  trail = nullptr;
  if (gPositionRing.head == nullptr) return 0;
  const cVector toPlayer = Normalised(gPlayerCarState.position.Minus(position));
  PositionSample* best = nullptr;
  float bestDistance = kTrailReach * kTrailReach;
  const PositionRing& ring = gPositionRing;
  for (int i = 0; i < ring.length && i < kPositionRingCapacity; ++i) {
    PositionSample* s = const_cast<PositionSample*>(&ring.samples[i]);
    const cVector d = s->position.Minus(position);
    const float distance = LengthSquared(d);
    if (distance >= bestDistance || DotProduct(Normalised(d), toPlayer) <= 0.5f) continue;
    best = s;
    bestDistance = distance;
  }
  trail = best;
  if (best != nullptr) trailId = best->time;
  return best != nullptr ? 1 : 0;
}

// Lowers the count only. The caller has to set a new state straight afterwards, or a second call
// would count the same cop twice.
void cCopCar::LeaveChase() {
  if (state == kStateCopChasing && gChasingCops > 0) --gChasingCops;
}

void cCopCar::Chase(float dt) {
  if (sirenVoice < 0) StartSiren();
  const cPlayerCarState& p = gPlayerCarState;
  // The search runs only if the followed sample was overwritten; the cop is lost when no other
  // sample fits.
  bool lost = trail != nullptr && trail->time != trailId && !FindTrailSample();
  if (!lost) {
    const cVector place = p.rotation.TransformVector(formation.x, formation.y, formation.z);
    PositionSample* newest = NewestSample();
    // The newest sample is not followed: the player is at most one sample spacing past it, so the
    // cop aims at the player instead.
    if (trail != nullptr && trail != newest) {
      target = trail->position.Plus(place);
      if (LengthSquared(target.Minus(position)) < kCloseDistance * kCloseDistance && trail->next != nullptr) {
        trail = trail->next;
        trailId = trail->time;
        target = trail->position.Plus(place);
      }
    } else {
      target = p.position.Plus(place);
    }
    const float D = Length(position.Minus(p.position));
    TAMotion_AddLocalTorque(body, {0, 0, 6 * aTiltLeftRight * angularVelocity.y});
    TAMotion_AddTorque(body, angularVelocity.Times(-18000.0f));
    // Pulls at the nose, which also turns the cop towards its target. The force is the distance
    // vector capped at aForward, so it is constant far away and fades close by; at vmax or above
    // there is none. The extra part makes it 2.5 times as strong near the player and 1.5 times on
    // the trail.
    auto drive = [&](float extraFactor, bool extra) {
      if (speed >= vmax) return;
      cVector f = target.Minus(position);
      const float length = Length(f);
      if (length > aForward) f = f.Times(aForward / length);
      TAMotion_AddForceAtLocalPoint(body, {0, 0, -1}, f);
      if (extra) TAMotion_AddForceAtLocalPoint(body, {0, 0, -1}, f.Times(extraFactor));
    };
    if (trail == nullptr && D < kCloseDistance) {
      const bool survival = MissionType() == kMissionSurvival;
      if (!survival) {
        // Drive lets the player's standstill timer run only while this is set, and KI_SimulateCops
        // clears it each frame, so a near chaser has to renew it.
        gPlayerCarWorld.copNear = 1;
        if (p.standStillTimer > kCopArrestTime) {
          PlaySpeech((crt::rand() & 1) == 0 ? 8283 : 8282);
          KI_SetAllCopStates(kStateCopGiveUp);
          if (gCopHooks.endMission != nullptr) gCopHooks.endMission(kMissionEndArrested);
          // Leaves at once, because this cop's own state may just have been changed along with the
          // others.
          return;
        }
        if (gCopChatterTimer < 0 && p.standStillTimer == 0) {
          PlaySpeech(8279 + crt::rand() % 3);
          gCopChatterTimer = 8.0f * (1.0f + float(crt::rand()) / 32767.0f);
        }
      }
      // At speed the cop aims 3000 below a player who is level or higher, and 3000 above one who
      // is lower, which avoids running into the car. When slow it turns its nose to the player
      // instead.
      if (speed >= kFastSpeed)
        target.y += p.position.y >= position.y ? -3000.0f : 3000.0f;
      else
        TAMotion_AddLocalTorque(body,
                                {0, -30000.0f * DotProduct(Normalised(p.position.Minus(position)), right), 0});
      drive(1.5f, p.speed > kFastSpeed);
      // Only the heavy kind rams, and only a player below 40 km/h who is still moving, except in
      // survival, where a standing player is rammed too.
      if (lightKind == 0 && p.speed < kRamSpeed && (p.standStillTimer == 0 || survival)) {
        ramTimer -= dt;
        // The bit is cleared when a ram starts; finding it set again ends the ram early.
        if (cell != nullptr && (cell->flags & 0x4000) != 0) ramTimer = -1;
        const cVector fromPlayer = Normalised(position.Minus(p.position));
        if (ramTimer >= 0) {
          TAMotion_AddForce(body, fromPlayer.Times(-3 * aForward));
        } else {
          ramPause -= dt;
          // A ram needs the pause to be over, speeds within 5 km/h of each other and the nose
          // within about 41 degrees of the player. It then lasts 1.5 to 2.5 s.
          if (ramPause < 0 && std::fabs(speed - p.speed) < 1388.9f && DotProduct(fromPlayer, forward) < -0.75f) {
            ramTimer = Uniform(1.5f, 2.5f);
            ramPause = Uniform(1.5f, 2.5f);
            if (cell != nullptr) cell->flags &= ~0x4000u;
          }
        }
      }
    } else if (trail != nullptr) {
      // The extra push applies until the cop is 20 km/h faster than the player, so it gains ground
      // along the trail.
      drive(0.5f, p.speed + 5555.6f > speed);
    } else if (!FindTrailSample()) {
      lost = true;
    }
    if (!lost) {
      // Dropping the trail here switches the next step to the close chase above.
      if (D < kCloseDistance) trail = nullptr;
      TAMotion_AddForce(body, velocity.Times(-0.5f));
      return;
    }
  }
  // The order counts: LeaveChase tests the old state, and ArrangeChase must see the new one to
  // share the places among the remaining cops.
  LeaveChase();
  state = kStateCopLost;
  for (std::uint32_t bit : {0x20u, 0x40u, kBodyChase}) TAMotion_ClearFlags(body, bit);
  ArrangeChase();
}

// Two timers drive the gun: reloadTimer below 0 means loaded, and shotTimer at 0 or more means a
// bolt is burning. A player who has stood still for over a second is not shot at.
void cCopCar::Bolt(float dt) {
  const cPlayerCarState& p = gPlayerCarState;
  if (PlayerWrecked() || p.standStillTimer > 1) return;
  reloadTimer -= dt;
  if (reloadTimer >= 0) return;
  const cVector origin = position.Plus(rotation.TransformVector(gunOffset.x, gunOffset.y, gunOffset.z));
  if (shotTimer < 0) {
    // The player must be within 60 degrees of the nose and closer than 12000. If not, the last
    // branch starts a new reload, so the aim is tried once every 1 to 5 s.
    if (DotProduct(Normalised(p.position.Minus(origin)), forward) > 0.5f &&
        Length(position.Minus(p.position)) < kBoltReach) {
      shotTimer = Uniform(0.1f, 1.0f);
      boltEnd = p.position;
      for (int i = 0; i < 100; ++i) {
        cVector at = position.Plus(p.position.Minus(position).Times(float(crt::rand()) / 32767.0f));
        at = at.Plus({float(RandomInt(-100, 100)), float(RandomInt(-100, 100)), float(RandomInt(-100, 100))});
        gEffects.AddSpark(at, gZeroVector, float(crt::rand()) / 32767.0f * 0.0025f, 3.0f, -1.0f);
      }
    }
  }
  shotTimer -= dt;
  if (shotTimer >= 0) {
    const cGameCell* playerCell = gPlayerCar.object;
    // Without a player object the radius is 0 and the distance test below cannot succeed.
    const float radius = playerCell != nullptr ? playerCell->node.radius : 0.0f;
    if (Length(boltEnd.Minus(p.position)) < 2 * radius) {
      // gBoltOverlay lets only one cop per frame queue the overlay, however many hit.
      if (gBoltOverlay == 0 && gCamera.type == kCameraInside) {
        QueueBoltOverlay();
        gBoltOverlay = 1;
      }
      // Damage follows time: half a second of contact adds 1000.
      if (gPlayerCar.object != nullptr) gPlayerCar.object->damage += 2000.0f * dt;
      TAMotion_AddForce(gPlayerCar.body, {0, -50000.0f, 0});
      // True for about 39 percent of the hit frames; the lock then disables most of the player's
      // controls for 0.1 to 1 s.
      if (crt::rand() > 20000) {
        gBoltHit = 1;
        gPlayerCarWorld.controlLock = Uniform(0.1f, 1.0f);
      }
    }
    // The end closes 30 percent of the gap per step, leaving 0.34 of it after three, so a fast
    // player can outrun the bolt.
    boltEnd = boltEnd.Plus(p.position.Minus(boltEnd).Times(0.3f));
    DrawLightningBolt(origin, boltEnd);
    if (cSound* s = BoltSound(sirenVoice)) {
      s->SetPosition(sirenVoice, boltEnd, gZeroVector, 0);
      if (!s->IsPlaying(sirenVoice)) s->Play(sirenVoice, 1);
    }
  } else {
    reloadTimer = Uniform(1.0f, 5.0f);
    Stop(BoltSound(sirenVoice), sirenVoice);
  }
}

void cCopCar::Hold() {
  TAMotion_AddForce(body, velocity.Times(-0.5f));
  TAMotion_AddTorque(body, {0, -4 * leftRightDamp * angularVelocity.y, 0});
}

// Brakes and circles slowly, the direction depending on whether the body number is even. Watch can
// resume the chase from here.
void cCopCar::Lost() {
  StopSiren();
  TAMotion_AddForce(body, velocity.Times(-0.75f));
  TAMotion_AddLocalTorque(body, {0, (body & 1) == 0 ? 1500.0f : -1500.0f, 0});
  TAMotion_AddTorque(body, {0, -leftRightDamp * angularVelocity.y, 0});
  Watch(false);
}

// Brakes and turns to face the player. The direction is flattened so that a height difference does
// not weaken the turn.
void cCopCar::GiveUp() {
  TAMotion_AddForce(body, velocity.Times(-0.5f));
  TAMotion_AddTorque(body, {0, -4 * leftRightDamp * angularVelocity.y, 0});
  const cVector toPlayer = Normalised(Flat(gPlayerCarState.position.Minus(position)));
  TAMotion_AddLocalTorque(body, {0, -50000.0f * DotProduct(toPlayer, right), 0});
}

// Above 35000 damage the cop starts to smoke, above 70000 it is shot down. Frame does not call
// this for a falling cop, so gCopsDown rises once per fall.
void cCopCar::DamageStep() {
  const float damage = cell != nullptr ? cell->damage : 0.0f;
  const cVector at{position.x, position.y, position.z - 1000.0f};
  // Cops smoke whatever the limit of car smoke says; they are counted all the same.
  auto start = [&](const char* name) {
    effectSlot = gEffects.EffectInit(name, at, kSmokeUp, 0, nullptr);
    if (effectSlot >= 0) ++gCarSmokeCount;
  };
  if (damage > 70000) {
    EndSmoke();
    start("SMOKECARFALLING");
    LeaveChase();
    state = kStateCopShotDown;
    ++gCopsDown;
    // From here on shotTimer measures the 3 s of tumbling in Falling instead of a bolt.
    shotTimer = 3.0f;
    TAMotion_SetLinearDamping(body, 67.5f);
  } else if (effectSlot < 0 && damage > 35000) {
    start("SMOKECAR");
  } else {
    FollowSmoke();
  }
}

// Tumbles for 3 s and then just drops. Below the level's minimum height the cop is cleared away:
// its waypoint is freed, the car goes to its parking place, and smoke and siren end.
void cCopCar::Falling(float dt) {
  TAMotion_SetFlags(body, 0x2);
  TAMotion_SetFlags(body, 0x100);
  TAMotion_ClearFlags(body, kBodyChaseMark);
  shotTimer -= dt;
  if (position.y >= Game.level.ini.minHeight) {
    flashTimers[0] = flashTimers[1] = -2.0f;
    if (shotTimer > 0) {
      const bool odd = (body & 1) != 0;
      TAMotion_AddLocalTorque(body, {float(RandomInt(-10000, 10000)), odd ? 4000.0f : -4000.0f, odd ? 1000.0f : -1000.0f});
    }
    FollowSmoke();
    TAMotion_AddTorque(body, {0, -leftRightDamp * angularVelocity.y, 0});
    return;
  }
  state = 0;
  TAMotion_ClearFlags(body, 0x1);
  if (waypoint != nullptr)
    for (std::int32_t& o : waypoint->occupant)
      if (o == body) o = -1;
  MoveToParkingPlace();
  EndSmoke();
  StopSiren();
}

// Takes the first voice on which both siren sounds are silent. If all are busy sirenVoice stays
// -1, and Chase tries again in its next step.
void cCopCar::StartSiren() {
  const int voices = MaxActiveCops();
  for (int v = 0; v < voices; ++v) {
    cSound* a = SirenA(v);
    if (a == nullptr) return;
    if (Playing(a, v) || Playing(SirenB(v), v)) continue;
    sirenVoice = v;
    a->SetPosition(v, position, velocity, 0);
    a->Play(v, 0);
    sirenTimer = 0;
    return;
  }
}

void cCopCar::StopSiren() {
  const int v = sirenVoice;
  if (v < 0) return;
  Stop(SirenA(v), v);
  Stop(SirenB(v), v);
  Stop(BoltSound(v), v);
  Stop(FurtherSound(v), v);
  sirenVoice = -1;
}

void cCopCar::SirenStep(float dt) {
  const int v = sirenVoice;
  if (v < 0) return;
  cSound* a = SirenA(v);
  cSound* b = SirenB(v);
  // The sounds stop but the voice is kept, so the siren can start again on the same channel
  // afterwards.
  if (AnticopRunning()) {
    Stop(b, v);
    Stop(a, v);
    Stop(FurtherSound(v), v);
    Stop(BoltSound(v), v);
    return;
  }
  // A falling cop's siren is heard rushing away from the camera's car.
  auto fallingVelocity = [this] {
    // Starting from the cop's own position gives a velocity of zero if the camera call leaves the
    // value untouched.
    cVector followed = position;
    gCamera.GetTargetPosition(&followed);
    return position.Minus(followed).Times(8.0f);
  };
  const bool down = state == kStateCopShotDown;
  if (Playing(b, v)) {
    // Once the tumbling time is over the voice is given back for other cops to use.
    if (down && shotTimer <= 0) {
      Stop(BoltSound(v), v);
      Stop(b, v);
      sirenVoice = -1;
    } else if (down) {
      Place(b, v, position, fallingVelocity());
    } else {
      Place(b, v, position, velocity);
      sirenTimer -= dt;
      if (sirenTimer < 0) {
        Place(a, v, position, velocity);
        if (a != nullptr) a->Play(v, 0);
      }
    }
  } else if (!Playing(a, v)) {
    // Sound A has run out, so B takes over for 5 to 10 s.
    if (!down && b != nullptr) {
      Place(b, v, position, velocity);
      b->Play(v, 1);
      sirenTimer = Uniform(5.0f, 10.0f);
    }
  } else if (down && shotTimer <= 0) {
    Stop(BoltSound(v), v);
    Stop(a, v);
    sirenVoice = -1;
  } else {
    Place(a, v, position, down ? fallingVelocity() : velocity);
  }
}

// The position, axes and velocities are read first because the siren and all the handlers work
// from these copies.
void cCopCar::Frame(float dt) {
  RefreshAxes();
  TAMotion_GetPosition(body, position);
  TAMotion_GetVelocity(body, velocity);
  TAMotion_GetAngularVelocity(body, angularVelocity);
  speed = Length(velocity);
  SirenStep(dt);
  switch (state) {
    case kStatePathDriving: {
      if (CopAlarmRaised()) Watch(false);
      // A cop that has just started its chase drives no path in this frame.
      if (state != kStatePathDriving) break;
      if (IsActive()) {
        StepDriving();
        ApplyForces();
        DamageStep();
      }
      break;
    }
    case kStatePathSmoking:
      if (IsActive()) {
        StepSmoking();
        ApplyForces();
        DamageStep();
      }
      break;
    case kStatePathDamaged:
      if (IsActive()) {
        StepDamaged();
        ApplyForces();
      }
      break;
    case kStatePathParked: Park(); break;
    case kStateCopChasing:
      if (AnticopRunning()) {
        Hold();
        ApplyForces();
      } else {
        gCopPursuit = 1;
        Chase(dt);
        ApplyForces();
        // Chase may have lost the player or ended the mission, and then no bolt is fired.
        if (state == kStateCopChasing) Bolt(dt);
      }
      DamageStep();
      break;
    case kStateCopLost:
      Lost();
      ApplyForces();
      DamageStep();
      break;
    case kStateCopGuard:
      Watch(true);
      ApplyForces();
      DamageStep();
      break;
    case kStateCopGiveUp:
      GiveUp();
      ApplyForces();
      DamageStep();
      ApplyForces();
      break;
    case kStateCopShotDown:
      if (IsActive()) Falling(dt);
      break;
    default: ApplyForces(); break;
  }
  KI_WindGust(body);
}

// Clears the per-frame flags even when no mission runs, so old values do not linger; Chase and
// Bolt set them again. The lock is counted down before the cops move, which leaves a new one at
// full length for this frame.
void KI_SimulateCops(float dt) {
  gCopPursuit = 0;
  gPlayerCarWorld.copNear = 0;
  gBoltHit = 0;
  gBoltOverlay = 0;
  if (gPlayerCarWorld.controlLock > 0) {
    gPlayerCarWorld.controlLock -= dt;
    if (gPlayerCarWorld.controlLock < 0) gPlayerCarWorld.controlLock = 0;
  }
  if (CopAlarmRaised()) gCopChatterTimer -= dt;
  if (!MissionRunning()) return;
  for (auto& cop : gKICopCars) cop->Frame(dt);
}

void KI_DrawCopFlashLights(float dt) {
  if (!MissionRunning()) return;
  for (auto& cop : gKICopCars)
    if (cop->cell != nullptr && cop->flashTimers[0] > -2.0f)
      DrawCopFlashLights(*cop->cell, cop->lightOffset, cop->flashTimers[0], cop->flashTimers[1], dt);
}

void KI_SetAllCopStates(int state) {
  // A hook replaces the loop completely: no record is changed here when one is set.
  if (gCopHooks.setCopState != nullptr) {
    gCopHooks.setCopState(state);
    return;
  }
  for (auto& cop : gKICopCars) cop->SetState(state);
}

// Returns the record's number for the functions below, or -1 for a null cell. The list owns the
// record and the cell keeps a plain pointer to it, which stays valid as the list grows but not
// after it is cleared.
int KI_AddCopCar(cCarCell* cell, int state, float speed, int pathKind) {
  if (cell == nullptr) return -1;
  auto cop = std::make_unique<cCopCar>();
  cop->Init(state, cell, speed);
  cop->pathKind = pathKind;
  if (cop->body >= 0) {
    TAMotion_GetPosition(cop->body, cop->position);
    TAMotion_GetSectorAt(cop->position, cop->sectorX, cop->sectorZ);
  }
  cell->aiRecord = cop.get();
  gKICopCars.push_back(std::move(cop));
  return int(gKICopCars.size()) - 1;
}

void KI_SetCopState(int record, int state) {
  if (cCopCar* cop = CopRecord(record)) cop->SetState(state);
}

int KI_CopState(int record) {
  const cCopCar* cop = CopRecord(record);
  return cop != nullptr ? cop->state : -1;
}

// Returns 0 and leaves the waypoint's slots alone if the record or waypoint does not exist or the
// placing fails. On success the cop takes the first slot and the second is emptied.
int KI_PlaceCopOnWaypoint(int record, int sectorX, int sectorZ, int pathKind, int waypoint) {
  cCopCar* cop = CopRecord(record);
  cPathPoint* w = KI_GetSectorWaypoint(sectorX, sectorZ, pathKind, waypoint);
  if (cop == nullptr || w == nullptr) return 0;
  KI_UpdateFocus();
  if (!cop->PlaceOnWaypoint(w)) return 0;
  w->occupant[0] = cop->body;
  w->occupant[1] = -1;
  return 1;
}
