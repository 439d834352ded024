// The contact list: making contacts of each kind, following them as the bodies
// move, and the upkeep that drops those that no longer hold.
#include "physics/contacts.h"

#include <algorithm>

#include "physics/body.h"
#include "physics/closest_features.h"
#include "physics/collision_passes.h"

namespace tamotion {
namespace {

// Set while a pass walks the list: a removal asked for by a callback then only marks.
int g_walking = 0;

// Comes first in each Add function, before a record is taken from the pool, so a refusal leaves
// nothing to give back. With 97 contacts one more is let in; with 98 the step error bit is set and
// the refusal counted.
bool Refused() {
  TAMotion_PhysicsWorld& w = World();
  if (static_cast<int>(w.contacts.size()) < kMaxContacts) return false;
  w.error |= 1;
  ++w.diagnostics.contacts_refused;
  return true;
}

// Released records are kept for the next contacts: most contacts live a step
// or two, and the list never holds more than a hundred.
std::vector<std::unique_ptr<TAMotion_Contact>> g_spare;
// Above kMaxContacts, so a full list of 98 fits an empty pool; records beyond 128 are destroyed
// instead of kept.
constexpr std::size_t kMaxSpare = 128;

std::unique_ptr<TAMotion_Contact> NewContact() {
  if (g_spare.empty()) return std::make_unique<TAMotion_Contact>();
  std::unique_ptr<TAMotion_Contact> c = std::move(g_spare.back());
  // The popped entry is already empty. The reset after it wipes flags, slot and features of the
  // record's former life, which lets callers set just the fields that differ from the defaults.
  g_spare.pop_back();
  *c = TAMotion_Contact{};
  return c;
}

// Leaves c null whether the pool takes the record or it is destroyed. Release must run first,
// since the slot can't be reached through c afterwards.
void Recycle(std::unique_ptr<TAMotion_Contact>& c) {
  if (g_spare.size() < kMaxSpare) g_spare.push_back(std::move(c));
  c.reset();
}

// The returned pointer stays good when the vector grows, because the records live on the heap and
// only their owners move. It ends with the contact's removal.
TAMotion_Contact* Append(std::unique_ptr<TAMotion_Contact> c) {
  ContactList& l = World().contacts;
  l.push_back(std::move(c));
  return l.back().get();
}

// No slot below this one is free: the search for a free slot starts here.
int g_free_from = 0;

void Release(TAMotion_Contact* c) {
  if (c->slot) {
    c->slot->in_use = 0;
    const int i = static_cast<int>(c->slot - World().triangles.data());
    // The mark only moves down here: with the mark at 5, freeing slot 2 lowers it to 2, while
    // freeing slot 7 leaves it, as the search upward from 5 reaches 7 anyway.
    if (i >= 0 && i < g_free_from) g_free_from = i;
  }
  c->slot = nullptr;
}

// A null body is the level, whose triangles are already in world coordinates.
cMatrix MatrixOf(const TAMotion_BodyRecord* b) { return b ? b->matrix : Identity(); }

// Finds a feature by address, so that the same index can pick its counterpart in the slot's copy
// of the triangle; -1 when it isn't in the list.
template <class T>
int IndexIn(const std::vector<std::unique_ptr<T>>& list, const TAMotion_Feature* f) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == f) return static_cast<int>(i);
  }
  return -1;
}

// The sign of the normal comes from reference_normal, so it survives the points passing through
// each other. With pa (0,-0.01,0), pb at the origin and reference (0,1,0), the difference points
// down, the dot is -1 and the normal is flipped back up; distance is 0.01, without a sign.
void FinishPoints(TAMotion_Contact* c, const cVector& pa, const cVector& pb) {
  c->point_a = pa;
  c->point_b = pb;
  cVector n = Sub(pa, pb);
  c->distance = Length(n);
  n = Normalized(n);
  if (Dot(n, c->reference_normal) < 0) n = Scale(-1, n);
  c->normal = n;
}

// A point of an edge's body beyond the edge's tail or head.
bool BeyondEnds(const TAMotion_Edge* e, const cMatrix& m, const cVector& world) {
  // The end planes are in body space, so the point is taken there. A value of exactly 0 still
  // counts as on the edge.
  const cVector p = Apply(RigidInverse(m), world);
  return PlaneValue(e->tail_plane, p) > 0 || PlaneValue(e->head_plane, p) > 0;
}

