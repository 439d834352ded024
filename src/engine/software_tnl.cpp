/*
 * Turns scene vertices stored four to a block into 32-byte screen-space vertices with colour, fog
 * and texture coordinates. Setters fill one set of constants per family; a transform call picks
 * that family's loop, which moves vertices to view space, projects them, and lights them or passes
 * their colour through. The FPU and 3DNow! families share a template that takes rounding and
 * reciprocals from a small arithmetic type, while SSE runs vector code. Further passes write a
 * second coordinate pair into the same output. Constants persist between calls, so they must be
 * set for the family that will run before it runs.
 */
#include "engine/software_tnl.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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
  // Three rows for a row vector: view x is v.x * m[0] + v.y * m[3] + v.z * m[6] + p[0].
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float p[3] = {0, 0, 0};
  // In the space of the block positions, because lighting subtracts the untransformed vertex from
  // it.
  float light_pos[kI3DTnlLights][3] = {};
  // Attenuation is 1 / (k0 + k1 * d + k2 * d * d); the defaults 1, 0, 0 mean no falloff with
  // distance.
  float k0[kI3DTnlLights] = {1, 1, 1, 1}, k1[kI3DTnlLights] = {}, k2[kI3DTnlLights] = {};
  float colour[kI3DTnlLights][3] = {};
  std::int16_t colour64[kI3DTnlLights][3] = {};
  float ambient[3] = {0x1F, 0x1F, 0x1F};
  std::int16_t ambient16[3] = {0x1F, 0x1F, 0x1F};
  // Zero until SetFog runs, which makes the fog byte 0 at any finite depth.
  float fog_end = 0, fog_factor = 0;
  // Read by the SSE and 3DNow! loops only; the FPU loop takes gE3DDepthScale directly.
  float depth_scale = 1;
  // Entry 0 moves the first coordinate pair in unlit transforms, entry 1 the pair written by
  // I3D_copy_second_uv.
  float scroll_u[2] = {}, scroll_v[2] = {};
};

// Indexed by the value of I3D_tnl_family, so a new family needs a larger array. Apart from fog and
// the depth scale, a setter changes one family's entry and the others keep their old values.
Constants gConstants[3];

Constants& C(I3D_tnl_family f) { return gConstants[int(f)]; }

// Clamps instead of wrapping. Together with MulHigh and AddSat it mirrors the 16-bit saturating
// SSE operations in SseLoop, so the scalar fixed-point path overflows in the same way.
inline std::int16_t Sat16(std::int32_t v) {
  return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
// Keeps the upper half of the 32-bit product, so the result is a * b / 65536 rounded down: 16384 *
// 16384 gives 4096.
inline std::int16_t MulHigh(std::int16_t a, std::int16_t b) {
  return std::int16_t((std::int32_t(a) * b) >> 16);
}
inline std::int16_t AddSat(std::int16_t a, std::int16_t b) { return Sat16(std::int32_t(a) + b); }

// ---- arithmetic of each family ----------------------------------------------

struct Fpu {
  // Chooses the branch in LitColour at compile time: floats here, 16-bit fixed point for Amd.
  static constexpr bool kFixed = false;
  static float Rcp(float x) { return 1.0f / x; }
  static float Rsqrt(float x) { return 1.0f / std::sqrt(x); }
  // Round to nearest; NaN counts as the lower limit.
  static int ToByte(float x) { return x > 0 ? (x < 255 ? int(std::nearbyint(x)) : 255) : 0; }
  static std::int32_t ToInt(float x) { return std::int32_t(std::nearbyint(x)); }
};

// The estimates keep 14 significant bits of the exact value, truncated.
inline float Keep14(double exact) {
  // Nine low mantissa bits are cleared, which moves the value towards zero: 1/3 is 0x3EAAAAAB as a
  // float and becomes 0x3EAAAA00, about 0.333328.
  constexpr std::uint32_t kDropped = (1u << (23 - 14)) - 1;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(float(exact)) & ~kDropped);
}

