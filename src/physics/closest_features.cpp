// The closest-feature walk. Each state tests one feature against the Voronoi
// region of the other, using the planes stored in the topology, and either
// moves to a neighbour (0), or finishes apart (1) or touching (-1).
#include "physics/closest_features.h"

#include <vector>

#include "physics/body.h"

namespace tamotion {

// Finds the closest features (vertex, edge or face) of two hulls, and from them the gap, a contact
// point on each body and a normal. Query brings the bodies into each other's frames and calls a
// State function for the current pair of types; each call moves one side to another feature or
// ends the walk, and Query then turns the result into world axes. The cached entry points supply
// starting features and store the final ones in the world's pair cache. The evaluation count and
// edge-face scratch arrays are shared globals, so queries must not overlap.
cMatrix RigidInverse(const cMatrix& m) {
  cMatrix r = Transposed(m);
  r.t = Scale(-1, Rotate(r, m.t));
  return r;
}

cMatrix Compose(const cMatrix& a, const cMatrix& b) {
  cMatrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R(r, i, j) = R(a, i, 0) * R(b, 0, j) + R(a, i, 1) * R(b, 1, j) + R(a, i, 2) * R(b, 2, j);
    }
  }
  r.t = Apply(a, b.t);
  return r;
}

namespace {

int g_evaluations = 0;

// A state result besides 0 (moved), 1 (apart) and -1 (touching): the state
// could not finish; the query ends as a walk that did not finish.
constexpr int kWalkStuck = 2;

// Side 0 is A, side 1 is B. T(s) takes a point of side s into the other side's frame.
struct Walk {
  const TAMotion_HullTopology* top[2];
  const cMatrix* t[2];
  cMatrix made[2];  // the transforms of a pair of bodies
  const cMatrix& T(int s) const { return *t[s]; }
  TAMotion_Feature* f[2];
  // Vertex and edge caches, one per direction.
  const TAMotion_Vertex* vkey[2] = {nullptr, nullptr};
  // Holds one vertex per side in the other side's frame. It does not go stale, because a Walk
  // serves one query and its transforms are fixed before the first state.
  cVector vpos[2];
  const TAMotion_Edge* ekey[2] = {nullptr, nullptr};
  cVector etail[2], ehead[2], edir[2];
  // A's vertices already in B's frame, by index (none: count 0).
  const cVector* known = nullptr;
  uint32_t known_count = 0;
  // Results of a finished state, each point in its own body's frame.
  cVector p[2];
  float distance = 0;
  // VF / FV: the face and the side owning it; EF / FE: the contact point in the face's frame.
  const TAMotion_Face* face = nullptr;
  cVector contact{0, 0, 0};

