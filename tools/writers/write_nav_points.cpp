/*
 * Serialises a navigation graph as three vectors, the node count, all fixed-size node records,
 * then one link list per node in the same order.
 */
#include "writers/write_nav_points.h"

#include "core/little_endian.h"
#include "world/nav_points_layout.h"

namespace writers {

std::vector<std::uint8_t> nav_points_bytes(const NavPointsSpec& nav) {
  std::vector<std::uint8_t> out;
  auto i32 = [&](std::int32_t v) { AppendLe32(out, std::uint32_t(v)); };
  auto f32 = [&](float f) { AppendLeFloat(out, f); };
  for (const float* v : {nav.minimum, nav.maximum, nav.size})
    for (int a = 0; a < 3; ++a) f32(v[a]);
  i32(std::int32_t(nav.nodes.size()));
  for (const NavNodeSpec& n : nav.nodes) {
    i32(n.id);
    f32(n.x);
    f32(n.y);
    f32(n.z);
    f32(n.value);
  }
  for (const NavNodeSpec& n : nav.nodes) {
    i32(std::int32_t(n.links.size()));
    for (const NavLinkSpec& l : n.links) {
      i32(l.target);
      f32(l.cost);
    }
  }
  // Ties the append order to the layout: nine floats and a count make 40 bytes, a node five 4-byte
  // values, a link two.
  static_assert(kNavNodes == 40 && kNavNodeSize == 20 && kNavLinkSize == 8);
  return out;
}

}  // namespace writers
