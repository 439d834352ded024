#pragma once
// cLevel fields: map minimum, maximum and size; the NavPoint list; route
// start, route goal, route from, route next, route after next; route key.
//
// The graph of navigation points of a level (NavPoints.dat in the level
// folder, nav_points_layout.h) and the route query over it that tells the
// missions the next points toward a goal. The query counts hops; values and
// costs are kept as read. Positions are millimetres.
#include <cstdint>
#include <span>
#include <vector>

#include "core/containers.h"
#include "core/math.h"

struct cNavPoint;

struct cNavLink {
  std::int32_t targetId = 0;
  cNavPoint* target = nullptr;  // the first node of the list with that id
  float cost = 0;
};

struct cNavPoint {
  std::int32_t id = 0;
  cVector position;
  float value = 0;
  cList<cNavLink> links;         // in file order
  std::int32_t startDepth = -1;  // hops from the route start; -1 when off every shortest route
  std::int32_t goalDepth = -1;   // hops from the route goal
};

// Why NavPoints.dat was refused.
enum class NavPointsError {
  kNone,
  kHeadCut,      // shorter than the map frame and the node count
  kBadCount,     // a negative node or link count
  kNodesCut,     // shorter than its nodes
  kLinksCut,     // shorter than a node's links
  kNoMapExtent,  // map minimum and maximum coincide in x or z
  kNoMapSize,    // map size zero in x or z
};
const char* NavPointsErrorText(NavPointsError error);

class cNavPoints {
 public:
  cVector mapMinimum, mapMaximum, mapSize;
  cList<cNavPoint> list;  // file order; nodes stay at their addresses while loaded

  // Results of the last FindNavRoute; null when there is none. Clear forgets them.
  cNavPoint* routeStart = nullptr;
  cNavPoint* routeGoal = nullptr;
  cNavPoint* routeFrom = nullptr;
  cNavPoint* routeNext = nullptr;
  cNavPoint* routeAfterNext = nullptr;
  std::int32_t routeKey = 0;

  // Reads folder + "NavPoints.dat" (libraries allowed); 1 when it was read.
  // Missing: 0 without a message; refused: 0 with one. The graph is empty
  // after any failure and the map frame as it was.
  int Load(const char* folder);
  // The reader behind Load, without messages.
  NavPointsError ReadBytes(std::span<const std::uint8_t> bytes);
  // Frees every node with its links and empties the list.
  void Clear();

  // Plans the route between the nodes nearest to two points, both taken at
  // height 0. An empty graph changes nothing.
  void FindNavRoute(const cVector& start, const cVector& goal);

 private:
  cNavPoint* Nearest(const cVector& at) const;
  void MarkRoute();
  void Flood(cNavPoint* from, const cNavPoint* stop, std::int32_t cNavPoint::*depth, std::int32_t* best);

  std::vector<cNavPoint*> queue_;  // the floods' work list, kept between calls
};
