// The closest-feature walk against a brute-force oracle, and the pair cache.
#include "physics/closest_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "physics/body.h"
#include "physics/topology.h"
#include "writers/write_hull.h"

namespace {

using namespace tamotion;

// Hull data is in millimetres and the topology in metres, hence the division by 1000. Vertices go
// in first because each face is handed pointers looked up in t->vertices by index. hull_storage
// owns the record and hull is a plain pointer to it, so the record lives as long as the topology.
std::unique_ptr<TAMotion_HullTopology> MakeTopology(const writers::HullData& h) {
  auto t = std::make_unique<TAMotion_HullTopology>();
  t->hull_storage = std::make_unique<TAMotion_HullRecord>();
  t->hull = t->hull_storage.get();
  for (const auto& p : h.vertices) AddHullVertex(t.get(), V(p.x / 1000, p.y / 1000, p.z / 1000));
  for (const auto& f : h.faces) {
    std::vector<TAMotion_Vertex*> vs;
    for (int32_t i : f) vs.push_back(t->vertices[static_cast<std::size_t>(i)].get());
    AddHullFace(t.get(), vs.data(), static_cast<int>(vs.size()));
  }
  return t;
}

// ---- The oracle: plain double-precision geometry over every feature pair. ----
struct D3 {
  double x, y, z;
};
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(double s, D3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(D3 a) { return std::sqrt(dot(a, a)); }

// Edges are taken from the face rings, so an edge shared by two faces is listed twice, once in
// each direction. That costs time but changes neither a minimum nor a separating-axis answer.
struct Poly {
  std::vector<D3> v;
  std::vector<std::vector<int>> faces;
  std::vector<std::pair<int, int>> edges;
};

Poly Place(const writers::HullData& h, const cMatrix& m) {
  Poly p;
  for (const auto& q : h.vertices) {
    cVector w = Apply(m, V(q.x / 1000, q.y / 1000, q.z / 1000));
    p.v.push_back({w.x, w.y, w.z});
  }
  for (const auto& f : h.faces) {
    p.faces.emplace_back(f.begin(), f.end());
    for (std::size_t i = 0; i < f.size(); ++i) p.edges.emplace_back(f[i], f[(i + 1) % f.size()]);
  }
  return p;
}

// Solves for the nearest parameters s on the first segment and t on the second. s is clamped first
// and t follows from it; when t falls outside 0 to 1 it is clamped too and s is solved again for
// that end. The second segment must have length, because t divides by e.
double SegSeg(D3 p1, D3 q1, D3 p2, D3 q2) {
  D3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  double s = 0, t = 0;
  double c = dot(d1, r), b = dot(d1, d2), den = a * e - b * b;
  // den vanishes for parallel segments, where s starts at 0 and t settles the rest. For
  // (0,0,0)-(1,0,0) and (3,1,0)-(2,1,0): a = e = 1, b = -1, c = -3, f = 3, so t = 3 is clamped to
  // 1, then s = (-1 + 3) / 1 = 2 is clamped to 1. The points (1,0,0) and (2,1,0) are the square
  // root of 2 apart.
  s = den > 1e-18 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
  t = (b * s + f) / e;
  if (t < 0) {
    t = 0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1) {
    t = 1;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  return len((p1 + s * d1) - (p2 + t * d2));
}

double PointFace(D3 p, const Poly& P, const std::vector<int>& f) {
  // The normal comes from the first two edges of the ring, so the first three vertices must not
  // lie on one line, or there is no length to divide by.
  D3 n = cross(P.v[f[1]] - P.v[f[0]], P.v[f[2]] - P.v[f[1]]);
  n = (1 / len(n)) * n;
  bool inside = true;
  for (std::size_t i = 0; i < f.size(); ++i) {
    D3 a = P.v[f[i]], b = P.v[f[(i + 1) % f.size()]];
    // The ring must be convex: the projected point is inside when it is on the inner side of each
    // edge. A point exactly over an edge gives 0 and counts as inside.
    if (dot(cross(b - a, p - a), n) < 0) inside = false;
  }
  if (inside) return std::fabs(dot(p - P.v[f[0]], n));
  double best = 1e30;
  for (std::size_t i = 0; i < f.size(); ++i) best = std::min(best, SegSeg(p, p, P.v[f[i]], P.v[f[(i + 1) % f.size()]]));
  return best;
}

// Separated along some face normal or edge-pair axis?
bool Separated(const Poly& A, const Poly& B) {
  // If two convex solids can be parted by a plane, one of these directions shows it: a face normal
  // of either, or the cross product of an edge from each.
  std::vector<D3> axes;
  for (const Poly* P : {&A, &B}) {
    for (const auto& f : P->faces) axes.push_back(cross(P->v[f[1]] - P->v[f[0]], P->v[f[2]] - P->v[f[1]]));
  }
  for (auto [a0, a1] : A.edges) {
    for (auto [b0, b1] : B.edges) axes.push_back(cross(A.v[a1] - A.v[a0], B.v[b1] - B.v[b0]));
  }
  for (D3 ax : axes) {
    // Parallel edges give a cross product near zero, whose direction is only rounding noise. The
    // remaining axes need no normalising, because scaling an axis scales both intervals alike.
    if (len(ax) < 1e-9) continue;
    double amin = 1e30, amax = -1e30, bmin = 1e30, bmax = -1e30;
    for (D3 p : A.v) amin = std::min(amin, dot(p, ax)), amax = std::max(amax, dot(p, ax));
    for (D3 p : B.v) bmin = std::min(bmin, dot(p, ax)), bmax = std::max(bmax, dot(p, ax));
    // The comparison is strict, so solids that just touch are not separated and the oracle gives
    // -1 for them.
    if (amax < bmin || bmax < amin) return true;
  }
  return false;
}

// Two disjoint convex solids are nearest at a vertex and a face or at two edges, so vertices are
// tried against faces both ways and edges against edges. Vertex-vertex and vertex-edge cases fall
// under the edge pairs, whose ends are the vertices. Overlap is settled first, because the feature
// distances are never negative and could not show it.
double OracleDistance(const Poly& A, const Poly& B) {
  if (!Separated(A, B)) return -1;
  double best = 1e30;
  for (D3 p : A.v) {
    for (const auto& f : B.faces) best = std::min(best, PointFace(p, B, f));
  }
  for (D3 p : B.v) {
    for (const auto& f : A.faces) best = std::min(best, PointFace(p, A, f));
  }
  for (auto [a0, a1] : A.edges) {
    for (auto [b0, b1] : B.edges) best = std::min(best, SegSeg(A.v[a0], A.v[a1], B.v[b0], B.v[b1]));
  }
  return best;
}

cMatrix RandomPose(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> u(-1, 1);
  cVector axis = V(u(rng), u(rng), u(rng));
  if (IsZero(axis)) axis = V(0, 1, 0);
  axis = Normalized(axis);
  const float ang = 3.14159265f * u(rng);
  const float c = std::cos(ang), s = std::sin(ang), k = 1 - c;
  cMatrix m = Identity();
  const float x = axis.x, y = axis.y, z = axis.z;
  // Rotation by ang about the unit axis, built from the axis-angle formula. For the axis (0, 1, 0)
  // and a quarter turn c = 0, s = 1 and k = 1, and the nine values are 0 0 1, 0 1 0, -1 0 0.
  const float r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
                      y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
  std::copy(r, r + 9, m.m);
  m.t = V(spread * u(rng), spread * u(rng), spread * u(rng));
  return m;
}

// Takes 6 to 15 points from a cube 1000 mm wide. The callers skip a result with fewer than four
// faces, since a closed solid needs at least four.
writers::HullData RandomHull(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-500, 500);
  std::vector<writers::HullPoint> pts;
  const int n = 6 + static_cast<int>(rng() % 10);
  for (int i = 0; i < n; ++i) pts.push_back({u(rng), u(rng), u(rng)});
  return writers::convex_hull(pts, 1);
}

float Query(const TAMotion_HullTopology* a, const TAMotion_HullTopology* b, const cMatrix& ma, const cMatrix& mb,
            FeaturePair* io = nullptr) {
  // The walk starts at the first vertex of a and the first face of b unless io brings a pair from
  // an earlier call. An empty FeaturePair has a null feature_a, so passing one asks for a fresh
  // start and gets the final pair back.
  FeaturePair p{a->vertices.front().get(), b->faces.front().get(), kPairNone};
  if (io && io->feature_a) p = *io;
  cVector pa, pb, n, x;
  const float g = ClosestFeatures(a, b, ma, mb, p, pa, pb, n, x);
  if (io) *io = p;
  return g;
}

TEST(ClosestFeatures, MatchesBruteForceOverRandomHullPairs) {
  std::mt19937 rng(12345);
  int apart = 0, overlapping = 0, checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    writers::HullData ha = RandomHull(rng), hb = RandomHull(rng);
    if (ha.faces.size() < 4 || hb.faces.size() < 4) continue;
    auto ta = MakeTopology(ha), tb = MakeTopology(hb);
    const cMatrix ma = RandomPose(rng, 1.2f), mb = RandomPose(rng, 1.2f);
    const double want = OracleDistance(Place(ha, ma), Place(hb, mb));
    const float got = Query(ta.get(), tb.get(), ma, mb);
    // Distances between 0 and 1e-3 are asserted neither way, since float rounding may decide there
    // between touching and apart.
    if (want > 1e-3) {
      ++apart;
      ASSERT_GT(got, 0) << "trial " << trial << " oracle " << want;
      ASSERT_NEAR(got, want, 1e-4) << "trial " << trial;
    } else if (want < 0) {
      // Overlap by the separating-axis test. A shallow overlap within float
      // noise may still be seen as touching or barely apart.
      ++overlapping;
      ASSERT_LT(got, 1e-4f) << "trial " << trial;
    }
    ++checked;
    // Starting again from the final pair ends at once when nothing moved.
    FeaturePair again{};
    Query(ta.get(), tb.get(), ma, mb, &again);
    // The call before left its final pair in again, so this one resumes from it.
    const float g2 = Query(ta.get(), tb.get(), ma, mb, &again);
    if (got > 0) {
      EXPECT_EQ(g2, got);
    }
  }
  // These floors keep the test from passing on trials that were mostly skipped or all of one kind.
  EXPECT_GT(apart, 500);
  EXPECT_GT(overlapping, 200);
  EXPECT_GT(checked, 2500);
}

TEST(ClosestFeatures, MatchesBruteForceAgainstLevelTriangles) {
  std::mt19937 rng(777);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  TAMotion_TriangleTopology tri;
  BuildTriangleTopology(&tri);
  int apart = 0, overlapping = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    writers::HullData ha = RandomHull(rng);
    if (ha.faces.size() < 4) continue;
    auto ta = MakeTopology(ha);
    const cMatrix ma = RandomPose(rng, 0.8f);
    const cVector p[3] = {V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng))};
    cVector nT;
    if (!SetTriangle(&tri, p[0], p[1], p[2], &nT)) continue;
    Poly B;
    for (const cVector& q : p) B.v.push_back({q.x, q.y, q.z});
    // One winding is enough for the oracle, although the topology also has a back face: PointFace
    // takes the absolute distance to the plane, and the sign of a separating axis does not matter.
    B.faces = {{0, 1, 2}};
    B.edges = {{0, 1}, {1, 2}, {2, 0}};
    const double want = OracleDistance(Place(ha, ma), B);
    const float got = Query(ta.get(), &tri, ma, Identity());
    if (want > 1e-3) {
      ++apart;
      ASSERT_NEAR(got, want, 1e-4) << "trial " << trial;
    } else if (want < 0) {
      ++overlapping;
      ASSERT_LT(got, 1e-4f) << "trial " << trial;
    }
  }
  EXPECT_GT(apart, 500);
  EXPECT_GT(overlapping, 200);
}

