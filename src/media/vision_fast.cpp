// The fast routines: the transform on float lanes (eight where the processor
// has AVX2, else four) and converters that write whole lines of a block
// straight into the destination. Without SSE2 the same results come from the
// integer transform and per-pixel converters.
#include <algorithm>
#include <cstring>

#include "media/vision_picture.h"
#include "media/vision_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VISION_EIGHT_LANES 1
#endif

namespace {

int gFormat = kVisionModeNone;

constexpr int kDither[4][4] = {{7, 3, 6, 2}, {1, 5, 0, 4}, {6, 2, 7, 3}, {0, 4, 1, 5}};
// Chroma offset constants in 1/16384.
constexpr int kRv = 22970, kGu = -5638, kGv = -11700, kBu = 29032;

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int Offset(int c, int k) { return ((c - 128) * k) >> 14; }

std::uint16_t PackRgb16(int Y, int U, int V, int d, bool g6) {
  int r = Clamp255(Y + d + Offset(V, kRv)) >> 3;
  int g = Clamp255(Y + d + Offset(U, kGu) + Offset(V, kGv)) >> (g6 ? 2 : 3);
  int b = Clamp255(Y + d + Offset(U, kBu)) >> 3;
  return std::uint16_t(g6 ? (r << 11 | g << 5 | b) : (r << 10 | g << 5 | b));
}

// One line of `n` pixels whose chroma sample i serves pixels i * step ..
// i * step + step - 1 (step 2 for 4:1:1, 1 for 4:4:4).
[[maybe_unused]] void WriteLineScalar(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int n, int step,
                     std::uint8_t* out, int pictureX, int pictureY) {
  const int dr = pictureY & 3;
  for (int x = 0; x < n; ++x) {
    int Y = y[x], U = u[x / step], V = v[x / step];
    switch (gFormat) {
      case kVisionModeRgb555:
      case kVisionModeRgb565: {
        std::uint16_t px = PackRgb16(Y, U, V, kDither[dr][(pictureX + x) & 3], gFormat == kVisionModeRgb565);
        std::memcpy(out + 2 * x, &px, 2);
        break;
      }
      case kVisionModeRgb32:
        out[4 * x + 0] = std::uint8_t(Clamp255(Y + Offset(U, kBu)));
        out[4 * x + 1] = std::uint8_t(Clamp255(Y + Offset(U, kGu) + Offset(V, kGv)));
        out[4 * x + 2] = std::uint8_t(Clamp255(Y + Offset(V, kRv)));
        out[4 * x + 3] = std::uint8_t(Y);
        break;
      case kVisionModeUyvy:
      case kVisionModeYuyv:
        // A pair takes the chroma of its left pixel.
        if ((x & 1) == 0 && x + 1 < n) {
          std::uint8_t* p = out + 2 * x;
          if (gFormat == kVisionModeUyvy)
            p[0] = std::uint8_t(U), p[1] = y[x], p[2] = std::uint8_t(V), p[3] = y[x + 1];
          else
            p[0] = y[x], p[1] = std::uint8_t(U), p[2] = y[x + 1], p[3] = std::uint8_t(V);
        }
        break;
      default:
        return;
    }
  }
}

#if defined(__SSE2__)

struct Block {
  __m128 lo[8], hi[8];  // columns 0..3 and 4..7 of each row
};

[[gnu::always_inline]] inline void Butterflies(__m128* v) {
  const __m128 k1414 = _mm_set1_ps(1.414213562f), k1847 = _mm_set1_ps(1.847759065f);
  const __m128 k1082 = _mm_set1_ps(1.082392200f), k2613 = _mm_set1_ps(-2.613125930f);
  __m128 t10 = _mm_add_ps(v[0], v[4]), t11 = _mm_sub_ps(v[0], v[4]), t13 = _mm_add_ps(v[2], v[6]);
  __m128 t12 = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(v[2], v[6]), k1414), t13);
  __m128 e0 = _mm_add_ps(t10, t13), e3 = _mm_sub_ps(t10, t13), e1 = _mm_add_ps(t11, t12),
         e2 = _mm_sub_ps(t11, t12);
  __m128 z13 = _mm_add_ps(v[5], v[3]), z10 = _mm_sub_ps(v[5], v[3]), z11 = _mm_add_ps(v[1], v[7]),
         z12 = _mm_sub_ps(v[1], v[7]);
  __m128 o7 = _mm_add_ps(z11, z13);
  __m128 u11 = _mm_mul_ps(_mm_sub_ps(z11, z13), k1414);
  __m128 z5 = _mm_mul_ps(_mm_add_ps(z10, z12), k1847);
  __m128 u10 = _mm_sub_ps(_mm_mul_ps(z12, k1082), z5);
  __m128 u12 = _mm_add_ps(_mm_mul_ps(z10, k2613), z5);
  __m128 o6 = _mm_sub_ps(u12, o7), o5 = _mm_sub_ps(u11, o6), o4 = _mm_add_ps(u10, o5);
  v[0] = _mm_add_ps(e0, o7), v[7] = _mm_sub_ps(e0, o7);
  v[1] = _mm_add_ps(e1, o6), v[6] = _mm_sub_ps(e1, o6);
  v[2] = _mm_add_ps(e2, o5), v[5] = _mm_sub_ps(e2, o5);
  v[3] = _mm_sub_ps(e3, o4), v[4] = _mm_add_ps(e3, o4);
}

