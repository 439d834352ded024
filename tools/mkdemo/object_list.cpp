#include "mkdemo/object_list.h"

#include <cmath>
#include <cstring>

#include "mkdemo/misc_scenes.h"
#include "writers/write_form3do.h"

namespace mkdemo {
namespace {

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
  writers::Form3doSpec spec;
  for (const Placement& p : placements) {
    writers::Form3doRecord r;
    r.templateName = p.templ;
    r.typeName = p.type;
    r.nr = p.nr;
    r.radius = p.radius;
    std::memcpy(r.rotation, p.rotation, sizeof r.rotation);
    r.position[0] = p.position.x;
    r.position[1] = p.position.y;
    r.position[2] = p.position.z;
    spec.records.push_back(r);
  }
  return writers::form3do_bytes(spec);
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
  // Machines: a spinning vane at two crossings, posts that swing back when hit.
  for (int k = 0; k < 2; ++k) {
    const float x = city.StreetCentre(k + 1) - hs + 1500, z = city.StreetCentre(1) - hs + 1500;
    list.push_back(Place("WindWheel", x, z, 0, 1600));
    list.push_back(Place("SwingPost", city.BlockStart(k) + 30000, city.StreetCentre(1) + hs - 2000));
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
