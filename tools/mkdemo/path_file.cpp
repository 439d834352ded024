#include "mkdemo/path_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "world/path.h"

namespace mkdemo {
namespace {

// The editor's speed class for the flags: slow 0, fast 2, else medium.
CityPath MakePath(const std::string& name, std::int32_t flags, const std::vector<Vec3>& points) {
  CityPath path{name, {}};
  path.file.flags = flags;
  path.file.speedClass = (flags & kPathSlow) ? 0.0f : (flags & kPathFast) ? 2.0f : 1.0f;
  for (const Vec3& p : points) {
    writers::PathPointSpec point;
    point.x = p.x;
    point.y = p.y;
    point.z = p.z;
    path.file.points.push_back(point);
  }
  return path;
}

// A closed loop through the corners with a point at least every step mm:
// the AI moves its cars and people from control point to control point.
std::vector<Vec3> Densified(const std::vector<Vec3>& corners, float step, float y) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec3& a = corners[i];
    const Vec3& b = corners[(i + 1) % corners.size()];
    const float dx = b.x - a.x, dz = b.z - a.z;
    const int n = std::max(1, int(std::ceil(std::sqrt(dx * dx + dz * dz) / step)));
    for (int k = 0; k < n; ++k) {
      const float t = float(k) / float(n);
      out.push_back({a.x + dx * t, y, a.z + dz * t});
    }
  }
  return out;
}

// A loop round the square lo..hi with its corners rounded to the radius,
// anticlockwise seen from above, a point at most step mm apart.
std::vector<Vec3> RoundedLoop(float lo, float hi, float radius, float step, float y) {
  std::vector<Vec3> out;
  const float c[4][2] = {{hi - radius, lo + radius}, {hi - radius, hi - radius}, {lo + radius, hi - radius},
                         {lo + radius, lo + radius}};
  for (int k = 0; k < 4; ++k) {
    const float a0 = -3.14159265f / 2 + float(k) * 3.14159265f / 2;
    const int arcSteps = std::max(2, int(std::ceil(radius * 1.5708f / step)));
    for (int i = 0; i <= arcSteps; ++i) {
      const float a = a0 + 1.5708f * float(i) / float(arcSteps);
      out.push_back({c[k][0] + radius * std::cos(a), y, c[k][1] + radius * std::sin(a)});
    }
    // The straight to the next corner.
    const float* n = c[(k + 1) % 4];
    const float ex = c[k][0] + radius * std::cos(a0 + 1.5708f), ez = c[k][1] + radius * std::sin(a0 + 1.5708f);
    // The next arc starts a quarter turn on from where this one started.
    const float sx = n[0] + radius * std::cos(a0 + 1.5708f), sz = n[1] + radius * std::sin(a0 + 1.5708f);
    const int straight = int(std::ceil(std::sqrt((sx - ex) * (sx - ex) + (sz - ez) * (sz - ez)) / step));
    for (int i = 1; i < straight; ++i) {
      const float t = float(i) / float(straight);
      out.push_back({ex + (sx - ex) * t, y, ez + (sz - ez) * t});
    }
  }
  return out;
}

// Traffic floats this high above the street, people walk on it.
constexpr float kTrafficHeight = 2500;
constexpr float kTrafficStep = 8000;
constexpr float kPeopleStep = 6000;
// A 30 m street leaves a 35 m arc 4.7 m clear of the block corner.
constexpr float kRaceCornerRadius = 35000;

}  // namespace

