// NavPoints.dat and the route query. The query marks, for the nodes on the
// shortest routes, their hop counts from the start and from the goal with two
// breadth-first floods; the next steps are then the first links, in file
// order, that lead one hop further along such a route.
#include "world/nav_points.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/crt.h"
#include "core/file.h"
#include "core/little_endian.h"
#include "core/report.h"
#include "world/nav_points_layout.h"

namespace {

std::int32_t I32(const std::uint8_t* p) { return std::int32_t(LoadLe32(p)); }
// The bits are copied rather than converted, so the float is the one stored in the file.
float F32(const std::uint8_t* p) {
  const std::uint32_t u = LoadLe32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
cVector Vec(const std::uint8_t* p) { return {F32(p), F32(p + 4), F32(p + 8)}; }

// The map's scales and pixel factors divide by these.
bool Divisor(float d) { return std::isfinite(d) && d != 0; }

// Starting value for the fewest hops. If it is still there after both floods, neither reached its
// stop node.
constexpr std::int32_t kNoRoute = 99999;

}  // namespace

// There is no default case: a value outside the enum falls through to the last return.
const char* NavPointsErrorText(NavPointsError error) {
  switch (error) {
    case NavPointsError::kNone:
      return "no error";
    case NavPointsError::kHeadCut:
      return "file shorter than its map frame and node count";
    case NavPointsError::kBadCount:
      return "negative count";
    case NavPointsError::kNodesCut:
      return "file shorter than its nodes";
    case NavPointsError::kLinksCut:
      return "file shorter than the links of a node";
    case NavPointsError::kNoMapExtent:
      return "map minimum and maximum coincide in x or z";
    case NavPointsError::kNoMapSize:
      return "map size zero in x or z";
  }
  return "unknown error";
}

void cNavPoints::Clear() {
  list.Clear();
  // These point at nodes of the list and must go with them. The map frame and routeKey are left
  // alone.
  routeStart = routeGoal = routeFrom = routeNext = routeAfterNext = nullptr;
}

// Checks each count against the bytes left before reading on, and keeps the map frame in locals
// until everything has passed.
NavPointsError cNavPoints::ReadBytes(std::span<const std::uint8_t> bytes) {
  Clear();
  const std::uint8_t* b = bytes.data();
  const std::size_t size = bytes.size();
  if (size < kNavNodes) return NavPointsError::kHeadCut;
  const cVector minimum = Vec(b + kNavMapMinimum), maximum = Vec(b + kNavMapMaximum),
                frame = Vec(b + kNavMapSize);
  if (!Divisor(maximum.x - minimum.x) || !Divisor(maximum.z - minimum.z)) return NavPointsError::kNoMapExtent;
  if (!Divisor(frame.x) || !Divisor(frame.z)) return NavPointsError::kNoMapSize;
  const std::int32_t n = I32(b + kNavNodeCount);
  if (n < 0) return NavPointsError::kBadCount;
  // Dividing the bytes left, instead of multiplying the count, keeps a huge count from overflowing
  // the check.
  if (std::size_t(n) > (size - kNavNodes) / kNavNodeSize) return NavPointsError::kNodesCut;

  // Nodes are read in full before any link, because a link may name a node that comes later in the
  // file.
  std::vector<cNavPoint*> nodes;
  nodes.reserve(std::size_t(n));
  std::unordered_map<std::int32_t, cNavPoint*> byId;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint8_t* r = b + kNavNodes + std::size_t(k) * kNavNodeSize;
    cNavPoint point;
    point.id = I32(r + kNavNodeId);
    point.position = Vec(r + kNavNodePosition);
    point.value = F32(r + kNavNodeValue);
    cNavPoint* added = list.Append(std::move(point));
    nodes.push_back(added);
    byId.emplace(added->id, added);  // the first node of an id keeps it
  }
  std::size_t at = kNavNodes + std::size_t(n) * kNavNodeSize;
  NavPointsError error = NavPointsError::kNone;
  for (cNavPoint* node : nodes) {
    // The offset stays at or below the size throughout, so this unsigned subtraction can't wrap.
    if (size - at < kNavLinkCountSize) {
      error = NavPointsError::kLinksCut;
      break;
    }
    const std::int32_t m = I32(b + at);
    at += kNavLinkCountSize;
    if (m < 0) {
      error = NavPointsError::kBadCount;
      break;
    }
    if (std::size_t(m) > (size - at) / kNavLinkSize) {
      error = NavPointsError::kLinksCut;
      break;
    }
    // The offset moves on in the loop header, so a dropped link is still stepped over.
    for (std::int32_t k = 0; k < m; ++k, at += kNavLinkSize) {
      const auto target = byId.find(I32(b + at + kNavLinkTarget));
      if (target == byId.end()) continue;  // a link to no node is dropped
      node->links.Append({target->first, target->second, F32(b + at + kNavLinkCost)});
    }
  }
  if (error != NavPointsError::kNone) {
    // Nodes and some links are in the list by now, so a refusal empties it again.
    Clear();
    return error;
  }
  mapMinimum = minimum;
  mapMaximum = maximum;
  mapSize = frame;
  return NavPointsError::kNone;
}