[[gnu::always_inline]] inline void Transpose4(__m128& a, __m128& b, __m128& c, __m128& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

[[gnu::always_inline]] inline void Transpose(Block& m) {
  Transpose4(m.lo[0], m.lo[1], m.lo[2], m.lo[3]);
  Transpose4(m.hi[4], m.hi[5], m.hi[6], m.hi[7]);
  Transpose4(m.hi[0], m.hi[1], m.hi[2], m.hi[3]);
  Transpose4(m.lo[4], m.lo[5], m.lo[6], m.lo[7]);
  // The off-diagonal quadrants change places.
  for (int i = 0; i < 4; ++i) std::swap(m.hi[i], m.lo[4 + i]);
}

// A block given transposed needs no transpose after the second pass: the
// first then transforms its rows, the second its columns.
void InverseDct(const std::int32_t* coefficients, bool transposed, std::uint8_t* samples) {
  Block m;
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    m.lo[r] = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r)));
    m.hi[r] = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r + 4)));
  }
  Butterflies(m.lo);
  Butterflies(m.hi);
  Transpose(m);
  Butterflies(m.lo);
  Butterflies(m.hi);
  if (!transposed) Transpose(m);
  // DC as D x 64: six bits to drop. Far outside 0..255 the bound keeps the
  // conversion defined; the packing clamps.
  const __m128 scale = _mm_set1_ps(1.0f / 64), lowest = _mm_set1_ps(-4096.0f), highest = _mm_set1_ps(4096.0f);
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    __m128i a = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(m.lo[r], scale), lowest), highest));
    __m128i b = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(m.hi[r], scale), lowest), highest));
    __m128i w = _mm_packs_epi32(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + 8 * r), _mm_packus_epi16(w, w));
  }
}

#if defined(VISION_EIGHT_LANES)

