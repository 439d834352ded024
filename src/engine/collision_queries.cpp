/*
 * Answers ray, swept-sphere and box queries against node trees, with one query held in the
 * file-wide state q. A setup call clears the last contact and stores the new query; a test then
 * walks a tree, drops nodes out of reach, takes the query into a leaf's frame and hands its
 * triangles to the test for the query's kind. A better contact overwrites the stored one along
 * with a copy of its frame, and the position getter maps it to world space. Contacts add up over
 * successive tests until the next setup.
 */
#include "engine/collision_queries.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "engine/camera.h"
#include "engine/frame.h"
#include "engine/keyframe_animation.h"
#include "engine/materials.h"
#include "engine/scene_3di.h"

namespace {

enum class QueryKind { ray, sphere, box };

// The one query: set up once, then tested against any number of trees.
struct QueryState {
  // Selects the triangle test and the culling rules. Fields that belong to another kind may hold
  // values from earlier setups, so read a field only under its own kind.
  QueryKind kind = QueryKind::ray;
  float start[3] = {};  // box query: its centre
  float direction[3] = {};
  float inverse_squared_length = 0;
  float inverse_length = 0;  // box query: 1 / h
  // Half side of a world-axis cube around midpoint that holds the whole segment, grown by the
  // radius for a sphere. The box query uses start and half_size in its place.
  float bounding_half_size = 0;
  float midpoint[3] = {};
  float end_point[3] = {};
  float radius = 0, inverse_radius = 0, squared_radius = 0;
  float side_threshold = 0;
  float half_size = 0, squared_half_size = 0;
  int capacity = 0, count = 0;
  E3D_triangle* buffer = nullptr;
  int hit = 0;
  float best = std::numeric_limits<float>::infinity();

  // The leaf under test: the query in its frame, and how that frame maps to world.
  E3D_material* material = nullptr;
  float local_start[3] = {}, local_direction[3] = {}, local_end[3] = {};
  float bounds_min[3] = {}, bounds_max[3] = {};
  // Borrowed from the node under test, or from a static origin for bone boxes, and replaced at the
  // next leaf. Record copies the values because a contact has to outlive them.
  const float* frame_centre = nullptr;
  const float* frame_rotation = nullptr;  // none: the frame is only moved

