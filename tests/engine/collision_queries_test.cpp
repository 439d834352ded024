/*
 * Checks ray, sphere and box collision queries over loaded 3D scenes, partly against brute-force
 * reference answers and partly on small hand-built scenes whose results can be worked out on
 * paper. The random tests build a scene and, in parallel, a flat list of its triangles in world
 * space; the scene goes through the loader and the engine's queries, the list through a plain
 * loop, and the two answers must agree. A query is held in state outside its arguments, so the
 * order is fixed: a setup call, then the test or collect call, then the calls that read parameter,
 * hit point, material or triangle count. The camera is shared state too, and the animated-node
 * tests put it back when they finish.
 */
#include "engine/collision_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "render_fixture.h"
#include "writers/write_3di.h"

namespace {

using V3 = std::array<double, 3>;

V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Mul(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V3 ToV3(const float* f) { return {f[0], f[1], f[2]}; }

// Closest point of triangle abc to p.
V3 ClosestOnTriangle(const V3& p, const V3& a, const V3& b, const V3& c) {
  // Works out which feature of the triangle is nearest by trying corner a, corner b, edge ab,
  // corner c, edge ac, edge bc and last the interior. The order matters, since each later case
  // relies on the earlier ones having been ruled out.
  V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  V3 bp = Sub(p, b);
  double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc is c's barycentric weight before scaling; zero or less puts p beyond edge ab. With a =
  // (0,0,0), b = (2,0,0), c = (0,2,0) and p = (1,-1,0): d1 = 2, d2 = -2, d3 = -2, d4 = -2, so vc =
  // -4 - 4 = -8 and the result is a + ab * 2 / (2 + 2) = (1,0,0).
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(ab, d1 / (d1 - d3)));
  V3 cp = Sub(p, c);
  double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(ac, d2 / (d2 - d6)));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  // p projects inside the triangle, so the three weights are divided by their sum; a's share is
  // implied by starting from a.
  double den = 1 / (va + vb + vc);
  return Add(a, Add(Mul(ab, vb * den), Mul(ac, vc * den)));
}
double Distance(const V3& a, const V3& b) { return std::sqrt(Dot(Sub(a, b), Sub(a, b))); }

// A triangle as the queries see it: a = vertex i0, b = vertex i2, c = vertex i1, in world space.
struct WorldTri {
  V3 a, b, c;
  uint32_t material_flags;
};

// Indexed by material number: MakeWorld adds the scene's materials in this order, so a leaf's
// material index also finds its flags here. Reordering one side alone would make the reference
// disagree with the scene.
constexpr uint32_t kMaterialFlags[3] = {0, kMaterialNoCollision, kMaterialSkipSegmentQuery};

// Objects of three kinds: a plain leaf, an object origin with two leaves in
// its frame, and a leaf with its own rotation; triangles kept in walk order.
struct RandomWorld {
  writers::Scene3di scene;
  // Must follow the order in which the engine walks the scene, because the box test matches the
  // engine's output against this list with a cursor that moves forward only.
  std::vector<WorldTri> tris;
  // Holds an entry for each object, zero-filled for the other kinds, so that the object number can
  // be used as the index directly.
  std::vector<std::array<float, 9>> rotations;  // by object, for kind 2
  std::vector<V3> rotated_centres;
};

// The generator yields the same numbers for a given seed everywhere, but the standard leaves the
// distribution's algorithm open, so the worlds can differ between standard libraries.
float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// Random triangles (local coordinates) around the origin.
std::vector<writers::Scene3diVertex> RandomTriangles(std::mt19937& rng, int count, float spread) {
  // Triangles share no vertices: each takes three consecutive entries. Corners lie within 3 of the
  // triangle's own centre per axis, so with spread 4 a local coordinate stays within about 7 of
  // zero.
  std::vector<writers::Scene3diVertex> v;
  for (int t = 0; t < count; ++t) {
    float p[3] = {Uniform(rng, -spread, spread), Uniform(rng, -spread, spread),
                  Uniform(rng, -spread, spread)};
    for (int k = 0; k < 3; ++k) {
      writers::Scene3diVertex x;
      x.x = p[0] + Uniform(rng, -3, 3), x.y = p[1] + Uniform(rng, -3, 3), x.z = p[2] + Uniform(rng, -3, 3);
      v.push_back(x);
    }
  }
  return v;
}

// Gives the identity index list 0, 1, 2, ... for vertices that are already in triangle order.
// Indices are 16 bits wide, so n must not exceed 65536 or they wrap round.
std::vector<uint16_t> Sequence(size_t n) {
  std::vector<uint16_t> i(n);
  for (size_t k = 0; k < n; ++k) i[k] = uint16_t(k);
  return i;
}

// Bounds of a node around `centre` enclosing world points.
void Enclose(writers::Scene3diNode& n, const V3& centre, const std::vector<V3>& pts) {
  // Computes both the box and the sphere around the given centre, which need not be the middle of
  // the points. Both are padded by 0.1% plus 0.001 so that rounding to float cannot cut off an
  // outermost point: a largest offset of 2 gives 2 * 1.001 + 0.001 = 2.003. With no points the
  // extents are 0 and the radius is 0.001.
  double r2 = 0;
  for (int k = 0; k < 3; ++k) n.centre[k] = float(centre[k]), n.half_extents[k] = 0;
  for (const V3& p : pts) {
    for (int k = 0; k < 3; ++k)
      n.half_extents[k] = std::max(n.half_extents[k], float(std::fabs(p[k] - centre[k])) * 1.001f + 1e-3f);
    r2 = std::max(r2, Dot(Sub(p, centre), Sub(p, centre)));
  }
  n.radius = float(std::sqrt(r2)) * 1.001f + 1e-3f;
}

