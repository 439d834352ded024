#include "mkdemo/path_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/little_endian.h"

namespace mkdemo {

std::vector<std::uint8_t> PathBytes(const PathSpec& path) {
  std::vector<std::uint8_t> out;
  auto i32 = [&](std::int32_t v) { AppendLe32(out, std::uint32_t(v)); };
  auto f32 = [&](float f) { AppendLeFloat(out, f); };
  i32(1003);
  char tag[32] = "*PATH*";
  out.insert(out.end(), tag, tag + 32);
  i32(path.flags);
  f32(100.0f);  // speed
  f32(1.0f);    // speed class: medium
  f32(50.0f);   // rotation smoothing
  f32(50.0f);   // fourth parameter
  i32(std::int32_t(path.points.size()));
  for (const Vec3& p : path.points) {
    i32(0);
    for (float q : {0.0f, 0.0f, 0.0f, 1.0f}) f32(q);
    f32(p.x);
    f32(p.y);
    f32(p.z);
    f32(100.0f);
    f32(50.0f);
    f32(50.0f);
  }
  return out;
}

std::vector<PathSpec> CityPaths(const CityLayout& city) {
  std::vector<PathSpec> paths;
  const float lo = city.StreetCentre(0), hi = city.StreetCentre(city.blocks), lane = city.street / 4;
  // Two traffic loops round the ring, one per lane and direction.
  PathSpec outer{"traffic01", 0x2 | 0x4, {}}, inner{"traffic02", 0x2 | 0x4, {}};
  for (int k = 0; k <= city.blocks; ++k) outer.points.push_back({city.StreetCentre(k), 0, lo - lane});
  for (int k = 1; k <= city.blocks; ++k) outer.points.push_back({hi + lane, 0, city.StreetCentre(k)});
  for (int k = city.blocks - 1; k >= 0; --k) outer.points.push_back({city.StreetCentre(k), 0, hi + lane});
  for (int k = city.blocks - 1; k >= 1; --k) outer.points.push_back({lo - lane, 0, city.StreetCentre(k)});
  for (auto it = outer.points.rbegin(); it != outer.points.rend(); ++it) {
    const float x = it->x < 0 ? std::max(it->x, lo + lane) : std::min(it->x, hi - lane);
    const float z = it->z < 0 ? std::max(it->z, lo + lane) : std::min(it->z, hi - lane);
    inner.points.push_back({x, 0, z});
  }
  paths.push_back(outer);
  paths.push_back(inner);
  // A walk round the first block, on its edge.
  const float b0 = city.BlockStart(0) + 2000, b1 = city.BlockStart(0) + city.block - 2000;
  paths.push_back({"people01", 0x4, {{b0, 0, b0}, {b1, 0, b0}, {b1, 0, b1}, {b0, 0, b1}}});
  // The blimp circles high above the centre.
  PathSpec blimp{"blimp", 0x2 | 0x4, {}};
  for (int k = 0; k < 12; ++k) {
    const float a = float(k) * 3.14159265f / 6;
    blimp.points.push_back({city.Half() * 0.6f * std::cos(a), 70000, city.Half() * 0.6f * std::sin(a)});
  }
  paths.push_back(blimp);
  return paths;
}

}  // namespace mkdemo