int TrackVE(TAMotion_Contact* c, bool vertex_is_a) {
  const auto* v = static_cast<const TAMotion_Vertex*>(vertex_is_a ? c->feature_a : c->feature_b);
  const auto* e = static_cast<const TAMotion_Edge*>(vertex_is_a ? c->feature_b : c->feature_a);
  if (!v || !e) return 0;
  const cMatrix mv = MatrixOf(vertex_is_a ? c->body_a : c->body_b);
  const cMatrix me = MatrixOf(vertex_is_a ? c->body_b : c->body_a);
  const cVector vw = Apply(mv, v->position);
  // Must be asked of the vertex itself: the projection below works on the endless line and would
  // give a point past the ends too.
  if (BeyondEnds(e, me, vw)) return 0;
  const cVector tw = Apply(me, e->tail->position);
  const cVector dw = Normalized(Rotate(me, e->direction));
  // Foot of the vertex on the edge's line. Tail at the origin, direction x and vertex (2,1,0) give
  // a dot of 2 and the point (2,0,0). The direction has to be unit length for this.
  const cVector on = Add(tw, Scale(Dot(dw, Sub(vw, tw)), dw));
  // point_a must lie on body A whichever side holds the vertex, since FinishPoints takes the
  // difference A minus B.
  if (vertex_is_a) {
    FinishPoints(c, vw, on);
  } else {
    FinishPoints(c, on, vw);
  }
  return 1;
}

int TrackEE(TAMotion_Contact* c) {
  const auto* e1 = static_cast<const TAMotion_Edge*>(c->feature_a);
  const auto* e2 = static_cast<const TAMotion_Edge*>(c->feature_b);
  if (!e1 || !e2) return 0;
  const cMatrix ma = MatrixOf(c->body_a), mb = MatrixOf(c->body_b);
  const cVector t1 = Apply(ma, e1->tail->position), t2 = Apply(mb, e2->tail->position);
  const cVector u1 = Normalized(Rotate(ma, e1->direction)), u2 = Normalized(Rotate(mb, e2->direction));
  const float w = Dot(u1, u2);
  // Squared sine of the angle between the unit directions. At 0 the lines are parallel, have no
  // single closest pair, and the division below would fail.
  const float den = 1 - w * w;
  if (den == 0) return 0;
  // Distance along the first line to its point closest to the second. With t1 at the origin, u1
  // along x, t2 (3,1,-2) and u2 along z, w is 0 and s is 3; p1 becomes (3,0,0), and its foot on
  // the second line is p2 (3,1,0).
  const float s = Dot(Sub(t2, t1), Sub(u1, Scale(w, u2))) / den;
  const cVector p1 = Add(t1, Scale(s, u1));
  const cVector p2 = Add(t2, Scale(Dot(u2, Sub(p1, t2)), u2));
  if (BeyondEnds(e1, ma, p1) || BeyondEnds(e2, mb, p2)) return 0;
  FinishPoints(c, p1, p2);
  return 1;
}

int TrackVF(TAMotion_Contact* c, bool vertex_is_a) {
  const auto* v = static_cast<const TAMotion_Vertex*>(vertex_is_a ? c->feature_a : c->feature_b);
  const auto* f = static_cast<const TAMotion_Face*>(vertex_is_a ? c->feature_b : c->feature_a);
  if (!v || !f || f->cone.empty()) return 0;
  const cMatrix mv = MatrixOf(vertex_is_a ? c->body_a : c->body_b);
  const cMatrix mf = MatrixOf(vertex_is_a ? c->body_b : c->body_a);
  const cVector vw = Apply(mv, v->position);
  // For a level face the vertex, the cone planes and the reference normal are all in world space,
  // so the transforms are skipped.
  const bool level = !(vertex_is_a ? c->body_b : c->body_a);
  const cVector vf = level ? vw : Apply(RigidInverse(mf), vw);
  // Within collision_eps of the face's region the vertex still rests on the
  // face: equal boxes stacked put their corners on the region's very
  // boundary, where the least turn would drop them.
  const float slack = World().globals.collision_eps;
  // Inside is the positive side here, the reverse of BeyondEnds. With a slack of 0.01, a value of
  // -0.005 keeps the contact and -0.02 drops it.
  for (const auto& e : f->cone) {
    if (PlaneValue(*e->plane, vf) < -slack) return 0;
  }
  // For a face on a body reference_normal is held in that body's space and turns with it, unlike
  // the vertex and edge kinds, where FinishPoints reads it as a world vector.
  const cVector n = level ? c->reference_normal : Normalized(Rotate(mf, c->reference_normal));
  const cVector q = level ? f->cone.front()->neighbour->tail->position
                          : Apply(mf, f->cone.front()->neighbour->tail->position);
  // Drops the vertex onto the face plane through q. With n (0,1,0), q (0,1,0) and vw (3,1.5,0),
  // the foot is (3,1,0) and the distance 0.5. The distance has no sign, so a vertex behind the
  // plane gets a positive one too.
  const cVector on = Sub(vw, Scale(Dot(n, Sub(vw, q)), n));
  c->normal = n;
  c->point_a = vertex_is_a ? vw : on;
  c->point_b = vertex_is_a ? on : vw;
  c->distance = Length(Sub(c->point_a, c->point_b));
  return 1;
}

