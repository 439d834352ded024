// Baraff's pivoting method at velocity level on the dense contact matrix, with
// the kernel table's LU for the clamped sets.
#include "physics/lcp_solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "physics/body.h"

namespace tamotion {
namespace {

constexpr int kPivotLimit = 1000;
// A clamped set whose LU pivot falls this far below its largest diagonal entry
// is dependent (duplicate or redundant contacts); the 1e-20 the LU puts in for
// an exact zero would turn it into huge impulses.
constexpr float kSingularRatio = 1e-3f;
constexpr float kRegularisation = 1e-3f;
// A driven contact whose velocity responds to its own push by less than this
// share of its diagonal, once the clamped contacts hold, is one of them again.
constexpr float kDependentRatio = 1e-2f;

TAMotion_SolverArrays& S() { return World().solver; }

void Diagnose(char* text, std::size_t size, int32_t& count, const char* message) {
  std::snprintf(text, size, "%s", message);
  ++count;
}

bool Movable(const TAMotion_BodyRecord* b) { return b && !(b->flags & TAMOTION_RIGID); }

cVector Lever(const TAMotion_BodyRecord* b, const cVector& p) {
  const TAMotion_BodyRecord* k = b;
  if ((b->flags & TAMOTION_EXCLUDED) && b->part && b->part->group_body) k = b->part->group_body;
  return Sub(p, k->position());
}

cVector Response(const TAMotion_BodyRecord* k, const cVector& n, const cVector& rj, const cVector& ri) {
  return Add(Scale(k->inverse_mass, n), Cross(Rotate(k->world_inverse_inertia, Cross(rj, n)), ri));
}

inline cVector PointVelocity(const TAMotion_BodyRecord* b, const cVector& p) {
  return Add(b->velocity, Cross(b->angular_velocity, Sub(p, b->position())));
}

// b, f and a in list order while the islands are solved.
float g_b[100], g_f[100], g_a[100];

int Find(int* parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// The contact pass solves the same islands up to four times; positions and
// inertias hold in between, so each island's matrix is built once and kept
// until something moves a body or changes what couples (ForgetContactIslands).
struct Island {
  int start = 0;  // into g_order
  int count = 0;
  int matrix = -1;  // into g_matrices; -1 while not built
  int negative_diagonals = 0;
  int lu_head = -1;  // its factorised clamped sets, into g_lu
};
int g_order[100];
Island g_islands[100];
int g_island_count = 0;
int g_island_rows = -1;  // the list length the islands were found for; -1: find them again
float g_matrices[100 * 100];
int g_matrices_used = 0;

// Factors of the clamped sets met while solving one island: driving later
// contacts, and the pass's later iterations, meet many sets again, and the
// factors of a set depend only on the island's matrix.
struct Factors {
  uint64_t mask[2];
  int k;
  int singular;  // the set needed the regularised second decomposition
  int values;    // into g_lu_values: k x k, row by row
  int index[100];
  int next;
};
constexpr int kFactorSlots = 256;
// Smaller sets factorise faster than they are looked up and kept.
constexpr int kSmallestKeptSet = 3;
constexpr int kFactorValues = 64 * 1024;
Factors g_lu[kFactorSlots];
int g_lu_used = 0;
float g_lu_values[kFactorValues];
int g_lu_values_used = 0;
// The island being solved, or null: ContactForceDirection then factorises every set.
int* g_lu_list = nullptr;

// The clamped and free sets as bits, kept beside the solver's arrays while a
// contact is driven, so that a pivot visits only their members.
struct RowSet {
  uint64_t w[2] = {0, 0};
  void Set(int i) { w[i >> 6] |= uint64_t{1} << (i & 63); }
  void Clear(int i) { w[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
  bool Has(int i) const { return (w[i >> 6] >> (i & 63)) & 1; }
  // Members in increasing order.
  template <class F>
  void ForEach(F f) const {
    for (int k = 0; k < 2; ++k) {
      for (uint64_t m = w[k]; m; m &= m - 1) f(64 * k + std::countr_zero(m));
    }
  }
};
RowSet g_clamped_rows, g_free_rows;
bool g_rows_kept = false;  // set while SolveImpulses keeps them for its drives

void SyncRows(int n) {
  const TAMotion_SolverArrays& s = World().solver;
  g_clamped_rows = RowSet{};
  g_free_rows = RowSet{};
  for (int i = 0; i < n; ++i) {
    if (s.clamped[i]) g_clamped_rows.Set(i);
    if (s.free[i]) g_free_rows.Set(i);
  }
}

}  // namespace

void ContactVelocities() {
  const ContactList& l = World().contacts;
  for (std::size_t i = 0; i < l.size() && i < 100; ++i) {
    const TAMotion_Contact& c = *l[i];
    cVector v = PointVelocity(c.body_a, c.point_a);
    if (c.body_b) v = Sub(v, PointVelocity(c.body_b, c.point_b));
    S().b[i] = Dot(v, c.normal);
  }
}

float ContactCoupling(int i, int j) {
  const ContactList& l = World().contacts;
  const TAMotion_Contact& ci = *l[static_cast<std::size_t>(i)];
  const TAMotion_Contact& cj = *l[static_cast<std::size_t>(j)];
  const TAMotion_BodyRecord* ai = ci.body_a;
  const TAMotion_BodyRecord* bi = ci.body_b;
  const TAMotion_BodyRecord* aj = cj.body_a;
  const TAMotion_BodyRecord* bj = cj.body_b;
  if (ai != aj && ai != bj && !(bi && (bi == aj || bi == bj))) return 0;
  const cVector& nj = cj.normal;
  cVector m = V(0, 0, 0);
  if (Movable(ai)) {
    if (ai == aj) {
      m = Add(m, Response(ai, nj, Lever(ai, cj.point_a), Lever(ai, ci.point_a)));
    } else if (ai == bj) {
      m = Sub(m, Response(ai, nj, Lever(ai, cj.point_b), Lever(ai, ci.point_a)));
    }
  }
  if (Movable(bi)) {
    if (bi == aj) {
      m = Sub(m, Response(bi, nj, Lever(bi, cj.point_a), Lever(bi, ci.point_b)));
    } else if (bi == bj) {
      m = Add(m, Response(bi, nj, Lever(bi, cj.point_b), Lever(bi, ci.point_b)));
    }
  }
  return Dot(ci.normal, m);
}

namespace {

// Per row and side: the body, r x n and the world inverse inertia times it.
// Per row and side: the body when it can move (null for the level or a rigid
// body, which take no impulse), r x n and the world inverse inertia times it.
struct Side {
  const TAMotion_BodyRecord* body;
  cVector w;  // lever arm x normal
  cVector u;  // inverse inertia times w
};
Side g_side[100][2];
cVector g_normal[100];

void FillMatrix(const int* rows, int n) {
  TAMotion_Diagnostics& d = World().diagnostics;
  const ContactList& l = World().contacts;
  for (int i = 0; i < n; ++i) {
    const TAMotion_Contact& c = *l[static_cast<std::size_t>(rows[i])];
    const TAMotion_BodyRecord* k[2] = {c.body_a, c.body_b};
    const cVector* p[2] = {&c.point_a, &c.point_b};
    g_normal[i] = c.normal;
    for (int s = 0; s < 2; ++s) {
      Side& sd = g_side[i][s];
      sd.body = Movable(k[s]) ? k[s] : nullptr;
      if (!sd.body) continue;
      sd.w = Cross(Lever(k[s], *p[s]), c.normal);
      sd.u = Rotate(k[s]->world_inverse_inertia, sd.w);
    }
  }
  // ContactCoupling, with n_i . ((I (r_j x n_j)) x r_i) read as (I (r_j x n_j)) . (r_i x n_i).
  for (int i = 0; i < n; ++i) {
    const cVector ni = g_normal[i];
    const Side& sai = g_side[i][0];
    const Side& sbi = g_side[i][1];
    const TAMotion_BodyRecord* ai = sai.body;
    const TAMotion_BodyRecord* bi = sbi.body;
    for (int j = i; j < n; ++j) {
      const Side& saj = g_side[j][0];
      const Side& sbj = g_side[j][1];
      const TAMotion_BodyRecord* aj = saj.body;
      const TAMotion_BodyRecord* bj = sbj.body;
      float x = 0;
      if (ai) {
        if (ai == aj) {
          x += ai->inverse_mass * Dot(ni, g_normal[j]) + Dot(saj.u, sai.w);
        } else if (ai == bj) {
          x -= ai->inverse_mass * Dot(ni, g_normal[j]) + Dot(sbj.u, sai.w);
        }
      }
      if (bi) {
        if (bi == aj) {
          x -= bi->inverse_mass * Dot(ni, g_normal[j]) + Dot(saj.u, sbi.w);
        } else if (bi == bj) {
          x += bi->inverse_mass * Dot(ni, g_normal[j]) + Dot(sbj.u, sbi.w);
        }
      }
      I3D_system_matrix[i][j] = I3D_system_matrix[j][i] = x;
    }
    if (I3D_system_matrix[i][i] < 0) {
      Diagnose(d.matrix_text, sizeof d.matrix_text, d.matrix_count, "FEHLER: Negatives Diagonalelement in A!");
    }
  }
}

}  // namespace

void BuildContactMatrix() {
  const int n = static_cast<int>(std::min<std::size_t>(World().contacts.size(), 100));
  int rows[100];
  std::iota(rows, rows + n, 0);
  FillMatrix(rows, n);
}

namespace {

void Direction(int d, int n) {
  TAMotion_SolverArrays& s = S();
  for (int i = 0; i < n; ++i) s.delta_f[i] = 0;
  s.delta_f[d] = 1;
  int c[100];
  int k = 0;
  g_clamped_rows.ForEach([&](int i) { c[k++] = i; });
  if (k == 0) return;
  const uint64_t* mask = g_clamped_rows.w;
  float rhs[100];
  for (int p = 0; p < k; ++p) rhs[p + 1] = -I3D_system_matrix[c[p]][d];
  const Factors* known = nullptr;
  if (g_lu_list && k >= kSmallestKeptSet) {
    for (int e = *g_lu_list; e >= 0; e = g_lu[e].next) {
      const Factors& f = g_lu[e];
      if (f.k == k && f.mask[0] == mask[0] && f.mask[1] == mask[1]) {
        known = &f;
        break;
      }
    }
  }
  int index[100];
  if (known) {
    const float* v = g_lu_values + known->values;
    for (int p = 1; p <= k; ++p, v += k) {
      std::memcpy(&I3D_lu_matrix[p][1], v, sizeof(float) * static_cast<std::size_t>(k));
      index[p] = known->index[p];
    }
    if (known->singular) ++World().diagnostics.singular_sets;
  } else {
    float largest = 0;
    for (int p = 0; p < k; ++p) largest = std::max(largest, std::fabs(I3D_system_matrix[c[p]][c[p]]));
    bool was_singular = false;
    for (int pass = 0; pass < 2; ++pass) {
      const float extra = pass == 0 ? 0 : kRegularisation * largest;
      for (int p = 0; p < k; ++p) {
        const float* row = I3D_system_matrix[c[p]];
        float* lu = I3D_lu_matrix[p + 1];
        for (int q = 0; q < k; ++q) lu[q + 1] = row[c[q]];
        lu[p + 1] += extra;
      }
      I3D_kernels->I3D_lu_decompose(k, index);
      bool singular = false;
      for (int p = 1; p <= k; ++p) {
        if (!(std::fabs(I3D_lu_matrix[p][p]) > kSingularRatio * largest)) singular = true;
      }
      if (!singular || pass == 1) break;
      was_singular = true;
      ++World().diagnostics.singular_sets;
    }
    if (g_lu_list && k >= kSmallestKeptSet && g_lu_used < kFactorSlots && g_lu_values_used + k * k <= kFactorValues) {
      Factors& f = g_lu[g_lu_used];
      f.mask[0] = mask[0];
      f.mask[1] = mask[1];
      f.k = k;
      f.singular = was_singular ? 1 : 0;
      f.values = g_lu_values_used;
      float* v = g_lu_values + f.values;
      for (int p = 1; p <= k; ++p, v += k) {
        std::memcpy(v, &I3D_lu_matrix[p][1], sizeof(float) * static_cast<std::size_t>(k));
        f.index[p] = index[p];
      }
      f.next = *g_lu_list;
      *g_lu_list = g_lu_used++;
      g_lu_values_used += k * k;
    }
  }
  I3D_kernels->I3D_lu_solve(k, index, rhs);
  for (int p = 0; p < k; ++p) s.delta_f[c[p]] = rhs[p + 1];
}

void MaxStep(int d, float& step, int& j) {
  const TAMotion_SolverArrays& s = S();
  step = 1e38f;
  j = -1;
  if (s.delta_a[d] > 0) {
    step = -s.a[d] / s.delta_a[d];
    j = d;
  }
  RowSet sets;
  sets.w[0] = g_clamped_rows.w[0] | g_free_rows.w[0];
  sets.w[1] = g_clamped_rows.w[1] | g_free_rows.w[1];
  sets.ForEach([&](int i) {
    float t;
    if (g_clamped_rows.Has(i)) {
      if (!(s.delta_f[i] < 0)) return;
      t = -s.f[i] / s.delta_f[i];
    } else {
      if (!(s.delta_a[i] < 0)) return;
      t = -s.a[i] / s.delta_a[i];
    }
    if (t < step) {
      step = t;
      j = i;
    }
  });
}

}  // namespace

void ContactForceDirection(int d, int n) {
  SyncRows(n);
  Direction(d, n);
}

void ContactMaxStep(int d, int n, float& step, int& j) {
  SyncRows(n);
  MaxStep(d, step, j);
}

int drive_to_zero(int d, int n) {
  TAMotion_SolverArrays& s = S();
  TAMotion_Diagnostics& dg = World().diagnostics;
  int degenerate = 0;
  if (!g_rows_kept) SyncRows(n);
  for (int pivots = 0;; ++pivots) {
    if (pivots > kPivotLimit) {
      Diagnose(dg.pivot_text, sizeof dg.pivot_text, dg.pivot_count, "FEHLER: Unendliche Schleife in drive_to_zero !");
      ++dg.pivot_limit;
      return 0;
    }
    Direction(d, n);
    I3D_kernels->I3D_mul_system_matrix(s.delta_f, s.delta_a, n);
    float step;
    int j;
    MaxStep(d, step, j);
    // A zero step is a degenerate pivot, not the end: the limiting contact
    // still changes sets, or d would be left approaching at full speed.
    // Redundant contacts can make such pivots cycle: after as many as there
    // are contacts d stays where it is.
    if (step == 0 && (j == d || ++degenerate > n)) {
      if (j == d) {
        s.clamped[d] = 1;
        g_clamped_rows.Set(d);
      }
      return 1;
    }
    // d depends on the clamped contacts (a duplicate, or a fourth point of a
    // face on a plane): pushing it barely moves its own velocity, and the step
    // -a_d / delta_a_d would be a huge impulse. Its velocity is the clamped
    // ones' business; leave it.
    const float own = I3D_system_matrix[d][d];
    if (own > 0 && s.delta_a[d] < kDependentRatio * own) {
      ++dg.singular_sets;
      return 1;
    }
    if (j == -1) {
      Diagnose(dg.pivot_text, sizeof dg.pivot_text, dg.pivot_count, "j = -1 in drive_to_zero !");
      ++dg.no_limiting_contact;
      return 1;
    }
    float tmp[100];
    I3D_kernels->I3D_scale_array(s.delta_f, tmp, step, n);
    I3D_kernels->I3D_add_array(s.f, tmp, s.f, n);
    I3D_kernels->I3D_scale_array(s.delta_a, tmp, step, n);
    I3D_kernels->I3D_add_array(s.a, tmp, s.a, n);
    if (s.clamped[j]) {
      s.clamped[j] = 0;
      s.free[j] = 1;
      g_clamped_rows.Clear(j);
      g_free_rows.Set(j);
    } else if (s.free[j]) {
      s.free[j] = 0;
      s.clamped[j] = 1;
      g_free_rows.Clear(j);
      g_clamped_rows.Set(j);
    } else {
      s.clamped[d] = 1;
      g_clamped_rows.Set(d);
      return 1;
    }
  }
}

namespace {

void SolveImpulses(int n) {
  TAMotion_SolverArrays& s = S();
  for (int i = 0; i < n; ++i) {
    s.f[i] = 0;
    s.a[i] = s.b[i];
    s.clamped[i] = 0;
    s.free[i] = 0;
  }
  // A contact that was not approaching when its turn came belongs to neither
  // set, so driving a later one may leave it approaching: a box on a box is
  // pressed down by the box under it stopping. Such a contact gets its turn in
  // another round; each contact is driven once.
  bool driven[100] = {};
  g_clamped_rows = RowSet{};
  g_free_rows = RowSet{};
  g_rows_kept = true;
  for (bool again = true; again;) {
    again = false;
    for (int d = 0; d < n; ++d) {
      if (driven[d] || s.clamped[d] || s.free[d] || !(s.a[d] < 0)) continue;
      driven[d] = true;
      drive_to_zero(d, n);
      again = true;
    }
  }
  g_rows_kept = false;
}

}  // namespace

void SolveContactImpulses(int n) {
  g_lu_list = nullptr;
  SolveImpulses(n);
}

void ForgetContactIslands() { g_island_rows = -1; }

namespace {

// Contacts couple only through a movable body they share: link each contact
// to the last earlier one of each of its movable bodies. Each island keeps
// list order.
void FindIslands(int n) {
  const ContactList& l = World().contacts;
  int parent[100];
  std::iota(parent, parent + n, 0);
  // Open addressing on the body's address; at most 196 bodies in 256 slots.
  constexpr int kSlots = 256;
  const TAMotion_BodyRecord* slot_body[kSlots] = {};
  int slot_contact[kSlots];
  auto link = [&](const TAMotion_BodyRecord* b, int i) {
    if (!Movable(b)) return;
    auto h = static_cast<unsigned>((reinterpret_cast<uintptr_t>(b) >> 4) * 2654435761u) % kSlots;
    while (slot_body[h] && slot_body[h] != b) h = (h + 1) % kSlots;
    if (slot_body[h]) {
      parent[Find(parent, i)] = Find(parent, slot_contact[h]);
      return;
    }
    slot_body[h] = b;
    slot_contact[h] = i;
  };
  for (int i = 0; i < n; ++i) {
    const TAMotion_Contact& c = *l[static_cast<std::size_t>(i)];
    link(c.body_a, i);
    link(c.body_b, i);
  }
  int root[100], start[101] = {}, fill[100];
  for (int i = 0; i < n; ++i) root[i] = Find(parent, i);
  for (int i = 0; i < n; ++i) ++start[root[i] + 1];
  for (int r = 0; r < n; ++r) start[r + 1] += start[r];
  for (int r = 0; r < n; ++r) fill[r] = start[r];
  for (int i = 0; i < n; ++i) g_order[fill[root[i]]++] = i;
  g_island_count = 0;
  for (int r = 0; r < n; ++r) {
    if (start[r] == start[r + 1]) continue;
    Island& is = g_islands[g_island_count++];
    is = Island{};
    is.start = start[r];
    is.count = start[r + 1] - start[r];
  }
  g_matrices_used = 0;
  g_lu_used = 0;
  g_lu_values_used = 0;
  g_island_rows = n;
}

// The island's matrix into I3D_system_matrix, built at its first solve.
void LoadIslandMatrix(Island& is) {
  const int k = is.count;
  if (is.matrix < 0) {
    FillMatrix(g_order + is.start, k);
    is.matrix = g_matrices_used;
    g_matrices_used += k * k;
    float* m = g_matrices + is.matrix;
    for (int i = 0; i < k; ++i, m += k) {
      std::memcpy(m, I3D_system_matrix[i], sizeof(float) * static_cast<std::size_t>(k));
      if (I3D_system_matrix[i][i] < 0) ++is.negative_diagonals;
    }
    return;
  }
  const float* m = g_matrices + is.matrix;
  for (int i = 0; i < k; ++i, m += k) {
    std::memcpy(I3D_system_matrix[i], m, sizeof(float) * static_cast<std::size_t>(k));
  }
  // Each solve reports its matrix as building it did.
  TAMotion_Diagnostics& d = World().diagnostics;
  for (int i = 0; i < is.negative_diagonals; ++i) {
    Diagnose(d.matrix_text, sizeof d.matrix_text, d.matrix_count, "FEHLER: Negatives Diagonalelement in A!");
  }
}

}  // namespace

void SolveContactIslands() {
  TAMotion_PhysicsWorld& w = World();
  TAMotion_SolverArrays& s = w.solver;
  const int n = static_cast<int>(std::min<std::size_t>(w.contacts.size(), kMaxContacts));
  if (g_island_rows != n) FindIslands(n);
  for (int i = 0; i < n; ++i) {
    g_b[i] = s.b[i];
    g_f[i] = 0;
    g_a[i] = g_b[i];
  }
  for (int r = 0; r < g_island_count; ++r) {
    Island& is = g_islands[r];
    const int* rows = g_order + is.start;
    const int k = is.count;
    // Nothing approaches: nothing to drive.
    bool approaching = false;
    for (int p = 0; p < k; ++p) approaching |= g_b[rows[p]] < 0;
    if (!approaching) continue;
    for (int p = 0; p < k; ++p) s.b[p] = g_b[rows[p]];
    LoadIslandMatrix(is);
    g_lu_list = &is.lu_head;
    SolveImpulses(k);
    g_lu_list = nullptr;
    for (int p = 0; p < k; ++p) {
      g_f[rows[p]] = s.f[p];
      g_a[rows[p]] = s.a[p];
    }
  }
  for (int i = 0; i < n; ++i) {
    s.b[i] = g_b[i];
    s.f[i] = g_f[i];
    s.a[i] = g_a[i];
  }
}

void SolveAllContacts() {
  ContactVelocities();
  ForgetContactIslands();
  SolveContactIslands();
}

}  // namespace tamotion