  // The nearest contact, in the frame of the leaf it was found in.
  bool have_hit = false;
  E3D_material* hit_material = nullptr;
  float hit_point[3] = {};
  float hit_triangle[9] = {};
  float hit_centre[3] = {};
  float hit_rotation[9] = {};
  bool hit_rotated = false;
};

QueryState q;

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Sub(const float a[3], const float b[3], float out[3]) {
  out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}
inline void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline void Copy(const float a[3], float out[3]) { out[0] = a[0], out[1] = a[1], out[2] = a[2]; }

// R·v: into the frame of a leaf with its own rotation.
inline void RotateIn(const float r[9], const float v[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
}
// v·R + centre: back to world.
inline void ToWorld(const float* r, const float centre[3], const float v[3], float out[3]) {
  // Multiplying by the transposed matrix undoes RotateIn only while the rotation is orthonormal; a
  // scaled matrix would displace the returned points.
  for (int j = 0; j < 3; ++j) {
    float x = r ? v[0] * r[j] + v[1] * r[3 + j] + v[2] * r[6 + j] : v[j];
    out[j] = x + centre[j];
  }
}

// Leaves count and the collected triangles alone, so a ray or sphere setup does not disturb the
// last box result.
void ResetContact() {
  q.hit = 0;
  q.best = std::numeric_limits<float>::infinity();
  q.have_hit = false;
  q.hit_material = nullptr;
}

// On an edge counts as inside. The axis of the normal's largest component is
// dropped; the sign of that component decides which side is inside.
bool InsideTriangle(const float p[3], const float a[3], const float b[3], const float c[3],
                    const float n[3]) {
  int k = 0;
  if (std::fabs(n[1]) > std::fabs(n[k])) k = 1;
  if (std::fabs(n[2]) > std::fabs(n[k])) k = 2;
  // Taking u and v in cyclic order after k makes the 2D cross product equal the k component of the
  // 3D one, so its sign can be compared with that of n[k]. For n = (0, 0, 1), k is 2, u is 0 and v
  // is 1.
  const int u = (k + 1) % 3, v = (k + 2) % 3;
  const float sense = n[k] >= 0 ? 1.0f : -1.0f;
  const float* from[3] = {a, b, c};
  const float* to[3] = {b, c, a};
  for (int e = 0; e < 3; ++e) {
    float cr = (to[e][u] - from[e][u]) * (p[v] - from[e][v]) - (to[e][v] - from[e][v]) * (p[u] - from[e][u]);
    if (cr * sense < 0) return false;
  }
  return true;
}

void ClosestOnEdge(const float p[3], const float e0[3], const float e1[3], float out[3]) {
  float e[3], w[3];
  Sub(e1, e0, e);
  Sub(p, e0, w);
  float len2 = Dot(e, e);
  // The guard sends an edge of zero length to e0 instead of dividing by zero. With e0 = (0, 0, 0),
  // e1 = (4, 0, 0) and p = (6, 1, 0), s is 24 / 16 = 1.5, clamped to 1, which gives e1.
  float s = len2 > 0 ? Dot(w, e) / len2 : 0.0f;
  s = s < 0 ? 0 : (s > 1 ? 1 : s);
  for (int i = 0; i < 3; ++i) out[i] = e0[i] + s * e[i];
}

float Distance2(const float a[3], const float b[3]) {
  float d[3];
  Sub(a, b, d);
  return Dot(d, d);
}

// All three vertices beyond one face of the bounds: x, then z, then y.
bool OutsideBounds(const float lo[3], const float hi[3], const float a[3], const float b[3],
                   const float c[3]) {
  static constexpr int kOrder[3] = {0, 2, 1};
  for (int k : kOrder) {
    // Strict comparisons keep a triangle that just touches the bounds. Passing proves no contact:
    // a triangle can cut past a corner of the bounds and still get through.
    if (a[k] > hi[k] && b[k] > hi[k] && c[k] > hi[k]) return true;
    if (a[k] < lo[k] && b[k] < lo[k] && c[k] < lo[k]) return true;
  }
  return false;
}

void Record(float t, const float point[3], const float a[3], const float b[3], const float c[3]) {
  q.best = t;
  q.have_hit = true;
  q.hit_material = q.material;
  Copy(point, q.hit_point);
  Copy(a, q.hit_triangle), Copy(b, q.hit_triangle + 3), Copy(c, q.hit_triangle + 6);
  Copy(q.frame_centre, q.hit_centre);
  q.hit_rotated = q.frame_rotation != nullptr;
  if (q.hit_rotated)
    for (int i = 0; i < 9; ++i) q.hit_rotation[i] = q.frame_rotation[i];
}

// Returns 1 when the triangle touched the query.
int TestTriangle(const float a[3], const float b[3], const float c[3]) {
  float t = 0, point[3];
  switch (q.kind) {
    case QueryKind::ray:
      if (!I3D_ray_triangle(q.local_start, q.local_direction, a, b, c, &t, point)) return 0;
      // Equal parameters: the later triangle wins.
      if (t <= q.best) Record(t, point, a, b, c);
      return 1;
    case QueryKind::sphere:
      if (!I3D_sweep_sphere_triangle(q.local_start, q.local_direction, q.radius, q.side_threshold,
                                     q.bounds_min, q.bounds_max, a, b, c, &t, point))
        return 0;
      // Strictly less, so the earlier of two equal contacts stays, unlike for the ray. A negative
      // t from an overlap at the start beats a contact further along the sweep.
      if (t < q.best) Record(t, point, a, b, c);
      return 1;
    case QueryKind::box:
      if (!I3D_sphere_triangle(q.local_start, q.half_size, q.bounds_min, q.bounds_max, a, b, c, &t, point))
        return 0;
      if (t < q.best) Record(t, point, a, b, c);
      // Collecting is separate from the best contact: a touched triangle is stored even if it is
      // no better. With a full or null buffer it is left out of count too, yet the call still
      // reports the touch.
      if (q.count < q.capacity && q.buffer) {
        E3D_triangle& out = q.buffer[q.count++];
        ToWorld(q.frame_rotation, q.frame_centre, a, out.a);
        ToWorld(q.frame_rotation, q.frame_centre, b, out.b);
        ToWorld(q.frame_rotation, q.frame_centre, c, out.c);
      }
      return 1;
  }
  return 0;
}

int TestBatch(const E3D_mesh_batch& batch) {
  // The entry's material takes precedence over the batch's own. Without either, flags are 0, so
  // the batch is tested and a hit has a null material.
  E3D_material* m = batch.entry ? &batch.entry->material : batch.material;
  const uint32_t flags = m ? m->flags : 0;
  if (flags & kMaterialNoCollision) return 0;
  if (q.kind == QueryKind::ray && (flags & kMaterialSkipSegmentQuery)) return 0;
  const E3D_vertex_run* vr = batch.vertex_run;
  const E3D_index_run* ir = batch.index_run;
  if (!vr || !vr->data || !vr->data->blocks || !ir || !ir->data || !ir->data->indices || ir->data->kind == 0)
    return 0;
  q.material = m;
  const E3D_vertex_data& vd = *vr->data;
  const uint16_t* idx = ir->data->indices;
  // Trees built outside the loader are not checked by it: stay inside the data.
  uint64_t first = ir->first_triangle, n = ir->triangle_count;
  uint64_t whole = ir->data->index_count / 3;
  if (first >= whole) return 0;
  // With 20 indices there are 6 whole triangles, so a run that starts at 4 and asks for 5 is cut
  // to 2. The subtraction cannot wrap, as first < whole is already known.
  if (n > whole - first) n = whole - first;
  int touched = 0;
  for (uint64_t tri = first; tri < first + n; ++tri) {
    const uint32_t i0 = idx[3 * tri], i1 = idx[3 * tri + 1], i2 = idx[3 * tri + 2];
    if (i0 >= vd.vertex_count || i1 >= vd.vertex_count || i2 >= vd.vertex_count) continue;
    const E3D_vertex_block* bl = vd.blocks;
    // a = vertex i0, b = vertex i2, c = vertex i1.
    const float a[3] = {bl[i0 >> 2].x[i0 & 3], bl[i0 >> 2].y[i0 & 3], bl[i0 >> 2].z[i0 & 3]};
    // Vertices lie in blocks of four, one array per coordinate: index 6 is lane 2 of block 1.
    // Putting i2 before i1 reverses the stored winding and so flips the normal ab x ac. The ray
    // and sphere tests are one-sided, so this order decides which face they can hit.
    const float b[3] = {bl[i2 >> 2].x[i2 & 3], bl[i2 >> 2].y[i2 & 3], bl[i2 >> 2].z[i2 & 3]};
    const float c[3] = {bl[i1 >> 2].x[i1 & 3], bl[i1 >> 2].y[i1 & 3], bl[i1 >> 2].z[i1 & 3]};
    touched |= TestTriangle(a, b, c);
  }
  return touched;
}

int TestMeshLeaf(const E3D_node* leaf, const E3D_node* object) {
  // A leaf without kNodeInOrigin, or without an enclosing object node, is placed by its own
  // centre.
  if (!(leaf->flags & kNodeInOrigin) || !object) object = leaf;
  if (leaf->flags & kNodeOwnRotation) {
    float v[3];
    Sub(q.start, leaf->centre, v);
    RotateIn(leaf->rotation, v, q.local_start);
    // The direction is rotated but not moved. A pure rotation keeps its length, so t means the
    // same fraction of the path in each leaf, and contacts from different frames can be compared
    // through best.
    RotateIn(leaf->rotation, q.direction, q.local_direction);
    q.frame_centre = leaf->centre;
    q.frame_rotation = leaf->rotation;
  } else {
    Sub(q.start, object->centre, q.local_start);
    Copy(q.direction, q.local_direction);
    q.frame_centre = object->centre;
    q.frame_rotation = nullptr;
  }
  if (q.kind == QueryKind::sphere) {
    for (int k = 0; k < 3; ++k) {
      q.local_end[k] = q.local_start[k] + q.local_direction[k];
      q.bounds_min[k] = std::fmin(q.local_start[k], q.local_end[k]) - q.radius;
      q.bounds_max[k] = std::fmax(q.local_start[k], q.local_end[k]) + q.radius;
    }
  } else if (q.kind == QueryKind::box) {
    for (int k = 0; k < 3; ++k) {
      q.bounds_min[k] = q.local_start[k] - q.half_size;
      q.bounds_max[k] = q.local_start[k] + q.half_size;
    }
  }
  if (!leaf->batches || !leaf->batches->batches) return 0;
  int touched = 0;
  for (uint32_t i = 0; i < leaf->batches->count; ++i) touched |= TestBatch(leaf->batches->batches[i]);
  return touched;
}

// Copies the bytes instead of casting the pointer, since a byte image promises no alignment. The
// caller must keep at + 4 within the span.
uint32_t ImageWord(std::span<const uint8_t> img, size_t at) {
  uint32_t v;
  std::memcpy(&v, img.data() + at, 4);
  return v;
}
float ImageFloat(std::span<const uint8_t> img, size_t at) {
  float v;
  std::memcpy(&v, img.data() + at, 4);
  return v;
}

// The twelve triangles of a bone box, as corner numbers (a, b, c).
constexpr int kBoxTriangles[12][3] = {{0, 2, 1}, {2, 0, 3}, {7, 4, 5}, {7, 5, 6}, {5, 0, 1}, {5, 4, 0},
                                      {7, 2, 3}, {7, 6, 2}, {4, 3, 0}, {4, 7, 3}, {1, 6, 5}, {1, 2, 6}};

// Bone matrices are camera-space matrices, so the segment is taken into
// camera space and contacts are stored back in world space.
int TestAnimated(const E3D_node* n) {
  I3D_animation_instance inst;
  if (!I3D_animated_bones(n, &inst)) return 0;
  std::span<const uint8_t> img = inst.image;
  const uint32_t bones = inst.bone_count;
  const uint64_t box_count = inst.box_count;
  const uint64_t boxes = inst.boxes;
  const size_t matrices = inst.at + kInstanceBoneMatrices;

  float rel[3];
  Sub(q.start, gE3DCameraPosition, rel);
  I3D_vec_mul_mat3(rel, gE3DCameraRotation, q.local_start);
  I3D_vec_mul_mat3(q.direction, gE3DCameraRotation, q.local_direction);
  q.material = nullptr;
  int touched = 0;
  for (uint64_t b = box_count; b-- > 0;) {
    const size_t rec = size_t(boxes + b * kBoneBoxSize);
    const uint32_t bone = ImageWord(img, rec + kBoneBoxBone);
    if (bone >= bones) continue;
    float lo[3], hi[3], m[12];
    for (int k = 0; k < 3; ++k)
      lo[k] = ImageFloat(img, rec + kBoneBoxMinimum + 4 * k),
      hi[k] = ImageFloat(img, rec + kBoneBoxMaximum + 4 * k);
    // Twelve floats: a 3x3 matrix for row vectors, then the translation in m[9] to m[11]. It takes
    // a box corner straight to camera space, where the segment already is.
    for (int k = 0; k < 12; ++k) m[k] = ImageFloat(img, matrices + kBoneMatrixBytes * bone + 4 * k);
    float corner[8][3];
    for (int c = 0; c < 8; ++c) {
      // T0..T3 at max x, T4..T7 at min x; see the corner table of the box.
      static constexpr bool kMaxY[8] = {true, true, false, false, true, true, false, false};
      static constexpr bool kMaxZ[8] = {false, true, true, false, false, true, true, false};
      const float p[3] = {c < 4 ? hi[0] : lo[0], kMaxY[c] ? hi[1] : lo[1], kMaxZ[c] ? hi[2] : lo[2]};
      for (int j = 0; j < 3; ++j) corner[c][j] = p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j] + m[9 + j];
    }
    for (const auto& tri : kBoxTriangles) {
      float t, point[3];
      const float *a = corner[tri[0]], *bb = corner[tri[1]], *c = corner[tri[2]];
      if (!I3D_ray_triangle(q.local_start, q.local_direction, a, bb, c, &t, point)) continue;
      touched = 1;
      if (t > q.best) continue;
      static constexpr float kOrigin[3] = {0, 0, 0};
      // The point is converted to world space below, so a zero centre and no rotation make the
      // getter return it unchanged.
      q.frame_centre = kOrigin;
      q.frame_rotation = nullptr;
      float world[3];
      // Camera space back to world: the rotation's transpose, then the position.
      for (int i = 0; i < 3; ++i)
        world[i] = gE3DCameraRotation[3 * i] * point[0] + gE3DCameraRotation[3 * i + 1] * point[1] +
                   gE3DCameraRotation[3 * i + 2] * point[2] + gE3DCameraPosition[i];
      Record(t, world, a, bb, c);
    }
  }
  return touched;
}

// Compares a cube around the query with the node's sphere, then with its box, and last checks the
// distance from the line. A rejected group takes its whole subtree with it, so its radius and
// extents must enclose its children.
bool NodeInReach(const E3D_node* n) {
  const float* cube_centre = q.kind == QueryKind::box ? q.start : q.midpoint;
  const float cube_half = q.kind == QueryKind::box ? q.half_size : q.bounding_half_size;
  for (int k = 0; k < 3; ++k)
    if (n->centre[k] + n->radius < cube_centre[k] - cube_half ||
        n->centre[k] - n->radius > cube_centre[k] + cube_half)
      return false;
  // Half extents are compared along the world axes, so they are skipped for a node with its own
  // rotation. A ray, the one kind that tests bone boxes, also skips them for animated nodes and
  // relies on the radius there.
  const uint32_t box_unsure =
      q.kind == QueryKind::ray ? (kNodeOwnRotation | kNodeAnimated) : kNodeOwnRotation;
  if (!(n->flags & box_unsure))
    for (int k = 0; k < 3; ++k)
      if (n->centre[k] + n->half_extents[k] < cube_centre[k] - cube_half ||
          n->centre[k] - n->half_extents[k] > cube_centre[k] + cube_half)
        return false;
  if (q.kind != QueryKind::box) {
    float rel[3], cr[3];
    Sub(n->centre, q.start, rel);
    // |d x rel| / |d| is the centre's distance from the infinite line. With d = (10, 0, 0) and rel
    // = (5, 3, 0) the squared cross product is 900, times 0.01 gives 9, so a ray skips a node of
    // radius 2. The box query has no line and must stay out of this branch.
    Cross(q.direction, rel, cr);
    const float reach = q.kind == QueryKind::sphere ? n->radius + q.radius : n->radius;
    if (Dot(cr, cr) * q.inverse_squared_length > reach * reach) return false;
  }
  return true;
}

// Depth first; the object node is passed down so that a leaf always sees its
// own nearest enclosing object origin, whatever its siblings held.
void Walk(const E3D_node* node, const E3D_node* object) {
  while (node) {
    if (!NodeInReach(node)) return;
    if (node->flags & kNodeObjectOrigin) object = node;
    if (node->flags & kNodeGroup) {
      // Recursion takes the first child and the loop the second, so stack depth grows only with
      // first-child links. A null child simply ends its branch.
      Walk(node->first_child, object);
      node = node->second_child;
      continue;
    }
    if (node->flags & kNodeAnimated) {
      if (q.kind == QueryKind::ray && TestAnimated(node)) q.hit = 1;
    } else if ((node->flags & kNodeMeshMask) == kNodeMeshMask) {
      if (TestMeshLeaf(node, object)) q.hit = 1;
    }
    return;
  }
}

// hit is not cleared between trees: after a touch in one tree, a miss in the next still returns 1
// until a new setup.
int TestTree(E3D_node* root) {
  Walk(root, nullptr);
  return q.hit;
}

int TestScene(const E3D_3di_handle* h) {
  if (h && h->objects)
    for (int i = 0; i < h->object_count; ++i) Walk(h->objects[i].root, nullptr);
  return q.hit;
}

void SetupLine(const float start[3], const float direction[3]) {
  ResetContact();
  Copy(start, q.start);
  Copy(direction, q.direction);
  const float len2 = Dot(direction, direction);
  q.inverse_squared_length = 1.0f / len2;
  q.inverse_length = std::sqrt(q.inverse_squared_length);
  q.bounding_half_size = std::sqrt(len2) / 2;
  for (int k = 0; k < 3; ++k) {
    q.midpoint[k] = start[k] + direction[k] / 2;
    q.end_point[k] = start[k] + direction[k];
  }
}

}  // namespace