// world must run parallel to v, three entries per triangle. The second and third corners are
// swapped here to fit WorldTri, so vertices 0, 1, 2 are stored as a = 0, b = 2, c = 1. Calls have
// to come in walk order.
void AddTris(RandomWorld& w, const std::vector<writers::Scene3diVertex>& v, const std::vector<V3>& world,
             int material) {
  for (size_t t = 0; t + 2 < v.size(); t += 3)
    w.tris.push_back({world[t], world[t + 2], world[t + 1], kMaterialFlags[material]});
}

// Builds the scene and the reference list side by side, cycling through the kinds by object
// number: 0 plain, 1 origin with two leaves, 2 rotated. Load uses the same remainder by 3 to find
// the rotated leaves, so the two must change together.
RandomWorld MakeWorld(std::mt19937& rng, int objects) {
  RandomWorld w;
  for (uint32_t f : kMaterialFlags) {
    writers::Scene3diMaterial m;
    m.flags = f;
    w.scene.materials.push_back(m);
  }
  // Seven in ten leaves get material 0, two in ten the no-collision one and one in ten the one
  // that segments skip.
  auto pick_material = [&] {
    int r = int(rng() % 10);
    return r < 7 ? 0 : (r < 9 ? 1 : 2);
  };
  for (int o = 0; o < objects; ++o) {
    const V3 centre = {Uniform(rng, -40, 40), Uniform(rng, -40, 40), Uniform(rng, -40, 40)};
    w.rotations.push_back({});
    w.rotated_centres.push_back(centre);
    const int kind = o % 3;
    if (kind == 0 || kind == 2) {
      auto v = RandomTriangles(rng, 12, 4);
      int mat = pick_material();
      int leaf = writers::add_mesh_leaf(w.scene, v, Sequence(v.size()), mat);
      std::vector<V3> world;
      if (kind == 0) {
        for (auto& x : v) world.push_back(Add(centre, V3{x.x, x.y, x.z}));
        Enclose(w.scene.nodes[leaf], centre, world);
      } else {
        // A random rotation from a unit quaternion; world = local * R + centre.
        std::normal_distribution<double> g;
        // Four normal draws scaled to unit length give a quaternion with no preferred direction,
        // so rotations are spread evenly.
        double qx = g(rng), qy = g(rng), qz = g(rng), qw = g(rng);
        double l = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
        qx /= l, qy /= l, qz /= l, qw /= l;
        const double r[9] = {
            1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + qz * qw),     2 * (qx * qz - qy * qw),
            2 * (qx * qy - qz * qw),     1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + qx * qw),
            2 * (qx * qz + qy * qw),     2 * (qy * qz - qx * qw),     1 - 2 * (qx * qx + qy * qy)};
        // The matrix is rounded to float first and the world points are then computed from the
        // rounded copy, so the reference uses the very numbers that Load later puts in the node.
        for (int i = 0; i < 9; ++i) w.rotations.back()[i] = float(r[i]);
        const float* rf = w.rotations.back().data();
        // Row-vector convention: world axis j is the sum over i of local[i] * R[3 * i + j].
        // Swapping the indices would apply the inverse rotation.
        for (auto& x : v) {
          V3 p = centre;
          const double lp[3] = {x.x, x.y, x.z};
          for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) p[j] += lp[i] * rf[3 * i + j];
          world.push_back(p);
        }
        Enclose(w.scene.nodes[leaf], centre, world);
      }
      AddTris(w, v, world, mat);
      w.scene.objects.push_back({"o" + std::to_string(o), leaf});
    } else {
      writers::Scene3diNode group;
      group.flags = kNodeGroup | kNodeObjectOrigin;
      std::vector<V3> all;
      int children[2];
      for (int c = 0; c < 2; ++c) {
        auto v = RandomTriangles(rng, 8, 4);
        int mat = pick_material();
        children[c] = writers::add_mesh_leaf(w.scene, v, Sequence(v.size()), mat);
        // Such a leaf has its vertices relative to the enclosing origin's centre, while its bounds
        // stay in world space.
        w.scene.nodes[children[c]].flags |= kNodeInOrigin;
        std::vector<V3> world;
        V3 mid{};
        for (auto& x : v) world.push_back(Add(centre, V3{x.x, x.y, x.z}));
        // The leaf's bounds are centred on the mean of its vertices, not on the origin's centre.
        // The two differ, so placing the vertices by the leaf's own centre would shift them and
        // show up as a mismatch.
        for (auto& p : world) mid = Add(mid, Mul(p, 1.0 / double(world.size())));
        Enclose(w.scene.nodes[children[c]], mid, world);
        AddTris(w, v, world, mat);
        all.insert(all.end(), world.begin(), world.end());
      }
      // The children were added first and in this order, which is also the order of their
      // triangles in the reference list.
      group.first_child = children[0];
      group.second_child = children[1];
      Enclose(group, centre, all);
      w.scene.nodes.push_back(group);
      // The group has just been appended, so its index is the last one; the object's root is the
      // group, not a leaf.
      w.scene.objects.push_back({"o" + std::to_string(o), int(w.scene.nodes.size()) - 1});
    }
  }
  return w;
}

