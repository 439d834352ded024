#include "mkdemo/nav_points.h"

#include <cstring>

#include "core/little_endian.h"

namespace mkdemo {

std::vector<std::uint8_t> NavPointsBytes(const CityLayout& city) {
  std::vector<std::uint8_t> out;
  auto i32 = [&](std::int32_t v) { AppendLe32(out, std::uint32_t(v)); };
  auto f32 = [&](float f) { AppendLeFloat(out, f); };
  const float h = city.Half();
  for (float f : {-h, -20000.0f, -h, h, 150000.0f, h, 2 * h, 170000.0f, 2 * h}) f32(f);
  const int n = city.blocks + 1;
  auto id = [&](int i, int j) { return 1 + j * n + i; };
  i32(n * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      i32(id(i, j));
      f32(city.StreetCentre(i));
      f32(0);
      f32(city.StreetCentre(j));
      f32(0);
    }
  const float cost = city.block + city.street;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      std::vector<int> links;
      if (i > 0) links.push_back(id(i - 1, j));
      if (i + 1 < n) links.push_back(id(i + 1, j));
      if (j > 0) links.push_back(id(i, j - 1));
      if (j + 1 < n) links.push_back(id(i, j + 1));
      i32(std::int32_t(links.size()));
      for (int target : links) {
        i32(target);
        f32(cost);
      }
    }
  return out;
}

}  // namespace mkdemo