int I3D_ray_triangle(const float s[3], const float d[3], const float a[3], const float b[3], const float c[3],
                     float* t_out, float point[3]) {
  float e1[3], e2[3], p[3], tv[3], qv[3];
  Sub(b, a, e1);
  Sub(c, a, e2);
  Cross(d, e2, p);
  // det equals -d . (e1 x e2), so the cutoff rejects triangles met from behind as well as
  // near-parallel and degenerate ones. u, v and t stay scaled by det, which puts off the division
  // until the hit is certain.
  const float det = Dot(e1, p);
  if (det < 1e-6f) return 0;
  Sub(s, a, tv);
  const float u = Dot(tv, p);
  if (u < 0 || u > det) return 0;
  Cross(tv, e1, qv);
  const float v = Dot(d, qv);
  if (v < 0 || u + v > det) return 0;
  const float t = Dot(e2, qv);
  // The start point counts and the end point does not: the parameter runs from 0 up to but not
  // including 1.
  if (t < 0 || t >= det) return 0;
  const float param = t / det;
  *t_out = param;
  for (int k = 0; k < 3; ++k) point[k] = s[k] + param * d[k];
  return 1;
}

int I3D_sweep_sphere_triangle(const float s[3], const float d[3], float r, float w, const float lo[3],
                              const float hi[3], const float a[3], const float b[3], const float c[3],
                              float* t_out, float point[3]) {
  if (OutsideBounds(lo, hi, a, b, c)) return 0;
  const float* v3[3] = {a, b, c};
  float ez[3], ey[3];
  for (int i = 0; i < 3; ++i) {
    // ez and ey tell on which side of the path a vertex lies, seen along y and along z, scaled by
    // the length of d. If all three lie more than w to the same side, the sphere cannot reach
    // them. The setup makes w a little larger than radius times length, for example 2 * 10 *
    // 1.0201 = 20.402, so borderline triangles stay in.
    ez[i] = (v3[i][2] - s[2]) * d[0] - (v3[i][0] - s[0]) * d[2];
    ey[i] = (v3[i][1] - s[1]) * d[0] - (v3[i][0] - s[0]) * d[1];
  }
  if ((ez[0] > w && ez[1] > w && ez[2] > w) || (ez[0] < -w && ez[1] < -w && ez[2] < -w)) return 0;
  if ((ey[0] > w && ey[1] > w && ey[2] > w) || (ey[0] < -w && ey[1] < -w && ey[2] < -w)) return 0;
  float ab[3], ac[3], n[3], sa[3];
  Sub(b, a, ab);
  Sub(c, a, ac);
  Cross(ab, ac, n);
  // One-sided: the sphere must move against the normal and its centre must start in front of the
  // plane. This also keeps Dot(d, nh) negative for the division below.
  if (Dot(d, n) >= 0) return 0;
  Sub(s, a, sa);
  if (Dot(sa, n) <= 0) return 0;
  const float len = std::sqrt(Dot(n, n));
  if (!(len > 0)) return 0;  // a degenerate triangle has no plane to touch
  const float nh[3] = {n[0] / len, n[1] / len, n[2] / len};
  float p0[3], rel[3], cp[3], t;
  // p0 is the sphere's foremost point towards the plane. With the centre 5 in front, r = 2 and d .
  // nh = -6, delta is 3 and t is 0.5.
  for (int k = 0; k < 3; ++k) p0[k] = s[k] - r * nh[k];
  Sub(p0, a, rel);
  const float delta = Dot(rel, nh);
  if (delta <= 0) {
    // Already through the plane at the start.
    for (int k = 0; k < 3; ++k) cp[k] = p0[k] - delta * nh[k];
    // An overlap at the start gives a t above -1 and up to 0, smaller when deeper: a centre 0.5 in
    // front with r = 2 makes delta -1.5 and t -0.75.
    t = delta / r;
  } else {
    t = -delta / Dot(d, nh);
    if (t > 1 || t < 0) return 0;
    for (int k = 0; k < 3; ++k) cp[k] = p0[k] + t * d[k];
  }
  if (InsideTriangle(cp, a, b, c, nh)) {
    *t_out = t;
    Copy(cp, point);
    return 1;
  }
  float qab[3], qbc[3], qca[3];
  ClosestOnEdge(cp, a, b, qab);
  ClosestOnEdge(cp, b, c, qbc);
  ClosestOnEdge(cp, c, a, qca);
  const float dab = Distance2(cp, qab), dbc = Distance2(cp, qbc), dca = Distance2(cp, qca);
  const float* qe;
  if (dab <= dbc)
    qe = dca < dab ? qca : qab;
  else
    qe = dca <= dbc ? qca : qbc;
  float qs[3];
  Sub(qe, s, qs);
  // Solves |s + t * d - qe| = r as A t^2 + B t + C = 0; the smaller root is the first touch. C <=
  // 0 means the start is already within r of qe: with r = 5 and a distance of 3, C is -16 and t is
  // -0.8.
  const float A = Dot(d, d), B = -2 * Dot(qs, d), C = Dot(qs, qs) - r * r;
  const float disc = B * B - 4 * A * C;
  if (disc < 0) return 0;
  if (C <= 0) {
    t = -std::sqrt(-C) / r;
  } else {
    t = -(std::sqrt(disc) + B) / (2 * A);
    if (t > 1 || t < 0) return 0;
  }
  *t_out = t;
  Copy(qe, point);
  return 1;
}