class CollisionQueries : public ::testing::Test {
 protected:
  void TearDown() override { I3D_free_scene_list(); }
  // Loads the world and gives kind-2 leaves their rotation.
  E3D_3di_handle* Load(const RandomWorld& w) {
    // The rotation is written into the loaded nodes, not into the scene description, so a kind-2
    // world is complete only after this function has run. Object o in the handle must correspond
    // to entry o of the rotations.
    E3D_3di_handle* h = scenes_.Load(w.scene);
    for (int o = 0; o < h->object_count; ++o)
      if (o % 3 == 2) {
        E3D_node* n = h->objects[o].root;
        n->flags |= kNodeOwnRotation;
        std::copy(w.rotations[o].begin(), w.rotations[o].end(), n->rotation);
      }
    return h;
  }
  LoadedScenes scenes_;
};

// Reference segment test in double; `margin` says how far the answer is from
// flipping (barycentric and parameter slack, relative).
bool ReferenceRay(const V3& s, const V3& d, const WorldTri& t, double* param, double* margin) {
  // c is vertex i1 and b is vertex i2, so this is (i1 - i0) x (i2 - i0). Only segments running
  // along this normal can hit.
  V3 n = Cross(Sub(t.c, t.a), Sub(t.b, t.a));  // index-order normal
  double dn = Dot(d, n);
  double scale = std::sqrt(Dot(d, d) * Dot(n, n));
  *margin = std::fabs(dn) / scale;
  // Facing away or parallel: a miss. margin has been set by now, but param is left untouched, so
  // callers may read it only after a hit.
  if (dn <= 0) return false;
  // Barycentrics of the line's crossing.
  double tt = Dot(Sub(t.a, s), n) / dn;
  V3 p = Add(s, Mul(d, tt));
  // The edges run a to b to c to a, which is clockwise about n; hence the minus sign in the loop
  // below.
  V3 e[3] = {Sub(t.b, t.a), Sub(t.c, t.b), Sub(t.a, t.c)};
  V3 o[3] = {t.a, t.b, t.c};
  bool inside = true;
  double nn = std::sqrt(Dot(n, n));
  for (int k = 0; k < 3; ++k) {
    // Equals the barycentric weight of the corner opposite edge k: 1/3 for each at the centroid,
    // negative outside that edge. Its size shrinks near the edge's whole line, even far from the
    // triangle, so margin can be small for a clear miss; that merely skips a ray.
    double side = -Dot(Cross(e[k], Sub(p, o[k])), n) / (nn * nn);
    *margin = std::min(*margin, std::fabs(side));
    if (side < 0) inside = false;
  }
  *margin = std::min({*margin, std::fabs(tt), std::fabs(1 - tt)});
  *param = tt;
  // The range is half open: a segment starting on the plane hits, one ending exactly on it does
  // not.
  return inside && tt >= 0 && tt < 1;
}

TEST_F(CollisionQueries, RayMatchesBruteForceOverEveryTriangle) {
  std::mt19937 rng(1234);
  RandomWorld w = MakeWorld(rng, 24);
  E3D_3di_handle* h = Load(w);
  int hits = 0, compared = 0;
  for (int i = 0; i < 600; ++i) {
    const WorldTri& aim = w.tris[rng() % w.tris.size()];
    // Three rays in four aim at a triangle's centroid, since purely random targets would mostly
    // miss; the fourth is left random.
    V3 target = Mul(Add(aim.a, Add(aim.b, aim.c)), 1.0 / 3);
    if (i % 4 == 0) target = {Uniform(rng, -50, 50), Uniform(rng, -50, 50), Uniform(rng, -50, 50)};
    V3 s = {Uniform(rng, -60, 60), Uniform(rng, -60, 60), Uniform(rng, -60, 60)};
    // Scaling moves the target to parameter 1 / scale: with 1.6 it is passed at 0.625, with 0.5
    // the segment stops halfway. Both reaching and falling short are thus covered.
    V3 d = Mul(Sub(target, s), Uniform(rng, 0.5f, 1.6f));
    double best = 1e30, margin_all = 1;
    uint32_t best_flags = 0;
    for (const WorldTri& t : w.tris) {
      // Segments ignore both flags; the sphere and box references below leave out the no-collision
      // one alone.
      if (t.material_flags & (kMaterialNoCollision | kMaterialSkipSegmentQuery)) continue;
      double p, m;
      bool hit = ReferenceRay(s, d, t, &p, &m);
      // Taken over the considered triangles, hit or not, because a wrongly reported near miss
      // would change the answer as much as a lost hit.
      margin_all = std::min(margin_all, m);
      if (hit && p < best) best = p, best_flags = t.material_flags;
    }
    if (margin_all < 1e-4) continue;  // too close to call in float
    ++compared;
    const float sf[3] = {float(s[0]), float(s[1]), float(s[2])},
                df[3] = {float(d[0]), float(d[1]), float(d[2])};
    E3D_ray_setup(sf, df);
    int hit = E3D_ray_test_3di(h);
    ASSERT_EQ(hit, best < 1e30 ? 1 : 0) << "ray " << i;
    if (!hit) continue;
    ++hits;
    EXPECT_NEAR(I3D_query_best_parameter(), best, 1e-4) << "ray " << i;
    float p[3];
    E3D_get_hit_point(p);
    V3 expect = Add(s, Mul(d, best));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expect[k], 2e-3) << "ray " << i;
    ASSERT_NE(E3D_get_hit_material(), nullptr);
    EXPECT_EQ(E3D_get_hit_material()->flags, best_flags);
  }
  // Keeps the test from passing emptily: skipped rays and misses leave the loop early, so enough
  // comparisons and hits must remain.
  EXPECT_GT(compared, 400);
  EXPECT_GT(hits, 100);
}

