#include "engine/clipper.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/camera.h"
#include "engine/e3d_device.h"

namespace {

I3D_clip_volume gVolume;

struct Vertex {
  float x, y, z, rhw;
};

inline float* At(const I3D_clip_job* j, int index) {
  return reinterpret_cast<float*>(static_cast<std::uint8_t*>(j->vertices) +
                                  std::ptrdiff_t(index - j->first_vertex) * j->stride);
}

inline std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A vertex whose position is not finite (a transform that overflowed, or bad
// data) cannot be cut or drawn; the code bit that no set uses marks it, and
// every triangle on it is dropped.
constexpr std::uint8_t kNotFinite = 0x80;

inline std::uint8_t NotFinite(const float* v) {
  constexpr std::uint32_t kExponent = 0x7F800000u;
  for (int k = 0; k < 4; ++k)
    if ((Bits(v[k]) & kExponent) == kExponent) return kNotFinite;
  return 0;
}

// x and y at or beyond their maximum by the signed bit patterns (exact for
// the positive bounds in use), depth by the unsigned pattern against 1.0, so
// that a negative z counts as outside too.
inline std::uint8_t FpuCode(const float* v) {
  std::uint8_t c = 0;
  if (v[0] < gVolume.x_min) c |= kClipCodeLeft;
  if (v[1] < gVolume.y_min) c |= kClipCodeTop;
  if (std::int32_t(Bits(v[0])) >= std::int32_t(Bits(gVolume.x_max))) c |= kClipCodeRight;
  if (std::int32_t(Bits(v[1])) >= std::int32_t(Bits(gVolume.y_max))) c |= kClipCodeBottom;
  if (Bits(v[2]) >= Bits(1.0f)) c |= kClipCodeNear;
  return c | NotFinite(v);
}

void FpuCodes(I3D_clip_job* j) {
  for (int i = 0; i < j->vertex_count; ++i)
    j->clip_codes[j->first_vertex + i] = FpuCode(At(j, j->first_vertex + i));
}

// x, y, z and reciprocal w against their minimum (bits 0-3) and strictly
// above their maximum (bits 4-7); w has no limits.
void SseCodes(I3D_clip_job* j) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const __m128 lo = _mm_setr_ps(gVolume.x_min, gVolume.y_min, 0.0f, -kInf);
  const __m128 hi = _mm_setr_ps(gVolume.x_max, gVolume.y_max, 1.0f, kInf);
  for (int i = 0; i < j->vertex_count; ++i) {
    const __m128 v = _mm_loadu_ps(At(j, j->first_vertex + i));
    const int below = _mm_movemask_ps(_mm_cmplt_ps(v, lo));
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(v, hi));
    j->clip_codes[j->first_vertex + i] =
        std::uint8_t(below | above << 4) | NotFinite(At(j, j->first_vertex + i));
  }
}

// Below as the SSE codes, above as at-or-beyond.
void AmdCodes(I3D_clip_job* j) {
  for (int i = 0; i < j->vertex_count; ++i) {
    const float* v = At(j, j->first_vertex + i);
    std::uint8_t c = 0;
    if (v[0] < gVolume.x_min) c |= kClipCodeLeft;
    if (v[1] < gVolume.y_min) c |= kClipCodeTop;
    if (v[2] < 0.0f) c |= kClipCodeNear;
    if (v[0] >= gVolume.x_max) c |= kClipCodeRight;
    if (v[1] >= gVolume.y_max) c |= kClipCodeBottom;
    if (v[2] >= 1.0f) c |= kClipCodeFar;
    j->clip_codes[j->first_vertex + i] = c | NotFinite(v);
  }
}

// Where the appended vertices go, and how far they may go.
struct Appender {
  int next = 0;
  int end = 0;
};

inline std::uint8_t SaturatedLerp(std::uint8_t a, std::uint8_t b, int k) {
  int c = int(a) + ((int(b) - int(a)) * k >> 7);
  return std::uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
}

