/*
 * Rasterises boxes into a grid of depths and then answers whether a box or sphere lies behind
 * them. Resize provides the grid; Clear, DrawOccluder and the tests then work on the shared state
 * s. An occluder's corners are projected, and each face is clipped, turned into left and right
 * edges per row and filled, keeping the largest q, which is the nearest surface. The tests compare
 * the object's nearest q with the cells under its screen bounds. With no buffer, or no face drawn
 * since the last clear, they answer 0.
 */
#pragma once
// One occlusion kernel set, parameterised by its family's arithmetic. Each
// family's translation unit instantiates it with its own traits, so each set
// keeps its own buffer, vertex pools and edge tables.
//
// Traits F provide:
//   int   ToInt(float)          the family's float-to-integer conversion
//   float Div(float a, float b) division in clipping and edge set-up
//   float Fast(float a, float b) division in projection, spans, bounds, tests
//   float InvSqrt(float)        reciprocal square root of the sphere bounds
//   void  Zero(float*, int n)   clears n cells, n a multiple of four

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/occlusion_buffer.h"

namespace I3D_occlusion_impl {

// Non-negative floats sort the same way as their bit patterns, while negative ones have the top
// bit set and come out above them. One unsigned compare can thus check a whole range: -1.0 is
// 0xBF800000, which is above 1.0 at 0x3F800000.
inline std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
constexpr std::uint32_t kSign = 0x80000000u;

template <class F>
struct Set {
  struct Vertex {
    float sx, sy, q, z;
  };
  struct Corner {
    float x, y, z;  // view space
    Vertex v;
  };
  struct Edge {
    float x, q;
  };
  struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
  };
  // block owns the memory and cells is the aligned start inside it. Resize derives the other
  // floats from w, h and f; wf is the depth at which q equals 1.
  struct State {
    std::unique_ptr<void, FreeBlock> block;
    float* cells = nullptr;
    int w = 0, h = 0;
    float f = 0;
    float fw = 0, fh = 0, hw = 0, hh = 0, wm1 = 0, hm1 = 0, wf = 0;
    int drawn = 0;
  };

  static constexpr int kPool = 16;  // a quad gains at most five vertices over three clips
  static inline State s;
  static inline Vertex pool_a[kPool], pool_b[kPool];
  static inline Edge left[kI3DOcclusionMaxRows], right[kI3DOcclusionMaxRows];

  // With w 120, h 90 and f 0.8, wf is 96. The point (10, 5, 48) then gets q 2 and lands at (60 +
  // 20, 45 - 10) = (80, 35); screen y runs downwards.
  static Vertex Project(float x, float y, float z) {
    // At or behind the eye the vertex gets a negative q, which every clip treats as outside.
    const float q = z > 0 ? F::Fast(s.wf, z) : -1.0f;
    return {s.hw + x * q, s.hh - y * q, q, z};
  }

  // ---- buffer -------------------------------------------------------------
  static void Resize(int w, int h, float f) {
    if (w == s.w && h == s.h && f == s.f && s.cells) return;
    if (w <= 0 || h <= 0 || h > kI3DOcclusionMaxRows) return;  // the edge tables hold 240 rows
    if (w != s.w || h != s.h || !s.cells) {
      Free();
      const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
      // Rows of four cells per clear group: round the block up to whole groups.
      const std::size_t padded = (bytes + 15) & ~std::size_t(15);
      // The extra 15 bytes leave room to align the start to 16. A 5 by 3 buffer has 60 bytes,
      // padded to 64, and Clear zeroes 16 cells, exactly those 64 bytes. A zero cell means
      // infinitely far.
      s.block.reset(std::calloc(1, padded + 15));
      if (!s.block) return;  // stays without a buffer: nothing drawn, every test answers visible
      const auto start = reinterpret_cast<std::uintptr_t>(s.block.get());
      s.cells = reinterpret_cast<float*>((start + 15) & ~std::uintptr_t(15));
      s.w = w, s.h = h;
    }
    s.f = f;
    s.fw = float(w), s.fh = float(h);
    s.hw = s.fw * 0.5f, s.hh = s.fh * 0.5f;
    s.wm1 = s.fw - 1, s.hm1 = s.fh - 1;
    s.wf = s.fw * f;
  }