TEST(ClosestFeatures, TriangleQueriesGiveWhatTheCachedQueryGives) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  TAMotion_TriangleTopology tri;
  BuildTriangleTopology(&tri);
  TriangleQueries q;
  // Compares bytes, so even 0 and -0 count as different.
  auto same = [](const cVector& a, const cVector& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  int compared = 0;
  for (int trial = 0; trial < 300; ++trial) {
    writers::HullData ha = RandomHull(rng);
    if (ha.faces.size() < 4) continue;
    auto ta = MakeTopology(ha);
    const cMatrix ma = RandomPose(rng, 0.8f);
    BeginTriangleQueries(q, 7, ta.get(), ma);
    for (int k = 0; k < 8; ++k) {
      if (!SetTriangle(&tri, V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)), V(u(rng), u(rng), u(rng)),
                       nullptr)) {
        continue;
      }
      FeaturePair p1, p2;
      cVector a1, b1, n1, x1, a2, b2, n2, x2;
      const float g1 =
          ClosestFeaturesCached(7, kQueryTriangleKey, ta.get(), &tri, ma, Identity(), p1, a1, b1, n1, x1, 0);
      // Read before the second query, which sets the count anew.
      const int e1 = LastEvaluationCount();
      const float g2 = ClosestFeaturesToTriangle(q, ta.get(), &tri, p2, a2, b2, n2, x2);
      ASSERT_EQ(std::memcmp(&g1, &g2, sizeof g1), 0) << trial;
      ASSERT_EQ(LastEvaluationCount(), e1);
      ASSERT_TRUE(p1.feature_a == p2.feature_a && p1.feature_b == p2.feature_b && p1.type == p2.type)
          << trial;
      ASSERT_TRUE(same(a1, a2) && same(b1, b2) && same(n1, n2) && same(x1, x2)) << trial;
      // After both queries the cache must hold the final pair under the two keys.
      const TAMotion_PairEntry* e = World().pair_cache.Find(7, kQueryTriangleKey);
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(e->feature_a == p2.feature_a && e->feature_b == p2.feature_b && e->contact_type == p2.type);
      ++compared;
    }
  }
  EXPECT_GT(compared, 1500);
}

class CubesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cube = MakeTopology(writers::box_hull(1000, 1000, 1000, 1));
    // World() is shared between tests, so pairs left by an earlier one must not shorten the first
    // walk here.
    World().pair_cache.Clear();
  }
  std::unique_ptr<TAMotion_HullTopology> cube;
};

TEST_F(CubesTest, FaceToFaceDistanceAndOneEvaluationOnTheCachedRequery) {
  cMatrix ma = Identity(), mb = Identity();
  mb.t = V(2, 0, 0);  // 1 m gap between the faces
  FeaturePair out;
  cVector pa, pb, n, x;
  float g = ClosestFeaturesCached(1, 2, cube.get(), cube.get(), ma, mb, out, pa, pb, n, x, 1);
  EXPECT_NEAR(g, 1.0f, 1e-6);
  EXPECT_GT(LastEvaluationCount(), 1);
  // The last argument of 1 lets the walk start from the pair the first call stored, so a single
  // evaluation confirms it.
  g = ClosestFeaturesCached(1, 2, cube.get(), cube.get(), ma, mb, out, pa, pb, n, x, 1);
  EXPECT_NEAR(g, 1.0f, 1e-6);
  EXPECT_EQ(LastEvaluationCount(), 1);
  // Without the cache the walk starts over.
  ClosestFeaturesCached(1, 2, cube.get(), cube.get(), ma, mb, out, pa, pb, n, x, 0);
  EXPECT_GT(LastEvaluationCount(), 1);
  EXPECT_NEAR(Length(Sub(pa, pb)), 1.0f, 1e-5);
}

