// NavPoints.dat written by the fixture writer, and route queries checked
// against a plain shortest-hop search.
#include "world/nav_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "world/nav_points_layout.h"
#include "writers/write_nav_points.h"

namespace {

// Builds NavPoints.dat images with the fixture writer, reads them into cNavPoints and checks the
// graph, the refusals and the route queries. Frame supplies a valid map frame and Graph adds nodes
// on a line to it; Nodes and IndexOf translate between the reader's list and the indices used in
// the specs. That translation relies on the list keeping file order, which also settles ties
// between equally near nodes and equally short routes. Hops is an independent breadth-first search
// that the random test uses to work out the expected steps.
writers::NavPointsSpec Frame() {
  writers::NavPointsSpec nav;
  // Minimum, maximum and size, three floats each. The size is the difference of the other two:
  // 3000 - (-1000) = 4000, 20 and 8000. The reader refuses a frame that is flat or has no size in
  // x or z.
  const float frame[9] = {-1000, -10, -2000, 3000, 10, 6000, 4000, 20, 8000};
  std::copy(frame, frame + 3, nav.minimum);
  std::copy(frame + 3, frame + 6, nav.maximum);
  std::copy(frame + 6, frame + 9, nav.size);
  return nav;
}

// Nodes on the x axis 1000 apart (ids 10, 20, ...), each linked as given: links[i] lists node indices.
writers::NavPointsSpec Graph(const std::vector<std::vector<int>>& links) {
  writers::NavPointsSpec nav = Frame();
  for (std::size_t i = 0; i < links.size(); ++i) {
    writers::NavNodeSpec n;
    // Ids differ from indices so that a reader mixing them up fails: index 2 has id 30, and a link
    // to index 2 is written as 30.
    n.id = 10 * int(i + 1);
    n.x = 1000.0f * float(i);
    for (int t : links[i]) n.links.push_back({10 * (t + 1), 1.0f});
    nav.nodes.push_back(n);
  }
  return nav;
}

std::vector<cNavPoint*> Nodes(cNavPoints& g) {
  std::vector<cNavPoint*> out;
  auto* n = g.list.first;
  // Stepping by count and not by a null next means the walk depends on count matching the chain.
  // The result is in file order, so position i is nav.nodes[i].
  for (int i = 0; i < g.list.count; ++i, n = n->next) out.push_back(n->item);
  return out;
}

int IndexOf(cNavPoints& g, const cNavPoint* p) {
  const std::vector<cNavPoint*> nodes = Nodes(g);
  const auto it = std::find(nodes.begin(), nodes.end(), p);
  // A null pointer is not in the list and gives -1, the same value the random test uses for no
  // next step.
  return it == nodes.end() ? -1 : int(it - nodes.begin());
}

TEST(NavPointsFile, ReadsTheFrameNodesAndLinks) {
  writers::NavPointsSpec nav = Graph({{1, 2}, {0}, {0, 1}});
  // Node 0 linked to 20 and 30, so it keeps one link; nodes 1 and 2 both answer to 20.
  nav.nodes[2].id = 20;  // a second node with node 1's id: links to 30 now name no node
  nav.nodes[0].value = 7.5f;
  nav.nodes[0].links[0].cost = 2.5f;
  std::vector<std::uint8_t> bytes = writers::nav_points_bytes(nav);
  bytes.insert(bytes.end(), {1, 2, 3});  // trailing bytes are not read
  cNavPoints g;
  ASSERT_EQ(g.ReadBytes(bytes), NavPointsError::kNone);
  EXPECT_EQ(g.mapMinimum.z, -2000);
  EXPECT_EQ(g.mapMaximum.x, 3000);
  EXPECT_EQ(g.mapSize.z, 8000);
  const std::vector<cNavPoint*> nodes = Nodes(g);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->value, 7.5f);
  EXPECT_EQ(nodes[1]->position.x, 1000);
  ASSERT_EQ(nodes[0]->links.count, 1);  // the link to 30 is dropped
  EXPECT_EQ(nodes[0]->links.first->item->target, nodes[1]);
  EXPECT_EQ(nodes[0]->links.first->item->cost, 2.5f);
  // Id 20 names the first node of the list with it, from node 2 too.
  ASSERT_EQ(nodes[2]->links.count, 2);
  EXPECT_EQ(nodes[2]->links.first->item->target, nodes[0]);
  EXPECT_EQ(nodes[2]->links.last->item->target, nodes[1]);
  EXPECT_EQ(nodes[1]->links.first->item->target, nodes[0]);
}