// False for null, so callers must treat the level as a case of its own.
bool Active(const TAMotion_BodyRecord* b) { return b && (b->flags & TAMOTION_ACTIVE); }

}  // namespace

ContactList& Contacts() { return World().contacts; }

// Doesn't look for duplicates; ContactExists answers that. The features are borrowed from the
// pair, so they must outlive the contact.
TAMotion_Contact* AddObjectContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, const FeaturePair& pair,
                                   const cVector& reference_normal, const cVector& normal, float distance,
                                   const cVector& pa, const cVector& pb) {
  if (Refused()) return nullptr;
  auto c = NewContact();
  c->body_a = a;
  c->body_b = b;
  c->point_a = pa;
  c->point_b = pb;
  c->reference_normal = reference_normal;
  c->normal = normal;
  c->feature_a = pair.feature_a;
  c->feature_b = pair.feature_b;
  c->type = pair.type;
  c->distance = distance;
  return Append(std::move(c));
}

// body_b stays null, which marks a level contact. Also returns null when no triangle slot is free,
// and that case touches neither the error bit nor the refusal counter. The slot is sought before a
// record is taken, so nothing has to be undone.
TAMotion_Contact* AddWorldContact(TAMotion_BodyRecord* a, const FeaturePair& pair, const cVector& reference_normal,
                                  const cVector& normal, const cVector& ta, const cVector& tb, const cVector& tc,
                                  const cVector& triangle_normal, float distance, const cVector& pa,
                                  const cVector& pb, const TAMotion_TriangleTopology* query) {
  if (Refused()) return nullptr;
  TAMotion_PhysicsWorld& w = World();
  TAMotion_TriangleTopology* slot = nullptr;
  // A slot freed behind the mark's back is found by the second round.
  for (int round = 0; round < 2 && !slot; ++round) {
    for (int i = round == 0 ? g_free_from : 0; i < kContactTriangleSlots; ++i) {
      if (!w.triangles[static_cast<std::size_t>(i)].in_use) {
        slot = &w.triangles[static_cast<std::size_t>(i)];
        // Everything below i was found in use or lay below the mark, so the next search can start
        // after it.
        g_free_from = i + 1;
        break;
      }
    }
  }
  if (!slot) return nullptr;
  // The query triangle already holds this triangle's geometry.
  if (!query || !CopyTriangle(slot, *query, ta, tb, tc)) SetTriangle(slot, ta, tb, tc, nullptr);
  slot->in_use = 1;
  auto c = NewContact();
  c->body_a = a;
  c->point_a = pa;
  c->point_b = pb;
  c->reference_normal = reference_normal;
  c->normal = normal;
  c->face_normal = triangle_normal;
  c->feature_a = pair.feature_a;
  c->type = pair.type;
  c->distance = distance;
  c->slot = slot;
  c->triangle[0] = ta;
  c->triangle[1] = tb;
  c->triangle[2] = tc;
  // The query triangle is rewritten for the next level triangle: the contact keeps its own copy.
  const TAMotion_Feature* fb = pair.feature_b;
  // A vertex or edge must belong to query, which then can't be null. If its address isn't found
  // there, feature_b stays null and the next TrackContact returns 0, which gets the contact
  // dropped.
  if (fb) {
    if (fb->type == kFeatureVertex) {
      const int i = IndexIn(query->vertices, fb);
      c->feature_b = i >= 0 ? slot->vertices[static_cast<std::size_t>(i)].get() : nullptr;
    } else if (fb->type == kFeatureEdge) {
      const int i = IndexIn(query->edges, fb);
      c->feature_b = i >= 0 ? slot->edges[static_cast<std::size_t>(i)].get() : nullptr;
    } else {
      c->feature_b = slot->faces.front().get();
    }
  }
  return Append(std::move(c));
}

