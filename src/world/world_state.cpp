/*
 * Holds the start values of the sun and wind twice, in the definitions and again in the reset, so
 * a changed start value has to be changed in both places.
 */
#include "world/world_state.h"

#include "world/effect_lists.h"
#include "world/effects.h"

cVector gSunPosition;
std::uint32_t gAmbientLight = 0x303030;
std::uint32_t gSunLight = 0xA0A080;
std::int32_t gSunMode = 0;
float gWindStrength = 0;
std::int32_t gWindGusts = 0;

void ResetWorldState() {
  gSunPosition = {};
  gAmbientLight = 0x303030;
  gSunLight = 0xA0A080;
  gSunMode = 0;
  gWindStrength = 0;
  gWindGusts = 0;
  gEffects.Reset();
  gEffects.particleDefs.Free();
  gEffects.glowDefs.Free();
  gEffects.sparks.Free();
  ResetEffectLists();
  gTrails.count = 0;
  gLightningPhase = 0;
  for (cVector& drop : gRainDrops) drop = {};
}