// Eight lanes: a row of the block in one register. The butterflies of a pass
// whose inputs 4..7 are zero (the high rows, or after the first pass the high
// columns) leave those terms out; the results are the same.
template <bool kHalf>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Butterflies8(__m256* v) {
  const __m256 k1414 = _mm256_set1_ps(1.414213562f), k1847 = _mm256_set1_ps(1.847759065f);
  const __m256 k1082 = _mm256_set1_ps(1.082392200f), k2613 = _mm256_set1_ps(-2.613125930f);
  __m256 e0, e1, e2, e3, z10, z11, z12, z13;
  if constexpr (kHalf) {
    const __m256 t12 = _mm256_sub_ps(_mm256_mul_ps(v[2], k1414), v[2]);
    e0 = _mm256_add_ps(v[0], v[2]), e3 = _mm256_sub_ps(v[0], v[2]);
    e1 = _mm256_add_ps(v[0], t12), e2 = _mm256_sub_ps(v[0], t12);
    z13 = v[3], z10 = _mm256_sub_ps(_mm256_setzero_ps(), v[3]), z11 = v[1], z12 = v[1];
  } else {
    const __m256 t10 = _mm256_add_ps(v[0], v[4]), t11 = _mm256_sub_ps(v[0], v[4]), t13 = _mm256_add_ps(v[2], v[6]);
    const __m256 t12 = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(v[2], v[6]), k1414), t13);
    e0 = _mm256_add_ps(t10, t13), e3 = _mm256_sub_ps(t10, t13), e1 = _mm256_add_ps(t11, t12),
    e2 = _mm256_sub_ps(t11, t12);
    z13 = _mm256_add_ps(v[5], v[3]), z10 = _mm256_sub_ps(v[5], v[3]), z11 = _mm256_add_ps(v[1], v[7]),
    z12 = _mm256_sub_ps(v[1], v[7]);
  }
  const __m256 o7 = _mm256_add_ps(z11, z13);
  const __m256 u11 = _mm256_mul_ps(_mm256_sub_ps(z11, z13), k1414);
  const __m256 z5 = _mm256_mul_ps(_mm256_add_ps(z10, z12), k1847);
  const __m256 u10 = _mm256_sub_ps(_mm256_mul_ps(z12, k1082), z5);
  const __m256 u12 = _mm256_add_ps(_mm256_mul_ps(z10, k2613), z5);
  const __m256 o6 = _mm256_sub_ps(u12, o7), o5 = _mm256_sub_ps(u11, o6), o4 = _mm256_add_ps(u10, o5);
  v[0] = _mm256_add_ps(e0, o7), v[7] = _mm256_sub_ps(e0, o7);
  v[1] = _mm256_add_ps(e1, o6), v[6] = _mm256_sub_ps(e1, o6);
  v[2] = _mm256_add_ps(e2, o5), v[5] = _mm256_sub_ps(e2, o5);
  v[3] = _mm256_sub_ps(e3, o4), v[4] = _mm256_add_ps(e3, o4);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Transpose8(__m256* v) {
  const __m256 a0 = _mm256_unpacklo_ps(v[0], v[1]), a1 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 a2 = _mm256_unpacklo_ps(v[2], v[3]), a3 = _mm256_unpackhi_ps(v[2], v[3]);
  const __m256 a4 = _mm256_unpacklo_ps(v[4], v[5]), a5 = _mm256_unpackhi_ps(v[4], v[5]);
  const __m256 a6 = _mm256_unpacklo_ps(v[6], v[7]), a7 = _mm256_unpackhi_ps(v[6], v[7]);
  const __m256 b0 = _mm256_shuffle_ps(a0, a2, 0x44), b1 = _mm256_shuffle_ps(a0, a2, 0xEE);
  const __m256 b2 = _mm256_shuffle_ps(a1, a3, 0x44), b3 = _mm256_shuffle_ps(a1, a3, 0xEE);
  const __m256 b4 = _mm256_shuffle_ps(a4, a6, 0x44), b5 = _mm256_shuffle_ps(a4, a6, 0xEE);
  const __m256 b6 = _mm256_shuffle_ps(a5, a7, 0x44), b7 = _mm256_shuffle_ps(a5, a7, 0xEE);
  v[0] = _mm256_permute2f128_ps(b0, b4, 0x20), v[4] = _mm256_permute2f128_ps(b0, b4, 0x31);
  v[1] = _mm256_permute2f128_ps(b1, b5, 0x20), v[5] = _mm256_permute2f128_ps(b1, b5, 0x31);
  v[2] = _mm256_permute2f128_ps(b2, b6, 0x20), v[6] = _mm256_permute2f128_ps(b2, b6, 0x31);
  v[3] = _mm256_permute2f128_ps(b3, b7, 0x20), v[7] = _mm256_permute2f128_ps(b3, b7, 0x31);
}

// A block given transposed needs no transpose after the second pass: the
// first then transforms its rows, the second its columns.
template <bool kTransposed, bool kHighRowsZero, bool kHighColumnsZero>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Passes8(__m256* v) {
  Butterflies8<kHighRowsZero>(v);
  Transpose8(v);
  Butterflies8<kHighColumnsZero>(v);
  if constexpr (!kTransposed) Transpose8(v);
}

