#include "fuzz_path_input.h"

#include <cmath>
#include <cstring>

#include "core/parse_binaer.h"
#include "world/path.h"
#include "world/path_layout.h"
#include "writers/write_path.h"

bool fuzz_path_one(const uint8_t* data, size_t size) {
  cPath path;
  if (path.ReadPathBytes({data, size}) != PathFileError::kNone) {
    if (path.control.count != 0) __builtin_trap();
    return false;
  }
  const int segments = path.Compute();
  const bool open = path.flags & kPathOpen;
  if (segments != (open ? path.built.count - 1 : path.built.count)) __builtin_trap();
  if ((path.flags & kPathSpline) && path.control.count >= 3 &&
      path.built.count != (open ? 16 * (path.control.count - 1) + 1 : 16 * path.control.count))
    __builtin_trap();
  cVector position;
  cMatrix matrix = gIdentityMatrix;
  const float length = std::isfinite(path.length) ? path.length : 1000.0f;
  for (int k = -1; k <= 9; ++k) path.GetTransformAt(length * float(k) / 8, &position, &matrix);

  cParseBinaer out;
  if (!path.WritePathBytes(out)) __builtin_trap();
  cPath again;
  if (again.ReadPathBytes({out.data.get(), out.size}) != PathFileError::kNone) __builtin_trap();
  if (again.control.count != path.control.count || again.flags != path.flags) __builtin_trap();
  for (int k = 0; k < path.control.count; ++k)
    if (std::memcmp(&again.control.At(k)->position, &path.control.At(k)->position, sizeof(cVector)) != 0)
      __builtin_trap();
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_path_seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const std::int32_t kinds[] = {kPathSpline | kPathAlign, kPathSpline | kPathOpen, kPathAlign | kPathOpen, 0};
  for (std::int32_t version : {kPathVersion1001, kPathVersion1002, kPathVersion1003})
    for (std::int32_t flags : kinds)
      for (int n : {1, 2, 3, 7}) {
        writers::PathFileSpec spec;
        spec.version = version;
        spec.flags = flags;
        for (int k = 0; k < n; ++k) {
          writers::PathPointSpec p;
          p.x = 1000.0f * float(k % 3);
          p.z = 700.0f * float(k);
          p.orientation[1] = 0.1f * float(k);
          p.flags = k & 1;
          spec.points.push_back(p);
        }
        seeds.push_back(writers::path_bytes(spec));
      }
  return seeds;
}