TEST_F(CollisionQueries, SphereMatchesBruteForceOverEveryTriangle) {
  std::mt19937 rng(99);
  RandomWorld w = MakeWorld(rng, 24);
  E3D_3di_handle* h = Load(w);
  int hits = 0;
  for (int i = 0; i < 400; ++i) {
    const WorldTri& aim = w.tris[rng() % w.tris.size()];
    V3 target = Mul(Add(aim.a, Add(aim.b, aim.c)), 1.0 / 3);
    V3 s = {Uniform(rng, -60, 60), Uniform(rng, -60, 60), Uniform(rng, -60, 60)};
    V3 d = Mul(Sub(target, s), Uniform(rng, 0.5f, 1.4f));
    const float r = Uniform(rng, 0.2f, 3.0f);
    const float sf[3] = {float(s[0]), float(s[1]), float(s[2])},
                df[3] = {float(d[0]), float(d[1]), float(d[2])};
    // Reference: every triangle in world space through the same triangle test.
    float lo[3], hi[3];
    // The box swept by the sphere: both ends of the path, grown by the radius. The triangle test
    // takes it as an argument, so it is computed once per sweep.
    for (int k = 0; k < 3; ++k)
      lo[k] = std::min(sf[k], sf[k] + df[k]) - r, hi[k] = std::max(sf[k], sf[k] + df[k]) + r;
    const float wside = r * std::sqrt(df[0] * df[0] + df[1] * df[1] + df[2] * df[2]) * 1.0201f;
    float best = INFINITY;
    float best_point[3] = {};
    // The reference calls the engine's own triangle test, so agreement checks the tree walk, the
    // culling and the change of frames. The geometry checks in the loop cover the triangle test
    // itself, independently and in double.
    for (const WorldTri& t : w.tris) {
      if (t.material_flags & kMaterialNoCollision) continue;
      float a[3], b[3], c[3], tt, pt[3];
      for (int k = 0; k < 3; ++k) a[k] = float(t.a[k]), b[k] = float(t.b[k]), c[k] = float(t.c[k]);
      // The strict comparison keeps the earlier triangle on equal parameters. A triangle already
      // overlapping the start reports a negative parameter and so beats later contacts.
      if (I3D_sweep_sphere_triangle(sf, df, r, wside, lo, hi, a, b, c, &tt, pt) && tt < best) {
        best = tt;
        std::copy(pt, pt + 3, best_point);
        // The contact lies on the triangle and, for a moving contact, one radius from the centre.
        EXPECT_LT(Distance(ToV3(pt), ClosestOnTriangle(ToV3(pt), t.a, t.b, t.c)), 1e-3);
        // For an overlap at the start the contact can lie closer than one radius, so the distance
        // check holds only from parameter 0 on.
        if (tt >= 0) {
          // Float roots of a long sweep: allow for its length.
          EXPECT_NEAR(Distance(Add(s, Mul(d, tt)), ToV3(pt)), r,
                      1e-3 + 1e-4 * std::sqrt(Dot(d, d) + Dot(s, s)));
        }
      }
    }
    E3D_sphere_setup(sf, df, r);
    int hit = E3D_sphere_test_3di(h);
    ASSERT_EQ(hit, std::isfinite(best) ? 1 : 0) << "sphere " << i;
    if (!hit) continue;
    ++hits;
    EXPECT_NEAR(I3D_query_best_parameter(), best, 1e-3) << "sphere " << i;
    float p[3];
    E3D_get_hit_point(p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], best_point[k], 5e-3) << "sphere " << i;
  }
  EXPECT_GT(hits, 100);
}

// Compares corner by corner with a tolerance of 0.001 per coordinate; the same triangle with its
// corners in another order does not match.
bool SameTriangle(const E3D_triangle& e, const WorldTri& t) {
  for (int x = 0; x < 3; ++x)
    if (std::fabs(e.a[x] - t.a[x]) > 1e-3 || std::fabs(e.b[x] - t.b[x]) > 1e-3 ||
        std::fabs(e.c[x] - t.c[x]) > 1e-3)
      return false;
  return true;
}

