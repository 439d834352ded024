#pragma once
// The police cars' push: while ACTION is held a police car drives, a bolt
// from its light hits the nearest traffic car ahead, damaging it and pressing
// it down in short bursts.
#include "core/math.h"
#include "physics/tamotion.h"

class cGameCell;
class cSound;

// What the push reads of the traffic car it aims at.
struct PolicePushTarget {
  cVector position;
  cVector forward;  // unit length
  cGameCell* object = nullptr;  // its damage rises; null takes none
  TAMotion_body body = TAMOTION_NO_BODY;
};

// Farther than this the target is ignored.
constexpr float kPolicePushRange = 36000.0f;

// Counts down; a burst of damage and the downward push is due below 0, after
// which it is re-armed to 0.025 to 0.2 s.
extern float gPolicePushTimer;
// "electric1", placed at the bolt's end (buffer 0); null until the level's
// sounds are loaded.
extern cSound* gPolicePushSound;

// The emitter offsets of the two police models, in the car's body axes;
// null for any other model.
const cVector* PolicePushOffset(const char* modelName);

// One frame of the push from the player's car (its position, rotation and
// forward axis from gPlayerCarState, the radius of its object's node) at the
// target, the bolt leaving the car at offset.
void PolicePush(float dt, const PolicePushTarget& target, const cVector& offset);