// The 3DNow! arithmetic worked out in plain C++, so this family runs without processor support for
// those instructions. Its reduced reciprocals and truncation make results differ slightly from the
// FPU family.
struct Amd {
  static constexpr bool kFixed = true;
  static float Rcp(float x) { return Keep14(1.0 / double(x)); }
  static float Rsqrt(float x) { return Keep14(1.0 / std::sqrt(double(x))); }
  // Drops the fraction where Fpu rounds: 63.75 gives 63 here and 64 there. NaN fails the first
  // comparison and gives 0.
  static int ToByte(float x) { return x > 0 ? (x < 255 ? int(x) : 255) : 0; }
  // Truncating and saturating, as the instruction converts.
  static std::int32_t ToInt(float x) {
    // A light exactly on the vertex leads here: its squared distance 0 times an infinite
    // reciprocal root is NaN. The lowest int then saturates to -32768, the same value the SSE
    // conversion and pack produce.
    if (!(x == x)) return std::numeric_limits<std::int32_t>::min();
    // 2147483520 is the largest float below 2^31; casting anything above it to a 32-bit int would
    // be undefined.
    if (x >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(x);
  }
};

// ---- per vertex ---------------------------------------------------------------

struct Out {
  // The order is a fixed layout: position at byte 0, colours at 16 and 20, texture coordinates at
  // 24. SseLoop writes it as two raw 16-byte halves, so moving a field here means changing the
  // transposes there.
  float x, y, z, rhw;
  std::uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(Out) == 32);

// Sums in the same order as SseLoop does, rotation first and translation last.
inline void ViewPosition(const Constants& k, const float v[3], float w[3]) {
  for (int c = 0; c < 3; ++c) w[c] = v[0] * k.m[c] + v[1] * k.m[3 + c] + v[2] * k.m[6 + c] + k.p[c];
}

template <class A>
void Project(const float w[3], float depth_scale, Out& o) {
  // Depth is mapped as z = 1 - focal / w[2]: a point at the focal distance gets 0, one at twice
  // that distance 0.5, and far points approach 1. Screen y grows downwards, hence the minus sign
  // for y.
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
  // Runs from 255 at the fog start down to 0 at its end and goes into the top byte of specular.
  // With fog from 100 to 300 the factor is 1.275, so depth 250 gives 63.75, stored as 64 by the
  // FPU family and 63 by the 3DNow! one.
  const float f = (k.fog_end - zv) * k.fog_factor;
  return std::uint32_t(A::ToByte(f)) << 24;
}

// Byte 128 is zero, 0 is -1 and 255 is 127/128, so +1 itself cannot be stored.
inline float NormalComponent(std::uint8_t b) { return (float(b) - 128.0f) / 128.0f; }

// Light intensity scaled by 4096 through 16-bit fixed point, limited to
// 0 .. 8191.
template <class A>
std::int16_t FixedIntensity(const Constants& k, int i, const float v[3], const std::int16_t n16[3]) {
  const float d[3] = {k.light_pos[i][0] - v[0], k.light_pos[i][1] - v[1], k.light_pos[i][2] - v[2]};
  const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // One estimate serves twice: it normalises d, and dist2 * inv gives the distance without a
  // second root.
  const float inv = A::Rsqrt(dist2);
  const float dist = dist2 * inv;
  const float att = A::Rcp(k.k0[i] + k.k1[i] * dist + k.k2[i] * dist2);
  std::int16_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    // 16384 stands for 1.0 in both factors, so a normal pointing straight at an unattenuated light
    // gives 16384 * 16384 >> 16 = 4096. The saturation bounds a direction component that
    // attenuation below a distance factor of 1 has enlarged.
    const std::int16_t q = Sat16(A::ToInt(d[c] * inv * att * 16384.0f));
    sum = AddSat(sum, MulHigh(n16[c], q));
  }
  // Surfaces turned away from the light end at 0; the upper limit is just under twice full
  // intensity.
  return std::int16_t(sum < 0 ? 0 : sum > 8191 ? 8191 : sum);
}