TEST_F(CubesTest, TouchingAndPenetratingReportMinusOne) {
  cMatrix ma = Identity(), mb = Identity();
  // Corner on corner, and a corner on the middle of a face: touching, not distance 0.
  ma.t = V(1, 1, 1);
  // The cubes meet at the point (0.5, 0.5, 0.5). -1 is a marker and not a depth, so it is compared
  // exactly.
  EXPECT_EQ(Query(cube.get(), cube.get(), ma, mb), -1.0f);
  ma.t = V(0.25f, 1, 0.25f);
  EXPECT_EQ(Query(cube.get(), cube.get(), ma, mb), -1.0f);
  mb.t = V(0.3f, 0.2f, 0.1f);
  ma = Identity();
  EXPECT_EQ(Query(cube.get(), cube.get(), ma, mb), -1.0f);
}

TEST_F(CubesTest, ParallelEdgesDoNotDivideByZero) {
  // Two cubes turned 45 degrees about z, stacked edge over edge along z.
  const float c = std::sqrt(0.5f);
  cMatrix ma = Identity(), mb = Identity();
  const float r[9] = {c, -c, 0, c, c, 0, 0, 0, 1};
  std::copy(r, r + 9, ma.m);
  std::copy(r, r + 9, mb.m);
  // c is also half the diagonal of the cube's square section, about 0.707 m, so this height leaves
  // 0.25 m between the two facing edges, both of which run along z.
  ma.t = V(0, 2 * c + 0.25f, 0);
  const float g = Query(cube.get(), cube.get(), ma, mb);
  EXPECT_NEAR(g, 0.25f, 1e-5);
}

TEST(ClosestFeatures, SingleFaceSheetBehindReportsAPositiveDistance) {
  // An open one-face sheet (a square at y = 0 facing up) with a cube wholly below it.
  writers::HullData sheet;
  sheet.vertices = {{-1000, 0, 1000}, {1000, 0, 1000}, {1000, 0, -1000}, {-1000, 0, -1000}};
  sheet.faces = {{0, 1, 2, 3}};
  auto ts = MakeTopology(sheet);
  ASSERT_GT(ts->faces[0]->normal.y, 0.9f);
  auto cube = MakeTopology(writers::box_hull(500, 500, 500, 1));
  cMatrix mc = Identity();
  // The cube is 0.5 m wide, so its top is at -0.6 + 0.25 = -0.35, which is 0.35 m behind the
  // sheet.
  mc.t = V(0.1f, -0.6f, 0);
  const float g = Query(cube.get(), ts.get(), mc, Identity());
  EXPECT_NEAR(g, 0.35f, 1e-5);
  mc.t = V(0.1f, -0.1f, 0);  // straddles the sheet
  EXPECT_EQ(Query(cube.get(), ts.get(), mc, Identity()), -1.0f);
}