// Eight rows of transformed values to bytes: DC as D x 64, six bits to drop.
// The upper bound keeps large values large (the conversion gives the lowest
// integer for any value out of its range, which the packing makes 0, right
// for values far below 0); the packing clamps.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void StoreSamples8(const __m256* v, std::uint8_t* samples) {
  const __m256 scale = _mm256_set1_ps(1.0f / 64), highest = _mm256_set1_ps(4096.0f);
  __m256i n[8];
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) n[r] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_mul_ps(v[r], scale), highest));
  // Packing works inside each 128-bit half: rows 0..3 come out as their low
  // and then their high four samples, put back in order by the permute.
  const __m256i w01 = _mm256_packs_epi32(n[0], n[1]), w23 = _mm256_packs_epi32(n[2], n[3]);
  const __m256i w45 = _mm256_packs_epi32(n[4], n[5]), w67 = _mm256_packs_epi32(n[6], n[7]);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i top = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w01, w23), order);
  const __m256i bottom = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(w45, w67), order);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples), top);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 32), bottom);
}

// The butterflies' outputs for the input 1 in position 1 and zeros elsewhere.
constexpr float kFirstBasis[8] = {1.0f,           0.847759065f,  0.5664544025f,  0.1989123674f,
                                  -0.1989123674f, -0.5664544025f, -0.847759065f, -1.0f};

template <bool kTransposed>
[[gnu::target("avx2,fma")]] void InverseDct8(const std::int32_t* coefficients, std::uint8_t* samples) {
  __m256 v[8];
  __m256i any = _mm256_setzero_si256(), high = _mm256_setzero_si256(), low = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + 8 * r));
    any = _mm256_or_si256(any, c);
    if (r >= 4) high = _mm256_or_si256(high, c);
    if (r >= 2) low = _mm256_or_si256(low, c);
    v[r] = _mm256_cvtepi32_ps(c);
  }
  // Most blocks of a picture hold their values in the low rows or columns.
  const bool highRowsZero = _mm256_testz_si256(high, high) != 0;
  const __m128i right = _mm256_extracti128_si256(any, 1);
  const bool highColumnsZero = _mm_testz_si128(right, right) != 0;
  // Values only in rows and columns 0 and 1: each row is the sum of two basis
  // rows, no butterflies needed.
  const __m256i columns2to7 = _mm256_setr_epi32(0, 0, -1, -1, -1, -1, -1, -1);
  if (_mm256_testz_si256(low, low) && _mm256_testz_si256(any, columns2to7)) {
    const __m256 basis = _mm256_loadu_ps(kFirstBasis);
    const float c00 = v[0][0], c11 = v[1][1];
    const float c01 = kTransposed ? v[1][0] : v[0][1], c10 = kTransposed ? v[0][1] : v[1][0];
    __m256 out[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
      const float a = c00 + c10 * kFirstBasis[r], b = c01 + c11 * kFirstBasis[r];
      out[r] = _mm256_add_ps(_mm256_set1_ps(a), _mm256_mul_ps(_mm256_set1_ps(b), basis));
    }
    StoreSamples8(out, samples);
    return;
  }
  if (highRowsZero) {
    if (highColumnsZero)
      Passes8<kTransposed, true, true>(v);
    else
      Passes8<kTransposed, true, false>(v);
  } else if (highColumnsZero) {
    Passes8<kTransposed, false, true>(v);
  } else {
    Passes8<kTransposed, false, false>(v);
  }
  StoreSamples8(v, samples);
}

bool HasEightLanes() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

#endif

inline __m128i Load8(const std::uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i Clamp(__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255)); }
// ((c - 128) x k) >> 14 on eight lanes, exact: the high half of (c - 128) x 4 x k.
inline __m128i ChromaOffset(__m128i c, int k) {
  return _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, _mm_set1_epi16(128)), 2), _mm_set1_epi16(std::int16_t(k)));
}