template <class A>
std::uint32_t LitColour(const Constants& k, int lights, const float v[3], const std::uint8_t n[3],
                        std::uint32_t vertex) {
  const int vr = (vertex >> 16) & 0xFF, vg = (vertex >> 8) & 0xFF, vb = vertex & 0xFF;
  const std::uint32_t alpha = vertex & 0xFF000000u;
  int rgb[3];
  if constexpr (A::kFixed) {
    // Scales the byte range to -16384 .. 16256, the fixed-point form of NormalComponent.
    const std::int16_t n16[3] = {std::int16_t((n[0] - 128) * 128), std::int16_t((n[1] - 128) * 128),
                                 std::int16_t((n[2] - 128) * 128)};
    std::int16_t s[3] = {0, 0, 0};
    for (int i = 0; i < lights; ++i) {
      const std::int16_t in = FixedIntensity<A>(k, i, v, n16);
      for (int c = 0; c < 3; ++c) s[c] = AddSat(s[c], MulHigh(in, k.colour64[i][c]));
    }
    const int vc[3] = {vr, vg, vb};
    for (int c = 0; c < 3; ++c) {
      // The scales cancel to vertex * light / 256, as in the float branch. Full intensity 4096
      // with light 255 gives 4096 * 16320 >> 16 = 1020, and a vertex colour of 255 then gives
      // 16320 * 1020 >> 16 = 254 before ambient.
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
      // Written as a negated test so that NaN, from a light exactly on the vertex, is skipped
      // along with lights behind the surface.
      if (!(in > 0)) continue;
      for (int c = 0; c < 3; ++c) s[c] += in * k.colour[i][c];
    }
    const float vc[3] = {float(vr), float(vg), float(vb)};
    // Clamping comes only after all lights and the ambient are summed, so a light with negative
    // colour can take away what others added.
    for (int c = 0; c < 3; ++c) rgb[c] = A::ToByte(vc[c] * s[c] / 256.0f + k.ambient[c]);
  }
  return alpha | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | std::uint32_t(rgb[2]);
}

inline Out* OutAt(const I3D_tnl_job* j, int i) {
  // The destination belongs to first_vertex, not to vertex 0. With first_vertex 5 and stride 40,
  // vertex 7 lands at byte 80.
  return reinterpret_cast<Out*>(static_cast<std::uint8_t*>(j->destination) +
                                std::ptrdiff_t(i - j->first_vertex) * j->stride);
}

inline bool Usable(const I3D_tnl_job* j) {
  // The stride must hold the 32 bytes each vertex writes. A positive count also keeps end - 1 a
  // valid vertex number when SseLoop derives its last block.
  return j && j->blocks && j->destination && j->vertex_count > 0 && j->first_vertex >= 0 && j->stride >= 32;
}

template <class A>
void Transform(const Constants& k, const I3D_tnl_job* j, bool lit, bool fog) {
  if (!Usable(j)) return;
  const auto* blocks = static_cast<const E3D_vertex_block*>(j->blocks);
  const auto* normals = static_cast<const E3D_normal_block*>(j->normals);
  int lights = j->light_count < 0 ? 0 : j->light_count > kI3DTnlLights ? kI3DTnlLights : j->light_count;
  // A lit call without normals yields the ambient colour alone, with the vertex's own alpha.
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
    // Exactly 32 bytes are written, so a second coordinate pair at offset 32 or later survives a
    // repeated transform.
    std::memcpy(OutAt(j, i), &o, sizeof o);
  }
}

// ---- the SSE family: four vertices per instruction ---------------------------

constexpr int kChunkBlocks = 42;

inline __m128 Set(float f) { return _mm_set1_ps(f); }

// Four normal bytes as (b - 128) * 128 in the low four 16-bit lanes.
inline __m128i Normal16(const std::uint8_t* b) {
  std::int32_t four;
  std::memcpy(&four, b, 4);
  const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
  // The shift by 7 multiplies by 128 and works for negative lanes too: byte 0 becomes -16384, byte
  // 255 becomes 16256.
  return _mm_slli_epi16(_mm_sub_epi16(w, _mm_set1_epi16(128)), 7);
}

inline __m128i To16(__m128 f) {
  // Truncates, then saturates to 16 bits. NaN and values outside the int range convert to the
  // lowest int and so pack to -32768. The four results fill both halves of the register; callers
  // use the low half.
  const __m128i i = _mm_cvttps_epi32(f);
  return _mm_packs_epi32(i, i);
}