// The triangle test reaches past h (a sphere pushed along the plane normal),
// but the tree is pruned at the box: the answer is every triangle within h,
// plus some of those the triangle test alone accepts, in walk order.
TEST_F(CollisionQueries, BoxCollectsEveryTriangleInReachInWalkOrder) {
  std::mt19937 rng(7);
  RandomWorld w = MakeWorld(rng, 24);
  E3D_3di_handle* h = Load(w);
  // The world has 16 leaves of 12 triangles and 8 groups of 16, 320 in all, so this buffer cannot
  // fill up and truncation stays out of this test.
  std::vector<E3D_triangle> buffer(2000);
  int total = 0;
  for (int i = 0; i < 200; ++i) {
    const WorldTri& aim = w.tris[rng() % w.tris.size()];
    // Centres the box near a triangle's corner so that most boxes have something in reach.
    V3 k = Add(aim.a, V3{Uniform(rng, -4, 4), Uniform(rng, -4, 4), Uniform(rng, -4, 4)});
    const float hsize = Uniform(rng, 0.5f, 6.0f);
    const float kf[3] = {float(k[0]), float(k[1]), float(k[2])};
    E3D_box_setup(kf, hsize, int(buffer.size()), buffer.data());
    const int hit = E3D_box_collect_3di(h);
    const int count = E3D_get_triangle_count();
    ASSERT_EQ(hit, count > 0 ? 1 : 0);
    total += count;
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = kf[a] - hsize, hi[a] = kf[a] + hsize;
    // Advances only on a match, so the output has to be a subsequence of the reference list. One
    // triangle out of order, repeated or foreign stalls it, and the final comparison with count
    // fails.
    int next = 0;  // engine output matched so far
    for (const WorldTri& t : w.tris) {
      if (t.material_flags & kMaterialNoCollision) continue;
      float a[3], b[3], c[3], tt, pt[3];
      for (int x = 0; x < 3; ++x) a[x] = float(t.a[x]), b[x] = float(t.b[x]), c[x] = float(t.c[x]);
      const double dist = Distance(k, ClosestOnTriangle(k, t.a, t.b, t.c));
      // Run directly, without the tree, to pin down the triangle test's own reach: it must accept
      // whatever lies within 0.999 of h and nothing from 2.001 h on.
      const bool accepted = I3D_sphere_triangle(kf, hsize, lo, hi, a, b, c, &tt, pt);
      EXPECT_TRUE(accepted || dist >= hsize * 0.999) << "box " << i;
      EXPECT_TRUE(!accepted || dist < 2.001 * hsize) << "box " << i;
      const bool collected = next < count && SameTriangle(buffer[next], t);
      if (collected) ++next;
      // Only a triangle within reach has to be collected. One that is accepted but lies farther
      // out may be missing, because its node can be pruned.
      EXPECT_TRUE(collected || dist >= hsize * 0.999)
          << "box " << i << " missed a triangle " << dist << " away";
      EXPECT_TRUE(!collected || dist < 2.001 * hsize) << "box " << i;
    }
    EXPECT_EQ(next, count) << "box " << i << ": output out of walk order or not from the scene";
  }
  EXPECT_GT(total, 200);
}

// A 2 x 2 square in z = 0: triangle 0 = indices (0, 1, 2), triangle 1 = (0, 2, 3),
// both with index-order normal +z; each in its own batch and material.
writers::Scene3di TwoBatchSquare(uint32_t flags0 = 0, uint32_t flags1 = 0x1000) {
  writers::Scene3di s;
  s.materials.resize(2);
  s.materials[0].flags = flags0;
  s.materials[1].flags = flags1;
  int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1), {0, 1, 2, 0, 2, 3}, 0);
  auto& n = s.nodes[leaf];
  // A flat square would have no depth in its bounds; this gives it a little.
  n.half_extents[2] = 0.01f;
  n.batches[0].triangle_count = 1;
  // The leaf starts as one batch of two triangles. The copy is taken after the count has been cut
  // to 1, so it inherits that count and needs just its own start and material.
  writers::Scene3diBatch second = n.batches[0];
  second.first_triangle = 1;
  second.material = 1;
  n.batches.push_back(second);
  s.objects.push_back({"square", leaf});
  return s;
}

TEST_F(CollisionQueries, SegmentEdgeCasesOnASquare) {
  E3D_3di_handle* h = scenes_.Load(TwoBatchSquare());
  E3D_node* root = h->objects[0].root;
  struct Case {
    const char* name;
    float s[3], d[3];
    int hit;
    float param;
    int material;  // batch whose material is the hit's
  } cases[] = {
      // Exactly on the shared diagonal: equal parameters, the later batch wins.
      {"shared edge", {0.5f, 0.5f, -5}, {0, 0, 10}, 1, 0.5f, 1},
      {"along the normal", {0.5f, 0.25f, -5}, {0, 0, 10}, 1, 0.5f, 0},
      {"against the normal", {0.5f, 0.25f, 5}, {0, 0, -10}, 0, 0, 0},
      {"ends on the plane", {0.5f, 0.25f, -10}, {0, 0, 10}, 0, 0, 0},
      {"starts on the plane", {0.5f, 0.25f, 0}, {0, 0, 10}, 1, 0.0f, 0},
      {"beside the square", {1.5f, 0.25f, -5}, {0, 0, 10}, 0, 0, 0},
  };
  // For cases that expect a miss the loop stops after the hit flag, so their param and material
  // entries are placeholders.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E3D_ray_setup(c.s, c.d);
    ASSERT_EQ(E3D_ray_test(root), c.hit);
    if (!c.hit) continue;
    EXPECT_FLOAT_EQ(I3D_query_best_parameter(), c.param);
    EXPECT_EQ(E3D_get_hit_material()->flags, c.material ? 0x1000u : 0u);
    float p[3];
    E3D_get_hit_point(p);
    // The segments run along z, so x and y of the hit equal those of the start.
    EXPECT_FLOAT_EQ(p[0], c.s[0]);
    EXPECT_FLOAT_EQ(p[1], c.s[1]);
    EXPECT_FLOAT_EQ(p[2], 0);
  }
}

