/*
 * Reads the input as a navigation graph and asks it for routes between pairs of its nodes,
 * trapping when a step does not follow a link. The queries share one graph object, so route fields
 * left over from an earlier pair can show up as a failure.
 */
#include "fuzz_navpoints_input.h"

#include "world/nav_points.h"
#include "writers/write_nav_points.h"

namespace {

bool Linked(const cNavPoint* from, const cNavPoint* to) {
  auto* link = from->links.first;
  for (int k = 0; k < from->links.count; ++k, link = link->next)
    if (link->item->target == to) return true;
  return false;
}

}  // namespace

bool fuzz_navpoints_one(const uint8_t* data, size_t size) {
  cNavPoints g;
  if (g.ReadBytes({data, size}) != NavPointsError::kNone) {
    if (g.list.count != 0) __builtin_trap();
    return false;
  }
  auto* a = g.list.first;
  for (int i = 0; i < g.list.count && i < 8; ++i, a = a->next) {
    auto* b = g.list.last;
    // Starts come from the front of the list and goals from the back, at most 8 each, which caps
    // the work at 64 queries. With 16 nodes, places 0 to 7 meet places 15 down to 8.
    for (int j = 0; j < g.list.count && j < 8; ++j, b = b->previous) {
      g.FindNavRoute(a->item->position, b->item->position);
      if (!g.routeStart || !g.routeGoal || g.routeFrom != g.routeStart) __builtin_trap();
      if (g.routeNext && !Linked(g.routeStart, g.routeNext)) __builtin_trap();
      // A second step needs a first one; testing routeNext here also keeps Linked from following a
      // null.
      if (g.routeAfterNext && (!g.routeNext || !Linked(g.routeNext, g.routeAfterNext))) __builtin_trap();
    }
  }
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_navpoints_seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto frame = [](writers::NavPointsSpec& nav) {
    const float f[9] = {-50000, -100, -50000, 50000, 100, 50000, 100000, 200, 100000};
    for (int k = 0; k < 3; ++k) nav.minimum[k] = f[k], nav.maximum[k] = f[3 + k], nav.size[k] = f[6 + k];
  };
  // A grid of side n, linked both ways.
  for (int n : {1, 2, 4}) {
    writers::NavPointsSpec nav;
    frame(nav);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        writers::NavNodeSpec node;
        node.id = 1 + j * n + i;
        node.x = 10000.0f * float(i);
        node.z = 10000.0f * float(j);
        if (i > 0) node.links.push_back({node.id - 1, 1});
        if (i + 1 < n) node.links.push_back({node.id + 1, 1});
        if (j > 0) node.links.push_back({node.id - n, 1});
        if (j + 1 < n) node.links.push_back({node.id + n, 1});
        nav.nodes.push_back(node);
      }
    seeds.push_back(writers::nav_points_bytes(nav));
  }
  // A one-way ring with a link to no node, a self link and a repeated id.
  writers::NavPointsSpec ring;
  frame(ring);
  for (int k = 0; k < 6; ++k) {
    writers::NavNodeSpec node;
    // The sixth node takes id 2, so the fifth node's link to id 5 names no node, just like 99.
    node.id = k == 5 ? 2 : k;
    node.x = 5000.0f * float(k);
    node.links = {{(k + 1) % 6, 1}, {99, 1}, {node.id, 1}};
    ring.nodes.push_back(node);
  }
  seeds.push_back(writers::nav_points_bytes(ring));
  // A graph without nodes has to load as well, since replay stops at a refused seed.
  writers::NavPointsSpec empty;
  frame(empty);
  seeds.push_back(writers::nav_points_bytes(empty));
  return seeds;
}