  static void Free() {
    s.block.reset();
    s.cells = nullptr;
    s.w = s.h = 0;
    s.f = 0;
    s.drawn = 0;
  }

  static void Clear() {
    if (s.cells) F::Zero(s.cells, ((s.w * s.h) + 3) & ~3);
    s.drawn = 0;
  }

  static I3D_occlusion_view View() { return {s.cells, s.w, s.h, s.f, s.drawn}; }

  // ---- rasteriser -----------------------------------------------------------
  // Sutherland-Hodgman against q = 1 on the eye side; the new vertex lies on z = W f.
  static int ClipNear(const Corner* const* in, Vertex* out) {
    int n = 0;
    const Corner* p = in[3];
    // This one compare asks for q from 0 to 1, so points nearer than wf and points behind the eye,
    // whose q is -1, both count as outside.
    bool p_in = Bits(p->v.q) <= Bits(1.0f);
    for (int i = 0; i < 4; ++i) {
      const Corner* c = in[i];
      const bool c_in = Bits(c->v.q) <= Bits(1.0f);
      if (p_in != c_in) {
        const float d = c->z - p->z;
        const float t = d != 0 ? F::Div(s.wf - p->z, d) : 0.0f;
        const float x = p->x + t * (c->x - p->x), y = p->y + t * (c->y - p->y);
        out[n++] = {s.hw + x, s.hh - y, 1.0f, s.wf};
      }
      if (c_in) out[n++] = c->v;
      p = c, p_in = c_in;
    }
    return n;
  }

  static float& Coord(Vertex& v, int axis) { return axis == 0 ? v.sx : v.sy; }

  // -1 below 0, 0 inside [0, limit), 1 at or beyond the limit (bit patterns).
  static int Side(float v, float limit) {
    const std::uint32_t b = Bits(v);
    if (b < Bits(limit)) return 0;
    return (b & kSign) ? -1 : 1;
  }

  static Vertex Cut(const Vertex& p, const Vertex& c, int axis, float at) {
    Vertex a = p, b = c;
    const float pa = Coord(a, axis), ca = Coord(b, axis);
    const float t = F::Div(at - pa, ca - pa);
    Vertex r;
    r.sx = p.sx + t * (c.sx - p.sx);
    r.sy = p.sy + t * (c.sy - p.sy);
    // q changes linearly across the screen, so this is exact but for rounding. z does not, but
    // nothing after the near clip relies on it.
    r.q = p.q + t * (c.q - p.q);
    r.z = p.z + t * (c.z - p.z);
    // Set outright, so rounding cannot leave the new vertex off the border.
    Coord(r, axis) = at;
    return r;
  }

  static int ClipAxis(const Vertex* in, int n, Vertex* out, int axis, float limit) {
    if (n <= 0) return 0;
    int m = 0;
    Vertex p = in[n - 1];
    int ps = Side(Coord(p, axis), limit);
    for (int i = 0; i < n && m + 3 <= kPool; ++i) {
      Vertex c = in[i];
      const int cs = Side(Coord(c, axis), limit);
      if (ps != cs) {
        // An edge from -10 to 130 with limit 120 yields two vertices, at 0 and then at 120, in the
        // order of travel.
        if (ps != 0) out[m++] = Cut(p, c, axis, ps > 0 ? limit : 0.0f);
        if (cs != 0) out[m++] = Cut(p, c, axis, cs > 0 ? limit : 0.0f);
      }
      if (cs == 0) out[m++] = c;
      p = c, ps = cs;
    }
    return m;
  }

  static void WalkEdge(const Vertex& top, const Vertex& bottom, Edge* table, float offset, int& ymin,
                       int& ymax) {
    // Rows from first up to but not including end are covered. A top at 2.6 and a bottom at 6.7
    // give 3.1 and 7.2, so rows 3 to 6, and row 3 is sampled at t = 3.5 - 2.6 = 0.9.
    const int first = F::ToInt(top.sy + 0.5f), end = F::ToInt(bottom.sy + 0.5f);
    if (first < ymin) ymin = first;
    if (end > ymax) ymax = end;
    if (end <= first) return;
    const float k = F::Div(1.0f, bottom.sy - top.sy);
    const float dx = k * (bottom.sx - top.sx), dq = k * (bottom.q - top.q);
    const int lo = first < 0 ? 0 : first, hi = end > s.h ? s.h : end;
    for (int row = lo; row < hi; ++row) {
      const float t = float(row) + 0.5f - top.sy;
      table[row] = {top.sx + offset + t * dx, top.q + t * dq};
    }
  }