TEST_F(CollisionQueries, SweptSphereOnTheSharedEdgeKeepsTheEarlierBatch) {
  E3D_3di_handle* h = scenes_.Load(TwoBatchSquare());
  // The sphere touches z = 0 when its centre reaches -1, after 3 of 8 units. The point is on the
  // shared diagonal, so both triangles give the same contact; unlike the segment, the sweep keeps
  // the first.
  const float s[3] = {0.5f, 0.5f, -4}, d[3] = {0, 0, 8};
  E3D_sphere_setup(s, d, 1);
  ASSERT_EQ(E3D_sphere_test(h->objects[0].root), 1);
  EXPECT_FLOAT_EQ(I3D_query_best_parameter(), 3.0f / 8);
  EXPECT_EQ(E3D_get_hit_material()->flags, 0u);
  float p[3];
  E3D_get_hit_point(p);
  EXPECT_FLOAT_EQ(p[2], 0);
}

TEST_F(CollisionQueries, SphereOverlappingAtItsStartBeatsEveryLaterContact) {
  // Both one-triangle squares face +z in index order, so the sweep meets them moving up.
  // Square 0 (z = 4) comes first in walk order and is reached at a positive
  // parameter; square 1 (z = 3) already overlaps the start.
  writers::Scene3di s;
  s.materials.resize(2);
  s.materials[1].flags = 0x1000;
  const float heights[2] = {4, 3};
  for (int i = 0; i < 2; ++i) {
    int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 2), {0, 1, 2}, i);
    s.nodes[leaf].centre[2] = heights[i];
    s.nodes[leaf].half_extents[2] = 0.01f;
    s.objects.push_back({"sq" + std::to_string(i), leaf});
  }
  E3D_3di_handle* h = scenes_.Load(s);
  // At its start the sphere spans z from 1.5 to 3.5, so it cuts square 1 at 3. Square 0 at 4 would
  // be touched with the centre at 3, at 0.5 / 4 = 0.125, and must lose although it is walked
  // first.
  const float s0[3] = {0.5f, -0.5f, 2.5f}, d0[3] = {0, 0, 4};
  E3D_sphere_setup(s0, d0, 1);
  ASSERT_EQ(E3D_sphere_test_3di(h), 1);
  EXPECT_NEAR(I3D_query_best_parameter(), -0.5f, 1e-6);
  EXPECT_EQ(E3D_get_hit_material()->flags, 0x1000u);
  float p[3];
  E3D_get_hit_point(p);
  EXPECT_NEAR(p[0], 0.5f, 1e-6);
  EXPECT_NEAR(p[2], 3.0f, 1e-6);

  // From below both: the nearer square wins with a positive parameter.
  const float s1[3] = {0.5f, -0.5f, -3.0f}, d1[3] = {0, 0, 8};
  E3D_sphere_setup(s1, d1, 1);
  ASSERT_EQ(E3D_sphere_test_3di(h), 1);
  // Square 1 is touched with the centre at z = 2, 5 of 8 units along; square 0 would follow at 6 /
  // 8.
  EXPECT_NEAR(I3D_query_best_parameter(), 5.0f / 8, 1e-6);
  EXPECT_EQ(E3D_get_hit_material()->flags, 0x1000u);
}

TEST_F(CollisionQueries, NoCollisionMaterialsNeverAnswerAndSegmentSkipsItsOwn) {
  struct Case {
    uint32_t flags;
    // Expected answers of the ray, the sphere and the box for each flag.
    int ray, sphere, box;
  } cases[] = {{0, 1, 1, 1}, {kMaterialNoCollision, 0, 0, 0}, {kMaterialSkipSegmentQuery, 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    LoadedScenes scenes;
    E3D_3di_handle* h = scenes.Load(TwoBatchSquare(c.flags, c.flags));
    const float s[3] = {0.5f, 0.25f, -5}, d[3] = {0, 0, 10};
    E3D_ray_setup(s, d);
    EXPECT_EQ(E3D_ray_test_3di(h), c.ray);
    E3D_sphere_setup(s, d, 0.5f);
    EXPECT_EQ(E3D_sphere_test_3di(h), c.sphere);
    E3D_triangle buffer[4];
    // The box centre is 0.2 above the square and about 0.18 from the diagonal, so both triangles
    // are within 0.5 and two are expected.
    const float k[3] = {0.5f, 0.25f, 0.2f};
    E3D_box_setup(k, 0.5f, 4, buffer);
    EXPECT_EQ(E3D_box_collect_3di(h), c.box);
    EXPECT_EQ(E3D_get_triangle_count(), c.box ? 2 : 0);
  }
}

TEST_F(CollisionQueries, FullBufferKeepsTheFirstTrianglesInWalkOrder) {
  // Eight squares in a row, each its own object; the box reaches them all.
  writers::Scene3di s;
  s.materials.resize(1);
  for (int i = 0; i < 8; ++i) {
    int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 0.4f), {0, 1, 2}, 0);
    // Vertices are relative to the node's centre, so this places square i at x = i.
    s.nodes[leaf].centre[0] = float(i);
    s.nodes[leaf].half_extents[2] = 0.01f;
    s.objects.push_back({"sq", leaf});
  }
  E3D_3di_handle* h = scenes_.Load(s);
  E3D_triangle buffer[3] = {};
  const float k[3] = {3.5f, 0, 0.1f};
  // Reaches from x = -6.5 to 13.5, past the eight squares, with room for three triangles: the cap
  // decides the count, and the return value still reports a hit.
  E3D_box_setup(k, 10, 3, buffer);
  EXPECT_EQ(E3D_box_collect_3di(h), 1);
  EXPECT_EQ(E3D_get_triangle_count(), 3);
  for (int i = 0; i < 3; ++i) {
    // a = vertex 0, b = vertex 2, c = vertex 1 of the square, in world space.
    EXPECT_FLOAT_EQ(buffer[i].a[0], i - 0.4f);
    EXPECT_FLOAT_EQ(buffer[i].b[0], i + 0.4f);
    EXPECT_FLOAT_EQ(buffer[i].b[1], 0.4f);
    EXPECT_FLOAT_EQ(buffer[i].c[0], i + 0.4f);
    EXPECT_FLOAT_EQ(buffer[i].c[1], -0.4f);
  }
}

