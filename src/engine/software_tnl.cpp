#include "engine/software_tnl.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "engine/camera.h"
#include "engine/clipper.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/scene_3di.h"

// Every loop writes exactly the job's vertices: vertex i comes from block
// i / 4, lane i % 4, and goes to destination + (i - first) * stride, so a
// count that is not a multiple of four neither leaves stale vertices nor
// writes past the locked range.

namespace {

// One family's copy of the constants. The SSE family keeps the light colours
// as colour * 64 and the ambient as plain 16-bit values, the others as floats.
struct Constants {
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float p[3] = {0, 0, 0};
  float light_pos[kI3DTnlLights][3] = {};
  float k0[kI3DTnlLights] = {1, 1, 1, 1}, k1[kI3DTnlLights] = {}, k2[kI3DTnlLights] = {};
  float colour[kI3DTnlLights][3] = {};
  std::int16_t colour64[kI3DTnlLights][3] = {};
  float ambient[3] = {0x1F, 0x1F, 0x1F};
  std::int16_t ambient16[3] = {0x1F, 0x1F, 0x1F};
  float fog_end = 0, fog_factor = 0;
  float depth_scale = 1;
  float scroll_u[2] = {}, scroll_v[2] = {};
};

Constants gConstants[3];

Constants& C(I3D_tnl_family f) { return gConstants[int(f)]; }

inline std::int16_t Sat16(std::int32_t v) {
  return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
inline std::int16_t MulHigh(std::int16_t a, std::int16_t b) { return std::int16_t((std::int32_t(a) * b) >> 16); }
inline std::int16_t AddSat(std::int16_t a, std::int16_t b) { return Sat16(std::int32_t(a) + b); }

// ---- arithmetic of each family ----------------------------------------------

struct Fpu {
  static constexpr bool kFixed = false;
  static float Rcp(float x) { return 1.0f / x; }
  static float Rsqrt(float x) { return 1.0f / std::sqrt(x); }
  // Round to nearest; NaN counts as the lower limit.
  static int ToByte(float x) { return x > 0 ? (x < 255 ? int(std::nearbyint(x)) : 255) : 0; }
  static std::int32_t ToInt(float x) { return std::int32_t(std::nearbyint(x)); }
};

struct Sse {
  static constexpr bool kFixed = true;
  static float Rcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
  static float Rsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
  static int ToByte(float x) { return x > 0 ? (x < 255 ? _mm_cvttss_si32(_mm_set_ss(x)) : 255) : 0; }
  // Truncating conversion; out of range and NaN give the integer indefinite.
  static std::int32_t ToInt(float x) { return _mm_cvttss_si32(_mm_set_ss(x)); }
};

// The estimates keep 14 significant bits of the exact value, truncated.
inline float Keep14(double exact) {
  constexpr std::uint32_t kDropped = (1u << (23 - 14)) - 1;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(float(exact)) & ~kDropped);
}

struct Amd {
  static constexpr bool kFixed = true;
  static float Rcp(float x) { return Keep14(1.0 / double(x)); }
  static float Rsqrt(float x) { return Keep14(1.0 / std::sqrt(double(x))); }
  static int ToByte(float x) { return x > 0 ? (x < 255 ? int(x) : 255) : 0; }
  // Truncating and saturating, as the instruction converts.
  static std::int32_t ToInt(float x) {
    if (!(x == x)) return std::numeric_limits<std::int32_t>::min();
    if (x >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(x);
  }
};

// ---- per vertex ---------------------------------------------------------------

struct Out {
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Out) == 32);

inline void ViewPosition(const Constants& k, const float v[3], float w[3]) {
  for (int c = 0; c < 3; ++c) w[c] = v[0] * k.m[c] + v[1] * k.m[3 + c] + v[2] * k.m[6 + c] + k.p[c];
}

template <class A>
void Project(const float w[3], float depth_scale, Out& o) {
  const float f = gI3DFrustum.focal;
  const float inv = A::Rcp(w[2]);
  const float r = f * inv;
  o.x = gI3DFrustum.centre_x + w[0] * r;
  o.y = gI3DFrustum.centre_y - w[1] * r;
  o.z = 1.0f - r;
  o.rhw = depth_scale * inv;
}

template <class A>
std::uint32_t Fog(const Constants& k, float zv) {
  const float f = (k.fog_end - zv) * k.fog_factor;
  return std::uint32_t(A::ToByte(f)) << 24;
}

inline float NormalComponent(std::uint8_t b) { return (float(b) - 128.0f) / 128.0f; }

// Light intensity scaled by 4096 through 16-bit fixed point, limited to
// 0 .. 8191.
template <class A>
std::int16_t FixedIntensity(const Constants& k, int i, const float v[3], const std::int16_t n16[3]) {
  const float d[3] = {k.light_pos[i][0] - v[0], k.light_pos[i][1] - v[1], k.light_pos[i][2] - v[2]};
  const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const float inv = A::Rsqrt(dist2);
  const float dist = dist2 * inv;
  const float att = A::Rcp(k.k0[i] + k.k1[i] * dist + k.k2[i] * dist2);
  std::int16_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int16_t q = Sat16(A::ToInt(d[c] * inv * att * 16384.0f));
    sum = AddSat(sum, MulHigh(n16[c], q));
  }
  return std::int16_t(sum < 0 ? 0 : sum > 8191 ? 8191 : sum);
}