TEST(ClosestFeatures, LevelTriangleFrontAndBack) {
  TAMotion_TriangleTopology tri;
  BuildTriangleTopology(&tri);
  cVector nT;
  ASSERT_EQ(SetTriangle(&tri, V(-5, 0, -5), V(0, 0, 5), V(5, 0, -5), &nT), 1);
  ASSERT_GT(nT.y, 0.99f);
  auto cube = MakeTopology(writers::box_hull(1000, 1000, 1000, 1));
  for (float y : {0.8f, -0.8f}) {
    cMatrix m = Identity();
    m.t = V(0, y, 0);
    // The walk starts on the front face at both heights, so at y = -0.8 it begins on the side
    // turned away from the cube.
    FeaturePair p{cube->vertices.front().get(), tri.faces.front().get(), kPairNone};
    cVector pa, pb, n, x;
    const float g = ClosestFeatures(cube.get(), &tri, m, Identity(), p, pa, pb, n, x);
    EXPECT_NEAR(g, 0.3f, 1e-5) << y;
    EXPECT_NEAR(std::fabs(pb.y), 0, 1e-5);
  }
}

TEST(ClosestFeatures, FaceThatMeetsItselfEndsAsAnUnfinishedWalk) {
  // The reader refuses a face that passes a vertex twice; built anyway, its
  // edge 8-6 has the face on both sides and the edge-face walk along its ring
  // never turns back. Pose and start pair from a random search that hung.
  writers::HullData h = writers::box_hull(1000, 1000, 1000, 1);
  h.vertices.push_back({-0x1.b14p-3f, 0x1.8fd02p+5f, 0x1.429d3p+8f});
  // The box has vertices 0 to 7, so the one just added is 8. The ring 5-8-6-8 runs along 8-6 and
  // straight back.
  h.faces.push_back({5, 8, 6, 8});
  auto bad = MakeTopology(h);
  auto cube = MakeTopology(writers::box_hull(1000, 1000, 1000, 1));
  ASSERT_EQ(bad->edges.back()->left, bad->edges.back()->right);
  cMatrix mb = Identity();
  const float r[9] = {-0x1.ec0648p-3f, 0x1.eb1938p-1f, -0x1.31916ap-3f, 0x1.9f024p-1f, 0x1.2195ccp-2f,
                      0x1.0693c8p-1f,  0x1.117628p-1f, 0x1.29a2p-9f,    -0x1.b0da48p-1f};
  std::copy(r, r + 9, mb.m);
  mb.t = V(0x1.4bab58p+0f, -0x1.5257d6p+0f, -0x1.8b62b8p-2f);
  // The counter may already hold walks from earlier tests, so only its increase is compared.
  const int32_t before = World().diagnostics.unfinished_walks;
  FeaturePair p{cube->edges[3].get(), bad->faces.back().get(), kPairNone};
  cVector pa, pb, n, x;
  EXPECT_EQ(ClosestFeatures(cube.get(), bad.get(), Identity(), mb, p, pa, pb, n, x), -1.0f);
  EXPECT_EQ(p.type, kPairNone);
  EXPECT_EQ(World().diagnostics.unfinished_walks, before + 1);
}

TEST(PairCache, GrowsAtTheFirstLookupWhenFull) {
  TAMotion_PairCache cache(3000);
  ASSERT_EQ(cache.bucket_count(), 3079u);
  // Fills the cache to one entry per bucket on average, which does not make it grow yet.
  for (int i = 0; i < 3079; ++i) cache.FindOrAdd(i, -2);
  EXPECT_EQ(cache.bucket_count(), 3079u);
  // An existing pair: the cache grows all the same and keeps every entry.
  TAMotion_PairEntry* e = cache.FindOrAdd(5, -2);
  EXPECT_EQ(cache.bucket_count(), 6151u);
  EXPECT_EQ(cache.count(), 3079);
  EXPECT_EQ(e->key_a, 5);
  for (int i = 0; i < 3079; ++i) ASSERT_NE(cache.Find(i, -2), nullptr);
}

}  // namespace