  bool Known(int s, const TAMotion_Vertex* v) const {
    // The cast turns a negative index into a huge one, which fails the test. known is indexed by
    // v->index, so that index must be the vertex's place in the topology's vertex list.
    return s == 0 && static_cast<uint32_t>(v->index) < known_count;
  }
  // A point of side s in the other side's frame, not cached.
  cVector Point(int s, const TAMotion_Vertex* v) const {
    return Known(s, v) ? known[v->index] : Apply(T(s), v->position);
  }
  const cVector& Vertex(int s, const TAMotion_Vertex* v) {
    if (Known(s, v)) return known[v->index];
    if (vkey[s] != v) {
      vkey[s] = v;
      vpos[s] = Apply(T(s), v->position);
    }
    return vpos[s];
  }
  [[gnu::always_inline]] void Edge(int s, const TAMotion_Edge* e) {
    if (ekey[s] != e) {
      ekey[s] = e;
      etail[s] = Point(s, e->tail);
      ehead[s] = Point(s, e->head);
      // edir spans the whole edge and is not normalized, so positions along it are fractions from
      // 0 at the tail to 1 at the head.
      edir[s] = Sub(ehead[s], etail[s]);
    }
  }
};

float FaceValue(const TAMotion_Face* f, const cVector& x) { return Dot(f->normal, x) + f->offset; }
cVector At(const cVector& t, const cVector& d, float s) { return Add(t, Scale(s, d)); }
bool Same(const cVector& a, const cVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A result of 1 with no gap is touching: apart always means a positive distance.
int Apart(Walk& w, float d) {
  w.distance = d;
  return d > 0 ? 1 : -1;
}

// A vertex's cone plane is negative for points outside its region, and the walk then moves to that
// plane's neighbour. If each vertex lies in the other's region, they are the closest pair. q1 and
// v2->position are both in B's frame, so their distance can be taken directly.
[[gnu::always_inline]] inline int StateVV(Walk& w) {
  auto* v1 = static_cast<TAMotion_Vertex*>(w.f[0]);
  auto* v2 = static_cast<TAMotion_Vertex*>(w.f[1]);
  const cVector q2 = w.Vertex(1, v2);
  for (const TAMotion_ConeEntry& c : v1->cone) {
    if (PlaneValue(*c.plane, q2) < 0) {
      w.f[0] = c.neighbour;
      return 0;
    }
  }
  const cVector q1 = w.Vertex(0, v1);
  for (const TAMotion_ConeEntry& c : v2->cone) {
    if (PlaneValue(*c.plane, q1) < 0) {
      w.f[1] = c.neighbour;
      return 0;
    }
  }
  w.p[0] = v1->position;
  w.p[1] = v2->position;
  return Apart(w, Length(Sub(q1, v2->position)));
}

// The states are inlined into the dispatch, which names their side as a
// constant: each side gets its own code, and a query makes no calls.

// Vertex of side sv against an edge of the other side.
[[gnu::always_inline]] inline int StateVE(Walk& w, int sv) {
  const int se = 1 - sv;
  auto* v = static_cast<TAMotion_Vertex*>(w.f[sv]);
  auto* e = static_cast<TAMotion_Edge*>(w.f[se]);
  const cVector q = w.Vertex(sv, v);
  // Edge planes have the opposite sign to the cone planes: positive is outside the edge's region.
  // right is null where the edge has no second face.
  if (PlaneValue(e->tail_plane, q) > 0) {
    w.f[se] = e->tail;
    return 0;
  }
  if (PlaneValue(e->head_plane, q) > 0) {
    w.f[se] = e->head;
    return 0;
  }
  if (PlaneValue(e->left_plane, q) > 0) {
    w.f[se] = e->left;
    return 0;
  }
  if (e->right && PlaneValue(e->right_plane, q) > 0) {
    w.f[se] = e->right;
    return 0;
  }
  w.Edge(se, e);
  const cVector t = w.etail[se], d = w.edir[se];
  const cVector h = w.ehead[se];
  float lo = 0, hi = 1;
  TAMotion_Edge* nlo = nullptr;
  TAMotion_Edge* nhi = nullptr;
  // Clips the edge to the vertex's region, kept as the fractions lo to hi. Plane values of -1 at
  // the tail and 3 at the head raise lo to -1 / (-1 - 3) = 0.25; 3 and -1 lower hi to 0.75. nlo
  // and nhi remember which neighbour set each limit.
  for (const TAMotion_ConeEntry& c : v->cone) {
    const float a = PlaneValue(*c.plane, t);
    const float b = PlaneValue(*c.plane, h);
    if (a < 0 && b < 0) {
      w.f[sv] = c.neighbour;
      return 0;
    }
    bool moved = false;
    if (a < 0) {
      const float x = a / (a - b);
      if (x > lo) {
        lo = x;
        nlo = c.neighbour;
        moved = true;
      }
    } else if (b < 0) {
      const float x = a / (a - b);
      if (x < hi) {
        hi = x;
        nhi = c.neighbour;
        moved = true;
      }
    }
    if (moved && lo > hi) {
      if (nlo == nhi) {
        w.f[sv] = nlo;
        return 0;
      }
      break;
    }
  }
  // If the distance to v already grows at lo, the edge's nearest point lies before lo, across the
  // plane of nlo, so v gives way to that neighbour. The test at hi mirrors this for a distance
  // still falling there.
  if (nlo) {
    const cVector P = At(t, d, lo);
    if (Same(P, v->position)) {
      w.p[sv] = v->position;
      w.p[se] = q;
      w.distance = 0;
      return -1;
    }
    if (Dot(d, Sub(P, v->position)) > 0) {
      w.f[sv] = nlo;
      return 0;
    }
  }
  if (nhi) {
    const cVector P = At(t, d, hi);
    if (Same(P, v->position)) {
      w.p[sv] = v->position;
      w.p[se] = q;
      w.distance = 0;
      return -1;
    }
    if (Dot(d, Sub(P, v->position)) < 0) {
      w.f[sv] = nhi;
      return 0;
    }
  }
  const cVector et = e->tail->position;
  // Projects q on the edge's line, which needs direction to be of unit length. Nothing is clamped,
  // as the tail and head planes have already placed q between the ends.
  const cVector on = At(et, e->direction, Dot(e->direction, Sub(q, et)));
  w.p[sv] = v->position;
  w.p[se] = on;
  return Apart(w, Length(Sub(on, q)));
}

// Vertex of side sv against a face of the other side.
[[gnu::always_inline]] inline int StateVF(Walk& w, int sv) {
  const int sf = 1 - sv;
  auto* v = static_cast<TAMotion_Vertex*>(w.f[sv]);
  auto* f = static_cast<TAMotion_Face*>(w.f[sf]);
  w.face = f;
  const cVector q = w.Vertex(sv, v);
  float worst = 0;
  TAMotion_Edge* out = nullptr;
  for (const auto& c : f->cone) {
    const float x = PlaneValue(*c->plane, q);
    if (x < worst) {
      worst = x;
      out = c->neighbour;
    }
  }
  if (out) {
    w.f[sf] = out;
    return 0;
  }
  const float d = FaceValue(f, q);
  w.p[sv] = v->position;
  if (d == 0) {
    w.p[sf] = q;
    w.distance = 0;
    return -1;
  }
  // v has to be at least as near to the face's plane as its neighbours. With d = 2 and a neighbour
  // at 1, the walk moves to the edge joining them; behind the plane, d = -1 and a neighbour at
  // -0.5 do the same.
  for (const TAMotion_ConeEntry& c : v->cone) {
    TAMotion_Edge* e = c.neighbour;
    const TAMotion_Vertex* far = e->tail == v ? e->head : e->tail;
    const float h = FaceValue(f, w.Point(sv, far));
    if ((d < 0 && h > d) || (d > 0 && h < d)) {
      w.f[sv] = e;
      return 0;
    }
  }
  if (d > 0) {
    w.p[sf] = Sub(q, Scale(d, f->normal));
    w.distance = d;
    return 1;
  }
  const TAMotion_HullTopology* ft = w.top[sf];
  if (ft->faces.size() == 1) {
    // An open sheet: the vertex's body is apart only if all of it lies behind the sheet.
    float best = -1e30f;
    cVector at = q;
    const TAMotion_Vertex* bv = v;
    // Looks for the highest vertex over the sheet's plane. At 0 or above, the body reaches the
    // plane and counts as touching; a highest value of -0.2 means it is 0.2 apart on the back
    // side.
    for (const auto& u : w.top[sv]->vertices) {
      const cVector y = w.Point(sv, u.get());
      const float x = FaceValue(f, y);
      if (x > best) {
        best = x;
        at = y;
        bv = u.get();
      }
    }
    if (best >= 0) {
      w.p[sf] = Sub(at, Scale(best, f->normal));
      w.p[sv] = bv->position;
      w.distance = 0;
      return -1;
    }
    w.p[sv] = bv->position;
    w.p[sf] = Sub(at, Scale(best, f->normal));
    w.distance = -best;
    return 1;
  }
  // v is behind f. If it is in front of another face, the walk continues at the face with the
  // largest value; otherwise v is not outside any face, and m, zero or negative, is the shallowest
  // depth.
  float m = d;
  const TAMotion_Face* best = f;
  for (const auto& g : ft->faces) {
    const float x = FaceValue(g.get(), q);
    if (x > m) {
      m = x;
      best = g.get();
    }
  }
  if (m > 0) {
    w.f[sf] = const_cast<TAMotion_Face*>(best);
    return 0;
  }
  w.p[sf] = Sub(q, Scale(m, best->normal));
  w.distance = m;
  return -1;
}

// Edge g (tail t, direction d, already in the frame of edge e of side se)
// against e's region.
[[gnu::always_inline]] inline int ClipEdgeByEdge(Walk& w, int se, const cVector& t, const cVector& h,
                                                 const cVector& d) {
  // Clips the other side's edge to the region of e. Returns 1 if e stays, 0 if the walk moved to a
  // neighbour of e, and -1 on touching, with w.contact in e's own frame.
  auto* e = static_cast<TAMotion_Edge*>(w.f[se]);
  float lo = 0, hi = 1;
  TAMotion_Feature* nlo = nullptr;
  TAMotion_Feature* nhi = nullptr;
  TAMotion_Vertex* vlo = nullptr;
  TAMotion_Vertex* vhi = nullptr;
  float vlo_at = 0, vhi_at = 1;
  auto touching = [&](const cVector& pt) {
    w.contact = pt;
    w.distance = 0;
    return -1;
  };
  // Vertex derivative tests; 1 when nothing replaced e.
  auto vertex_low = [&](TAMotion_Vertex* v, float at, int* r) {
    const cVector P = At(t, d, at);
    const cVector q = Sub(P, v->position);
    if (IsZero(q)) {
      *r = touching(P);
      return false;
    }
    if (Dot(d, q) > 0) {
      w.f[se] = v;
      *r = 0;
      return false;
    }
    return true;
  };
  auto vertex_high = [&](TAMotion_Vertex* v, float at, int* r) {
    const cVector P = At(t, d, at);
    const cVector q = Sub(P, v->position);
    if (IsZero(q)) {
      *r = touching(P);
      return false;
    }
    if (Dot(d, q) < 0) {
      w.f[se] = v;
      *r = 0;
      return false;
    }
    return true;
  };
  bool empty = false;
  // Tail and head planes.
  for (int k = 0; k < 2; ++k) {
    const TAMotion_Plane& pl = k == 0 ? e->tail_plane : e->head_plane;
    TAMotion_Vertex* vx = k == 0 ? e->tail : e->head;
    // The sign is turned round, so here zero or more is inside, while the fractions come out as in
    // StateVE.
    const float a = -PlaneValue(pl, t);
    const float b = -PlaneValue(pl, h);
    if (a < 0 && b < 0) {
      w.f[se] = vx;
      return 0;
    }
    if (a >= 0 && b < 0) {
      const float c = a / (a - b);
      if (c < hi) {
        hi = c;
        nhi = vhi = vx;
        vhi_at = c;
      }
    } else if (a < 0 && b >= 0) {
      const float c = a / (a - b);
      if (c > lo) {
        lo = c;
        nlo = vlo = vx;
        vlo_at = c;
      }
    }
  }
  empty = lo > hi;
  for (int k = 0; k < 2 && !empty; ++k) {
    TAMotion_Face* fc = k == 0 ? e->left : e->right;
    if (!fc) continue;
    const TAMotion_Plane& pl = k == 0 ? e->left_plane : e->right_plane;
    const float a = -PlaneValue(pl, t);
    const float b = -PlaneValue(pl, h);
    if (a < 0 && b < 0) {
      int r = 0;
      // These use the limits of the tail and head planes, which vlo and vhi keep even after a face
      // plane replaced nlo or nhi. If one of those vertices is nearer, it is taken before the
      // face.
      if (vlo && !vertex_low(vlo, vlo_at, &r)) return r;
      if (vhi && !vertex_high(vhi, vhi_at, &r)) return r;
      w.f[se] = fc;
      return 0;
    }
    if (a >= 0 && b < 0) {
      const float c = a / (a - b);
      if (c < hi) {
        hi = c;
        nhi = fc;
        empty = hi < lo;
      }
    } else if (a < 0 && b >= 0) {
      const float c = a / (a - b);
      if (c > lo) {
        lo = c;
        nlo = fc;
        empty = lo > hi;
      }
    }
  }
  if (empty) {
    if (!nhi) {
      w.f[se] = nlo;
      return 0;
    }
    if (nlo->type == kFeatureFace && nhi->type == kFeatureFace) {
      auto* L = static_cast<TAMotion_Face*>(nlo);
      const float m = FaceValue(L, t);
      const float l = FaceValue(L, h);
      // s is the height over L at lo. With m = 2, l = 0 and lo = 0.5 it is 1 and still falling, so
      // the walk goes on to nhi; a rising height goes to nlo. Below the plane the choice is
      // reversed.
      const float s = m + lo * (l - m);
      if (s == 0) return touching(At(t, d, lo));
      if (s > 0) {
        w.f[se] = m >= l ? nhi : nlo;
      } else {
        w.f[se] = m > l ? nlo : nhi;
      }
      return 0;
    }
    if (nlo->type == kFeatureFace) {
      auto* H = static_cast<TAMotion_Vertex*>(nhi);
      const cVector q = Sub(At(t, d, hi), H->position);
      if (IsZero(q)) return touching(H->position);
      w.f[se] = Dot(d, q) > 0 ? nlo : nhi;
      return 0;
    }
    auto* L = static_cast<TAMotion_Vertex*>(nlo);
    const cVector q = Sub(At(t, d, lo), L->position);
    if (IsZero(q)) return touching(L->position);
    w.f[se] = Dot(d, q) >= 0 ? nlo : nhi;
    return 0;
  }
  int r = 0;
  if (nlo) {
    if (nlo->type == kFeatureVertex) {
      if (!vertex_low(static_cast<TAMotion_Vertex*>(nlo), lo, &r)) return r;
    } else {
      auto* F = static_cast<TAMotion_Face*>(nlo);
      const float s = FaceValue(F, At(t, d, lo));
      if (s == 0) return touching(At(t, d, lo));
      // The sign makes this the change in distance to the plane, whichever side the edge is on. A
      // distance growing from lo onwards means the face side is nearer.
      if ((s > 0 ? 1.0f : -1.0f) * Dot(F->normal, d) > 0) {
        w.f[se] = nlo;
        return 0;
      }
    }
  }
  if (nhi) {
    if (nhi->type == kFeatureVertex) {
      if (!vertex_high(static_cast<TAMotion_Vertex*>(nhi), hi, &r)) return r;
    } else {
      auto* F = static_cast<TAMotion_Face*>(nhi);
      const float s = FaceValue(F, At(t, d, hi));
      if (s == 0) return touching(At(t, d, hi));
      if ((s > 0 ? 1.0f : -1.0f) * Dot(F->normal, d) < 0) {
        w.f[se] = nhi;
        return 0;
      }
    }
  }
  return 1;
}

[[gnu::always_inline]] inline int StateEE(Walk& w) {
  auto* e1 = static_cast<TAMotion_Edge*>(w.f[0]);
  auto* e2 = static_cast<TAMotion_Edge*>(w.f[1]);
  w.Edge(0, e1);
  // Each edge is clipped in the frame of the other, and the second clip runs only if the first
  // left e2 in place. A contact is found in one side's frame and carried to the other by T.
  int r = ClipEdgeByEdge(w, 1, w.etail[0], w.ehead[0], w.edir[0]);
  if (r == 0) return 0;
  if (r < 0) {
    w.p[1] = w.contact;
    w.p[0] = Apply(w.T(1), w.contact);
    return -1;
  }
  w.Edge(1, e2);
  r = ClipEdgeByEdge(w, 0, w.etail[1], w.ehead[1], w.edir[1]);
  if (r == 0) return 0;
  if (r < 0) {
    w.p[0] = w.contact;
    w.p[1] = Apply(w.T(0), w.contact);
    return -1;
  }
  const cVector u1 = e1->direction;
  const cVector u2 = Normalized(w.edir[1]);
  const float c = Dot(u1, u2);
  const cVector rr = Sub(w.etail[1], e1->tail->position);
  // c is the cosine between the edges, so den is 0 when they are parallel, and then the tail of e1
  // serves. Otherwise s is the distance along e1 to the nearest point of e2's line. At right
  // angles, rr = (3, 0, 4) and u1 = (1, 0, 0) give s = 3, cut to 2 on an edge of length 2.
  const float den = 1 - c * c;
  cVector p1 = e1->tail->position;
  if (den != 0) {
    float s = Dot(rr, Sub(u1, Scale(c, u2))) / den;
    s = s < 0 ? 0 : (s > e1->length ? e1->length : s);
    p1 = At(p1, u1, s);
  }
  const cVector p1b = Apply(w.T(0), p1);
  const cVector t2 = e2->tail->position;
  const cVector p2 = At(t2, e2->direction, Dot(e2->direction, Sub(p1b, t2)));
  w.p[0] = p1;
  w.p[1] = p2;
  return Apart(w, Length(Sub(p2, p1b)));
}

// Scratch for StateEF, one slot per boundary entry of a face. The arrays only grow and are reused,
// so g_params belongs to the current face only where the code is 2 or 3.
std::vector<int32_t> g_codes;
std::vector<float> g_params;

// Edge of side se against a face of the other side.
[[gnu::always_inline]] inline int StateEF(Walk& w, int se) {
  const int sf = 1 - se;
  auto* e = static_cast<TAMotion_Edge*>(w.f[se]);
  auto* F = static_cast<TAMotion_Face*>(w.f[sf]);
  w.face = F;
  const std::size_t n = F->cone.size();
  if (g_codes.size() < n) {
    g_codes.resize(n);
    g_params.resize(n);
  }
  w.Edge(se, e);
  const cVector t = w.etail[se], h = w.ehead[se], d = w.edir[se];
  float lo = 0, hi = 1;
  TAMotion_FaceConeEntry* low = nullptr;
  TAMotion_FaceConeEntry* high = nullptr;
  TAMotion_FaceConeEntry* excl = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    TAMotion_FaceConeEntry* c = F->cone[i].get();
    const float a = PlaneValue(*c->plane, t);
    const float b = PlaneValue(*c->plane, h);
    // Code 0 means the edge lies inside this boundary plane, 1 wholly outside, 2 that it enters at
    // the stored fraction, 3 that it leaves there. Values 2 and -2 give code 3 at 0.5. The codes
    // are read back by cur->index, so an entry's index must be its place in the cone.
    if (a >= 0 && b >= 0) {
      g_codes[i] = 0;
    } else if (a < 0 && b < 0) {
      g_codes[i] = 1;
      excl = c;
    } else if (a < 0) {
      const float x = a / (a - b);
      g_codes[i] = 2;
      g_params[i] = x;
      if (x > lo) {
        lo = x;
        low = c;
      }
    } else {
      const float x = a / (a - b);
      g_codes[i] = 3;
      g_params[i] = x;
      if (x < hi) {
        hi = x;
        high = c;
      }
    }
  }
  if (!excl && lo <= hi) {
    const float dt = FaceValue(F, t), dh = FaceValue(F, h);
    // Heights over the face's plane at the ends of the clipped edge; a change of sign means the
    // edge goes through the face. With dt = 1, dh = -1, lo = 0 and hi = 0.75, dhi is -0.5, and the
    // contact is the point at hi moved back to the plane.
    const float dl = dt + lo * (dh - dt), dhi = dt + hi * (dh - dt);
    if (dl > 0 && dhi <= 0) {
      w.contact = Sub(At(t, d, hi), Scale(dhi, F->normal));
      w.distance = dhi;
      return -1;
    }
    if (dl <= 0 && dhi >= 0) {
      w.contact = Sub(At(t, d, lo), Scale(dl, F->normal));
      w.distance = dl;
      return -1;
    }
    // Both ends are on one side, so the walk leaves by the nearer end: to the boundary edge that
    // set the limit there, or to the edge's own end vertex if nothing clipped it.
    if ((dl > 0 && dt <= dh) || (dl < 0 && dt >= dh)) {
      if (low) {
        w.f[sf] = low->neighbour;
      } else {
        w.f[se] = e->tail;
      }
    } else if (high) {
      w.f[sf] = high->neighbour;
    } else {
      w.f[se] = e->head;
    }
    return 0;
  }
  // The edge misses the face, so the walk follows the face's boundary. Without an edge that shuts
  // it out wholly, it starts at the limit that cuts away more: lo = 0.9 and hi = 0.6 cut 0.9 and
  // 0.4, so low is taken. With lo > hi, the chosen limit has been set, so cur is not null.
  TAMotion_FaceConeEntry* cur = excl ? excl : (lo + hi > 1 ? low : high);
  TAMotion_FaceConeEntry* prev = cur;
  bool moved = false;
  // On a sound face the walk turns back or settles before it has gone round
  // the ring once; a face that meets itself across an edge can send it round
  // for ever.
  for (std::size_t moves = 0;; ++moves) {
    if (moves > n) return kWalkStuck;
    TAMotion_Edge* p = cur->neighbour;
    const int code = g_codes[static_cast<std::size_t>(cur->index)];
    if (code == 0) break;
    // a0 to a1 is the stretch of the edge outside this boundary plane: up to the entry for code 2,
    // from the exit for code 3, the whole edge for code 1.
    float a0 = 0, a1 = 1;
    if (code == 2) a1 = g_params[static_cast<std::size_t>(cur->index)];
    if (code == 3) a0 = g_params[static_cast<std::size_t>(cur->index)];
    TAMotion_Vertex* vlo = nullptr;
    TAMotion_Vertex* vhi = nullptr;
    // +1 towards the tail, -1 towards the head, 0 stop, 2 settled on p.
    int go = 2;
    for (int k = 0; k < 2 && go == 2; ++k) {
      const TAMotion_Plane& pl = k == 0 ? p->tail_plane : p->head_plane;
      TAMotion_Vertex* vx = k == 0 ? p->tail : p->head;
      const int toward = k == 0 ? 1 : -1;
      const float x0 = -PlaneValue(pl, t);
      const float x1 = -PlaneValue(pl, h);
      bool limit = false;
      if (x0 < 0 && x1 < 0) {
        go = toward;
        break;
      }
      if (x0 >= 0 && x1 < 0) {
        const float c = x0 / (x0 - x1);
        if (c < a1) {
          a1 = c;
          vhi = vx;
          limit = true;
        }
      } else if (x0 < 0 && x1 >= 0) {
        const float c = x0 / (x0 - x1);
        if (c > a0) {
          a0 = c;
          vlo = vx;
          limit = true;
        }
      }
      if (limit && a0 > a1) go = moved ? 0 : toward;
    }
    if (go == 2) {
      if (vlo && Dot(Sub(At(t, d, a0), vlo->position), d) > 0) {
        moved = true;
        go = vlo == p->tail ? 1 : -1;
      } else if (!vhi || Dot(Sub(At(t, d, a1), vhi->position), d) >= 0) {
        w.f[sf] = p;
        return 0;
      } else {
        moved = true;
        go = vhi == p->tail ? 1 : -1;
      }
    }
    if (go == 0) break;
    const bool left_is_f = p->left == F;
    // Towards the tail is the previous entry when p runs along F.
    TAMotion_FaceConeEntry* next = (go == 1) == left_is_f ? cur->previous : cur->next;
    // Turning back to the entry just left means that the nearest place is the corner the two
    // boundary edges share.
    if (next == prev) break;
    prev = cur;
    cur = next;
  }
  TAMotion_Edge* p = cur->neighbour;
  // Finds the corner shared with the previous entry. When F is on p's left, p's head meets the
  // next entry and its tail the previous one; otherwise the ends swap.
  const bool from_next = prev != cur && prev == cur->next;
  const bool left_is_f = p->left == F;
  w.f[sf] = (from_next == left_is_f) ? p->head : p->tail;
  return 0;
}

}  // namespace

