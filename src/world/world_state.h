#pragma once
// The world's globals that are not part of the level: the sun and the wind
// that Level.ini and the missions' weather files set. One reset call puts
// them back to their start values, and empties the effects and their lists.
#include <cstdint>

#include "core/math.h"

extern cVector gSunPosition;         // mm; lights and flares take it
extern std::uint32_t gAmbientLight;  // 0x00RRGGBB
extern std::uint32_t gSunLight;      // 0x00RRGGBB
extern std::int32_t gSunMode;        // kSunDay, kSunEvening, kSunNight (level_ini.h)
// Read by the computer-steered machines: gusts is a chance in per cent per
// step, strength bounds a random push in whole units on each axis.
extern float gWindStrength;
extern std::int32_t gWindGusts;

void ResetWorldState();