template <class A>
std::uint32_t LitColour(const Constants& k, int lights, const float v[3], const std::uint8_t n[3],
                        std::uint32_t vertex) {
  const int vr = (vertex >> 16) & 0xFF, vg = (vertex >> 8) & 0xFF, vb = vertex & 0xFF;
  const std::uint32_t alpha = vertex & 0xFF000000u;
  int rgb[3];
  if constexpr (A::kFixed) {
    const std::int16_t n16[3] = {std::int16_t((n[0] - 128) * 128), std::int16_t((n[1] - 128) * 128),
                                 std::int16_t((n[2] - 128) * 128)};
    std::int16_t s[3] = {0, 0, 0};
    for (int i = 0; i < lights; ++i) {
      const std::int16_t in = FixedIntensity<A>(k, i, v, n16);
      for (int c = 0; c < 3; ++c) s[c] = AddSat(s[c], MulHigh(in, k.colour64[i][c]));
    }
    const int vc[3] = {vr, vg, vb};
    for (int c = 0; c < 3; ++c) {
      const int x = AddSat(MulHigh(std::int16_t(vc[c] * 64), s[c]), k.ambient16[c]);
      rgb[c] = x < 0 ? 0 : x > 255 ? 255 : x;
    }
  } else {
    const float nf[3] = {NormalComponent(n[0]), NormalComponent(n[1]), NormalComponent(n[2])};
    float s[3] = {0, 0, 0};
    for (int i = 0; i < lights; ++i) {
      const float d[3] = {k.light_pos[i][0] - v[0], k.light_pos[i][1] - v[1], k.light_pos[i][2] - v[2]};
      const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const float dist = std::sqrt(dist2);
      const float att = 1.0f / (k.k0[i] + k.k1[i] * dist + k.k2[i] * dist2);
      const float in = (nf[0] * d[0] + nf[1] * d[1] + nf[2] * d[2]) / dist * att;
      if (!(in > 0)) continue;
      for (int c = 0; c < 3; ++c) s[c] += in * k.colour[i][c];
    }
    const float vc[3] = {float(vr), float(vg), float(vb)};
    for (int c = 0; c < 3; ++c) rgb[c] = A::ToByte(vc[c] * s[c] / 256.0f + k.ambient[c]);
  }
  return alpha | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
}

inline Out* OutAt(const I3D_tnl_job* j, int i) {
  return reinterpret_cast<Out*>(static_cast<std::uint8_t*>(j->destination) +
                                std::ptrdiff_t(i - j->first_vertex) * j->stride);
}

inline bool Usable(const I3D_tnl_job* j) {
  return j && j->blocks && j->destination && j->vertex_count > 0 && j->first_vertex >= 0 && j->stride >= 32;
}