int LastEvaluationCount() { return g_evaluations; }

namespace {

// With a level triangle for B, the inverse of matrix A and A's vertices in
// world axes may come from the caller, who keeps them for many triangles.
float Query(const TAMotion_HullTopology* a, const TAMotion_HullTopology* b, const cMatrix& ma,
            const cMatrix& mb, const cMatrix* inverse, const std::vector<cVector>* known, FeaturePair& pair,
            cVector& pa, cVector& pb, cVector& n, cVector& x) {
  x = V(0, 0, 0);
  n = V(0, 0, 0);
  pair.type = kPairNone;
  g_evaluations = 0;
  Walk w;
  w.top[0] = a;
  w.top[1] = b;
  // A topology without a hull is a triangle given in world axes, so A's matrix and its inverse are
  // the two transforms. The table of known vertices fits only this case, since it holds world
  // positions.
  if (b->hull) {
    w.made[0] = Compose(RigidInverse(mb), ma);
    w.made[1] = RigidInverse(w.made[0]);
    w.t[0] = &w.made[0];
    w.t[1] = &w.made[1];
  } else {
    w.t[0] = &ma;
    if (inverse) {
      w.t[1] = inverse;
    } else {
      w.made[1] = RigidInverse(ma);
      w.t[1] = &w.made[1];
    }
    if (known) {
      w.known = known->data();
      w.known_count = static_cast<uint32_t>(known->size());
    }
  }
  w.f[0] = pair.feature_a;
  w.f[1] = pair.feature_b;
  int r = 0;
  int key = 0;
  while (r == 0 && g_evaluations < kMaxEvaluations) {
    ++g_evaluations;
    // An edge (1) against a face (2) gives 6. Face against face has no state, and the states do
    // not lead to it: with a face on one side, the other side moves only to edges or vertices.
    key = 4 * w.f[0]->type + w.f[1]->type;
    switch (key) {
      case 0: r = StateVV(w); break;
      case 1: r = StateVE(w, 0); break;
      case 2: r = StateVF(w, 0); break;
      case 4: r = StateVE(w, 1); break;
      case 5: r = StateEE(w); break;
      case 6: r = StateEF(w, 0); break;
      case 8: r = StateVF(w, 1); break;
      case 9: r = StateEF(w, 1); break;
      default: r = 0; break;
    }
  }
  pair.feature_a = w.f[0];
  pair.feature_b = w.f[1];
  if (r == 0 || r == kWalkStuck) {
    // The walk did not finish: reported as interpenetration with nothing else to go by.
    ++World().diagnostics.unfinished_walks;
    pa = ma.t;
    pb = mb.t;
    return -1.0f;
  }
  switch (key) {
    case 0:
    case 1:
    case 4:
    case 5:
      pair.type = key == 0 ? kPairVV : key == 1 ? kPairVE : key == 4 ? kPairEV : kPairEE;
      pa = Apply(ma, w.p[0]);
      pb = Apply(mb, w.p[1]);
      n = Normalized(Sub(pa, pb));
      break;
    case 2:
      pair.type = kPairVF;
      pa = Apply(ma, w.p[0]);
      pb = Apply(mb, w.p[1]);
      x = Apply(mb, w.face->first_vertex);
      n = Normalized(w.face->normal);
      break;
    case 8:
      pair.type = kPairFV;
      pa = Apply(ma, w.p[0]);
      pb = Apply(mb, w.p[1]);
      x = Apply(ma, w.face->first_vertex);
      n = Scale(-1, Normalized(w.face->normal));
      break;
    case 6: {
      pair.type = kPairEF;
      auto* e = static_cast<const TAMotion_Edge*>(w.f[0]);
      const cVector d = Rotate(ma, e->direction);
      const cVector p0 = Apply(ma, e->tail->position);
      const float dd = Dot(d, d);
      // The normal points from the place on the edge's line nearest to A's origin towards that
      // origin, so it is square to the edge. A zero-length edge uses its tail.
      const float s = dd > 0 ? Dot(d, Sub(ma.t, p0)) / dd : 0;
      n = Normalized(Sub(ma.t, At(p0, d, s)));
      const cVector c = Apply(mb, w.contact);
      x = Apply(mb, w.face->first_vertex);
      // There is a single contact c, so the two points are set 1 mm to either side of it along n.
      pa = At(c, n, 0.001f);
      pb = At(c, n, -0.001f);
      break;
    }
    case 9: {
      pair.type = kPairFE;
      n = Normalized(Rotate(ma, Scale(-1, w.face->normal)));
      x = Apply(ma, w.face->first_vertex);
      const cVector c = Apply(ma, w.contact);
      pa = At(c, n, 0.001f);
      pb = At(c, n, -0.001f);
      break;
    }
    default:
      break;
  }
  // Touching returns -1 whatever the depth; w.distance is passed on only for a gap.
  return r > 0 ? w.distance : -1.0f;
}

}  // namespace