// One unrolled variant per light count, chosen through a table.
template <bool kLit, int kLights>
void SseLoop(const Constants& k, const I3D_tnl_job* j, bool fog) {
  const auto* blocks = static_cast<const E3D_vertex_block*>(j->blocks);
  const auto* normals = static_cast<const E3D_normal_block*>(j->normals);
  __m128 m[9], p[3];
  for (int i = 0; i < 9; ++i) m[i] = Set(k.m[i]);
  for (int i = 0; i < 3; ++i) p[i] = Set(k.p[i]);
  const __m128 focal = Set(gI3DFrustum.focal), cx = Set(gI3DFrustum.centre_x), cy = Set(gI3DFrustum.centre_y);
  const __m128 depth = Set(k.depth_scale), one = Set(1), zero = _mm_setzero_ps(), c255 = Set(255);
  const __m128 fog_end = Set(k.fog_end), fog_factor = Set(k.fog_factor);
  // Scrolling applies to unlit output only, as in Transform; adding zero keeps the lit path free
  // of a branch.
  const __m128 su = Set(kLit ? 0.0f : k.scroll_u[0]), sv = Set(kLit ? 0.0f : k.scroll_v[0]);
  // At least one element, because C++ has no zero-length arrays and kLights may be 0.
  __m128 lp[kLights > 0 ? kLights : 1][3], k0[kLights > 0 ? kLights : 1], k1[kLights > 0 ? kLights : 1],
      k2[kLights > 0 ? kLights : 1];
  __m128i col[kLights > 0 ? kLights : 1][3];
  for (int l = 0; l < kLights; ++l) {
    for (int c = 0; c < 3; ++c)
      lp[l][c] = Set(k.light_pos[l][c]), col[l][c] = _mm_set1_epi16(k.colour64[l][c]);
    k0[l] = Set(k.k0[l]), k1[l] = Set(k.k1[l]), k2[l] = Set(k.k2[l]);
  }
  __m128i amb[3];
  for (int c = 0; c < 3; ++c) amb[c] = _mm_set1_epi16(k.ambient16[c]);
  const __m128i zero16 = _mm_setzero_si128(), max8191 = _mm_set1_epi16(8191), max255 = _mm_set1_epi16(255);
  const __m128i byte = _mm_set1_epi32(0xFF);

  const int first = j->first_vertex, end = first + j->vertex_count;
  // Whole blocks are computed, including lanes outside the job. First vertex 5 with count 6 ends
  // at 11, so blocks 1 and 2 run, and the store loop drops vertices 4 and 11.
  const int last_block = (end - 1) >> 2;
  for (int chunk = first >> 2; chunk <= last_block; chunk += kChunkBlocks) {
    const int chunk_end = std::min(chunk + kChunkBlocks, last_block + 1);
    const char* from = reinterpret_cast<const char*>(blocks + chunk);
    const char* to = reinterpret_cast<const char*>(blocks + chunk_end);
    for (const char* q = from; q < to; q += 64) _mm_prefetch(q, _MM_HINT_T0);
    for (int b = chunk; b < chunk_end; ++b) {
      const E3D_vertex_block& vb = blocks[b];
      const __m128 x = _mm_loadu_ps(vb.x), y = _mm_loadu_ps(vb.y), z = _mm_loadu_ps(vb.z);
      __m128 w[3];
      for (int c = 0; c < 3; ++c)
        w[c] = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m[c]), _mm_mul_ps(y, m[3 + c])), _mm_mul_ps(z, m[6 + c])),
            p[c]);
      // The hardware estimate has a relative error of up to 1.5 * 2^-12, so positions and rhw
      // differ slightly from the FPU family.
      const __m128 inv = _mm_rcp_ps(w[2]);
      const __m128 r = _mm_mul_ps(focal, inv);
      __m128 ox = _mm_add_ps(cx, _mm_mul_ps(w[0], r));
      __m128 oy = _mm_sub_ps(cy, _mm_mul_ps(w[1], r));
      __m128 oz = _mm_sub_ps(one, r);
      __m128 orhw = _mm_mul_ps(depth, inv);
      __m128i spec = zero16;
      if (fog) {
        // The zero is the second operand of the maximum on purpose: that instruction returns its
        // second operand when the first is NaN, so a NaN fog value becomes 0.
        const __m128 f =
            _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(fog_end, w[2]), fog_factor), zero), c255);
        spec = _mm_slli_epi32(_mm_cvttps_epi32(f), 24);
      }
      const __m128i vc = _mm_setr_epi32(int(vb.lane[0].diffuse), int(vb.lane[1].diffuse),
                                        int(vb.lane[2].diffuse), int(vb.lane[3].diffuse));
      __m128i diffuse = vc;
      if constexpr (kLit) {
        __m128i sr[3] = {zero16, zero16, zero16};
        if constexpr (kLights > 0) {
          const E3D_normal_block& nb = normals[b];
          const __m128i n[3] = {Normal16(nb.x), Normal16(nb.y), Normal16(nb.z)};
          const __m128 v[3] = {x, y, z};
          for (int l = 0; l < kLights; ++l) {
            __m128 d[3];
            for (int c = 0; c < 3; ++c) d[c] = _mm_sub_ps(lp[l][c], v[c]);
            const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1])),
                                         _mm_mul_ps(d[2], d[2]));
            const __m128 rs = _mm_rsqrt_ps(d2);
            const __m128 dist = _mm_mul_ps(d2, rs);
            const __m128 att =
                _mm_rcp_ps(_mm_add_ps(_mm_add_ps(k0[l], _mm_mul_ps(k1[l], dist)), _mm_mul_ps(k2[l], d2)));
            __m128i in = zero16;
            for (int c = 0; c < 3; ++c) {
              // The fixed-point steps of FixedIntensity, four vertices at once; the scales and
              // limits must stay the same in both places.
              const __m128i q = To16(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(d[c], rs), att), Set(16384)));
              in = _mm_adds_epi16(in, _mm_mulhi_epi16(n[c], q));
            }
            in = _mm_min_epi16(_mm_max_epi16(in, zero16), max8191);
            for (int c = 0; c < 3; ++c) sr[c] = _mm_adds_epi16(sr[c], _mm_mulhi_epi16(in, col[l][c]));
          }
        }
        __m128i rgb[3];
        for (int c = 0; c < 3; ++c) {
          // The shift is 16, 8 and 0 for red, green and blue, leaving one colour byte per 32-bit
          // lane before the pack.
          const __m128i part = _mm_and_si128(_mm_srli_epi32(vc, 16 - 8 * c), byte);
          const __m128i v64 = _mm_slli_epi16(_mm_packs_epi32(part, part), 6);
          const __m128i lit = _mm_adds_epi16(_mm_mulhi_epi16(v64, sr[c]), amb[c]);
          // Clamped to a byte first, then widened back to 32-bit lanes, so the three channels can
          // be shifted and combined without spilling into each other.
          rgb[c] = _mm_unpacklo_epi16(_mm_min_epi16(_mm_max_epi16(lit, zero16), max255), zero16);
        }
        diffuse = _mm_or_si128(
            _mm_and_si128(vc, _mm_set1_epi32(int(0xFF000000u))),
            _mm_or_si128(_mm_slli_epi32(rgb[0], 16), _mm_or_si128(_mm_slli_epi32(rgb[1], 8), rgb[2])));
      }
      __m128 u = _mm_add_ps(_mm_setr_ps(vb.lane[0].u, vb.lane[1].u, vb.lane[2].u, vb.lane[3].u), su);
      __m128 vv = _mm_add_ps(_mm_setr_ps(vb.lane[0].v, vb.lane[1].v, vb.lane[2].v, vb.lane[3].v), sv);
      // Casts keep the bits; a conversion would turn the packed colours into float numbers.
      __m128 dc = _mm_castsi128_ps(diffuse), sc = _mm_castsi128_ps(spec);
      // Turns four registers that each hold one field of four vertices into four that each hold
      // one vertex. The first transpose gives bytes 0 to 15 of Out, the second bytes 16 to 31.
      _MM_TRANSPOSE4_PS(ox, oy, oz, orhw);
      _MM_TRANSPOSE4_PS(dc, sc, u, vv);
      const __m128 head[4] = {ox, oy, oz, orhw}, tail[4] = {dc, sc, u, vv};
      for (int l = 0; l < 4; ++l) {
        const int i = 4 * b + l;
        if (i < first || i >= end) continue;
        float* o = reinterpret_cast<float*>(OutAt(j, i));
        _mm_storeu_ps(o, head[l]);
        _mm_storeu_ps(o + 4, tail[l]);
      }
    }
  }
}