template <class A>
void Transform(const Constants& k, const I3D_tnl_job* j, bool lit, bool fog) {
  if (!Usable(j)) return;
  const auto* blocks = static_cast<const E3D_vertex_block*>(j->blocks);
  const auto* normals = static_cast<const E3D_normal_block*>(j->normals);
  int lights = j->light_count < 0 ? 0 : j->light_count > kI3DTnlLights ? kI3DTnlLights : j->light_count;
  if (!normals) lights = 0;  // nothing to light with
  const float depth_scale = std::is_same_v<A, Fpu> ? gE3DDepthScale : k.depth_scale;
  for (int i = j->first_vertex, end = j->first_vertex + j->vertex_count; i < end; ++i) {
    const E3D_vertex_block& b = blocks[i >> 2];
    const int lane = i & 3;
    const float v[3] = {b.x[lane], b.y[lane], b.z[lane]};
    float w[3];
    ViewPosition(k, v, w);
    Out o;
    Project<A>(w, depth_scale, o);
    o.specular = fog ? Fog<A>(k, w[2]) : 0;
    const std::uint32_t colour = b.lane[lane].diffuse;
    if (lit) {
      std::uint8_t n[3] = {128, 128, 128};
      if (normals) {
        const E3D_normal_block& nb = normals[i >> 2];
        n[0] = nb.x[lane], n[1] = nb.y[lane], n[2] = nb.z[lane];
      }
      o.diffuse = LitColour<A>(k, lights, v, n, colour);
      o.u = b.lane[lane].u;
      o.v = b.lane[lane].v;
    } else {
      o.diffuse = colour;
      o.u = b.lane[lane].u + k.scroll_u[0];
      o.v = b.lane[lane].v + k.scroll_v[0];
    }
    std::memcpy(OutAt(j, i), &o, sizeof o);
  }
}

// The generated pair must lie inside the output vertex.
inline bool PassUsable(const I3D_tnl_job* j) {
  return Usable(j) && j->uv_offset >= 0 && j->uv_offset + 8 <= j->stride;
}

inline void WritePair(const I3D_tnl_job* j, int i, float u, float v) {
  const float pair[2] = {u, v};
  std::memcpy(reinterpret_cast<std::uint8_t*>(OutAt(j, i)) + j->uv_offset, pair, sizeof pair);
}

void NormalUv(const Constants& k, const I3D_tnl_job* j) {
  if (!PassUsable(j) || !j->normals) return;
  const auto* normals = static_cast<const E3D_normal_block*>(j->normals);
  for (int i = j->first_vertex, end = j->first_vertex + j->vertex_count; i < end; ++i) {
    const E3D_normal_block& nb = normals[i >> 2];
    const int lane = i & 3;
    const float n[3] = {NormalComponent(nb.x[lane]), NormalComponent(nb.y[lane]), NormalComponent(nb.z[lane])};
    const float mx = n[0] * k.m[0] + n[1] * k.m[3] + n[2] * k.m[6];
    const float my = n[0] * k.m[1] + n[1] * k.m[4] + n[2] * k.m[7];
    WritePair(j, i, 0.5f + mx * 0.5f, 0.5f - my * 0.5f);
  }
}

void SetFog(float start, float end) {
  // Fog that starts where it ends is a step at the end, not a division by zero.
  const float factor = end != start ? 255.0f / (end - start) : std::numeric_limits<float>::max();
  for (Constants& k : gConstants) k.fog_end = end, k.fog_factor = factor;
}

[[maybe_unused]] const int gInstalled = (gI3DFrameSeams.fog_range = SetFog, 0);

}  // namespace

bool I3D_software_tnl_ready() { return true; }

void I3D_reset_software_loops() {
  I3D_set_tnl_depth_scale();
  I3D_select_clip_kernels();
}

void I3D_set_tnl_matrix(I3D_tnl_family f, const float rotation[9], const float translation[3]) {
  Constants& k = C(f);
  std::memcpy(k.m, rotation, sizeof k.m);
  std::memcpy(k.p, translation, sizeof k.p);
}