  // Needs both tables filled for the rows in range, which a convex, closed polygon provides. The
  // tables are not cleared between faces, so other rows may hold old edges.
  static void FillSpans(int ymin, int ymax) {
    if (ymin < 0) ymin = 0;
    if (ymax > s.h) ymax = s.h;
    for (int row = ymin; row < ymax; ++row) {
      const int xl = F::ToInt(left[row].x), xr = F::ToInt(right[row].x);
      // Computed in 64 bits, because ToInt may return INT_MIN or INT_MAX. From x 10 with q 0.2 to
      // x 13 with q 0.6, n is 4 and dq 0.1, so the last pixel gets 0.5.
      const long long n = (long long)xr - xl + 1;
      if (n < 1) continue;
      const float lq = left[row].q;
      const float dq = F::Fast(right[row].q - lq, float(n));
      const int from = xl < 0 ? 0 : xl, to = xr > s.w - 1 ? s.w - 1 : xr;
      float q = lq + float(from - (long long)xl) * dq;
      float* line = s.cells + std::size_t(row) * std::size_t(s.w);
      for (int x = from; x <= to; ++x, q += dq) {
        const std::uint32_t qb = Bits(q);
        // A negative q from rounding at a span end would win every compare.
        if (!(qb & kSign) && std::bit_cast<std::uint32_t>(line[x]) < qb) line[x] = q;
      }
    }
  }

  static void DrawFace(const Corner* const* quad) {
    int n = ClipNear(quad, pool_a);
    if (n < 3) return;
    const Vertex &v0 = pool_a[0], &v1 = pool_a[1], &v2 = pool_a[2];
    // Drops faces turned away and faces without area. Points (0, 0), (1, 0), (1, 1) give 0 > -1
    // and stay. With this winding, edges going down the screen are right edges, which the loop
    // below depends on.
    if (!((v0.sy - v1.sy) * (v2.sx - v1.sx) > (v0.sx - v1.sx) * (v2.sy - v1.sy))) return;
    n = ClipAxis(pool_a, n, pool_b, 0, s.fw);
    n = ClipAxis(pool_b, n, pool_a, 1, s.fh);
    if (n < 3) return;
    s.drawn = 1;
    int ymin = 0x7FFF, ymax = -0x7FFF;
    for (int i = 0; i < n; ++i) {
      const Vertex& p = pool_a[i == 0 ? n - 1 : i - 1];
      const Vertex& c = pool_a[i];
      // The half-pixel offsets pull both sides inwards, so an occluder covers slightly less rather
      // than more.
      if (c.sy > p.sy)
        WalkEdge(p, c, right, -0.5f, ymin, ymax);
      else
        WalkEdge(c, p, left, 0.5f, ymin, ymax);
    }
    FillSpans(ymin, ymax);
  }

