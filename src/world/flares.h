#pragma once
// The glare of lights: car head and back lights with a streak that follows
// the light's motion on the screen, the flares of thrust-driven objects, the
// blinking lights of cop cars, and the sun with its lens-flare chain. They
// only queue sprites of the 2D layer for the current frame around the game's
// camera gCameraMatrix (its third column looks forward). Millimetres.
#include <cstdint>

#include "core/math.h"

class cGameCell;
struct E3D_node;

// What a car object shows of itself to its light flares.
struct cCarLightSource {
  cMatrix body;     // rotation R and translation t
  cVector shift;    // added to every light position
  cVector axis;     // its dot product with the viewing direction is positive seen from behind
  float* smoothed;  // the first back light's smoothed screen position; -1 = none
};

// Light modes of DrawCarLightFlares.
constexpr int kCarLightsDim = 0;
constexpr int kCarLightsWhite = 1;
constexpr int kCarLightsBraking = 2;

// Beyond this the back lights draw no streak.
constexpr float kStreakDistanceSq = 2.5e9f;

// front and back are the type's "frontlights" and "backlights" offsets in the
// car's axes; the opposite light has x negated.
void DrawCarLightFlares(const cCarLightSource& car, const cVector& front, const cVector& back, int lightMode);

// Two white flares at the type's front lights of a thrust-driven object;
// counter is its size, owned by the caller, changed once per call. 1, or 0
// once the counter is below 0 (the caller then forgets the object).
int DrawBodyFlare(const cGameCell& object, std::int32_t& counter, int thrust);

// The blinking blue and red lights of a cop car; the timers are the caller's.
void DrawCopFlashLights(const cGameCell& car, const cVector& offset, float& timer1, float& timer2, float dt);

// The sun (gSunPosition, gSunMode), hidden when a sphere swept from the
// camera towards it meets the landscape (null: nothing hides it).
void DrawSunFlare(E3D_node* landscape);
// The same over the level's collision landscape.
void DrawSunFlare();
