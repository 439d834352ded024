/*
 * Sets up the engine's static lights from a list of lamp positions and the world's sun and ambient
 * globals. Add fills the list up to its fixed limit, and InitStreetLights then clears the engine's
 * lights, adds the sun and lamps asked for, and builds the result. The list must be complete
 * before that call, since later additions do not reach the engine.
 */
#include "world/street_lights.h"

#include "core/report.h"
#include "engine/e3d.h"
#include "engine/static_lights.h"
#include "world/world_state.h"

namespace {

constexpr float kSunRange = 3.4028e18f;
constexpr float kSunConstantAttenuation = 0.5f;
constexpr std::uint32_t kStreetLightColour = 0xFF7000;
constexpr float kStreetLightRange = 250000.0f;
constexpr float kStreetLightStrength = 0.03f;  // at its range
constexpr float kSpecularPower = 40.0f;

void SetPosition(E3D_light* light, const cVector& p) {
  light->position[0] = p.x;
  light->position[1] = p.y;
  light->position[2] = p.z;
}

}  // namespace

int cStreetLights::Add(const cVector& position) {
  if (count >= kMaxStreetLights) return 0;
  positions[count++] = position;
  return 1;
}

void InitStreetLights(int flags, const cStreetLights& lights, std::int32_t dynamicLighting) {
  if (dynamicLighting == 0) return;
  E3D_clear_static_lights();
  E3D_set_ambient(gAmbientLight);
  if (flags & kLightSun) {
    if (E3D_light* sun = E3D_add_static_light()) {
      sun->colour = gSunLight;
      SetPosition(sun, gSunPosition);
      sun->range = kSunRange;
      sun->constant = kSunConstantAttenuation;
      sun->linear = 0;
      sun->quadratic = 0;
    }
  }
  if ((flags & kLightStreets) && dynamicLighting > 1) {
    // When the engine has no light left the loop stops, but the lights added so far are still
    // built below.
    for (std::int32_t i = 0; i < lights.count; ++i) {
      E3D_light* light = E3D_add_static_light();
      if (!light) {
        ErrorDialog("Error: zuviele lichtquellen (1000)");
        break;
      }
      light->colour = kStreetLightColour;
      SetPosition(light, lights.positions[i]);
      E3D_init_light(light, kStreetLightRange, kStreetLightStrength);
    }
  }
  E3D_build_static_lights();
  E3D_set_specular(kSpecularPower);
}
