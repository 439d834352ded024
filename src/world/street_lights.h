#pragma once
// cLevel field: none in the Part's table; the level keeps this list of its
// street-light cells' positions and fills it before InitStreetLights.
//
// The engine's static lights for a level: the sun and one light at every
// street lamp (cLevel::InitStreetLights). Positions are millimetres.
#include <cstdint>

#include "core/math.h"

// Street lamps get lights up to this many.
constexpr int kMaxStreetLights = 991;

// The lamp types, in the order the level collects their cells (names compared upper-cased).
inline constexpr const char* kStreetLightTypes[] = {"eastvillage_streetlight", "china_strlight",
                                                    "italy_streetlight"};

// InitStreetLights flags.
constexpr int kLightSun = 0x1;
constexpr int kLightStreets = 0x2;

struct cStreetLights {
  cVector positions[kMaxStreetLights];
  std::int32_t count = 0;

  void Clear() { count = 0; }
  // 1 when added; 0 once kMaxStreetLights are there.
  int Add(const cVector& position);
};

// cLevel::InitStreetLights(flags) with the given config.ini DynamicLighting
// value: nothing when it is 0; street lights only when it is above 1. The
// sun's colour and position and the ambient colour are the world's globals.
void InitStreetLights(int flags, const cStreetLights& lights, std::int32_t dynamicLighting);
