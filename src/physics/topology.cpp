/*
 * Builds the linked vertices, edges and faces of hulls and of two-sided triangles, together with
 * the planes that separate the region of one feature from its neighbours'. For a hull, vertices
 * are added first and then faces as loops over them; each face creates its edges or completes
 * those a neighbour has made. For a triangle, BuildTriangleTopology makes the links once, after
 * which SetTriangle or CopyTriangle replaces only the geometry. Features refer to each other by
 * raw pointers, which stay valid while the lists grow because each feature is allocated on its
 * own.
 */
#include "physics/topology.h"

#include <algorithm>
#include <cmath>

namespace tamotion {
namespace {

TAMotion_Plane MakePlane(const cVector& normal, const cVector& point) {
  TAMotion_Plane p;
  p.normal = normal;
  p.point = point;
  // With a unit normal, Dot(normal, q) + offset is the signed distance of q. Normal (0, 1, 0)
  // through (0, 2, 0) gives offset -2, so a point at y = 5 lies 3 in front.
  p.offset = -Dot(normal, point);
  return p;
}

void AppendFaceCone(TAMotion_Face* f, TAMotion_Plane* plane, TAMotion_Edge* edge) {
  auto e = std::make_unique<TAMotion_FaceConeEntry>();
  e->plane = plane;
  e->neighbour = edge;
  e->next = e->previous = nullptr;
  e->index = 0;
  f->cone.push_back(std::move(e));
}

// Links the entries into a ring once the face has all its edges; until then next and previous are
// null. With four entries, entry 0 gets 3 as previous and entry 3 gets 0 as next. Adding n before
// subtracting 1 keeps the unsigned index from wrapping at 0.
void CloseFaceCone(TAMotion_Face* f) {
  std::size_t n = f->cone.size();
  for (std::size_t i = 0; i < n; ++i) {
    TAMotion_FaceConeEntry* e = f->cone[i].get();
    e->index = static_cast<int32_t>(i);
    e->previous = f->cone[(i + n - 1) % n].get();
    e->next = f->cone[(i + 1) % n].get();
  }
}

}  // namespace

TAMotion_Vertex* AddHullVertex(TAMotion_HullTopology* t, const cVector& position) {
  auto v = std::make_unique<TAMotion_Vertex>();
  v->position = position;
  v->index = static_cast<int32_t>(t->vertices.size());
  const double r2 = static_cast<double>(position.x) * position.x + static_cast<double>(position.y) * position.y +
                    static_cast<double>(position.z) * position.z;
  // Tracks the largest distance of a vertex from the hull's origin.
  t->vertex_bound = std::max(t->vertex_bound, std::sqrt(r2));
  t->vertices.push_back(std::move(v));
  return t->vertices.back().get();
}

TAMotion_Face* AddHullFace(TAMotion_HullTopology* t, TAMotion_Vertex* const* p, int n) {
  auto owned = std::make_unique<TAMotion_Face>();
  TAMotion_Face* f = owned.get();
  // Fewer than three vertices never reach here: the reader refuses such faces.
  cVector e0 = Sub(p[1 % n]->position, p[0]->position);
  cVector e1 = Sub(p[2 % n]->position, p[1 % n]->position);
  // Only the first three vertices define the normal, so they must not lie on one line. Corners
  // (0,0,0), (1,0,0), (1,1,0) give (0,0,1): seen from the side it points to, the loop runs
  // counter-clockwise. LinkFaceEdge reads the normal, so it has to be set before the edges are
  // linked.
  f->normal = Normalized(Cross(e0, e1));
  f->offset = -Dot(f->normal, p[0]->position);
  f->first_vertex = p[0]->position;
  f->vertex_count = n;
  t->faces.push_back(std::move(owned));
  for (int i = 0; i + 1 < n; ++i) LinkFaceEdge(t, f, p[i], p[i + 1]);
  LinkFaceEdge(t, f, p[n - 1], p[0]);
  CloseFaceCone(f);
  return f;
}

// Looks for the edge at y, since both ends of an edge list it in their cones. Neighbouring faces
// must run along a shared edge in opposite directions; otherwise no match is found and a second
// edge is made.
void LinkFaceEdge(TAMotion_HullTopology* t, TAMotion_Face* f, TAMotion_Vertex* x, TAMotion_Vertex* y) {
  // The neighbouring face made this edge running from y to x.
  for (TAMotion_ConeEntry& c : y->cone) {
    TAMotion_Edge* e = c.neighbour;
    if (e->head == x && e->tail == y && e->right == nullptr) {
      e->right = f;
      // The edge runs against this face's loop, hence the swapped operands compared with
      // left_plane. Both side planes face into their own face: for normal +z and a left edge along
      // +x, the left plane's normal is +y.
      e->right_plane = MakePlane(Normalized(Cross(e->direction, f->normal)), y->position);
      AppendFaceCone(f, &e->right_plane, e);
      return;
    }
  }
  auto owned = std::make_unique<TAMotion_Edge>();
  TAMotion_Edge* e = owned.get();
  e->tail = x;
  e->head = y;
  e->left = f;
  cVector d = Sub(y->position, x->position);
  e->length = Length(d);
  e->direction = Normalized(d);
  // The end planes point away from the edge, so a point in front of one lies beyond that end, on
  // the vertex's side.
  e->tail_plane = MakePlane(Scale(-1, e->direction), x->position);
  e->head_plane = MakePlane(e->direction, y->position);
  e->left_plane = MakePlane(Normalized(Cross(f->normal, e->direction)), x->position);
  t->edges.push_back(std::move(owned));
  x->cone.push_back({&e->tail_plane, e});
  y->cone.push_back({&e->head_plane, e});
  AppendFaceCone(f, &e->left_plane, e);
}

void ClearTopology(TAMotion_HullTopology* t) {
  t->faces.clear();
  t->edges.clear();
  t->vertices.clear();
  // AddHullVertex only ever raises the bound, so a reused topology would keep the old hull's value
  // without this.
  t->vertex_bound = 0;
}

// Sets up the links alone; positions, normals and planes hold no triangle until SetTriangle or
// CopyTriangle fills them. Both of those rely on the edge order made here, edge i running from
// vertex i to vertex (i + 1) % 3.
void BuildTriangleTopology(TAMotion_TriangleTopology* t) {
  ClearTopology(t);
  t->hull = nullptr;
  t->in_use = 0;
  for (int i = 0; i < 3; ++i) {
    t->vertices.push_back(std::make_unique<TAMotion_Vertex>());
    t->vertices.back()->index = i;
  }
  for (int i = 0; i < 2; ++i) {
    auto f = std::make_unique<TAMotion_Face>();
    f->vertex_count = 3;
    t->faces.push_back(std::move(f));
  }
  TAMotion_Face* front = t->faces[0].get();
  TAMotion_Face* back = t->faces[1].get();
  for (int i = 0; i < 3; ++i) {
    auto e = std::make_unique<TAMotion_Edge>();
    e->tail = t->vertices[i].get();
    e->head = t->vertices[(i + 1) % 3].get();
    e->left = front;
    e->right = back;
    e->tail->cone.push_back({&e->tail_plane, e.get()});
    e->head->cone.push_back({&e->head_plane, e.get()});
    AppendFaceCone(front, &e->left_plane, e.get());
    AppendFaceCone(back, &e->right_plane, e.get());
    t->edges.push_back(std::move(e));
  }
  CloseFaceCone(front);
  CloseFaceCone(back);
}

// The world pass rewrites the query triangle for every level triangle near
// every body: plain float square roots, and each value computed once.
int SetTriangle(TAMotion_TriangleTopology* t, const cVector& a, const cVector& b, const cVector& c,
                cVector* normal) {
  const cVector pts[3] = {a, b, c};
  t->vertices[0]->position = a;
  t->vertices[1]->position = b;
  t->vertices[2]->position = c;
  cVector n = Cross(Sub(b, a), Sub(c, b));
  // On zero area the corners are already the new ones, while normals and planes are still the
  // earlier triangle's. The caller has to heed the 0 and not use the topology.
  if (IsZero(n)) return 0;
  const float inv = 1.0f / std::sqrt(Dot(n, n));
  n = Scale(inv, n);
  TAMotion_Face* front = t->faces[0].get();
  TAMotion_Face* back = t->faces[1].get();
  const float na = Dot(n, a);
  front->normal = n;
  // For a triangle in the plane y = 2 with n = (0, 1, 0), na is 2: the front gets offset -2 and
  // the back, with its normal flipped, +2.
  front->offset = -na;
  front->first_vertex = a;
  back->normal = Scale(-1, n);
  back->offset = na;
  back->first_vertex = a;
  for (int i = 0; i < 3; ++i) {
    TAMotion_Edge* e = t->edges[i].get();
    const cVector& s = pts[i];
    const cVector& en = pts[i == 2 ? 0 : i + 1];
    const cVector d = Sub(en, s);
    const float length = std::sqrt(Dot(d, d));
    // The squares of a very short edge can underflow to 0 even though the edge isn't zero; the raw
    // difference then stands in for the direction and no division by zero occurs.
    const cVector u = length > 0 ? Scale(1.0f / length, d) : d;
    e->length = length;
    e->direction = u;
    e->tail_plane = MakePlane(Scale(-1, u), s);
    e->head_plane = MakePlane(u, en);
    // n is perpendicular to the edge: the product of the two unit vectors is unit.
    e->left_plane = MakePlane(Cross(n, u), s);
    // Both faces cover the same area, so the inner side of the edge is the same for each.
    // Reversing the normal and the running direction together leaves the cross product unchanged.
    e->right_plane = e->left_plane;
  }
  if (normal) *normal = n;
  return 1;
}

// Spares the work of SetTriangle when another topology already holds exactly these corners in this
// order. A return of 0 leaves the target as it was.
int CopyTriangle(TAMotion_TriangleTopology* to, const TAMotion_TriangleTopology& from, const cVector& a,
                 const cVector& b, const cVector& c) {
  auto same = [](const cVector& u, const cVector& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  auto whole = [](const TAMotion_TriangleTopology& t) {
    return t.vertices.size() == 3 && t.edges.size() == 3 && t.faces.size() == 2;
  };
  if (!whole(from) || !whole(*to)) return 0;
  if (!same(from.vertices[0]->position, a) || !same(from.vertices[1]->position, b) ||
      !same(from.vertices[2]->position, c) || IsZero(Cross(Sub(b, a), Sub(c, b)))) {
    return 0;
  }
  // A slot taken again for the triangle it held last keeps what it has.
  if (same(to->vertices[0]->position, a) && same(to->vertices[1]->position, b) &&
      same(to->vertices[2]->position, c)) {
    // Corners of zero area were refused above, so a slot in which SetTriangle stopped early can't
    // pass as complete here.
    return 1;
  }
  // Only values are copied. The vertex, face and cone pointers must go on leading into the
  // target's own features, or it would depend on the source's lifetime and later changes.
  for (int i = 0; i < 3; ++i) {
    to->vertices[i]->position = from.vertices[i]->position;
    const TAMotion_Edge& s = *from.edges[i];
    TAMotion_Edge& d = *to->edges[i];
    d.length = s.length;
    d.direction = s.direction;
    d.tail_plane = s.tail_plane;
    d.head_plane = s.head_plane;
    d.left_plane = s.left_plane;
    d.right_plane = s.right_plane;
  }
  for (int i = 0; i < 2; ++i) {
    const TAMotion_Face& s = *from.faces[i];
    TAMotion_Face& d = *to->faces[i];
    d.normal = s.normal;
    d.offset = s.offset;
    d.first_vertex = s.first_vertex;
  }
  return 1;
}

}  // namespace tamotion
