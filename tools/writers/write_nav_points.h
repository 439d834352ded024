#pragma once
// Writer of NavPoints.dat (world/nav_points_layout.h), for the demo data and
// for fixtures.
#include <cstdint>
#include <vector>

namespace writers {

struct NavLinkSpec {
  std::int32_t target = 0;  // id of the target node
  float cost = 0;
};

struct NavNodeSpec {
  std::int32_t id = 0;
  float x = 0, y = 0, z = 0;  // mm
  float value = 0;
  std::vector<NavLinkSpec> links;
};

struct NavPointsSpec {
  float minimum[3] = {};
  float maximum[3] = {};
  float size[3] = {};
  std::vector<NavNodeSpec> nodes;
};

std::vector<std::uint8_t> nav_points_bytes(const NavPointsSpec& nav);

}  // namespace writers
