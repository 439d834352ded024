#pragma once
// The closest pair of features of two convex hulls, found by walking their
// Voronoi regions, and the per-pair cache that starts each walk where the last
// one ended.
#include <cstdint>
#include <vector>

#include "physics/tamath.h"
#include "physics/topology.h"

struct TAMotion_PairEntry;

namespace tamotion {

// Pair types of a finished query.
enum : int32_t {
  kPairNone = -1,
  kPairVV = 0,
  kPairVE = 1,
  kPairEV = 2,
  kPairEE = 3,
  kPairVF = 4,
  kPairFV = 5,
  kPairEF = 6,  // interpenetrating only
  kPairFE = 7,
};

inline constexpr int kMaxEvaluations = 101;
// What "apart" means to the callers when a hull has nothing to walk.
inline constexpr float kNothingToWalk = 1e30f;

struct FeaturePair {
  TAMotion_Feature* feature_a = nullptr;
  TAMotion_Feature* feature_b = nullptr;
  int32_t type = kPairNone;
};

// The distance (> 0) when apart, -1 when touching, interpenetrating or when the
// walk did not finish (then the type is kPairNone and N and X are zero). pair
// holds the starting features on entry and the final ones on return. PA, PB:
// world points on A and B; N from B towards A, in world axes except for VF and
// FV, where it is the face's normal in its own body's axes. X: the face's
// first vertex in world axes for the types with a face, else zero. B may be a
// level triangle (null hull): matrix B is then the identity.
float ClosestFeatures(const TAMotion_HullTopology* a, const TAMotion_HullTopology* b, const cMatrix& ma,
                      const cMatrix& mb, FeaturePair& pair, cVector& pa, cVector& pb, cVector& n, cVector& x);

// As above, starting from the pair cache's entry for (key A, key B); with
// use_cache 0 or a new entry the walk starts at A's first vertex and B's
// first face. The final pair goes back into the entry and into out.
float ClosestFeaturesCached(int32_t key_a, int32_t key_b, const TAMotion_HullTopology* a,
                            const TAMotion_HullTopology* b, const cMatrix& ma, const cMatrix& mb, FeaturePair& out,
                            cVector& pa, cVector& pb, cVector& n, cVector& x, int use_cache);

// The world pass asks for one body against many level triangles: the body's
// inverse matrix, its vertices in world axes and its pair entry are found
// once. ClosestFeaturesToTriangle gives what ClosestFeaturesCached (key,
// kQueryTriangleKey, a, t, matrix, identity, ..., use_cache 0) gives, in
// every output and in the pair cache.
struct TriangleQueries {
  int32_t key = 0;
  cMatrix matrix{};
  cMatrix inverse{};
  std::vector<cVector> vertices;
  TAMotion_PairEntry* entry = nullptr;
};
void BeginTriangleQueries(TriangleQueries& q, int32_t key, const TAMotion_HullTopology* a, const cMatrix& ma);
float ClosestFeaturesToTriangle(TriangleQueries& q, const TAMotion_HullTopology* a,
                                const TAMotion_HullTopology* t, FeaturePair& out, cVector& pa, cVector& pb,
                                cVector& n, cVector& x);

// Evaluations of the last query (tests and diagnostics).
int LastEvaluationCount();

// {R^T, -R^T t}.
cMatrix RigidInverse(const cMatrix& m);
// a applied after b: (a b)(p) = a(b(p)).
cMatrix Compose(const cMatrix& a, const cMatrix& b);
inline cVector Apply(const cMatrix& m, const cVector& p) { return Add(Rotate(m, p), m.t); }

}  // namespace tamotion
