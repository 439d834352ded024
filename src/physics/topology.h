#pragma once
// Hull topology: vertices, edges and faces of a convex hull with the planes of
// their Voronoi regions, and the two-sided triangle topologies that stand for
// level triangles. Records are heap objects owned by their topology; the lists
// keep file and creation order, which the closest-feature walk relies on.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/hull.h"
#include "physics/tamath.h"

enum : int32_t { kFeatureVertex = 0, kFeatureEdge = 1, kFeatureFace = 2 };

struct TAMotion_Edge;

// value(p) = normal . p + offset
struct TAMotion_Plane {
  cVector normal{0, 0, 0};
  float offset = 0;
  cVector point{0, 0, 0};
};

// Every feature record starts with its type; the walk dispatches on it.
struct TAMotion_Feature {
  int32_t type;
  explicit TAMotion_Feature(int32_t t) : type(t) {}
};

struct TAMotion_ConeEntry {
  TAMotion_Plane* plane;      // inside the neighbour edge, positive on this vertex's side
  TAMotion_Edge* neighbour;
};

struct TAMotion_Vertex : TAMotion_Feature {
  TAMotion_Vertex() : TAMotion_Feature(kFeatureVertex) {}
  std::vector<TAMotion_ConeEntry> cone;  // one per incident edge, in edge creation order
  cVector position{0, 0, 0};
  int32_t index = -1;  // in its topology's vertex list
};

struct TAMotion_Face;

struct TAMotion_Edge : TAMotion_Feature {
  TAMotion_Edge() : TAMotion_Feature(kFeatureEdge) {}
  TAMotion_Vertex* tail = nullptr;
  TAMotion_Vertex* head = nullptr;
  TAMotion_Face* left = nullptr;   // the face that created the edge, running tail to head
  TAMotion_Face* right = nullptr;  // the face running head to tail; null on an open boundary
  float length = 0;
  cVector direction{0, 0, 0};
  // Each plane is positive towards the feature it leads to; the edge's region
  // is where all four are zero or negative.
  TAMotion_Plane tail_plane;
  TAMotion_Plane head_plane;
  TAMotion_Plane left_plane;
  TAMotion_Plane right_plane;  // unset while there is no right face
};

struct TAMotion_FaceConeEntry {
  TAMotion_Plane* plane;  // the boundary edge's left or right plane, positive towards the face
  TAMotion_Edge* neighbour;
  TAMotion_FaceConeEntry* next;
  TAMotion_FaceConeEntry* previous;
  int32_t index;
};

struct TAMotion_Face : TAMotion_Feature {
  TAMotion_Face() : TAMotion_Feature(kFeatureFace) {}
  int32_t vertex_count = 0;
  cVector normal{0, 0, 0};  // outward; zero when the first three vertices are collinear
  float offset = 0;
  cVector first_vertex{0, 0, 0};
  std::vector<std::unique_ptr<TAMotion_FaceConeEntry>> cone;  // boundary order, closed into a ring
};

struct TAMotion_HullTopology {
  std::vector<std::unique_ptr<TAMotion_Vertex>> vertices;  // file order
  std::vector<std::unique_ptr<TAMotion_Edge>> edges;       // creation order
  std::vector<std::unique_ptr<TAMotion_Face>> faces;       // file order
  // Largest distance of a vertex from the origin (m); the radius may have
  // been scaled below it by radius_factor.
  double vertex_bound = 0;
  // The hull's parameters; null marks a level triangle in world coordinates.
  TAMotion_HullRecord* hull = nullptr;
  std::unique_ptr<TAMotion_HullRecord> hull_storage;
  // 0 when the file could not be read: bodies naming it stay without hull.
  int32_t loaded = 0;
};

// A level triangle: three vertices, three edges, faces front then back.
struct TAMotion_TriangleTopology : TAMotion_HullTopology {
  int32_t in_use = 0;  // 1 while a world contact owns the slot
};

inline constexpr int kContactTriangleSlots = 100;
inline constexpr int kTriangleCount = kContactTriangleSlots + 1;  // the last is the query triangle

namespace tamotion {

TAMotion_Vertex* AddHullVertex(TAMotion_HullTopology* t, const cVector& position);
TAMotion_Face* AddHullFace(TAMotion_HullTopology* t, TAMotion_Vertex* const* vertices, int count);
void LinkFaceEdge(TAMotion_HullTopology* t, TAMotion_Face* face, TAMotion_Vertex* x, TAMotion_Vertex* y);
void BuildTriangleTopology(TAMotion_TriangleTopology* t);
// 0 for a triangle with an exactly zero normal (left as it was), else 1.
int SetTriangle(TAMotion_TriangleTopology* t, const cVector& a, const cVector& b, const cVector& c,
                cVector* normal);
// Copies the geometry SetTriangle wrote into from; 0 (nothing copied) unless
// from holds exactly the points a, b, c of a triangle with a normal.
int CopyTriangle(TAMotion_TriangleTopology* to, const TAMotion_TriangleTopology& from, const cVector& a,
                 const cVector& b, const cVector& c);
void ClearTopology(TAMotion_HullTopology* t);

inline float PlaneValue(const TAMotion_Plane& p, const cVector& x) { return Dot(p.normal, x) + p.offset; }

}  // namespace tamotion