// Uses the body centres as contact points, and straight up as the normal when they coincide. The
// exact flag value set here makes the next PruneContacts drop the contact; that has to happen
// before TrackAllContacts, as TrackContact has no case for this type.
TAMotion_Contact* AddSphereContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b) {
  if (Refused()) return nullptr;
  auto c = NewContact();
  c->body_a = a;
  c->body_b = b;
  c->point_a = a->position();
  c->point_b = b->position();
  cVector n = Sub(a->position(), b->position());
  c->normal = IsZero(n) ? V(0, 1, 0) : Normalized(n);
  c->reference_normal = c->normal;
  c->type = kContactNoFeatures;
  c->distance = 0;  // interpenetrating
  c->flags = kContactExtraRestitution;
  return Append(std::move(c));
}

// Takes the normal as the caller gives it, so it must be unit length and point from B to A. Like a
// sphere contact it lasts until the next PruneContacts.
TAMotion_Contact* AddFaceContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, const cVector& pa,
                                 const cVector& pb, const cVector& normal) {
  if (Refused()) return nullptr;
  auto c = NewContact();
  c->body_a = a;
  c->body_b = b;
  c->point_a = pa;
  c->point_b = pb;
  c->normal = c->reference_normal = normal;
  c->type = kContactNoFeatures;
  c->distance = Length(Sub(pa, pb));
  c->flags = kContactExtraRestitution;
  return Append(std::move(c));
}

// Copies the slot pointer along with the rest and claims no slot, so source and copy must not both
// release it.
TAMotion_Contact* AppendContact(const TAMotion_Contact& c) {
  auto n = NewContact();
  *n = c;
  return Append(std::move(n));
}

// The order of the bodies matters: a contact stored as (a, b) isn't found as (b, a). Features are
// compared by address, and a level contact's feature_b points into its own slot, not into the
// query triangle. Contacts marked for removal still count.
int ContactExists(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b, const TAMotion_Feature* fa,
                  const TAMotion_Feature* fb) {
  for (const auto& c : World().contacts) {
    if (c->body_a == a && c->body_b == b && c->feature_a == fa && c->feature_b == fb) return 1;
  }
  return 0;
}

// Recomputes points, normal and distance from the two features. By type: 0 vertex on vertex, 1 and
// 2 vertex on edge, 3 edge on edge, 4, 5, 10 and 11 vertex on face; the second of a pair swaps the
// bodies' roles. A 0 means the features no longer face each other, and dropping the contact is
// left to the caller.
int TrackContact(TAMotion_Contact* c) {
  switch (c->type) {
    case 0: {
      const auto* va = static_cast<const TAMotion_Vertex*>(c->feature_a);
      const auto* vb = static_cast<const TAMotion_Vertex*>(c->feature_b);
      if (!va || !vb) return 0;
      FinishPoints(c, Apply(MatrixOf(c->body_a), va->position), Apply(MatrixOf(c->body_b), vb->position));
      return 1;
    }
    case 1:
      return TrackVE(c, true);
    case 2:
      return TrackVE(c, false);
    case 3:
      return TrackEE(c);
    case 4:
    case 10:
      return TrackVF(c, true);
    case 5:
    case 11:
      return TrackVF(c, false);
    default:
      SetStepError("FEHLER in Config. in TrackContact!");
      return 0;
  }
}