std::vector<CityPath> CityPaths(const CityLayout& city) {
  std::vector<CityPath> paths;
  const float lo = city.StreetCentre(0), hi = city.StreetCentre(city.blocks), lane = city.street / 4;
  // The ring street, one lane each way.
  std::vector<Vec3> outer, inner;
  for (int k = 0; k <= city.blocks; ++k) outer.push_back({city.StreetCentre(k), 0, lo - lane});
  for (int k = 1; k <= city.blocks; ++k) outer.push_back({hi + lane, 0, city.StreetCentre(k)});
  for (int k = city.blocks - 1; k >= 0; --k) outer.push_back({city.StreetCentre(k), 0, hi + lane});
  for (int k = city.blocks - 1; k >= 1; --k) outer.push_back({lo - lane, 0, city.StreetCentre(k)});
  for (auto it = outer.rbegin(); it != outer.rend(); ++it) {
    const float x = it->x < 0 ? std::max(it->x, lo + lane) : std::min(it->x, hi - lane);
    const float z = it->z < 0 ? std::max(it->z, lo + lane) : std::min(it->z, hi - lane);
    inner.push_back({x, 0, z});
  }
  paths.push_back(MakePath("traffic01", kPathAlign, Densified(outer, kTrafficStep, kTrafficHeight)));
  paths.push_back(MakePath("traffic02", kPathAlign | kPathFast, Densified(inner, kTrafficStep, kTrafficHeight)));
  // A cross street of the slow class through the middle of the city.
  const float mid0 = city.StreetCentre(city.blocks / 2);
  paths.push_back(MakePath("traffic03", kPathAlign | kPathSlow,
                           Densified({{lo + lane, 0, mid0 - lane}, {hi - lane, 0, mid0 - lane},
                                      {hi - lane, 0, mid0 + lane}, {lo + lane, 0, mid0 + lane}},
                                     kTrafficStep, kTrafficHeight)));
  // The racers' line above the ring street, its corners rounded as wide as
  // the crossings allow without cutting the blocks' corners.
  paths.push_back(MakePath("race01", kPathSpline | kPathAlign | kPathFast,
                           RoundedLoop(lo, hi, kRaceCornerRadius, 20000, 6000)));
  // Walks round the blocks of the first row and the centre, on their edges.
  for (int b = 0; b < city.blocks; ++b) {
    const int bx = b, bz = b == 0 ? 0 : (b * 7) % city.blocks;
    const float x0 = city.BlockStart(bx) + 2000, x1 = city.BlockStart(bx) + city.block - 2000;
    const float z0 = city.BlockStart(bz) + 2000, z1 = city.BlockStart(bz) + city.block - 2000;
    char name[24];
    std::snprintf(name, sizeof name, "people%02d", b + 1);
    paths.push_back(MakePath(name, kPathAlign | kPathSlow,
                             Densified({{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}}, kPeopleStep, 0)));
  }
  // Round the central crossing; the transport halts at two opposite corners.
  const int mid = city.blocks / 2;
  const float c0 = city.StreetCentre(mid) - city.block - city.street, c1 = city.StreetCentre(mid);
  CityPath transport =
      MakePath("transport01", kPathAlign, {{c0, 3000, c0}, {c1, 3000, c0}, {c1, 3000, c1}, {c0, 3000, c1}});
  transport.file.points[0].flags = kPathPointHalt;
  transport.file.points[2].flags = kPathPointHalt;
  paths.push_back(transport);
  // The blimp circles high above the centre.
  std::vector<Vec3> round;
  for (int k = 0; k < 12; ++k) {
    const float a = float(k) * 3.14159265f / 6;
    round.push_back({city.Half() * 0.6f * std::cos(a), 70000, city.Half() * 0.6f * std::sin(a)});
  }
  paths.push_back(MakePath("blimp", kPathSpline | kPathAlign, round));
  return paths;
}

std::vector<CityPath> DemoPaths(const CityLayout& city) {
  const float lo = city.StreetCentre(0), hi = city.StreetCentre(city.blocks), mid = city.StreetCentre(city.blocks / 2);
  std::vector<CityPath> paths;
  paths.push_back(MakePath("DemoPath0", kPathOpen | kPathSpline | kPathAlign,
                           {{mid, 8000, lo}, {mid, 9000, 0}, {mid, 12000, hi}, {hi, 15000, hi}}));
  paths.push_back(MakePath("DemoPath1", kPathOpen | kPathSpline | kPathAlign,
                           {{lo, 30000, lo}, {0, 45000, 0}, {hi, 30000, hi}}));
  paths.push_back(MakePath("DemoPath2", kPathOpen | kPathSpline | kPathAlign,
                           {{lo, 4000, lo}, {hi, 4000, lo}, {hi, 5000, hi}, {lo, 6000, hi}}));
  return paths;
}

CityPath RaceAid(const CityLayout& city) {
  return MakePath("raceaid01", kPathAlign,
                  RoundedLoop(city.StreetCentre(0), city.StreetCentre(city.blocks), kRaceCornerRadius, 20000, 4000));
}

CityPath CameraFlight(const CityLayout& city) {
  return MakePath("camera01", kPathOpen | kPathSpline | kPathAlign,
                  {{0, 20000, -city.Half()}, {0, 40000, 0}, {0, 60000, city.Half()}});
}

}  // namespace mkdemo