float ClosestFeatures(const TAMotion_HullTopology* a, const TAMotion_HullTopology* b, const cMatrix& ma,
                      const cMatrix& mb, FeaturePair& pair, cVector& pa, cVector& pb, cVector& n,
                      cVector& x) {
  return Query(a, b, ma, mb, nullptr, nullptr, pair, pa, pb, n, x);
}

// Does the per-body work once for many triangles. q keeps copies, so this has to be called again
// after the body has moved. A null a leaves no vertices, and the cache entry is looked up by the
// first query.
void BeginTriangleQueries(TriangleQueries& q, int32_t key, const TAMotion_HullTopology* a,
                          const cMatrix& ma) {
  q.key = key;
  q.entry = nullptr;
  q.matrix = ma;
  q.inverse = RigidInverse(ma);
  q.vertices.resize(a ? a->vertices.size() : 0);
  for (std::size_t i = 0; i < q.vertices.size(); ++i) q.vertices[i] = Apply(ma, a->vertices[i]->position);
}

float ClosestFeaturesToTriangle(TriangleQueries& q, const TAMotion_HullTopology* a,
                                const TAMotion_HullTopology* t, FeaturePair& out, cVector& pa, cVector& pb,
                                cVector& n, cVector& x) {
  const cMatrix mb = Identity();
  out = FeaturePair{};
  x = n = V(0, 0, 0);
  pa = q.matrix.t;
  pb = mb.t;
  g_evaluations = 0;
  if (!a || !t || a->vertices.empty() || t->faces.empty()) return kNothingToWalk;
  // The entry stays where it is while the world pass makes contacts.
  if (!q.entry) q.entry = World().pair_cache.FindOrAdd(q.key, kQueryTriangleKey);
  TAMotion_PairEntry* e = q.entry;
  // The entry's key does not name the triangle, so it may hold features of another one; each walk
  // therefore starts afresh.
  e->feature_a = a->vertices.front().get();
  e->feature_b = t->faces.front().get();
  FeaturePair pair{e->feature_a, e->feature_b, e->contact_type};
  const float g = Query(a, t, q.matrix, mb, &q.inverse, &q.vertices, pair, pa, pb, n, x);
  e->feature_a = pair.feature_a;
  e->feature_b = pair.feature_b;
  e->contact_type = pair.type;
  out = pair;
  return g;
}

