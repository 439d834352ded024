#include "mkdemo/object_list.h"

#include <cmath>
#include <cstring>

#include "mkdemo/misc_scenes.h"

namespace mkdemo {
namespace {

class Out {
 public:
  void I32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
  }
  void F32(float f) {
    std::int32_t v;
    std::memcpy(&v, &f, 4);
    I32(v);
  }
  // Characters, NUL, and a pad byte so that every string takes an even count.
  void Str(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    if ((s.size() + 1) % 2) bytes.push_back(0);
  }
  std::vector<std::uint8_t> bytes;
};

Placement Place(const std::string& templ, float x, float z, float yawDegrees = 0, float lift = 0) {
  const TemplateInfo& t = FindTemplate(templ);
  Placement p;
  p.templ = t.name;
  p.type = t.type;
  p.position = {x, t.size.y / 2 + lift, z};
  const float a = yawDegrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  std::memcpy(p.rotation, r, sizeof r);
  return p;
}

}  // namespace

std::vector<std::uint8_t> ObjectListBytes(const std::vector<Placement>& placements) {
  Out out;
  out.Str("FORM3DO");
  out.I32(1000);
  out.I32(std::int32_t(placements.size()));
  for (const Placement& p : placements) {
    out.I32(0);
    out.Str(p.templ);
    out.Str(p.type);
    out.I32(p.nr);
    out.F32(p.radius);
    out.F32(0);
    out.F32(0);
    for (float f : p.rotation) out.F32(f);
    out.F32(p.position.x);
    out.F32(p.position.y);
    out.F32(p.position.z);
  }
  return out.bytes;
}

std::vector<Placement> CityPlacements(const CityLayout& city) {
  std::vector<Placement> list;
  const float hs = city.street / 2;
  // A lamp on one corner of every crossing, its glow at the lamp head.
  for (int j = 0; j <= city.blocks; ++j)
    for (int i = 0; i <= city.blocks; ++i) {
      const float x = city.StreetCentre(i) + hs - 1500, z = city.StreetCentre(j) + hs - 1500;
      list.push_back(Place("StreetLamp", x, z));
      list.push_back(Place("LampGlow", x, z, 0, 6000));
    }
  // Crate stacks at the side of the first streets.
  Random rnd(7);
  for (int k = 0; k < 12; ++k) {
    const float x = city.BlockStart(k % city.blocks) + 10000 + 2500 * (k / city.blocks);
    const float z = city.StreetCentre(1) - hs + 2500;
    list.push_back(Place("Crate", x, z, float(rnd.Range(0, 89))));
    if (k % 3 == 0) list.push_back(Place("Crate", x, z, float(rnd.Range(0, 89)), 1000));
  }
  // A fence along two sides of the first block.
  for (int k = 0; k < 6; ++k) {
    list.push_back(Place("Fence", city.BlockStart(0) + 2000 + 3000 * k, city.BlockStart(0) + 1500));
    list.push_back(Place("Fence", city.BlockStart(0) + 1500, city.BlockStart(0) + 2000 + 3000 * k + 1500, 90));
  }
  // Turning signs and blinking lights at the central crossing.
  const float cx = city.StreetCentre(city.blocks / 2), cz = city.StreetCentre(city.blocks / 2);
  list.push_back(Place("RotSign", cx, cz, 0, 4000));
  list.push_back(Place("RotSign", city.StreetCentre(0), city.StreetCentre(city.blocks), 0, 4000));
  for (int k = 0; k < 4; ++k)
    list.push_back(Place("WarnLight", cx + (k % 2 ? 1 : -1) * (hs - 500), cz + (k / 2 ? 1 : -1) * (hs - 500)));
  // Smoke from the roof of the first building and a fire in the last block.
  const Building& b = city.buildings.front();
  list.push_back(Place("SmokeSource", (b.x0 + b.x1) / 2, (b.z0 + b.z1) / 2, 0, b.height));
  list.push_back(Place("FirePit", city.BlockStart(city.blocks - 1) + 3000, city.BlockStart(city.blocks - 1) + 3000));
  return list;
}

}  // namespace mkdemo