// The intersection of edge a -> b with the plane where coordinate `axis`
// (0 x, 1 y, 3 reciprocal w) equals `bound`; -1 when there is no room.
int Edge(I3D_clip_job* j, Appender& app, int ia, int ib, int axis, float bound) {
  if (app.next >= app.end) return -1;
  const float* a = At(j, ia);
  const float* b = At(j, ib);
  const float va = a[axis], vb = b[axis];
  const float s = (bound - va) / (vb - va);
  const float den = (vb - bound) * a[3] + (bound - va) * b[3];
  float t = (bound - va) * b[3] / den;
  if (!std::isfinite(t)) t = s;
  const int out_index = app.next++;
  float* o = At(j, out_index);
  for (int k = 0; k < 4; ++k) o[k] = a[k] + s * (b[k] - a[k]);
  const int pairs = j->stride >= 48 ? 3 : 1;
  for (int k = 6; k < 6 + 2 * pairs; ++k) o[k] = a[k] + t * (b[k] - a[k]);
  // The colour weight: the integer part of t * 128, kept in a range the
  // conversion takes (NaN weighs nothing).
  const float kf = t * 128.0f;
  const int weight = !(kf == kf) ? 0 : kf > 1048576.0f ? 1048576 : kf < -1048576.0f ? -1048576 : int(kf);
  const auto* ca = reinterpret_cast<const std::uint8_t*>(a + 4);
  const auto* cb = reinterpret_cast<const std::uint8_t*>(b + 4);
  std::uint8_t colours[8];
  for (int k = 0; k < 8; ++k) colours[k] = SaturatedLerp(ca[k], cb[k], weight);
  std::memcpy(o + 4, colours, sizeof colours);
  j->clip_codes[out_index] = FpuCode(o);
  return out_index;
}

constexpr int kMaxPolygon = 16;

struct Polygon {
  int n = 0;
  int v[kMaxPolygon];
};

// One plane of the polygon walk; false when the polygon cannot be held or
// the vertex room runs out.
bool ClipPolygon(I3D_clip_job* j, Appender& app, Polygon& p, std::uint8_t bit, int axis, float bound) {
  Polygon out;
  int prev = p.v[p.n - 1];
  bool prev_in = !(j->clip_codes[prev] & bit);
  for (int i = 0; i < p.n; ++i) {
    const int cur = p.v[i];
    const bool cur_in = !(j->clip_codes[cur] & bit);
    if (prev_in) {
      if (out.n >= kMaxPolygon) return false;
      out.v[out.n++] = prev;
    }
    if (prev_in != cur_in) {
      if (out.n >= kMaxPolygon) return false;
      const int x = Edge(j, app, prev, cur, axis, bound);
      if (x < 0) return false;
      out.v[out.n++] = x;
    }
    prev = cur, prev_in = cur_in;
  }
  p = out;
  return true;
}

enum class Set { kFpu, kSse, k3dnow };

struct ClipKernels {
  void (*codes)(I3D_clip_job*);
};

const ClipKernels kSets[] = {{FpuCodes}, {SseCodes}, {AmdCodes}};
const ClipKernels* gKernels = &kSets[0];
int gSelectedFor = -1;

