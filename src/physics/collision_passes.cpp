// The object pass (bodies against bodies) and the world pass (bodies against
// the level's triangles, which the game hands over through the world query).
#include "physics/collision_passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "physics/body.h"
#include "physics/closest_features.h"
#include "physics/contacts.h"

namespace tamotion {
namespace {

constexpr float kSamePoint = 1e-4f;  // m
constexpr uint32_t kSingleOrGroupObject = TAMOTION_SINGLE_OBJECT | TAMOTION_GROUP_OBJECT;

bool Has(const TAMotion_BodyRecord* b, uint32_t f) { return (b->flags & f) != 0; }

bool PlainGroupPart(const TAMotion_BodyRecord* b) {
  return Has(b, TAMOTION_GROUP) && !Has(b, TAMOTION_BREAKABLE | kSingleOrGroupObject);
}

bool ClassAllows(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b) {
  const int ca = std::clamp(a->cls, 0, kClassCount - 1);
  const int cb = std::clamp(b->cls, 0, kClassCount - 1);
  return World().globals.class_matrix[ca][cb] != 0;
}

cVector PointVelocity(const TAMotion_BodyRecord* b, const cVector& p) {
  return Add(b->velocity, Cross(b->angular_velocity, Sub(p, b->position())));
}

bool SamePoint(const cVector& a, const cVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool Same3(const cVector* t, const cVector& a, const cVector& b, const cVector& c) {
  return SamePoint(t[0], a) && SamePoint(t[1], b) && SamePoint(t[2], c);
}

// The bounding spheres, grown by the step's travel, do not meet. PairTest
// asks first; the object pass asks before its dearer tests, which decide
// nothing for such a pair.
bool OutOfReach(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b, float dt) {
  const float reach = dt * a->speed + a->radius + dt * b->speed + b->radius;
  const cVector d = Sub(a->position(), b->position());
  return reach * reach < Dot(d, d);
}

bool InCell(const TAMotion_BodyRecord* b, const TAMotion_SectorCell* c) {
  return c && b->sector_x == c->x && b->sector_z == c->z;
}

// An embedded resting body would be pushed out of the level by the contact: it is pinned instead.
void WakeOrPin(TAMotion_BodyRecord* b) {
  if (Has(b, TAMOTION_RIGID)) return;
  if (Has(b, TAMOTION_ACTIVE) || Has(b, kSingleOrGroupObject) || WorldContacts(b, 0, 0) != 2) {
    b->flags |= TAMOTION_ACTIVE;
  } else {
    b->flags |= TAMOTION_RIGID;
  }
}

// A vertex resting on a face is one point of a face resting on a face: the
// vertices joined to it by edges that lie as near the face, inside its region,
// get their own vertex-face contacts in the same step. One point alone would
// let the body tip about it and sink into the other before the walk finds the
// next one. Near the region is near enough, as in tracking.
int FaceNeighbourContacts(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, const FeaturePair& pair,
                          const cVector& N, const cVector& n, float dt) {
  const bool vertex_of_a = pair.type == kPairVF;
  TAMotion_BodyRecord* vb = vertex_of_a ? a : b;  // owns the vertex
  TAMotion_BodyRecord* fb = vertex_of_a ? b : a;  // owns the face
  const auto* face = static_cast<const TAMotion_Face*>(vertex_of_a ? pair.feature_b : pair.feature_a);
  auto* start = static_cast<TAMotion_Vertex*>(vertex_of_a ? pair.feature_a : pair.feature_b);
  if (!face || !start || IsZero(face->normal)) return 0;
  const float eps = World().globals.collision_eps;
  const cMatrix to_face = RigidInverse(fb->matrix);
  std::vector<TAMotion_Vertex*> seen{start}, todo{start};
  int made = 0;
  while (!todo.empty()) {
    TAMotion_Vertex* v = todo.back();
    todo.pop_back();
    for (const TAMotion_ConeEntry& ce : v->cone) {
      TAMotion_Vertex* w = ce.neighbour->tail == v ? ce.neighbour->head : ce.neighbour->tail;
      if (std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
      seen.push_back(w);
      const cVector pw = Apply(vb->matrix, w->position);
      const cVector local = Apply(to_face, pw);
      bool inside = true;
      for (const auto& e : face->cone) inside = inside && PlaneValue(*e->plane, local) >= -eps;
      const float g = Dot(face->normal, local) + face->offset;
      if (!inside || !(g > 0)) continue;
      const cVector on = Apply(fb->matrix, Sub(local, Scale(g, face->normal)));
      const cVector pa = vertex_of_a ? pw : on;
      const cVector pb = vertex_of_a ? on : pw;
      const cVector rel = Sub(PointVelocity(a, pa), PointVelocity(b, pb));
      if (!(eps - 0.2f * dt * Dot(rel, n) > g)) continue;
      todo.push_back(w);
      FeaturePair p = pair;
      (vertex_of_a ? p.feature_a : p.feature_b) = w;
      if (ContactExists(a, b, p.feature_a, p.feature_b)) continue;
      if (!AddObjectContact(a, b, p, N, n, g, pa, pb)) return made;
      ++made;
    }
  }
  return made;
}

// Level triangles written out as topologies, kept by their points: a body
// meets the same few triangles step after step, and neighbouring bodies share
// them. Each stands in for the query triangle while one triangle is tested;
// what a walk leaves in it is used before the next triangle.
struct KeptTriangle {
  bool valid = false;
  uint32_t key[9] = {};
  TAMotion_TriangleTopology topology;
  cVector normal{0, 0, 0};
};
constexpr std::size_t kKeptTriangles = 1024;

// The topology of the triangle abc, or null when it has no normal.
TAMotion_TriangleTopology* KeptTopology(const cVector& a, const cVector& b, const cVector& c,
                                        cVector* normal) {
  static std::array<std::unique_ptr<KeptTriangle>, kKeptTriangles> kept;
  uint32_t key[9];
  std::memcpy(key, &a, sizeof a);
  std::memcpy(key + 3, &b, sizeof b);
  std::memcpy(key + 6, &c, sizeof c);
  // Round coordinates have their low bits zero: the mix moves the high bits down.
  uint64_t h = 0;
  for (uint32_t k : key) h = (h ^ k) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  std::unique_ptr<KeptTriangle>& e = kept[(h >> 32) % kKeptTriangles];
  if (e && e->valid && std::memcmp(e->key, key, sizeof key) == 0) {
    *normal = e->normal;
    return &e->topology;
  }
  if (!e) {
    e = std::make_unique<KeptTriangle>();
    BuildTriangleTopology(&e->topology);
  }
  // The topology stays even for a triangle without normal: walks of earlier
  // triangles may still name its features.
  e->valid = SetTriangle(&e->topology, a, b, c, &e->normal) != 0;
  if (!e->valid) return nullptr;
  std::memcpy(e->key, key, sizeof key);
  *normal = e->normal;
  return &e->topology;
}

}  // namespace

int SkipPair(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b) {
  if (!Has(a, TAMOTION_ACTIVE) && !Has(b, TAMOTION_ACTIVE) && !Has(a, TAMOTION_RIGID) && !Has(b, TAMOTION_RIGID)) {
    return 1;
  }
  if (Has(a, kSingleOrGroupObject) && Has(b, kSingleOrGroupObject)) return 1;
  if (!Has(a, TAMOTION_FRAGMENT)) {
    if (Has(b, TAMOTION_FRAGMENT) && Has(a, kSingleOrGroupObject)) return 1;
  } else if (Has(b, TAMOTION_FRAGMENT) || Has(b, kSingleOrGroupObject)) {
    return 1;
  }
  if (Has(a, TAMOTION_RIGID) && Has(b, TAMOTION_RIGID)) return 1;
  return 0;
}

int PairTest(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, float dt) {
  TAMotion_PhysicsWorld& w = World();
  if (!a->topology || !b->topology) return 0;
  if (OutOfReach(a, b, dt)) return 0;
  if (Has(a, TAMOTION_FRAGMENT) || Has(b, TAMOTION_FRAGMENT)) {
    if (w.fragment_tests >= w.globals.max_fragments) return 0;
    ++w.fragment_tests;
  }
  FeaturePair pair;
  cVector pa, pb, N, X;
  const float g = ClosestFeaturesCached(a->handle, b->handle, a->topology, b->topology, a->matrix, b->matrix, pair,
                                        pa, pb, N, X, 1);
  cVector n = N;
  if (pair.type == kPairVF) n = Normalized(Rotate(b->rotation, N));
  if (pair.type == kPairFV) n = Normalized(Rotate(a->rotation, N));
  if (g < 0) {
    WakeOrPin(a);
    WakeOrPin(b);
    AddSphereContact(a, b);
    if (!IsZero(X)) AddFaceContact(a, b, pa, pb, n);
  }
  // A walk that did not finish has no features to follow: the sphere contact is all it gets.
  if (pair.type == kPairNone) return 0;
  const cVector v = Sub(PointVelocity(a, pa), PointVelocity(b, pb));
  if (w.globals.collision_eps - 0.2f * dt * Dot(v, n) > g && !ContactExists(a, b, pair.feature_a, pair.feature_b)) {
    for (TAMotion_BodyRecord* k : {a, b}) {
      if (!Has(k, TAMOTION_ACTIVE) && !Has(k, kSingleOrGroupObject) && WorldContacts(k, 0, 0) == 2) {
        k->flags |= TAMOTION_RIGID;
      }
    }
    for (TAMotion_BodyRecord* k : {a, b}) {
      if (!Has(k, TAMOTION_RIGID)) k->flags |= TAMOTION_ACTIVE;
    }
    if (!AddObjectContact(a, b, pair, N, n, g, pa, pb)) return 0;
    if (pair.type == kPairVF || pair.type == kPairFV) FaceNeighbourContacts(a, b, pair, N, n, dt);
    return 1;
  }
  return 0;
}

int ObjectPass(float dt) {
  TAMotion_PhysicsWorld& w = World();
  w.fragment_tests = 0;
  int made = 0;
  TAMotion_SectorCell* centre = w.grid.focus[0];
  if (centre) {
    std::vector<TAMotion_BodyRecord*>& cb = centre->bodies;
    // By index: a pair test wakes bodies but moves none between cells.
    for (std::size_t i = 0; i < cb.size(); ++i) {
      TAMotion_BodyRecord* a = cb[i];
      if (PlainGroupPart(a) || !Has(a, TAMOTION_COL_OBJECT)) continue;
      for (std::size_t j = i + 1; j < cb.size(); ++j) {
        TAMotion_BodyRecord* b = cb[j];
        if (!Has(b, TAMOTION_COL_OBJECT) || OutOfReach(a, b, dt)) continue;
        if (!(Has(b, TAMOTION_BREAKABLE | TAMOTION_SINGLE_OBJECT) || Has(a, TAMOTION_GROUP_OBJECT) ||
              !Has(b, TAMOTION_GROUP))) {
          continue;
        }
        if (!ClassAllows(a, b) || SkipPair(a, b)) continue;
        made |= PairTest(a, b, dt);
      }
    }
  }
  const std::vector<TAMotion_BodyRecord*>* always = FocusList(kFocusCells);
  if (!always) return made;
  for (TAMotion_BodyRecord* s : *always) s->flags &= ~TAMOTION_CONTACT_MARKED;
  for (std::size_t k = 0; k < always->size(); ++k) {
    TAMotion_BodyRecord* s = (*always)[k];
    if (PlainGroupPart(s)) continue;
    if (InCell(s, centre)) {
      if (!Has(s, TAMOTION_COL_OBJECT2)) continue;
      s->flags |= TAMOTION_CONTACT_MARKED;
      for (int c = 1; c <= 8; ++c) {
        TAMotion_SectorCell* ring = w.grid.focus[static_cast<std::size_t>(c)];
        if (!ring) continue;
        for (std::size_t i = 0; i < ring->bodies.size(); ++i) {
          TAMotion_BodyRecord* p = ring->bodies[i];
          if (p == s || !Has(p, TAMOTION_COL_OBJECT) || OutOfReach(s, p, dt)) continue;
          if (!(Has(s, kSingleOrGroupObject) || Has(p, TAMOTION_BREAKABLE) || !Has(p, TAMOTION_GROUP))) continue;
          if (!ClassAllows(s, p) || SkipPair(s, p)) continue;
          made |= PairTest(s, p, dt);
        }
      }
    } else if (InFocusNeighbour(s) && centre) {
      for (std::size_t i = 0; i < centre->bodies.size(); ++i) {
        TAMotion_BodyRecord* p = centre->bodies[i];
        if (p == s) continue;
        if (Has(p, TAMOTION_PERMANENT) && Has(p, TAMOTION_CONTACT_MARKED)) continue;
        if (!Has(p, TAMOTION_COL_OBJECT) || OutOfReach(s, p, dt)) continue;
        if (!Has(s, kSingleOrGroupObject) && Has(p, TAMOTION_GROUP) && !Has(p, TAMOTION_BREAKABLE)) continue;
        if (!ClassAllows(s, p) || SkipPair(s, p)) continue;
        made |= PairTest(s, p, dt);
      }
    }
  }
  return made;
}

int LevelPenetrationContacts(TAMotion_BodyRecord* b, const TAMotion_TriangleTopology* tri, bool* full) {
  const TAMotion_Face* front = tri->faces.front().get();
  const cVector nF = front->normal;
  if (Dot(Sub(b->position(), tri->vertices[0]->position), nF) < 0) return 0;
  int made = 0;
  auto make = [&](const cVector& P) {
    if (static_cast<int>(Contacts().size()) >= kMaxContacts) {
      if (full) *full = true;
      return false;
    }
    TAMotion_Contact c;
    c.body_a = b;
    c.point_a = c.point_b = P;
    c.normal = c.reference_normal = Normalized(Sub(b->position(), P));
    c.face_normal = nF;
    c.type = kContactLevelPenetrationType;
    c.flags = kContactLevelPenetration;
    c.distance = 0;
    AppendContact(c);
    ++made;
    return true;
  };
  auto inside_front = [&](const cVector& P) {
    for (const auto& e : front->cone) {
      if (PlaneValue(*e->plane, P) < 0) return false;
    }
    return true;
  };
  for (const auto& e : b->topology->edges) {
    const cVector t = Apply(b->matrix, e->tail->position);
    const cVector h = Apply(b->matrix, e->head->position);
    const float a0 = Dot(nF, t) + front->offset;
    const float a1 = Dot(nF, h) + front->offset;
    if ((a0 < 0 && a1 > 0) || (a0 > 0 && a1 < 0)) {
      const float s = -a0 / Dot(nF, Sub(h, t));
      if (s < 0 || s > 1) continue;
      const cVector P = Add(t, Scale(s, Sub(h, t)));
      if (inside_front(P) && !make(P)) return made;
    }
  }
  const cMatrix inv = RigidInverse(b->matrix);
  for (const auto& e : tri->edges) {
    const cVector t = Apply(inv, e->tail->position);
    const cVector h = Apply(inv, e->head->position);
    for (const auto& f : b->topology->faces) {
      const float a0 = Dot(f->normal, t) + f->offset;
      const float a1 = Dot(f->normal, h) + f->offset;
      if (!((a0 < 0 && a1 > 0) || (a0 > 0 && a1 < 0))) continue;
      const float s = -a0 / Dot(f->normal, Sub(h, t));
      if (s < 0 || s > 1) continue;
      const cVector P = Add(t, Scale(s, Sub(h, t)));
      bool inside = true;
      for (const auto& c : f->cone) {
        if (PlaneValue(*c->plane, P) < 0) {
          inside = false;
          break;
        }
      }
      if (inside && !make(Apply(b->matrix, P))) return made;
    }
  }
  return made;
}

int WorldContacts(TAMotion_BodyRecord* b, float dt, int make) {
  TAMotion_PhysicsWorld& w = World();
  if (!b->topology) return 0;
  const cVector centre = MToMm(Add(b->position(), Scale(dt, b->velocity)));
  TAMotion_WorldQuery q{b->user, &centre, dt * b->speed + b->radius, b->speed, 0, nullptr};
  w.world_query_callback(&q);
  if (q.triangle_count <= 0 || !q.triangles) return 0;
  // Nine floats per triangle, millimetres.
  const float* tp = reinterpret_cast<const float*>(q.triangles);
  // A triangle farther from the centre than any hull point can come within
  // collision_eps of in this step gives neither a contact nor a penetration:
  // the contact test below asks for g below dt times the speed of the hull
  // point plus collision_eps. The margin covers the rounding of the walk.
  const double bound = b->topology->vertex_bound * (1 + 1e-4);
  const cVector& pos = b->position();
  const double pos_max = std::max({std::fabs(pos.x), std::fabs(pos.y), std::fabs(pos.z)});
  const double reach =
      bound +
      dt * (static_cast<double>(Length(b->velocity)) + Length(b->angular_velocity) * bound) * (1 + 1e-4) +
      w.globals.collision_eps + 1e-3 + 1e-5 * pos_max;
  // The body's level contacts, gathered at the first triangle that needs
  // them; the level penetration contacts made here have a type of their own
  // and never match. Shared with the calls the world query may make.
  static std::vector<const TAMotion_Contact*> own;
  const std::size_t first_own = own.size();
  struct Trim {
    std::size_t n;
    ~Trim() { own.resize(n); }
  } trim{first_own};
  bool gathered = false;
  // Filled after the world query, which may ask for another body's test.
  static TriangleQueries frame;
  BeginTriangleQueries(frame, b->handle, b->topology, b->matrix);
  int result = 0;
  for (int32_t i = 0; i < q.triangle_count; ++i) {
    const float* t = tp + 9 * static_cast<std::ptrdiff_t>(i);
    const cVector A = MmToM(V(t[0], t[1], t[2]));
    const cVector B = MmToM(V(t[3], t[4], t[5]));
    const cVector C = MmToM(V(t[6], t[7], t[8]));
    if (TriangleBeyond(pos, A, B, C, reach)) continue;
    cVector nT;
    TAMotion_TriangleTopology* query = KeptTopology(A, B, C, &nT);
    if (!query) continue;
    FeaturePair pair;
    cVector pa, pb, N, X;
    const float g = ClosestFeaturesToTriangle(frame, b->topology, query, pair, pa, pb, N, X);
    if (g >= 0) {
      bool exists = false;
      // The body is part of the test: bodies sharing a hull share its features.
      // The same feature touching the same level point through a neighbouring
      // triangle (a shared edge or corner) is the same contact again: a
      // duplicate only burdens the list and makes the solver's sets dependent.
      if (!gathered) {
        for (const auto& c : w.contacts) {
          if (c->body_a == b && !c->body_b) own.push_back(c.get());
        }
        gathered = true;
      }
      for (std::size_t k = first_own; k < own.size(); ++k) {
        const TAMotion_Contact* c = own[k];
        if (c->type != pair.type || c->feature_a != pair.feature_a) continue;
        const cVector d = Sub(c->point_b, pb);
        if (Same3(c->triangle, A, B, C) || Dot(d, d) < kSamePoint * kSamePoint) {
          exists = true;
          break;
        }
      }
      if (exists || !(g > 0)) continue;
      const cVector p = PointVelocity(b, pa);
      const float s = Length(p);
      const cVector d = Normalized(Sub(pb, pa));
      if (dt * std::fabs(Dot(d, Normalized(p))) * s + w.globals.collision_eps > g) {
        if (make) {
          const cVector n = pair.type == kPairFV ? Normalized(Rotate(b->rotation, N)) : N;
          if (TAMotion_Contact* c = AddWorldContact(b, pair, N, n, A, B, C, nT, g, pa, pb, query)) {
            own.push_back(c);
          }
          if (result != 2) result = 1;
        }
      }
    } else {
      if (!make) return 2;
      bool full = false;
      // A full list must not make a sinking body count as free.
      if (LevelPenetrationContacts(b, query, &full) > 0 || full) result = 2;
    }
  }
  return result;
}

int WorldTestBody(TAMotion_BodyRecord* b, float dt) {
  const int r = WorldContacts(b, dt, 1);
  if (r != 2) {
    b->last_free_matrix = b->matrix;
    b->last_free_inverse_inertia = b->world_inverse_inertia;
    b->flags &= ~TAMOTION_PENETRATING;
    return r;
  }
  b->flags |= TAMOTION_PENETRATING;
  const cVector& lp = b->last_free_matrix.t;
  if (b->position().x != lp.x || b->position().y != lp.y || b->position().z != lp.z) {
    b->matrix = b->last_free_matrix;
    b->world_inverse_inertia = b->last_free_inverse_inertia;
  } else {
    // Stuck where it last was free: back to where the integration started.
    b->matrix = b->last_free_matrix = b->saved_matrix;
    b->world_inverse_inertia = b->last_free_inverse_inertia = b->saved_inverse_inertia;
  }
  b->rotation = RotationOnly(b->matrix);
  b->velocity = V(0, 0, 0);
  b->angular_velocity = V(0, 0, 0);
  return 2;
}

int WorldPass(float dt) {
  TAMotion_PhysicsWorld& w = World();
  int result = 0;
  auto run = [&](int first, int last, uint32_t flag, bool centre) {
    for (int c = first; c <= last; ++c) {
      TAMotion_SectorCell* cell = w.grid.focus[static_cast<std::size_t>(c)];
      if (!cell) continue;
      for (std::size_t i = 0; i < cell->bodies.size(); ++i) {
        TAMotion_BodyRecord* b = cell->bodies[i];
        if (!Has(b, flag) || !Has(b, TAMOTION_ACTIVE) || Has(b, TAMOTION_RIGID)) continue;
        const int r = WorldTestBody(b, dt);
        result = centre ? r : std::max(result, r);
      }
    }
  };
  run(0, 0, TAMOTION_COL_WORLD, true);
  run(1, 8, TAMOTION_COL_WORLD2, false);
  if (w.globals.enable_c_sectors != 0) run(9, 24, TAMOTION_COL_WORLD3, false);
  return result;
}

// The plane distance together with how far p lies outside one edge: exact
// but at the corners, where it says less. In double: it decides which
// triangles the walk never sees.
int TriangleBeyond(const cVector& p, const cVector& a, const cVector& b, const cVector& c, double reach) {
  if (!(reach > 0)) return 0;
  // A corner well within reach settles it: most triangles a body is tested
  // against are near it.
  const float near2 = static_cast<float>(0.98 * reach * reach);
  for (const cVector* v : {&a, &b, &c}) {
    const cVector d = Sub(*v, p);
    if (Dot(d, d) < near2) return 0;
  }
  struct D {
    double x, y, z;
  };
  auto d = [](const cVector& v) { return D{v.x, v.y, v.z}; };
  auto sub = [](const D& u, const D& v) { return D{u.x - v.x, u.y - v.y, u.z - v.z}; };
  auto dot = [](const D& u, const D& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
  auto cross = [](const D& u, const D& v) {
    return D{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  };
  const D P = d(p), A = d(a), B = d(b), C = d(c);
  const D e0 = sub(B, A), e1 = sub(C, B), e2 = sub(A, C);
  const D n = cross(e0, e1);
  const double nn = dot(n, n);
  if (!(nn > 0)) return 0;
  const D qa = sub(P, A);
  const double h = dot(n, qa);
  // What is left of reach squared past the plane, times |n|^2.
  const double rest = reach * reach * nn - h * h;
  if (rest < 0) return 1;
  // (n x e) . q: n x e points into the triangle and has length |n| |e|.
  auto outside = [&](const D& e, const D& q) {
    const double s = dot(cross(n, e), q);
    return s < 0 && s * s > rest * dot(e, e);
  };
  return outside(e0, qa) || outside(e1, sub(P, B)) || outside(e2, sub(P, C)) ? 1 : 0;
}

int BodyPenetratesWorld(TAMotion_BodyRecord* b) { return WorldContacts(b, 0, 0) == 2 ? 1 : 0; }

}  // namespace tamotion
