/*
 * Builds a path file in memory: a fixed header chosen by version, then one record per point
 * appended in order. The header is filled by offset into a zeroed buffer, and each point record is
 * written the same way after the buffer has grown.
 */
#include "writers/write_path.h"

#include <algorithm>
#include <cstring>

#include "core/little_endian.h"
#include "core/math.h"
#include "world/path_layout.h"

namespace writers {

std::vector<std::uint8_t> path_bytes(const PathFileSpec& path) {
  const bool v1003 = path.version == kPathVersion1003;
  // The header ends where the points begin, so that offset serves as the starting size. Any
  // version other than 1003, 1001 included, takes the 1002 header.
  std::vector<std::uint8_t> out(v1003 ? kPath1003Points : kPath1002Points, 0);
  // The address is taken from the vector on each call because the resizes below may move its
  // storage.
  auto put32 = [&](std::size_t at, std::uint32_t v) { StoreLe32(out.data() + at, v); };
  auto putF = [&](std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    put32(at, v);
  };
  put32(kPathFileVersion, std::uint32_t(path.version));
  // A longer tag is cut so that the last byte of the field stays 0 as terminator.
  std::memcpy(out.data() + kPathFileTag, path.tag.data(), std::min(path.tag.size(), kPathTagSize - 1));
  put32(kPathFileFlags, std::uint32_t(path.flags));
  putF(kPathFileSpeed, path.speed);
  if (v1003) {
    putF(kPath1003SpeedClass, path.speedClass);
    putF(kPath1003RotationSmoothing, path.rotationSmoothing);
    putF(kPath1003FourthParameter, path.fourthParameter);
    put32(kPath1003Count, std::uint32_t(path.points.size()));
  } else {
    putF(kPath1002RotationSmoothing, path.rotationSmoothing);
    putF(kPath1002FourthParameter, path.fourthParameter);
    put32(kPath1002Count, std::uint32_t(path.points.size()));
  }
  for (const PathPointSpec& p : path.points) {
    // Field offsets are relative to the record, which starts at the old end of the buffer.
    const std::size_t at = out.size();
    if (path.version == kPathVersion1001) {
      out.resize(at + kPath1001PointSize);
      cMatrix m;
      // Version 1001 has no quaternion field, so the orientation goes out as the nine matrix
      // elements in the order cMatrix holds them.
      m.SetFromQuaternion({p.orientation[0], p.orientation[1], p.orientation[2], p.orientation[3]});
      for (int i = 0; i < 9; ++i) putF(at + kPath1001PointRotation + 4 * std::size_t(i), m.m[i]);
      putF(at + kPath1001PointPosition, p.x);
      putF(at + kPath1001PointPosition + 4, p.y);
      putF(at + kPath1001PointPosition + 8, p.z);
      putF(at + kPath1001PointSpeed, p.speed);
      putF(at + kPath1001PointParameterA, p.parameterA);
      putF(at + kPath1001PointParameterB, p.parameterB);
    } else {
      out.resize(at + kPathPointSize);
      put32(at + kPathPointFlags, std::uint32_t(p.flags));
      for (int i = 0; i < 4; ++i) putF(at + kPathPointOrientation + 4 * std::size_t(i), p.orientation[i]);
      putF(at + kPathPointPosition, p.x);
      putF(at + kPathPointPosition + 4, p.y);
      putF(at + kPathPointPosition + 8, p.z);
      putF(at + kPathPointSpeed, p.speed);
      putF(at + kPathPointParameterA, p.parameterA);
      putF(at + kPathPointParameterB, p.parameterB);
    }
  }
  return out;
}

}  // namespace writers