  static void DrawOccluder(const float* c, const float* e, const float* r) {
    if (!s.cells) return;
    float ax[3], ay[3], az[3];
    for (int i = 0; i < 3; ++i) ax[i] = e[0] * r[i], ay[i] = e[1] * r[3 + i], az[i] = e[2] * r[6 + i];
    static constexpr float kSigns[8][3] = {{1, 1, -1},  {1, 1, 1},  {1, -1, 1},  {1, -1, -1},
                                           {-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}};
    Corner k[8];
    for (int i = 0; i < 8; ++i) {
      float p[3];
      for (int j = 0; j < 3; ++j)
        p[j] = c[j] + kSigns[i][0] * ax[j] + kSigns[i][1] * ay[j] + kSigns[i][2] * az[j];
      k[i] = {p[0], p[1], p[2], Project(p[0], p[1], p[2])};
    }
    // The corner order gives each face the winding that DrawFace tests; reversing a face would
    // drop it when it is in view.
    static constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6},
                                         {4, 0, 3, 7}, {5, 1, 0, 4}, {7, 3, 2, 6}};
    for (const auto& face : kFaces) {
      const Corner* quad[4] = {&k[face[0]], &k[face[1]], &k[face[2]], &k[face[3]]};
      DrawFace(quad);
    }
  }

  // ---- tests ----------------------------------------------------------------
  static std::uint32_t CellBits(int x, int y) {
    return std::bit_cast<std::uint32_t>(s.cells[std::size_t(y) * std::size_t(s.w) + std::size_t(x)]);
  }

  static int Limit(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

  // Mode 0: 1 when some cell lets the object at depth z show. Mode 1: 1 when
  // the object is in front of every cell.
  static int Rect(int mode, float x0, float y0, float x1, float y1, float z) {
    // Clamps one axis, or fails when the interval lies off the screen. With last 119, -3 to 130
    // becomes 0 to 119, while 125 to 130 fails and Rect returns 0.
    auto bound = [](float& lo, float& hi, float last) {
      if (Bits(lo) >= Bits(last)) {
        if (!(Bits(lo) & kSign)) return false;
        lo = 0;
      }
      if (Bits(hi) >= Bits(last)) {
        if (Bits(hi) & kSign) return false;
        hi = last;
      }
      return true;
    };
    if (!bound(x0, x1, s.wm1) || !bound(y0, y1, s.hm1)) return 0;
    const std::uint32_t qobj = Bits(F::Fast(s.wf, z));
    const int ix0 = Limit(F::ToInt(x0), s.w - 1), ix1 = Limit(F::ToInt(x1), s.w - 1);
    const int iy0 = Limit(F::ToInt(y0), s.h - 1), iy1 = Limit(F::ToInt(y1), s.h - 1);
    if (iy1 - iy0 + 1 <= 0) return mode == 0 ? 0 : 1;
    for (int y = iy0; y <= iy1; ++y)
      for (int x = ix0; x <= ix1; ++x) {
        const std::uint32_t cell = CellBits(x, y);
        // With wf 96 an object at depth 200 has q 0.48; a cell of 0.4 lies at depth 240, so the
        // object shows. An empty cell is 0 and hides nothing, and equal depth counts as hidden.
        if (mode == 0 && cell < qobj) return 1;
        if (mode != 0 && cell > qobj) return 0;
      }
    return mode == 0 ? 0 : 1;
  }

  static std::uint32_t CentreCell(const float* c) {
    const float q = F::Fast(s.wf, c[2]);
    float sx = s.hw + c[0] * q, sy = s.hh - c[1] * q;
    if (const int side = Side(sx, s.fw); side != 0) sx = side > 0 ? s.wm1 : 0.0f;
    if (const int side = Side(sy, s.fh); side != 0) sy = side > 0 ? s.hm1 : 0.0f;
    return CellBits(Limit(F::ToInt(sx), s.w - 1), Limit(F::ToInt(sy), s.h - 1));
  }

  static int TestSphere(const float* c, float r) {
    if (!s.drawn || !s.cells) return 0;
    const float zn = c[2] - r;
    if (s.wf >= zn) return 0;
    if (!(CentreCell(c) > Bits(F::Fast(s.wf, zn)))) return 0;
    const float g = r * r;
    // Finds the points where lines from the eye touch the sphere's circle in the x-z plane. For x
    // 0, z 5 and radius 3, m is 25, a is 3.2 and h is 2.4, which gives (-2.4, 3.2) and (2.4, 3.2).
    const float m = c[0] * c[0] + c[2] * c[2];
    const float is = F::InvSqrt(m);
    const float a = (m - g) * is, h = std::sqrt(F::Fast((m - g) * g, m));
    const float t1x = (a * c[0] - h * c[2]) * is, t1z = (a * c[2] + h * c[0]) * is;
    const float t2x = (a * c[0] + h * c[2]) * is, t2z = (a * c[2] - h * c[0]) * is;
    const float l = c[1] * c[1] + c[2] * c[2];
    const float is2 = F::InvSqrt(l);
    const float a2 = (l - g) * is2, h2 = std::sqrt(F::Fast((l - g) * g, l));
    const float u1 = (a2 * c[1] - h2 * c[2]) * is2, u2 = (a2 * c[1] + h2 * c[2]) * is2;
    const float x0 = s.hw + s.wf * F::Fast(t1x, t1z) - 1, x1 = s.hw + s.wf * F::Fast(t2x, t2z) + 1;
    const float y0 = s.hh - s.wf * F::Fast(u2, t2z) - 1, y1 = s.hh - s.wf * F::Fast(u1, t1z) + 1;
    return Rect(0, x0, y0, x1, y1, zn) == 0 ? 1 : 0;
  }

  static int TestBox(const float* c, const float* e, float, const float* m) {
    if (!s.drawn || !s.cells) return 0;
    // The box's half depth along z, to which each axis adds its share: an unrotated box with half
    // extents (1, 2, 3) gives 3.
    const float dz = std::fabs(m[2]) * e[0] + std::fabs(m[5]) * e[1] + std::fabs(m[8]) * e[2];
    const float zn = c[2] - dz, zf = c[2] + dz;
    if (s.wf >= zn) return -1;
    const std::uint32_t centre = CentreCell(c);
    auto box_rect = [&]() {
      float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      for (int i = 0; i < 8; ++i) {
        const float a = i & 1 ? e[0] : -e[0], b = i & 2 ? e[1] : -e[1], d = i & 4 ? e[2] : -e[2];
        const float px = c[0] + a * m[0] + b * m[3] + d * m[6];
        const float py = c[1] + a * m[1] + b * m[4] + d * m[7];
        const float pz = c[2] + a * m[2] + b * m[5] + d * m[8];
        const Vertex v = Project(px, py, pz);
        if (i == 0 || v.sx < x0) x0 = v.sx;
        if (i == 0 || v.sx > x1) x1 = v.sx;
        if (i == 0 || v.sy < y0) y0 = v.sy;
        if (i == 0 || v.sy > y1) y1 = v.sy;
      }
      return Rect(0, x0 - 2, y0 - 2, x1 + 2, y1 + 2, zn);
    };
    // The centre cell picks one of three cases. With wf 96, front 100 and back 120 the limits are
    // 0.96 and 0.8. A cell of 0.99 leads to the full rectangle and gives 1 or -1, a cell of 0.9
    // gives -1, and one of 0.5 gives 0 if some cell lets the box show.
    if (centre > Bits(F::Fast(s.wf, zn))) return box_rect() == 0 ? 1 : -1;
    if (centre > Bits(F::Fast(s.wf, zf))) return -1;
    return box_rect() == 1 ? 0 : -1;
  }

  // ---- debug copy -------------------------------------------------------------
  static void CopyOut(void* bits, int pitch, int depth, int width, int height) {
    if (!bits || !s.cells || (depth != 32 && depth != 16)) return;
    const int cols = width < s.w ? width : s.w, rows = height < s.h ? height : s.h;
    auto* base = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < rows; ++y) {
      const float* line = s.cells + std::size_t(y) * std::size_t(s.w);
      if (depth == 32) {
        auto* out = base + std::ptrdiff_t(y) * (pitch & ~3);
        for (int x = 0; x < cols; ++x) {
          // A q of 0.00002 already reaches 255, so the picture shows which cells are covered
          // rather than how deep they are.
          const float scaled = line[x] * 12750000.0f;
          int v = scaled >= 255.0f ? 255 : F::ToInt(scaled);
          if (v < 0) v = 0;
          const std::uint32_t px = std::uint32_t(v) << 8;
          std::memcpy(out + 4 * x, &px, 4);
        }
      } else {
        auto* out = base + std::ptrdiff_t(y) * (pitch & ~1);
        for (int x = 0; x < cols; ++x) {
          const std::uint16_t px = line[x] > 0 ? 0x07E0 : 0;
          std::memcpy(out + 2 * x, &px, 2);
        }
      }
    }
  }

  // The order must follow the fields of I3D_occlusion_kernels. Clear and Free have the same type,
  // so swapping them would still compile.
  static constexpr I3D_occlusion_kernels kTable = {CopyOut, TestBox, TestSphere, DrawOccluder,
                                                   Clear,   Free,    Resize};
};

}  // namespace I3D_occlusion_impl
