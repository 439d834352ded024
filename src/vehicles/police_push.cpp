/*
 * Finds the bolt's starting point for a police model and runs one frame of the push against a
 * target the caller has chosen. The player's pose comes from gPlayerCarState, so
 * ReadPlayerCarState must have refreshed it first. Sparks, bolt and sound follow in each frame the
 * target is ahead and in range, while damage and force wait for gPolicePushTimer.
 */
#include "vehicles/police_push.h"

#include <cmath>

#include "core/crt.h"
#include "media/sound.h"
#include "vehicles/player_car.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/level.h"

float gPolicePushTimer = 0.0f;
cSound* gPolicePushSound = nullptr;

namespace {

constexpr cVector kPoliceCar1Offset{0, 744, -118};
constexpr cVector kPoliceCar2Offset{0, 1128, -628};

float Length(const cVector& v) { return std::sqrt(LengthSquared(v)); }

}  // namespace

const cVector* PolicePushOffset(const char* modelName) {
  if (modelName == nullptr) return nullptr;
  if (crt::stricmp(modelName, "PoliceCar1") == 0) return &kPoliceCar1Offset;
  if (crt::stricmp(modelName, "PoliceCar2") == 0) return &kPoliceCar2Offset;
  return nullptr;
}

void PolicePush(float dt, const PolicePushTarget& target, const cVector& offset) {
  if (gPolicePushTimer >= 0) gPolicePushTimer -= dt;
  const cVector& p = gPlayerCarState.position;
  const cVector emitter = gPlayerCarState.rotation.TransformVector(offset.x, offset.y, offset.z).Plus(p);
  cVector d = target.position.Minus(emitter);
  if (LengthSquared(d) > 0) d = d.Normalize();
  // A cosine above 0.5 is less than 60 degrees off the nose; a target exactly at the emitter
  // leaves d zero and fails.
  if (DotProduct(d, gPlayerCarState.forward) > 0.5f && Length(target.position.Minus(p)) < kPolicePushRange) {
    const cVector g = target.position.Plus(target.forward.Times(1000));
    for (int i = 0; i < 10; ++i) {
      const float r = PlayerCarRandom(), drag = PlayerCarRandom();
      gEffects.AddSpark(g.Plus(p.Minus(g).Times(r)), gZeroVector, 0.0025f * drag, 3.0f, -1.0f);
    }
    // The hit needs the bolt's end within reach of the car's own size.
    const float radius = gPlayerCar.object != nullptr ? gPlayerCar.object->node.radius : 0.0f;
    // With a unit forward, g lies 1000 from the target, so the radius must exceed 500; without a
    // player object it is 0 and nothing is hit.
    if (gPolicePushTimer < 0 && Length(g.Minus(target.position)) < 2 * radius) {
      if (target.object != nullptr) target.object->damage += dt * 2000;
      if (target.body >= 0) TAMotion_AddForce(target.body, cVector{0, -50000, 0});
    }
    const cVector end = g.Plus(target.position.Minus(g).Times(0.3f));
    DrawLightningBolt(emitter, end);
    if (gPolicePushSound != nullptr) {
      if (gPolicePushSound->IsPlaying(0))
        gPolicePushSound->SetPosition(0, end, gZeroVector, 0);
      else
        gPolicePushSound->Play(0, 0);
    }
  }
  // Re-armed even when no target was in reach.
  if (gPolicePushTimer < 0) gPolicePushTimer = 0.025f + 0.175f * PlayerCarRandom();
}