// Closes the gaps in one pass and keeps the order: from A, B, C with B marked, B is recycled, C
// moves into its place and the emptied tail is erased.
void RemoveMarkedContacts() {
  ContactList& l = World().contacts;
  // Erasing now would pull the list from under the pass that is iterating over it.
  if (g_walking) return;
  auto keep = l.begin();
  for (auto it = l.begin(); it != l.end(); ++it) {
    if ((*it)->flags & kContactRemove) {
      Release(it->get());
      Recycle(*it);
    } else {
      if (keep != it) *keep = std::move(*it);
      ++keep;
    }
  }
  l.erase(keep, l.end());
}

// A count, not a flag, so walks can nest. The destructor removes nothing: the pass has to call
// RemoveMarkedContacts once its walk has ended.
ContactWalk::ContactWalk() { ++g_walking; }
ContactWalk::~ContactWalk() { --g_walking; }

// Clears at once without regard to a ContactWalk, so it must not be called while the list is being
// iterated.
void DeleteAllContacts() {
  for (auto& c : World().contacts) {
    Release(c.get());
    Recycle(c);
  }
  World().contacts.clear();
  for (TAMotion_TriangleTopology& t : World().triangles) t.in_use = 0;
  g_free_from = 0;
}

// Only sets the flag, so it can be used during a walk. b must not be null, as null would match the
// body_b of every level contact.
void MarkContactsStale(TAMotion_BodyRecord* b) {
  for (auto& c : World().contacts) {
    if (c->body_a == b || c->body_b == b) c->flags |= kContactRemove;
  }
}

void DeleteBodyContacts(TAMotion_BodyRecord* b) {
  MarkContactsStale(b);
  RemoveMarkedContacts();
}

void PruneContacts() {
  TAMotion_PhysicsWorld& w = World();
  for (auto& c : w.contacts) {
    // Level penetration contacts go whatever their distance or the state of their body.
    if (c->flags & kContactLevelPenetration) {
      c->flags |= kContactRemove;
    } else if (Active(c->body_a) && (!c->body_b || Active(c->body_b))) {
      // Uses the distance last stored, so how current it is depends on the last tracking. The
      // flags are compared as a whole: extra restitution together with another bit doesn't match.
      if (c->distance > w.globals.collision_eps || c->type == 6 || c->type == 7 ||
          c->flags == kContactExtraRestitution) {
        c->flags |= kContactRemove;
      }
    } else {
      c->flags |= kContactRemove;
    }
  }
  RemoveMarkedContacts();
}

void TrackAllContacts() {
  for (auto& c : World().contacts) {
    // Milder than PruneContacts: a pair goes here when both bodies are inactive, and one active
    // body is enough to keep following it. Level contacts, with body_b null, go on to the tracking
    // below.
    if (!Active(c->body_a) && c->body_b && !Active(c->body_b)) {
      c->flags |= kContactRemove;
    } else if (!(c->flags & kContactRemove) && !TrackContact(c.get())) {
      c->flags |= kContactRemove;
    }
  }
  RemoveMarkedContacts();
}

// Thins out level contacts of one body whose triangles face nearly the same way, for bodies that
// ask for it by flag.
void PruneCollinearContacts() {
  TAMotion_PhysicsWorld& w = World();
  const float div = w.globals.collinear_divergence;
  const float slope = w.globals.collinear_slope;
  // The dot product of two unit normals doesn't exceed 1, so a limit of 1 switches the pruning
  // off.
  if (div == 1) return;
  for (auto& c : w.contacts) {
    // Vertex on face contacts (4 and 10) aren't dropped here, but can still cause another to be
    // dropped below. Triangles steeper than the slope limit take no part on either side.
    if ((c->flags & kContactRemove) || c->body_b || !(c->body_a->flags & TAMOTION_COLLINEAR_PRUNING) ||
        c->face_normal.y < slope || c->type == 4 || c->type == 10) {
      continue;
    }
    for (auto& d : w.contacts) {
      // Skipping marked contacts keeps two alike from removing each other. With two normals
      // (0,1,0) and a limit of 0.99, the dot is 1: the first is marked, and the second no longer
      // sees it and stays.
      if (d.get() == c.get() || (d->flags & kContactRemove) || d->body_a != c->body_a || d->face_normal.y < slope) {
        continue;
      }
      if (Dot(d->face_normal, c->face_normal) > div) {
        c->flags |= kContactRemove;
        break;
      }
    }
  }
  // Removal waits until both loops are done, since erasing inside them would invalidate their
  // iterators.
  RemoveMarkedContacts();
}

}  // namespace tamotion