int I3D_sphere_triangle(const float k[3], float h, const float lo[3], const float hi[3], const float a[3],
                        const float b[3], const float c[3], float* t_out, float point[3]) {
  if (OutsideBounds(lo, hi, a, b, c)) return 0;
  float ab[3], ac[3], n[3];
  Sub(b, a, ab);
  Sub(c, a, ac);
  Cross(ab, ac, n);
  const float len = std::sqrt(Dot(n, n));
  if (!(len > 0)) return 0;  // a degenerate triangle has no plane to measure from
  // np is the normal scaled to length h, so t is the plane offset in units of h, negative when the
  // centre is in front: 3 in front with h = 10 gives -0.3. Unlike the other two tests, this one
  // accepts both sides.
  const float scale = h / len;
  const float np[3] = {n[0] * scale, n[1] * scale, n[2] * scale};
  const float h2 = h * h;
  float ak[3];
  Sub(a, k, ak);
  float t = Dot(ak, np) / h2;
  if (t < -1 || t > 1) return 0;
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = k[i] + t * np[i];
  if (InsideTriangle(p, a, b, c, np)) {
    *t_out = t;
    Copy(p, point);
    return 1;
  }
  const float* from[3] = {a, b, c};
  const float* to[3] = {b, c, a};
  for (int e = 0; e < 3; ++e) {
    float qe[3], ev[3];
    // Edges are tried in the order ab, bc, ca, and the first that qualifies supplies the contact,
    // even if a later one is closer.
    ClosestOnEdge(p, from[e], to[e], qe);
    Sub(k, qe, ev);
    const float dist2 = Dot(ev, ev);
    const float sigma = Dot(ev, np) / h;
    if (!(sigma >= 0 || dist2 < h2)) continue;
    const float rho2 = dist2 - sigma * sigma;
    if (!(rho2 < h2)) continue;
    // sigma is the centre's height over the edge point along the normal, rho2 its squared sideways
    // distance, and root half the ball's chord at that offset. With h = 10, sigma = 8 and rho2 =
    // 64, dist2 is 128, root is 6 and t is 0.2.
    const float root = std::sqrt(h2 - rho2);
    if (dist2 <= h2) {
      t = sigma < 0 ? (root + sigma) / h - 1 : (sigma - root) / h;
    } else {
      t = (sigma - root) / h;
      if (t < 0 || t > 1) continue;
    }
    *t_out = t;
    Copy(qe, point);
    return 1;
  }
  return 0;
}