int cNavPoints::Load(const char* folder) {
  // Done before the file is looked for, so a level without one doesn't keep the last level's
  // graph.
  Clear();
  char path[kFilePathSize];
  crt::snprintf(path, sizeof path, "%sNavPoints.dat", folder);
  if (!cFile::FileExist(path, 1)) return 0;
  cFile file;
  if (!file.ReadFile(path, -1, 1)) return 0;
  const NavPointsError error = ReadBytes({file.data.get(), file.size});
  if (error == NavPointsError::kNone) return 1;
  ErrorDialog("cNavPoints::Load: %s refused: %s", path, NavPointsErrorText(error));
  return 0;
}

cNavPoint* cNavPoints::Nearest(const cVector& at) const {
  cNavPoint* best = nullptr;
  float bestDistance = 0;
  auto* node = list.first;
  for (std::int32_t i = 0; i < list.count; ++i, node = node->next) {
    // Squares are enough for comparing. A node's own height counts too: FindNavRoute asks at
    // height 0, so a node high above the point seems farther away.
    const float d = LengthSquared(node->item->position.Minus(at));
    // On a tie the node earlier in the file stays, because only a smaller distance replaces it.
    if (!best || d < bestDistance) {
      best = node->item;
      bestDistance = d;
    }
  }
  return best;
}

// Breadth first, so every node is reached first at its fewest hops; the
// stop node counts but is not passed through.
void cNavPoints::Flood(cNavPoint* from, const cNavPoint* stop, std::int32_t cNavPoint::*depth,
                       std::int32_t* best) {
  // The depth member is passed in, so one routine serves both directions. The caller must have set
  // that depth to 0 on the first node and to -1 on the rest.
  queue_.clear();
  queue_.push_back(from);
  // Goes by index because the queue grows inside the loop, which could invalidate iterators.
  for (std::size_t head = 0; head < queue_.size(); ++head) {
    cNavPoint* node = queue_[head];
    const std::int32_t d = node->*depth;
    if (node == stop) {
      if (d < *best) *best = d;
      continue;
    }
    auto* link = node->links.first;
    for (std::int32_t k = 0; k < node->links.count; ++k, link = link->next) {
      cNavPoint* target = link->item->target;
      if (target->*depth == -1 || target->*depth > d + 1) {
        target->*depth = d + 1;
        queue_.push_back(target);
      }
    }
  }
}

void cNavPoints::MarkRoute() {
  auto* node = list.first;
  for (std::int32_t i = 0; i < list.count; ++i, node = node->next)
    node->item->startDepth = node->item->goalDepth = -1;
  routeStart->startDepth = 0;
  routeGoal->goalDepth = 0;
  std::int32_t best = kNoRoute;
  Flood(routeStart, routeGoal, &cNavPoint::startDepth, &best);
  // This flood follows the links as stored too, so the sum of both depths measures a route where
  // links run both ways.
  Flood(routeGoal, routeStart, &cNavPoint::goalDepth, &best);
  // Only nodes on a shortest route keep their start depth. One the goal's
  // flood never reached (a dead end behind the start) is on none.
  node = list.first;
  for (std::int32_t i = 0; i < list.count; ++i, node = node->next) {
    cNavPoint* p = node->item;
    // With a best of 3, a node 1 hop from the start and 2 from the goal adds up to 3 and stays;
    // one at 1 and 3 adds up to 4 and loses its start depth.
    if (p->goalDepth == -1 || p->startDepth + p->goalDepth > best) p->startDepth = -1;
  }
}

// Finds the end nodes, marks the shortest routes and picks the next two steps. The results point
// into the list and last until Clear or the next query.
void cNavPoints::FindNavRoute(const cVector& start, const cVector& goal) {
  if (list.count == 0) return;
  routeStart = Nearest({start.x, 0, start.z});
  routeGoal = Nearest({goal.x, 0, goal.z});
  routeKey = 1;
  MarkRoute();
  routeFrom = routeStart;
  routeNext = routeAfterNext = nullptr;
  auto* link = routeStart->links.first;
  for (std::int32_t k = 0; k < routeStart->links.count; ++k, link = link->next) {
    cNavPoint* t = link->item->target;
    // A goal that was not reached has start depth -1, so the comparison fails for each neighbour
    // and no next point is given.
    if (t->startDepth == 1 && (t == routeGoal || t->startDepth < routeGoal->startDepth)) {
      routeNext = t;
      break;
    }
  }
  // Also the way out when start and goal share one node, as no other node keeps a start depth
  // then.
  if (!routeNext) return;
  link = routeNext->links.first;
  for (std::int32_t k = 0; k < routeNext->links.count; ++k, link = link->next) {
    // Stays null when the next point is the goal: the best is 1 then, and no node at 2 hops keeps
    // its depth.
    if (link->item->target->startDepth == 2) {
      routeAfterNext = link->item->target;
      break;
    }
  }
}