using SseLoopFn = void (*)(const Constants&, const I3D_tnl_job*, bool);
// The index is the light count. Raising kI3DTnlLights without adding entries would leave null
// pointers at the end of the table.
constexpr SseLoopFn kSseLit[kI3DTnlLights + 1] = {SseLoop<true, 0>, SseLoop<true, 1>, SseLoop<true, 2>,
                                                  SseLoop<true, 3>, SseLoop<true, 4>};

void SseTransform(const Constants& k, const I3D_tnl_job* j, bool lit, bool fog) {
  if (!Usable(j)) return;
  if (!lit) return SseLoop<false, 0>(k, j, fog);
  int lights = j->light_count < 0 ? 0 : j->light_count > kI3DTnlLights ? kI3DTnlLights : j->light_count;
  // The zero-light variant never reads normals, so a null pointer is not followed.
  if (!j->normals) lights = 0;
  kSseLit[lights](k, j, fog);
}

// The generated pair must lie inside the output vertex.
inline bool PassUsable(const I3D_tnl_job* j) {
  // The default offset of 32 needs a stride of at least 40; with the default stride of 32 the
  // passes do nothing.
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
    const float n[3] = {NormalComponent(nb.x[lane]), NormalComponent(nb.y[lane]),
                        NormalComponent(nb.z[lane])};
    // Only the rotated x and y matter, and translation is left out because a normal is a
    // direction. With no rotation, a normal along z maps to the centre (0.5, 0.5); view x moves u
    // up and view y moves v down.
    const float mx = n[0] * k.m[0] + n[1] * k.m[3] + n[2] * k.m[6];
    const float my = n[0] * k.m[1] + n[1] * k.m[4] + n[2] * k.m[7];
    WritePair(j, i, 0.5f + mx * 0.5f, 0.5f - my * 0.5f);
  }
}