void E3D_ray_setup(const float start[3], const float direction[3]) {
  q.kind = QueryKind::ray;
  SetupLine(start, direction);
}

int E3D_ray_test(E3D_node* root) { return TestTree(root); }
int E3D_ray_test_3di(const E3D_3di_handle* handle) { return TestScene(handle); }

void E3D_sphere_setup(const float start[3], const float direction[3], float radius) {
  q.kind = QueryKind::sphere;
  SetupLine(start, direction);
  q.radius = radius;
  q.inverse_radius = 1.0f / radius;
  q.squared_radius = radius * radius;
  const float length = std::sqrt(Dot(direction, direction));
  // Has to follow SetupLine, which stores the half side for a bare segment; without the added
  // radius, nodes that only the sphere's rim reaches would be culled.
  q.bounding_half_size = length / 2 + radius;
  q.side_threshold = radius * length * 1.0201f;
}

int E3D_sphere_test(E3D_node* root) { return TestTree(root); }
int E3D_sphere_test_3di(const E3D_3di_handle* handle) { return TestScene(handle); }

void E3D_box_setup(const float centre[3], float half_size, int capacity, E3D_triangle* buffer) {
  q.kind = QueryKind::box;
  ResetContact();
  Copy(centre, q.start);
  // TestMeshLeaf transforms the direction for box queries too, so zero keeps an earlier sweep's
  // direction out.
  q.direction[0] = q.direction[1] = q.direction[2] = 0;
  q.half_size = half_size;
  q.squared_half_size = half_size * half_size;
  q.inverse_length = 1.0f / half_size;
  q.capacity = capacity < 0 ? 0 : capacity;
  q.buffer = buffer;
  q.count = 0;
}

int E3D_box_collect(E3D_node* root) { return TestTree(root); }
int E3D_box_collect_3di(const E3D_3di_handle* handle) { return TestScene(handle); }

int E3D_get_triangle_count() { return q.count; }

void E3D_get_hit_point(float out[3]) {
  if (!q.have_hit) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  ToWorld(q.hit_rotated ? q.hit_rotation : nullptr, q.hit_centre, q.hit_point, out);
}

E3D_material* E3D_get_hit_material() { return q.hit_material; }

float I3D_query_best_parameter() { return q.best; }