TEST(NavPointsFile, RefusesTruncatedAndCorruptedFiles) {
  const std::vector<std::uint8_t> good = writers::nav_points_bytes(Graph({{1}, {0, 2}, {1}}));
  // The link blocks follow the head and the three fixed-size node records, so the first of them
  // starts here.
  const std::size_t links = kNavNodes + 3 * kNavNodeSize;  // node 0's link count
  auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(good.begin(), good.begin() + long(size));
  };
  auto patched = [&](std::size_t at, std::int32_t v) {
    std::vector<std::uint8_t> b = good;
    // Writes the value least significant byte first, whatever the host's order. The cast to
    // unsigned comes before the shift so that -2 gives the bytes FE FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    return b;
  };
  auto floatAt = [&](std::size_t at, float f) {
    std::int32_t v;
    // Copies the bits of the float, so that a value such as NaN reaches the file unchanged.
    std::memcpy(&v, &f, 4);
    return patched(at, v);
  };
  // The huge counts test the size check itself: 0x7FFFFFFF links of 8 bytes need about 16 GiB, a
  // product that does not fit in 32 bits. The flat cases set a maximum equal to Frame's minimum,
  // -1000 in x and -2000 in z.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    NavPointsError why;
  } cases[] = {
      {"empty", {}, NavPointsError::kHeadCut},
      {"node count cut", cut(kNavNodeCount + 2), NavPointsError::kHeadCut},
      {"negative node count", patched(kNavNodeCount, -1), NavPointsError::kBadCount},
      {"node count beyond the file", patched(kNavNodeCount, 0x10000000), NavPointsError::kNodesCut},
      {"last node cut", cut(links - 1), NavPointsError::kNodesCut},
      {"no link blocks", cut(links), NavPointsError::kLinksCut},
      {"negative link count", patched(links, -2), NavPointsError::kBadCount},
      {"link count beyond the file", patched(links, 0x7FFFFFFF), NavPointsError::kLinksCut},
      {"last link cut", cut(good.size() - 1), NavPointsError::kLinksCut},
      {"flat in x", floatAt(kNavMapMaximum, -1000), NavPointsError::kNoMapExtent},
      {"flat in z", floatAt(kNavMapMaximum + 8, -2000), NavPointsError::kNoMapExtent},
      {"no size in x", floatAt(kNavMapSize, 0), NavPointsError::kNoMapSize},
      {"size z not a number", floatAt(kNavMapSize + 8, std::numeric_limits<float>::quiet_NaN()),
       NavPointsError::kNoMapSize},
  };
  for (const auto& c : cases) {
    cNavPoints g;
    ASSERT_EQ(g.ReadBytes(good), NavPointsError::kNone);
    // The good graph is loaded first so that there is something to lose. No file here holds 123,
    // so finding it afterwards shows that a refused file did not touch the frame, while the nodes
    // are dropped.
    g.mapSize.x = 123;
    EXPECT_EQ(g.ReadBytes(c.bytes), c.why) << c.what << ": " << NavPointsErrorText(g.ReadBytes(c.bytes));
    EXPECT_EQ(g.list.count, 0) << c.what;
    EXPECT_EQ(g.mapSize.x, 123) << c.what << ": the frame stays";
  }
}

