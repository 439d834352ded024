/*
 * Makes collision hulls, from the sizes of a box or from a set of points, and serialises them.
 * box_hull and convex_hull both return a HullData whose faces are lists of vertex indices and
 * whose inertia is that of a solid box; hull_bytes flattens it and write_hull_file stores the
 * bytes through a temporary file. convex_hull tests the plane of each point triple against the
 * points, so its work can grow with the fourth power of their number and suits small sets.
 */
#include "writers/write_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/little_endian.h"
#include "physics/hull_layout.h"

namespace writers {
namespace {

void Put32(std::vector<unsigned char>& out, uint32_t v) { AppendLe32(out, v); }
void PutF(std::vector<unsigned char>& out, float f) { AppendLeFloat(out, f); }

struct D3 {
  double x, y, z;
};
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Of(const HullPoint& p) { return {p.x, p.y, p.z}; }

}  // namespace

// Inverts the inertia of a solid box, mass * (b * b + c * c) / 12 about x, with the sizes scaled
// by 0.001. Sizes 1000, 2000, 3000 and mass 12 give ix = 13, so r[0] is 1/13. The matrix is
// diagonal, with its entries at 0, 4 and 8. Mass 0 returns zeros instead of dividing by zero.
std::array<float, 12> box_inverse_inertia(float sx, float sy, float sz, float mass) {
  std::array<float, 12> r{};
  if (mass == 0) return r;
  double a = sx * 0.001, b = sy * 0.001, c = sz * 0.001;
  double ix = mass * (b * b + c * c) / 12, iy = mass * (a * a + c * c) / 12, iz = mass * (a * a + b * b) / 12;
  r[0] = ix > 0 ? static_cast<float>(1 / ix) : 0;
  r[4] = iy > 0 ? static_cast<float>(1 / iy) : 0;
  r[8] = iz > 0 ? static_cast<float>(1 / iz) : 0;
  return r;
}

HullData box_hull(float sx, float sy, float sz, float mass) {
  HullData h;
  const float x = sx / 2, y = sy / 2, z = sz / 2;
  // Vertex i has x = bit 0, y = bit 1, z = bit 2 (set: positive side).
  for (int i = 0; i < 8; ++i) h.vertices.push_back({i & 1 ? x : -x, i & 2 ? y : -y, i & 4 ? z : -z});
  // The faces are +x, -x, +y, -y, +z, -z, each counter-clockwise seen from outside. In the first,
  // 1 to 3 runs along +y and 3 to 7 along +z, and y cross z is +x.
  h.faces = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  h.inverse_inertia = box_inverse_inertia(sx, sy, sz, mass);
  return h;
}

HullData convex_hull(std::span<const HullPoint> points, float mass) {
  HullData h;
  const std::size_t n = points.size();
  h.vertices.assign(points.begin(), points.end());
  // Fewer than four points enclose no volume: they are returned as vertices without faces.
  if (n < 4) return h;
  D3 lo = Of(points[0]), hi = lo;
  for (const HullPoint& p : points) {
    lo = {std::min(lo.x, static_cast<double>(p.x)), std::min(lo.y, static_cast<double>(p.y)),
          std::min(lo.z, static_cast<double>(p.z))};
    hi = {std::max(hi.x, static_cast<double>(p.x)), std::max(hi.y, static_cast<double>(p.y)),
          std::max(hi.z, static_cast<double>(p.z))};
  }
  // Tolerances follow the size of the point set, so the result does not depend on the unit. The
  // floor of 1e-9 keeps them above zero when the points coincide.
  const double scale = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-9});
  const double eps = scale * 1e-6;
  D3 centre{0, 0, 0};
  for (const HullPoint& p : points) centre = {centre.x + p.x / n, centre.y + p.y / n, centre.z + p.z / n};

  std::vector<D3> planes;  // unit normal and offset, to skip a plane already emitted
  std::vector<double> offsets;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) {
        D3 nrm = Cross(Sub(Of(points[j]), Of(points[i])), Sub(Of(points[k]), Of(points[i])));
        double len = std::sqrt(Dot(nrm, nrm));
        // The cross product's length is an area, so it is compared with eps times a length. This
        // drops triples that lie on a line or coincide, which define no plane.
        if (len < eps * scale) continue;
        nrm = {nrm.x / len, nrm.y / len, nrm.z / len};
        double off = Dot(nrm, Of(points[i]));
        // The mean of the points cannot lie outside the hull, so it shows which way is inwards.
        // The offset changes sign together with the normal.
        if (Dot(nrm, centre) > off) {
          nrm = {-nrm.x, -nrm.y, -nrm.z};
          off = -off;
        }
        bool supporting = true;
        for (const HullPoint& p : points) {
          if (Dot(nrm, Of(p)) > off + eps) {
            supporting = false;
            break;
          }
        }
        if (!supporting) continue;
        // A face with four corners is found by four triples; the first one emits it and the others
        // stop here.
        bool seen = false;
        for (std::size_t q = 0; q < planes.size(); ++q) {
          if (Dot(planes[q], nrm) > 1 - 1e-9 && std::fabs(offsets[q] - off) <= eps) seen = true;
        }
        if (seen) continue;
        planes.push_back(nrm);
        offsets.push_back(off);
        // Every point on the plane, ordered counter-clockwise about the normal.
        std::vector<int32_t> face;
        D3 c{0, 0, 0};
        for (std::size_t q = 0; q < n; ++q) {
          if (std::fabs(Dot(nrm, Of(points[q])) - off) <= eps) {
            face.push_back(static_cast<int32_t>(q));
            c = {c.x + points[q].x, c.y + points[q].y, c.z + points[q].z};
          }
        }
        c = {c.x / face.size(), c.y / face.size(), c.z / face.size()};
        D3 u = Sub(Of(points[static_cast<std::size_t>(face[0])]), c);
        // A point exactly at the face's centre gives no direction for the axis, so the next one is
        // used.
        if (Dot(u, u) == 0) u = Sub(Of(points[static_cast<std::size_t>(face[1])]), c);
        double ul = std::sqrt(Dot(u, u));
        u = {u.x / ul, u.y / ul, u.z / ul};
        // u, v and the normal form a right-handed frame, so counter-clockwise in the (a, b) plane
        // is counter-clockwise seen from outside.
        D3 v = Cross(nrm, u);
        // Only the corners of the polygon: points inside a face or along an edge are no vertices.
        struct P2 {
          double a, b;
          int32_t i;
        };
        std::vector<P2> q;
        for (int32_t i : face) {
          D3 d = Sub(Of(points[static_cast<std::size_t>(i)]), c);
          q.push_back({Dot(d, u), Dot(d, v), i});
        }
        std::sort(q.begin(), q.end(), [](const P2& x, const P2& y) { return x.a < y.a || (x.a == y.a && x.b < y.b); });
        auto turn = [&](const P2& o, const P2& x, const P2& y) {
          return (x.a - o.a) * (y.b - o.b) - (x.b - o.b) * (y.a - o.a);
        };
        std::vector<P2> ring(2 * q.size());
        std::size_t top = 0;
        // Monotone chain: this pass builds the lower edge from left to right, and the next returns
        // along the upper edge. A point is popped when the path through it turns right or runs
        // straight.
        for (std::size_t i = 0; i < q.size(); ++i) {
          while (top >= 2 && turn(ring[top - 2], ring[top - 1], q[i]) <= eps * scale) --top;
          ring[top++] = q[i];
        }
        // Starts at the second to last point, since the last is already on the ring. `lower` keeps
        // this pass from popping points of the finished lower edge.
        for (std::size_t i = q.size() - 1, lower = top + 1; i-- > 0;) {
          while (top >= lower && turn(ring[top - 2], ring[top - 1], q[i]) <= eps * scale) --top;
          ring[top++] = q[i];
        }
        face.clear();
        // The ring closes on its starting point, so the last entry is left out.
        for (std::size_t i = 0; i + 1 < top; ++i) face.push_back(ring[i].i);
        h.faces.push_back(std::move(face));
      }
    }
  }
  // Points inside the hull belong to no face: drop them, the engine's walk starts at vertex 0.
  std::vector<int32_t> remap(n, -1);
  std::vector<HullPoint> used;
  for (auto& f : h.faces) {
    for (int32_t& i : f) {
      std::size_t k = static_cast<std::size_t>(i);
      // Vertices are numbered in the order the faces first mention them, so vertex 0 is a corner
      // of the first face.
      if (remap[k] < 0) {
        remap[k] = static_cast<int32_t>(used.size());
        used.push_back(points[k]);
      }
      i = remap[k];
    }
  }
  h.vertices = std::move(used);
  // Uses the extents of the bounding box as an approximation, not the volume of the hull itself.
  h.inverse_inertia = box_inverse_inertia(static_cast<float>(hi.x - lo.x), static_cast<float>(hi.y - lo.y),
                                          static_cast<float>(hi.z - lo.z), mass);
  return h;
}

std::vector<unsigned char> hull_bytes(const HullData& hull) {
  std::vector<unsigned char> out(tamotion::kHullInertiaOffset, 0);
  for (float f : hull.inverse_inertia) PutF(out, f);
  Put32(out, static_cast<uint32_t>(hull.vertices.size()));
  for (const HullPoint& p : hull.vertices) {
    PutF(out, p.x);
    PutF(out, p.y);
    PutF(out, p.z);
  }
  for (const auto& f : hull.faces) {
    for (int32_t i : f) Put32(out, static_cast<uint32_t>(i));
    Put32(out, static_cast<uint32_t>(tamotion::kHullRunEnd));
  }
  // A second end mark straight after the last face's own closes the list; a hull without faces has
  // just this one.
  Put32(out, static_cast<uint32_t>(tamotion::kHullRunEnd));
  return out;
}

bool write_hull_file(const std::string& path, const HullData& hull) {
  std::vector<unsigned char> bytes = hull_bytes(hull);
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace writers