// Eight pixels: luminance y, chroma offsets per pixel, dither d (16-bit lanes).
inline void Store8(__m128i y, __m128i rOff, __m128i gOff, __m128i bOff, __m128i d, std::uint8_t* out) {
  switch (gFormat) {
    case kVisionModeRgb565:
    case kVisionModeRgb555: {
      __m128i yd = _mm_add_epi16(y, d);
      __m128i r = Clamp(_mm_add_epi16(yd, rOff)), g = Clamp(_mm_add_epi16(yd, gOff)),
              b = Clamp(_mm_add_epi16(yd, bOff));
      __m128i px;
      if (gFormat == kVisionModeRgb565)
        px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), 8),
                                       _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xFC)), 3)),
                          _mm_srli_epi16(b, 3));
      else
        px = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, _mm_set1_epi16(0xF8)), 7),
                                       _mm_slli_epi16(_mm_and_si128(g, _mm_set1_epi16(0xF8)), 2)),
                          _mm_srli_epi16(b, 3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), px);
      break;
    }
    case kVisionModeRgb32: {
      __m128i r = Clamp(_mm_add_epi16(y, rOff)), g = Clamp(_mm_add_epi16(y, gOff)), b = Clamp(_mm_add_epi16(y, bOff));
      __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8)), ra = _mm_or_si128(r, _mm_slli_epi16(y, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
      break;
    }
    default:
      break;
  }
}

inline __m128i DitherRow(int pictureX, int pictureY) {
  const int* d = kDither[pictureY & 3];
  return _mm_setr_epi16(std::int16_t(d[pictureX & 3]), std::int16_t(d[(pictureX + 1) & 3]),
                        std::int16_t(d[(pictureX + 2) & 3]), std::int16_t(d[(pictureX + 3) & 3]),
                        std::int16_t(d[pictureX & 3]), std::int16_t(d[(pictureX + 1) & 3]),
                        std::int16_t(d[(pictureX + 2) & 3]), std::int16_t(d[(pictureX + 3) & 3]));
}

// Sixteen pixels of a line: luminance y0 (pixels 0..7) and y1 (8..15), chroma
// u and v of eight samples each serving two pixels.
void WriteLine16(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                 std::uint8_t* out, int pictureX, int pictureY) {
  if (gFormat == kVisionModeYuyv || gFormat == kVisionModeUyvy) {
    // A pair takes the chroma sample of both its pixels.
    __m128i ys = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y0)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y1)));
    __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
    __m128i a = gFormat == kVisionModeYuyv ? _mm_unpacklo_epi8(ys, uv) : _mm_unpacklo_epi8(uv, ys);
    __m128i b = gFormat == kVisionModeYuyv ? _mm_unpackhi_epi8(ys, uv) : _mm_unpackhi_epi8(uv, ys);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
    return;
  }
  const __m128i U = Load8(u), V = Load8(v);
  const __m128i rOff = ChromaOffset(V, kRv), bOff = ChromaOffset(U, kBu);
  const __m128i gOff = _mm_add_epi16(ChromaOffset(U, kGu), ChromaOffset(V, kGv));
  const __m128i d = DitherRow(pictureX, pictureY);
  const int bpp = gFormat == kVisionModeRgb32 ? 4 : 2;
  Store8(Load8(y0), _mm_unpacklo_epi16(rOff, rOff), _mm_unpacklo_epi16(gOff, gOff), _mm_unpacklo_epi16(bOff, bOff),
         d, out);
  Store8(Load8(y1), _mm_unpackhi_epi16(rOff, rOff), _mm_unpackhi_epi16(gOff, gOff), _mm_unpackhi_epi16(bOff, bOff),
         d, out + 8 * bpp);
}

