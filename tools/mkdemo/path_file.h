#pragma once
// .pth path files (version 1003) and the paths of a city.
#include <cstdint>
#include <string>
#include <vector>

#include "mkdemo/city.h"

namespace mkdemo {

struct PathSpec {
  std::string name;  // file name without extension
  std::int32_t flags = 0x2 | 0x4;  // spline, aligned; closed
  std::vector<Vec3> points;
};

std::vector<std::uint8_t> PathBytes(const PathSpec& path);

// Traffic loops on the ring street, a pedestrian walk round the first block
// and the blimp's round above the city.
std::vector<PathSpec> CityPaths(const CityLayout& city);

}  // namespace mkdemo