void ClipTriangles(I3D_clip_job* j) {
  Appender app;
  app.next = j->first_vertex + j->vertex_count;
  app.end = app.next + (j->new_vertex_capacity > 0 ? j->new_vertex_capacity : 0);
  if (app.end > 65536) app.end = 65536;  // indices are 16 bits
  const std::uint8_t* codes = j->clip_codes;
  const int lo = j->first_vertex, hi = j->first_vertex + j->vertex_count;
  int written = 0;
  const std::uint16_t* in = j->indices + 3 * std::ptrdiff_t(j->first_triangle);
  for (int t = 0; t < j->triangle_count; ++t, in += 3) {
    const int a = in[0], b = in[1], c = in[2];
    // An index outside the batch has no code and no vertex to read.
    if (a < lo || a >= hi || b < lo || b >= hi || c < lo || c >= hi) continue;
    const std::uint8_t any = codes[a] | codes[b] | codes[c];
    if (any == 0) {
      if (written >= j->out_triangle_capacity) continue;
      std::uint16_t* o = j->out_indices + 3 * written++;
      o[0] = in[0], o[1] = in[1], o[2] = in[2];
      continue;
    }
    if (any & kNotFinite) continue;
    const std::uint8_t all = codes[a] & codes[b] & codes[c];
    if (all != 0 && !(any & kClipCodeDepth)) continue;
    Polygon p;
    p.n = 3, p.v[0] = a, p.v[1] = b, p.v[2] = c;
    const int start = app.next;
    std::uint8_t planes;
    bool ok = true;
    if (any & kClipCodeDepth) {
      ok = ClipPolygon(j, app, p, kClipCodeDepth, 3, gVolume.near_rhw);
      planes = kClipCodeLeft | kClipCodeTop | kClipCodeRight | kClipCodeBottom;
    } else {
      planes = any & ~all;
    }
    struct Side {
      std::uint8_t bit;
      int axis;
      float bound;
    };
    const Side sides[4] = {{kClipCodeLeft, 0, gVolume.x_min},
                           {kClipCodeRight, 0, gVolume.x_max},
                           {kClipCodeTop, 1, gVolume.y_min},
                           {kClipCodeBottom, 1, gVolume.y_max}};
    for (const Side& s : sides)
      if (ok && p.n > 0 && (planes & s.bit)) ok = ClipPolygon(j, app, p, s.bit, s.axis, s.bound);
    for (int k = 0; ok && k < p.n; ++k) ok = !(codes[p.v[k]] & kNotFinite);
    if (!ok || p.n - 2 > j->out_triangle_capacity - written) {
      app.next = start;  // this triangle's vertices are not used
      continue;
    }
    for (int k = 1; k + 1 < p.n; ++k) {
      std::uint16_t* o = j->out_indices + 3 * written++;
      o[0] = std::uint16_t(p.v[0]), o[1] = std::uint16_t(p.v[k]), o[2] = std::uint16_t(p.v[k + 1]);
    }
  }
  j->out_triangles = written;
  j->out_vertex_count = app.next - j->first_vertex;
}

// The set follows the transform path, not the processor: the hardware paths
// (bit 1, whatever their processor bits) clip with the FPU codes.
int SetFor(std::uint8_t path) {
  if (path & 1) return int(Set::kFpu);
  if (path & 2) return int(Set::kSse);
  if (path & 4) return int(Set::k3dnow);
  return int(Set::kFpu);
}

}  // namespace

void I3D_select_clip_kernels() {
  gSelectedFor = gE3D.path_code;
  gKernels = &kSets[SetFor(gE3D.path_code)];
}

void I3D_set_clip_rect(const float rect[4]) {
  gVolume.x_min = rect[0], gVolume.y_min = rect[1], gVolume.x_max = rect[2], gVolume.y_max = rect[3];
  const float f = gI3DFrustum.focal;
  gVolume.near_rhw = f > 0 ? gE3DDepthScale / f : std::numeric_limits<float>::max();
}

const I3D_clip_volume& I3D_get_clip_volume() { return gVolume; }

void I3D_clip(I3D_clip_job* job) {
  job->out_triangles = 0;
  job->out_vertex_count = job->vertex_count > 0 ? job->vertex_count : 0;
  if (!job->vertices || !job->clip_codes || !job->indices || !job->out_indices || job->stride < 32 ||
      job->vertex_count <= 0 || job->triangle_count <= 0 || job->first_vertex < 0 || job->first_triangle < 0)
    return;
  // The path can change after the last selection (the reset runs before the
  // path is derived again), so the set follows the path in force now.
  if (gSelectedFor != gE3D.path_code) I3D_select_clip_kernels();
  gKernels->codes(job);
  ClipTriangles(job);
}
