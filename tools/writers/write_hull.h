#pragma once
// Writer of .ch hull files: twelve inverse-inertia floats at byte 48, the vertex
// count at 96, vertices in millimetres from 100, then faces as runs of vertex
// indices each ended by -1, and a second -1 that ends the face list.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace writers {

struct HullPoint {
  float x, y, z;  // mm
};

struct HullData {
  std::array<float, 12> inverse_inertia{};  // 3x3 body-axis tensor row by row, then three further floats
  std::vector<HullPoint> vertices;
  std::vector<std::vector<int32_t>> faces;  // counter-clockwise seen from outside
};

// A box centred on the origin with full extents in mm; the inverse inertia is
// that of a solid box of the given mass (0 leaves it zero), in metres.
HullData box_hull(float size_x, float size_y, float size_z, float mass);
// The convex hull of the points, one polygon per supporting plane, faces outward;
// the inverse inertia is that of the solid box spanning the points.
HullData convex_hull(std::span<const HullPoint> points, float mass);
// Inverse inertia of a solid box of full extents in mm.
std::array<float, 12> box_inverse_inertia(float size_x, float size_y, float size_z, float mass);

std::vector<unsigned char> hull_bytes(const HullData& hull);
// Written to a temporary file and renamed over the target; false on failure.
bool write_hull_file(const std::string& path, const HullData& hull);

}  // namespace writers