// Eight pixels of a 4:4:4 line.
void WriteLine8(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* out,
                int pictureX, int pictureY) {
  if (gFormat == kVisionModeYuyv || gFormat == kVisionModeUyvy) {
    // A pair takes the chroma of its left pixel: the even samples, each U
    // beside its V.
    const __m128i even = _mm_set1_epi16(0x00FF);
    const __m128i uv = _mm_or_si128(_mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), even),
                                    _mm_slli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), 8));
    const __m128i ys = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     gFormat == kVisionModeYuyv ? _mm_unpacklo_epi8(ys, uv) : _mm_unpacklo_epi8(uv, ys));
    return;
  }
  const __m128i U = Load8(u), V = Load8(v);
  const __m128i gOff = _mm_add_epi16(ChromaOffset(U, kGu), ChromaOffset(V, kGv));
  Store8(Load8(y), ChromaOffset(V, kRv), gOff, ChromaOffset(U, kBu), DitherRow(pictureX, pictureY), out);
}

#else

void InverseDct(const std::int32_t* coefficients, bool transposed, std::uint8_t* samples) {
  std::int32_t natural[64], wide[64];
  for (int n = 0; n < 64; ++n) natural[n] = coefficients[transposed ? (n & 7) * 8 + (n >> 3) : n];
  VisionInverseDct(natural, wide, 3);
  for (int n = 0; n < 64; ++n) samples[n] = std::uint8_t(Clamp255(wide[n]));
}

void WriteLine16(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u, const std::uint8_t* v,
                 std::uint8_t* out, int pictureX, int pictureY) {
  const int bpp = VisionOutputBytesPerPixel(gFormat);
  WriteLineScalar(y0, u, v, 8, 2, out, pictureX, pictureY);
  WriteLineScalar(y1, u + 4, v + 4, 8, 2, out + 8 * bpp, pictureX + 8, pictureY);
}

void WriteLine8(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* out,
                int pictureX, int pictureY) {
  WriteLineScalar(y, u, v, 8, 1, out, pictureX, pictureY);
}

#endif

#if defined(VISION_EIGHT_LANES)
bool gEightLanes = HasEightLanes();
#endif

}  // namespace

void VisionSetFastOutput(int format) { gFormat = format; }

int VisionFastTransformLanes() {
#if defined(VISION_EIGHT_LANES)
  if (gEightLanes) return 8;
#endif
#if defined(__SSE2__)
  return 4;
#else
  return 1;
#endif
}

bool VisionSetFastTransformLanes(int lanes) {
#if defined(VISION_EIGHT_LANES)
  if (lanes == 8 && !HasEightLanes()) return false;
  if (lanes == 8 || lanes == 4) {
    gEightLanes = lanes == 8;
    return true;
  }
  return false;
#elif defined(__SSE2__)
  return lanes == 4;
#else
  return lanes == 1;
#endif
}

void VisionInverseDctFast(const std::int32_t* coefficients, int last, std::uint8_t* samples, bool transposed) {
  if (last == 0) {
    // A flat block: every sample is the DC value, D x 64 with six bits to drop.
    std::memset(samples, Clamp255(coefficients[0] >> 6), 64);
    return;
  }
#if defined(VISION_EIGHT_LANES)
  if (gEightLanes) {
    if (transposed)
      InverseDct8<true>(coefficients, samples);
    else
      InverseDct8<false>(coefficients, samples);
    return;
  }
#endif
  InverseDct(coefficients, transposed, samples);
}

void VisionWriteMacroblock411Fast(const VisionFastMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch,
                                  int pictureX, int pictureY) {
  if (VisionOutputBytesPerPixel(gFormat) == 0) return;
  for (int row = 0; row < 16; ++row) {
    const int top = row < 8 ? 0 : 2, line = (row & 7) * 8, chroma = (row >> 1) * 8;
    WriteLine16(mb.y[top] + line, mb.y[top + 1] + line, mb.u + chroma, mb.v + chroma, at + row * pitch, pictureX,
                pictureY + row);
  }
}

void VisionWriteBlock444Fast(const VisionFastMacroblock& mb, std::uint8_t* at, std::ptrdiff_t pitch, int pictureX,
                             int pictureY) {
  if (VisionOutputBytesPerPixel(gFormat) == 0) return;
  for (int row = 0; row < 8; ++row)
    WriteLine8(mb.y[0] + 8 * row, mb.u + 8 * row, mb.v + 8 * row, at + row * pitch, pictureX, pictureY + row);
}