void I3D_set_tnl_ambient(I3D_tnl_family f, std::uint32_t colour) {
  Constants& k = C(f);
  const int c[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
  for (int i = 0; i < 3; ++i) k.ambient[i] = float(c[i]), k.ambient16[i] = std::int16_t(c[i]);
}

void I3D_set_tnl_light(I3D_tnl_family f, int index, std::uint32_t colour, float constant, float linear,
                       float quadratic) {
  if (index < 0 || index >= kI3DTnlLights) return;
  Constants& k = C(f);
  const int sign = (colour & 0x80000000u) ? -1 : 1;
  const int c[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    k.colour[index][i] = float(sign * c[i]);
    k.colour64[index][i] = std::int16_t(sign * c[i] * 64);
  }
  k.k0[index] = constant, k.k1[index] = linear, k.k2[index] = quadratic;
}

void I3D_set_tnl_light_position(I3D_tnl_family f, int index, const float position[3]) {
  if (index < 0 || index >= kI3DTnlLights) return;
  std::memcpy(C(f).light_pos[index], position, sizeof(float) * 3);
}

void I3D_set_tnl_scroll(I3D_tnl_family f, const float u[4], const float v[4]) {
  Constants& k = C(f);
  k.scroll_u[0] = u[0], k.scroll_u[1] = u[1];
  k.scroll_v[0] = v[0], k.scroll_v[1] = v[1];
}

void I3D_set_tnl_fog(float start, float end) { SetFog(start, end); }

void I3D_set_tnl_depth_scale() {
  C(I3D_tnl_family::kSse).depth_scale = gE3DDepthScale;
  C(I3D_tnl_family::k3dnow).depth_scale = gE3DDepthScale;
}

void I3D_set_tnl_viewport(int, int, int, int, float, float) {}

void I3D_share_tnl_matrix(I3D_tnl_family f) {
  if (f == I3D_tnl_family::kFpu) return;
  Constants& to = C(I3D_tnl_family::kFpu);
  const Constants& from = C(f);
  std::memcpy(to.m, from.m, sizeof to.m);
  std::memcpy(to.p, from.p, sizeof to.p);
}

void I3D_transform_lit(I3D_tnl_family f, I3D_tnl_job* job, int sse2) {
  switch (f) {
    case I3D_tnl_family::kFpu: Transform<Fpu>(C(f), job, true, true); break;
    case I3D_tnl_family::kSse: Transform<Sse>(C(f), job, true, sse2 == 0); break;
    case I3D_tnl_family::k3dnow: Transform<Amd>(C(f), job, true, true); break;
  }
}

void I3D_transform_unlit(I3D_tnl_family f, I3D_tnl_job* job) {
  switch (f) {
    case I3D_tnl_family::kFpu: Transform<Fpu>(C(f), job, false, true); break;
    case I3D_tnl_family::kSse: Transform<Sse>(C(f), job, false, true); break;
    case I3D_tnl_family::k3dnow: Transform<Amd>(C(f), job, false, true); break;
  }
}

void I3D_copy_second_uv(I3D_tnl_family f, I3D_tnl_job* job) {
  if (!PassUsable(job) || !job->second_uv) return;
  const Constants& k = C(f);
  const auto* uv = static_cast<const E3D_uv*>(job->second_uv);
  for (int i = job->first_vertex, end = job->first_vertex + job->vertex_count; i < end; ++i)
    WritePair(job, i, uv[i].u + k.scroll_u[1], uv[i].v + k.scroll_v[1]);
}

// One member for every family: it reads the FPU copy of the transform.
void I3D_reflection_uv(I3D_tnl_family, I3D_tnl_job* job) {
  if (!PassUsable(job) || !job->normals) return;
  const Constants& k = C(I3D_tnl_family::kFpu);
  const auto* blocks = static_cast<const E3D_vertex_block*>(job->blocks);
  const auto* normals = static_cast<const E3D_normal_block*>(job->normals);
  for (int i = job->first_vertex, end = job->first_vertex + job->vertex_count; i < end; ++i) {
    const E3D_vertex_block& b = blocks[i >> 2];
    const E3D_normal_block& nb = normals[i >> 2];
    const int lane = i & 3;
    const float v[3] = {b.x[lane], b.y[lane], b.z[lane]};
    float w[3];
    ViewPosition(k, v, w);
    const float wl = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const float e[3] = {w[0] / wl, w[1] / wl, w[2] / wl};
    const float n[3] = {NormalComponent(nb.x[lane]), NormalComponent(nb.y[lane]), NormalComponent(nb.z[lane])};
    float m[3];
    for (int c = 0; c < 3; ++c) m[c] = n[0] * k.m[c] + n[1] * k.m[3 + c] + n[2] * k.m[6 + c];
    const float me = m[0] * e[0] + m[1] * e[1] + m[2] * e[2];
    float r[3];
    for (int c = 0; c < 3; ++c) r[c] = 2 * me * m[c] - e[c];
    const float rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    WritePair(job, i, 0.5f - 0.498f * r[0] / rl, 0.5f + 0.498f * r[1] / rl);
  }
}

void I3D_normal_uv(I3D_tnl_family f, I3D_tnl_job* job) { NormalUv(C(f), job); }