TEST(NavPointsFile, LoadTellsAMissingFileFromARefusedOne) {
  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
  win32::SetMessageBoxObserver(
      [&](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
  const std::vector<std::uint8_t> good = writers::nav_points_bytes(Graph({{1}, {0}}));
  folder.Write("Good/NavPoints.dat", std::string(good.begin(), good.end()));
  // Two bytes short, which cuts into the last link of the second node.
  folder.Write("Cut/NavPoints.dat", std::string(good.begin(), good.end() - 2));
  cNavPoints g;
  EXPECT_EQ(g.Load("Good\\"), 1);
  EXPECT_EQ(g.list.count, 2);
  // Sets the route pointers, so that the null check after the failed load has something to detect.
  g.FindNavRoute({0, 0, 0}, {1000, 0, 0});
  // Both failures return 0 and empty the graph; the message box alone tells a refused file from a
  // missing one.
  EXPECT_EQ(g.Load("Missing\\"), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g.list.count, 0);
  EXPECT_EQ(g.routeFrom, nullptr);  // nothing points into the freed graph
  EXPECT_EQ(g.Load("Cut\\"), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "cNavPoints::Load: Cut\\NavPoints.dat refused: file shorter than the links of a node");
  // The observer refers to the local boxes and must not outlive them.
  win32::SetMessageBoxObserver({});
}

TEST(NavRoute, FirstStepsAlongAShortestRoute) {
  // 0 - 1 - 2 - 3 and 0 - 4 - 5 - 3 (equal hops); 6 a dead end behind 0, linked first.
  const std::vector<std::vector<int>> links = {{6, 1, 4}, {0, 2}, {1, 3}, {2, 5}, {0, 5}, {4, 3}, {0}};
  cNavPoints g;
  ASSERT_EQ(g.ReadBytes(writers::nav_points_bytes(Graph(links))), NavPointsError::kNone);
  const std::vector<cNavPoint*> n = Nodes(g);
  // Query points are taken at height 0 and go to the nearest nodes.
  g.FindNavRoute({100, 5000, 300}, {2900, -800, 0});
  EXPECT_EQ(g.routeStart, n[0]);
  EXPECT_EQ(g.routeGoal, n[3]);
  EXPECT_EQ(g.routeFrom, n[0]);
  EXPECT_EQ(g.routeKey, 1);
  // Not into the dead end; of the two equal routes the first link in file order.
  EXPECT_EQ(g.routeNext, n[1]);
  EXPECT_EQ(g.routeAfterNext, n[2]);
  // Node 6 is one hop from the start yet has no depth, while node 5, two hops out on the other
  // equal route, has one. A depth of -1 therefore does not mean that a node is unreachable.
  EXPECT_EQ(n[6]->startDepth, -1);
  EXPECT_EQ(n[5]->startDepth, 2);

  // Next to the goal: the goal itself, and nothing after it.
  g.FindNavRoute({0, 0, 0}, {1000, 0, 0});
  // The goal is one hop away, so the next step is the goal node.
  EXPECT_EQ(g.routeNext, n[1]);
  EXPECT_EQ(g.routeAfterNext, nullptr);

  // Start and goal nearest to the same node.
  g.FindNavRoute({2000, 0, 0}, {2100, 0, 900});
  // (2100, 0, 900) is nearer to node 2 than to node 3: 100² + 900² = 820000 against 900² + 900² =
  // 1620000.
  EXPECT_EQ(g.routeFrom, n[2]);
  EXPECT_EQ(g.routeNext, nullptr);
  EXPECT_EQ(g.routeAfterNext, nullptr);

  // Of equally near nodes the first in list order.
  g.FindNavRoute({500, 0, 0}, {0, 0, 0});
  // x = 500 lies halfway between nodes 0 and 1.
  EXPECT_EQ(g.routeStart, n[0]);

  // A goal that cannot be reached gives no next step.
  cNavPoints apart;
  ASSERT_EQ(apart.ReadBytes(writers::nav_points_bytes(Graph({{1}, {0}, {3}, {2}}))), NavPointsError::kNone);
  apart.FindNavRoute({0, 0, 0}, {3000, 0, 0});
  // The graph falls into the pairs 0 - 1 and 2 - 3. The starting node is still reported, so a
  // caller must test routeNext to learn that there is no way.
  EXPECT_EQ(apart.routeFrom, Nodes(apart)[0]);
  EXPECT_EQ(apart.routeNext, nullptr);

  // An empty graph changes nothing.
  cNavPoints empty;
  // A marker that shows whether the query writes anything.
  empty.routeKey = 5;
  empty.FindNavRoute({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(empty.routeKey, 5);
  EXPECT_EQ(empty.routeFrom, nullptr);
}

std::vector<int> Hops(const std::vector<std::vector<int>>& adj, int from) {
  // -1 means both not yet visited and unreachable. The queue hands nodes out in order of distance,
  // so the first visit to a node already has its lowest hop count.
  std::vector<int> d(adj.size(), -1);
  std::deque<int> q{from};
  d[std::size_t(from)] = 0;
  while (!q.empty()) {
    const int u = q.front();
    q.pop_front();
    for (int v : adj[std::size_t(u)])
      if (d[std::size_t(v)] < 0) {
        d[std::size_t(v)] = d[std::size_t(u)] + 1;
        q.push_back(v);
      }
  }
  return d;
}

TEST(NavRoute, AgreesWithAPlainShortestHopSearchOnRandomGraphs) {
  // The fixed seed repeats the same graphs from run to run with a given standard library, so a
  // failing graph number can be looked at again.
  std::mt19937 random(20240611);
  int routes = 0;
  for (int graph = 0; graph < 200; ++graph) {
    const int count = 2 + int(random() % 40);
    writers::NavPointsSpec nav = Frame();
    std::vector<std::vector<int>> adj(static_cast<std::size_t>(count));
    const unsigned density = 1 + random() % 6;
    for (int a = 0; a < count; ++a)
      for (int b = a; b < count; ++b)
        if (random() % (2 * unsigned(count)) < density) {
          adj[std::size_t(a)].push_back(b);
          // Links go both ways, which is what lets a search from the goal stand for the distance
          // to it. A node linked to itself gets that link once.
          if (b != a) adj[std::size_t(b)].push_back(a);
        }
    for (int a = 0; a < count; ++a) {
      // Shuffled so that file order differs from index order; otherwise choosing the lowest index
      // among equal routes would pass too.
      std::shuffle(adj[std::size_t(a)].begin(), adj[std::size_t(a)].end(), random);
      writers::NavNodeSpec n;
      n.id = 1000 + a * 7;
      n.x = float(int(random() % 200000) - 100000);
      n.y = float(int(random() % 4000));
      n.z = float(int(random() % 200000) - 100000);
      for (int t : adj[std::size_t(a)]) n.links.push_back({1000 + t * 7, 1});
      nav.nodes.push_back(n);
    }
    cNavPoints g;
    ASSERT_EQ(g.ReadBytes(writers::nav_points_bytes(nav)), NavPointsError::kNone);
    const std::vector<cNavPoint*> nodes = Nodes(g);
    auto nearest = [&](float x, float z) {
      int best = 0;
      float bestD = 0;
      for (int i = 0; i < count; ++i) {
        const auto& n = nav.nodes[std::size_t(i)];
        // The query point counts as height 0, so a node's own height adds to its distance. The
        // strict comparison keeps the first of equally near nodes.
        const float d = LengthSquared(cVector{n.x - x, n.y, n.z - z});
        if (i == 0 || d < bestD) best = i, bestD = d;
      }
      return best;
    };
    for (int query = 0; query < 10; ++query, ++routes) {
      // Queries reach 20000 beyond the area of the nodes on each side.
      const float sx = float(int(random() % 240000) - 120000), sz = float(int(random() % 240000) - 120000);
      const float gx = float(int(random() % 240000) - 120000), gz = float(int(random() % 240000) - 120000);
      const int s = nearest(sx, sz), t = nearest(gx, gz);
      // The heights 777 and -55 must make no difference, since nearest works with 0.
      g.FindNavRoute({sx, 777, sz}, {gx, -55, gz});
      ASSERT_EQ(IndexOf(g, g.routeStart), s);
      ASSERT_EQ(IndexOf(g, g.routeGoal), t);
      ASSERT_EQ(IndexOf(g, g.routeFrom), s);
      const std::vector<int> fromStart = Hops(adj, s), toGoal = Hops(adj, t);
      const int hops = fromStart[std::size_t(t)];
      // The first link of the start, in file order, that is one hop along a shortest route; then the same
      // from there.
      int next = -1, afterNext = -1;
      // Zero hops (same node) and -1 (unreachable) both leave next and afterNext at -1.
      if (hops > 0) {
        for (int v : adj[std::size_t(s)])
          if (fromStart[std::size_t(v)] == 1 && toGoal[std::size_t(v)] == hops - 1) {
            next = v;
            break;
          }
        // With hops above 0 a neighbour on a shortest route exists, so next is a valid index here.
        // With one hop, next is the goal and afterNext stays -1.
        for (int v : adj[std::size_t(next)])
          if (hops >= 2 && fromStart[std::size_t(v)] == 2 && toGoal[std::size_t(v)] == hops - 2) {
            afterNext = v;
            break;
          }
      }
      ASSERT_EQ(IndexOf(g, g.routeNext), next) << "graph " << graph << " query " << query << " hops " << hops;
      ASSERT_EQ(IndexOf(g, g.routeAfterNext), afterNext) << "graph " << graph << " query " << query;
    }
  }
  EXPECT_EQ(routes, 2000);
}

}  // namespace