TEST_F(CollisionQueries, HitPointIsZeroBeforeAnyContact) {
  E3D_3di_handle* h = scenes_.Load(TwoBatchSquare());
  // A real hit comes first, so that there is an old contact to forget.
  const float s[3] = {0.5f, 0.25f, -5}, d[3] = {0, 0, 10};
  E3D_ray_setup(s, d);
  ASSERT_EQ(E3D_ray_test_3di(h), 1);
  // A new query forgets the old contact.
  const float away[3] = {50, 50, 50};
  E3D_ray_setup(away, d);
  EXPECT_EQ(E3D_ray_test_3di(h), 0);
  // Filled with ones so that the zeros checked below must have been written by the call.
  float p[3] = {1, 1, 1};
  E3D_get_hit_point(p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
  EXPECT_TRUE(std::isinf(I3D_query_best_parameter()));
}

TEST_F(CollisionQueries, DegenerateTrianglesGiveNoContact) {
  // The corners lie on one line, so the triangle has no area and no plane normal. The sphere at k
  // is only 0.1 from that line and the segment crosses it halfway, yet neither may report a
  // contact.
  const float a[3] = {0, 0, 0}, b[3] = {1, 1, 0}, c[3] = {2, 2, 0};
  const float k[3] = {1, 1, 0.1f}, lo[3] = {-5, -5, -5}, hi[3] = {5, 5, 5};
  float t = 0, p[3];
  EXPECT_EQ(I3D_sphere_triangle(k, 1, lo, hi, a, b, c, &t, p), 0);
  const float s[3] = {1, 1, 3}, d[3] = {0, 0, -6};
  EXPECT_EQ(I3D_sweep_sphere_triangle(s, d, 1, 6.2f, lo, hi, a, b, c, &t, p), 0);
  EXPECT_EQ(I3D_ray_triangle(s, d, a, b, c, &t, p), 0);
}

}  // namespace

