#pragma once
// Writer of .pth path files (world/path_layout.h) in any of the versions
// the game reads, for the demo data and for fixtures.
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct PathPointSpec {
  float x = 0, y = 0, z = 0;            // mm
  float orientation[4] = {0, 0, 0, 1};  // quaternion x, y, z, w
  std::int32_t flags = 0;               // not stored by version 1001
  float speed = 100.0f;
  float parameterA = 50.0f, parameterB = 50.0f;
};

struct PathFileSpec {
  std::int32_t version = 1003;  // 1001 stores each orientation as its rotation matrix
  std::string tag = "*PATH*";   // at most 31 characters
  std::int32_t flags = 0;
  float speed = 100.0f;
  float speedClass = 1.0f;  // stored by version 1003 only
  float rotationSmoothing = 50.0f;
  float fourthParameter = 50.0f;
  std::vector<PathPointSpec> points;
};

std::vector<std::uint8_t> path_bytes(const PathFileSpec& path);

}  // namespace writers
