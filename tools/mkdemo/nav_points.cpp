/*
 * Turns a city's street grid into a navigation graph: (blocks + 1) squared nodes stored row by
 * row, each linked to its direct neighbours at one uniform cost.
 */
#include "mkdemo/nav_points.h"

namespace mkdemo {

writers::NavPointsSpec CityNavPoints(const CityLayout& city) {
  writers::NavPointsSpec nav;
  const float h = city.Half();
  const float frame[9] = {-h, -20000.0f, -h, h, 150000.0f, h, 2 * h, 170000.0f, 2 * h};
  for (int a = 0; a < 3; ++a) {
    nav.minimum[a] = frame[a];
    nav.maximum[a] = frame[3 + a];
    nav.size[a] = frame[6 + a];
  }
  const int n = city.blocks + 1;
  // Ids start at 1 and run along i first: with 4 blocks n is 5, so crossing (2, 1) gets 1 + 5 + 2
  // = 8.
  auto id = [&](int i, int j) { return 1 + j * n + i; };
  const float cost = city.block + city.street;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      writers::NavNodeSpec node;
      node.id = id(i, j);
      node.x = city.StreetCentre(i);
      node.z = city.StreetCentre(j);
      if (i > 0) node.links.push_back({id(i - 1, j), cost});
      if (i + 1 < n) node.links.push_back({id(i + 1, j), cost});
      if (j > 0) node.links.push_back({id(i, j - 1), cost});
      if (j + 1 < n) node.links.push_back({id(i, j + 1), cost});
      nav.nodes.push_back(node);
    }
  return nav;
}

}  // namespace mkdemo