namespace {

// Copies bytes because the offset need not be aligned. There is no range check: at + 4 must stay
// within the image.
void PutWord(std::span<uint8_t> img, size_t at, uint32_t v) { std::memcpy(img.data() + at, &v, 4); }

// An animated node whose model has one bone at its origin with a bone box of
// 2 x 2 x 2 around it; its bones are computed by the query itself.
class AnimatedBox : public CollisionQueries {
 protected:
  void SetUp() override {
    writers::Scene3di s;
    writers::Scene3diNode n;
    n.flags = kNodeAnimated;
    // Large enough for the node's bounding sphere to take in the segments these tests cast.
    n.radius = 1e4f;
    n.animation = 0;
    s.nodes.push_back(n);
    s.objects.push_back({"animated", 0});
    writers::Scene3diAnimation a;
    a.bones.resize(1);
    a.boxes.resize(1);
    a.sequences.resize(1);
    a.sequences[0].channels.resize(1);
    s.animations.push_back(a);
    h_ = scenes_.Load(s);
    ASSERT_NE(h_, nullptr);
    node_ = h_->objects[0].root;
    ASSERT_NE(node_->animation, nullptr);
    // A view into the loaded scene's own memory, so words written through it change what the next
    // query reads.
    img_ = I3D_3di_image(h_);
    inst_ = size_t(node_->animation - img_.data());
    // The word at 76 in the instance is the model's offset from the image start. The word at 160
    // in the model is the boxes' offset from the model, so the model's offset is added to get a
    // position in the image: model 1000 and word 200 give 1200.
    std::memcpy(&model_, img_.data() + inst_ + 76, 4);
    std::memcpy(&boxes_, img_.data() + model_ + 160, 4);
    boxes_ += model_;
  }
  void TearDown() override {
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Camera settings outlive the scene, so an identity camera at the origin is restored for the
    // tests that follow.
    E3D_set_camera(eye, axes);
    CollisionQueries::TearDown();
  }
  E3D_3di_handle* h_ = nullptr;
  E3D_node* node_ = nullptr;
  std::span<uint8_t> img_;
  size_t inst_ = 0;
  uint32_t model_ = 0, boxes_ = 0;
};

TEST_F(AnimatedBox, SegmentMeetsTheBoneBoxThroughACameraThatIsMovedAndTurned) {
  // Camera forward (z) is world +x; the box lies 10 ahead of the camera.
  const float eye[3] = {5, 2, 0}, axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  E3D_set_camera(eye, axes);
  node_->centre[0] = 15, node_->centre[1] = 2;
  // The segment covers x = 5 to 25 and the box's near face is at 15 - 1 = 14, so the hit is
  // expected at 9 / 20 = 0.45.
  const float s[3] = {5, 2, 0}, d[3] = {20, 0, 0};
  E3D_ray_setup(s, d);
  ASSERT_EQ(E3D_ray_test_3di(h_), 1);
  // The model's z-up frame reaches camera space with y and z exchanged, which
  // mirrors the box: the one-sided test meets its near face.
  EXPECT_FLOAT_EQ(I3D_query_best_parameter(), 0.45f);
  float p[3];
  E3D_get_hit_point(p);
  EXPECT_NEAR(p[0], 14, 1e-5);
  EXPECT_NEAR(p[1], 2, 1e-5);
  EXPECT_NEAR(p[2], 0, 1e-5);
  // The other queries do not look at bone boxes.
  E3D_sphere_setup(s, d, 0.5f);
  EXPECT_EQ(E3D_sphere_test_3di(h_), 0);
}

TEST_F(AnimatedBox, BadInstanceRecordsAnswerNothing) {
  const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  E3D_set_camera(eye, axes);
  node_->centre[2] = 10;
  const float s[3] = {0, 0, 0}, d[3] = {0, 0, 20};
  // Each case spoils one word: at is its offset from the image start and value is what replaces
  // it.
  struct Case {
    const char* name;
    size_t at;  // in the image
    uint32_t value;
  } cases[] = {
      {"model beyond the image", inst_ + 76, 0xFFFFFF00u},
      {"too many bones", model_ + 140, 129},
      {"no sequences", model_ + 164, 0},
      {"boxes beyond the image", model_ + 160, 0x7FFFFFFFu},
      {"box count beyond the image", model_ + 156, 0x10000000u},
      {"bone number out of range", boxes_, 1},
  };
  // The intact record must be hit first; without this the zeros below could come from a segment
  // that misses anyway.
  E3D_ray_setup(s, d);
  ASSERT_EQ(E3D_ray_test_3di(h_), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t old;
    std::memcpy(&old, img_.data() + c.at, 4);
    PutWord(img_, c.at, c.value);
    PutWord(img_, inst_ + 284, 0);
    E3D_ray_setup(s, d);
    EXPECT_EQ(E3D_ray_test_3di(h_), 0);
    // Restores the word so that the next case has a single bad value and does not pass because of
    // an earlier one.
    PutWord(img_, c.at, old);
  }
}

}  // namespace

namespace {

// Origin A holds origin B (with its own leaf) and then a leaf of A's frame:
// that leaf is placed by A's centre, not by B's that was walked just before.
TEST_F(CollisionQueries, LeafAfterANestedOriginStaysInItsOwnOriginsFrame) {
  writers::Scene3di s;
  s.materials.resize(2);
  s.materials[1].flags = 0x1000;
  const float b_centre = 50;
  int in_b = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1), {0, 1, 2, 0, 2, 3}, 0);
  int in_a = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1), {0, 1, 2, 0, 2, 3}, 1);
  // Both leaves take their vertex frame from the origin above them, so a wrong frame moves the
  // geometry but not the bounds.
  for (int leaf : {in_b, in_a}) s.nodes[leaf].flags |= kNodeInOrigin, s.nodes[leaf].half_extents[2] = 0.01f;
  s.nodes[in_b].centre[0] = b_centre;  // leaf bounds are in world space
  s.nodes[in_a].centre[0] = 25;
  writers::Scene3diNode b, a;
  b.flags = a.flags = kNodeGroup | kNodeObjectOrigin;
  b.centre[0] = b_centre, b.radius = 2, b.half_extents[0] = b.half_extents[1] = b.half_extents[2] = 2;
  b.first_child = in_b;
  s.nodes.push_back(b);
  // Spans x from -5 to 55 and so encloses B, which reaches from 48 to 52; otherwise A's bounds
  // would not cover its own child.
  a.centre[0] = 25, a.radius = 30, a.half_extents[0] = 30, a.half_extents[1] = a.half_extents[2] = 2;
  // B was appended last, so this is its index. It is the first child, which makes the walk pass
  // through B's frame before reaching in_a.
  a.first_child = int(s.nodes.size()) - 1;
  a.second_child = in_a;
  s.nodes.push_back(a);
  s.objects.push_back({"a", int(s.nodes.size()) - 1});
  // A's own centre is its group's (25, 0, 0); leaf in_a's vertices are relative to it.
  E3D_3di_handle* h = scenes_.Load(s);
  // Placed by A's centre, in_a covers x from 24 to 26 and is hit. Placed by B's it would cover 49
  // to 51 and this ray would miss.
  const float start[3] = {25.5f, 0.25f, -5}, d[3] = {0, 0, 10};
  E3D_ray_setup(start, d);
  ASSERT_EQ(E3D_ray_test_3di(h), 1);
  EXPECT_EQ(E3D_get_hit_material()->flags, 0x1000u);
  float p[3];
  E3D_get_hit_point(p);
  EXPECT_FLOAT_EQ(p[0], 25.5f);
}

}  // namespace
