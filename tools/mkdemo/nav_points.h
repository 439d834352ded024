#pragma once
// NavPoints.dat: the map frame and the graph of navigation points.
#include <cstdint>
#include <vector>

#include "mkdemo/city.h"

namespace mkdemo {

// One node per crossing, linked to the neighbouring crossings; the map frame
// is the ground square between the height limits.
std::vector<std::uint8_t> NavPointsBytes(const CityLayout& city);

}  // namespace mkdemo
