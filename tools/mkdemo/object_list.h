#pragma once
// FORM3DO object lists: copies of Misc templates placed by matrix.
#include <cstdint>
#include <string>
#include <vector>

#include "mkdemo/city.h"

namespace mkdemo {

struct Placement {
  std::string templ;  // Misc template (object) name
  std::string type;   // its type name, written for the editor's sake
  std::int32_t nr = -1;
  float radius = -1.0f;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // by rows
  Vec3 position;
};

// The file as the level loader reads it (version 1000).
std::vector<std::uint8_t> ObjectListBytes(const std::vector<Placement>& placements);

// Lamps at the crossings with their glows, crates, fences, signs, warning
// lights and the two effect sources of a city.
std::vector<Placement> CityPlacements(const CityLayout& city);

}  // namespace mkdemo
