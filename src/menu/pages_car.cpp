// Car selection and the garage: the player's cars and extras on the
// turntable of the menu scene, under the studio lights.
#include <cmath>

#include "engine/e3d.h"
#include "engine/static_lights.h"
#include "menu/menu.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

void StudioLight(std::uint32_t colour, float x, float y, float z) {
  E3D_light* light = E3D_add_static_light();
  if (light == nullptr) return;
  light->colour = colour;
  light->position[0] = x, light->position[1] = y, light->position[2] = z;
  E3D_init_light(light, 3.4e18f, 0.5f);
}

}  // namespace

void cMenu::SetStudioLights() {
  E3D_clear_static_lights();
  E3D_set_ambient(0x101010);
  StudioLight(0x285082, 100000, 10000, 50000);
  StudioLight(0xE0E0C0, -100000, 50000, -50000);
  StudioLight(0x2D1900, 0, -100000, 0);
  E3D_build_static_lights();
  E3D_set_specular(80.0f);
}

void cMenu::PlaceCar(const cVector& position) {
  cMatrix m = gIdentityMatrix;
  m.t = {position.x, 0, position.z};
  platformCell.SetMatrix(m);
  const float lift = std::fabs(carCell.node.half_extents[1]) + 100.0f;
  m.t = {position.x, lift, position.z};
  carCell.SetMatrix(m);
  // The reflection in the platform: the car upside down at the mirrored height.
  secondCarCell = carCell;
  cMatrix mirrored = gIdentityMatrix;
  mirrored.RotateZ(kPi);
  mirrored.t = {position.x, -lift, position.z};
  secondCarCell.SetMatrix(mirrored);
}

void cMenu::PlaceExtra(const cVector& position) {
  cMatrix m = gIdentityMatrix;
  m.t = position;
  extraCell.SetMatrix(m);
}

void cMenu::CarPages(float) {}
