#pragma once
// What level loading calls in the layers above the world: the loading bar,
// the vehicles' physics callbacks and steering, the frame step, the player
// profile and the HUD. The layers install it from above; a null member is
// skipped, so tests and tools load levels without them.
#include <cstdint>

#include "physics/tamotion.h"

struct cLevelHooks {
  void (*showLoadingProgress)(int perMille, const char* text) = nullptr;

  // Physics callbacks of a running game; outside game state 4 the contact
  // and impulse ones are replaced by ones that do nothing.
  TAMotion_callback onBodyMoved = nullptr;
  TAMotion_callback onBodyBroken = nullptr;
  TAMotion_callback onBodyUnlocked = nullptr;
  TAMotion_callback queryWorldTriangles = nullptr;
  TAMotion_callback onWorldContact = nullptr;
  TAMotion_callback onObjectContact = nullptr;
  TAMotion_callback onContactImpulse = nullptr;
  // The game steer's debug look rotation back to the identity.
  void (*resetDebugLook)() = nullptr;
  // The steering factor that SteerSensivity scales (its first value is the base).
  float* steeringFactor = nullptr;
  // The frame step's three remembered frame times and its frame counter.
  void (*resetFrameTimes)() = nullptr;
  // The active player profile's difficulty, -1 without one.
  std::int32_t (*profileDifficulty)() = nullptr;
  // The HUD's moving-map corner.
  float hudMapX = 0, hudMapY = 0;

};

extern cLevelHooks gLevelHooks;
