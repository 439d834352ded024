// The NavPoints.dat layout written out by hand: the writer produces exactly
// these bytes and the reader finds the frame, nodes and links where they are.
#include "world/nav_points_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/nav_points.h"
#include "writers/write_nav_points.h"

namespace {

TEST(NavPointsLayout, HandMadeFileOfTwoNodes) {
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::initializer_list<std::uint8_t> b) { bytes.insert(bytes.end(), b); };
  put({0, 0, 0x7A, 0xC4, 0, 0, 0, 0, 0, 0, 0x7A, 0xC4});  // minimum (-1000, 0, -1000)
  put({0, 0, 0x7A, 0x44, 0, 0, 0, 0, 0, 0, 0x7A, 0x44});  // maximum (1000, 0, 1000)
  put({0, 0, 0xFA, 0x44, 0, 0, 0, 0, 0, 0, 0xFA, 0x44});  // size (2000, 0, 2000)
  put({2, 0, 0, 0});                                      // two nodes
  put({7, 0, 0, 0, 0, 0, 0x7A, 0x44, 0, 0,
       0, 0, 0, 0, 0, 0, 0,    0,    0, 0x3F});                       // id 7 at (1000, 0, 0), value 0.5
  put({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // id 9 at the origin
  put({1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0x40});                       // node 7: one link, to 9, cost 2.0
  put({0, 0, 0, 0});                                                  // node 9: none

  writers::NavPointsSpec nav;
  for (int a : {0, 2}) nav.minimum[a] = -1000, nav.maximum[a] = 1000, nav.size[a] = 2000;
  nav.nodes.push_back({7, 1000, 0, 0, 0.5f, {{9, 2.0f}}});
  nav.nodes.push_back({9, 0, 0, 0, 0, {}});
  EXPECT_EQ(writers::nav_points_bytes(nav), bytes);

  cNavPoints g;
  ASSERT_EQ(g.ReadBytes(bytes), NavPointsError::kNone);
  EXPECT_EQ(g.mapMinimum.x, -1000);
  EXPECT_EQ(g.mapSize.z, 2000);
  ASSERT_EQ(g.list.count, 2);
  const cNavPoint& first = *g.list.first->item;
  EXPECT_EQ(first.id, 7);
  EXPECT_EQ(first.position.x, 1000);
  EXPECT_EQ(first.value, 0.5f);
  ASSERT_EQ(first.links.count, 1);
  EXPECT_EQ(first.links.first->item->target, g.list.last->item);
  EXPECT_EQ(first.links.first->item->cost, 2.0f);
  EXPECT_EQ(g.list.last->item->links.count, 0);
}

}  // namespace