float ClosestFeaturesCached(int32_t key_a, int32_t key_b, const TAMotion_HullTopology* a,
                            const TAMotion_HullTopology* b, const cMatrix& ma, const cMatrix& mb, FeaturePair& out,
                            cVector& pa, cVector& pb, cVector& n, cVector& x, int use_cache) {
  out = FeaturePair{};
  x = n = V(0, 0, 0);
  pa = ma.t;
  pb = mb.t;
  g_evaluations = 0;
  if (!a || !b || a->vertices.empty() || b->faces.empty()) return kNothingToWalk;
  TAMotion_PairEntry* e = World().pair_cache.FindOrAdd(key_a, key_b);
  // Starting from the last result keeps the walk short when the bodies have moved little. An empty
  // entry, or use_cache 0, starts from the first vertex of a and the first face of b; the result
  // is stored in either case.
  if (!e->feature_a || !use_cache) {
    e->feature_a = a->vertices.front().get();
    e->feature_b = b->faces.front().get();
  }
  FeaturePair pair{e->feature_a, e->feature_b, e->contact_type};
  const float g = ClosestFeatures(a, b, ma, mb, pair, pa, pb, n, x);
  e->feature_a = pair.feature_a;
  e->feature_b = pair.feature_b;
  e->contact_type = pair.type;
  out = pair;
  return g;
}

}  // namespace tamotion