void SetFog(float start, float end) {
  // Fog that starts where it ends is a step at the end, not a division by zero.
  const float factor = end != start ? 255.0f / (end - start) : std::numeric_limits<float>::max();
  // Every family gets the range, so a change of transform path keeps the fog. With equal start and
  // end the huge factor gives 255 before the end and 0 from it on.
  for (Constants& k : gConstants) k.fog_end = end, k.fog_factor = factor;
}

// The comma expression exists for its side effect: it hooks SetFog into the frame code while this
// file's globals are initialised. The int itself carries nothing.
[[maybe_unused]] const int gInstalled = (gI3DFrameSeams.fog_range = SetFog, 0);

}  // namespace

// Refreshes the copied depth scale and the choice of clip kernels; matrices, lights, fog and
// scroll stay as they were.
void I3D_reset_software_loops() {
  I3D_set_tnl_depth_scale();
  I3D_select_clip_kernels();
}

void I3D_set_tnl_matrix(I3D_tnl_family f, const float rotation[9], const float translation[3]) {
  Constants& k = C(f);
  std::memcpy(k.m, rotation, sizeof k.m);
  std::memcpy(k.p, translation, sizeof k.p);
}

// Stores both the float and the 16-bit form, since each family reads only one of them. The top
// byte is ignored.
void I3D_set_tnl_ambient(I3D_tnl_family f, std::uint32_t colour) {
  Constants& k = C(f);
  const int c[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
  for (int i = 0; i < 3; ++i) k.ambient[i] = float(c[i]), k.ambient16[i] = std::int16_t(c[i]);
}

void I3D_set_tnl_light(I3D_tnl_family f, int index, std::uint32_t colour, float constant, float linear,
                       float quadratic) {
  if (index < 0 || index >= kI3DTnlLights) return;
  Constants& k = C(f);
  // The top bit marks a light that subtracts. 0x80FF0000 stores red as -255, and as -16320 in the
  // 16-bit form.
  const int sign = (colour & 0x80000000u) ? -1 : 1;
  const int c[3] = {int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    k.colour[index][i] = float(sign * c[i]);
    k.colour64[index][i] = std::int16_t(sign * c[i] * 64);
  }
  k.k0[index] = constant, k.k1[index] = linear, k.k2[index] = quadratic;
}

// The position must be in the space of the vertex blocks, so it has to be set again when the same
// light is used for an object with another transform.
void I3D_set_tnl_light_position(I3D_tnl_family f, int index, const float position[3]) {
  if (index < 0 || index >= kI3DTnlLights) return;
  std::memcpy(C(f).light_pos[index], position, sizeof(float) * 3);
}

void I3D_set_tnl_scroll(I3D_tnl_family f, const float u[4], const float v[4]) {
  Constants& k = C(f);
  // Only the first two entries of each array are read.
  k.scroll_u[0] = u[0], k.scroll_u[1] = u[1];
  k.scroll_v[0] = v[0], k.scroll_v[1] = v[1];
}

void I3D_set_tnl_fog(float start, float end) { SetFog(start, end); }

// Must run after gE3DDepthScale changes, or these two families keep writing rhw with the old
// scale.
void I3D_set_tnl_depth_scale() {
  C(I3D_tnl_family::kSse).depth_scale = gE3DDepthScale;
  C(I3D_tnl_family::k3dnow).depth_scale = gE3DDepthScale;
}

// Nothing to store: the loops read gI3DFrustum at each call.
void I3D_set_tnl_viewport(int, int, int, int, float, float) {}

// Needed before I3D_reflection_uv when the matrix was set for SSE or 3DNow!, because that pass
// reads the FPU entry.
void I3D_share_tnl_matrix(I3D_tnl_family f) {
  if (f == I3D_tnl_family::kFpu) return;
  Constants& to = C(I3D_tnl_family::kFpu);
  const Constants& from = C(f);
  std::memcpy(to.m, from.m, sizeof to.m);
  std::memcpy(to.p, from.p, sizeof to.p);
}

void I3D_transform_lit(I3D_tnl_family f, I3D_tnl_job* job, int sse2) {
  switch (f) {
    case I3D_tnl_family::kFpu:
      Transform<Fpu>(C(f), job, true, true);
      break;
    case I3D_tnl_family::kSse:
      // A nonzero sse2 leaves specular at 0; the other two families ignore the argument and
      // compute fog.
      SseTransform(C(f), job, true, sse2 == 0);
      break;
    case I3D_tnl_family::k3dnow:
      Transform<Amd>(C(f), job, true, true);
      break;
  }
}

void I3D_transform_unlit(I3D_tnl_family f, I3D_tnl_job* job) {
  switch (f) {
    case I3D_tnl_family::kFpu:
      Transform<Fpu>(C(f), job, false, true);
      break;
    case I3D_tnl_family::kSse:
      SseTransform(C(f), job, false, true);
      break;
    case I3D_tnl_family::k3dnow:
      Transform<Amd>(C(f), job, false, true);
      break;
  }
}

void I3D_copy_second_uv(I3D_tnl_family f, I3D_tnl_job* job) {
  if (!PassUsable(job) || !job->second_uv) return;
  const Constants& k = C(f);
  // A plain array indexed by absolute vertex number: not grouped in fours and not relative to
  // first_vertex.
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
    // In view space the eye is the origin, so the normalised position is the direction from the
    // eye to the vertex.
    const float e[3] = {w[0] / wl, w[1] / wl, w[2] / wl};
    const float n[3] = {NormalComponent(nb.x[lane]), NormalComponent(nb.y[lane]),
                        NormalComponent(nb.z[lane])};
    float m[3];
    for (int c = 0; c < 3; ++c) m[c] = n[0] * k.m[c] + n[1] * k.m[3 + c] + n[2] * k.m[6 + c];
    const float me = m[0] * e[0] + m[1] * e[1] + m[2] * e[2];
    float r[3];
    // This is the negative of the usual reflection e - 2 * (m . e) * m, which is why the signs of
    // u and v below are opposite to those in NormalUv.
    for (int c = 0; c < 3; ++c) r[c] = 2 * me * m[c] - e[c];
    const float rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // The factor 0.498 keeps both coordinates within 0.002 .. 0.998, just inside the texture edge.
    // Dividing by rl makes up for a rotated normal that is not of unit length.
    WritePair(job, i, 0.5f - 0.498f * r[0] / rl, 0.5f + 0.498f * r[1] / rl);
  }
}

// Uses the given family's own matrix, so no I3D_share_tnl_matrix call is needed.
void I3D_normal_uv(I3D_tnl_family f, I3D_tnl_job* job) { NormalUv(C(f), job); }
