/*
 * Computes vector, matrix and array kernels two floats at a time and gathers them in one table.
 * Matrices are nine floats by rows, and transforms add a translation in floats 9 to 11. The
 * products are built from a weighted sum of rows or a three-float dot product, and normalization
 * goes through one truncated estimate. The order of the additions decides the rounding, so
 * regrouping them changes results.
 */
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/math_kernel_sets.h"
#include "engine/math_kernels_common.h"

// Processors with 3DNow! are gone, so this family is written as portable code
// that keeps the instructions' arithmetic: two single-precision lanes, a
// horizontal add that sums each operand's pair, and an unrefined reciprocal
// square root estimate of 15 significant bits.

namespace {

struct Pair {
  float lo, hi;
};

inline Pair Load2(const float* p) { return {p[0], p[1]}; }
inline void Store2(float* p, Pair v) {
  p[0] = v.lo;
  p[1] = v.hi;
}
inline Pair Splat(float f) { return {f, f}; }
inline Pair Mul(Pair a, Pair b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Pair Add(Pair a, Pair b) { return {a.lo + b.lo, a.hi + b.hi}; }
// Horizontal accumulate: (a.lo + a.hi, b.lo + b.hi).
inline Pair Acc(Pair a, Pair b) { return {a.lo + a.hi, b.lo + b.hi}; }

// The estimate keeps 15 significant bits of the exact value, truncated.
float RsqrtEstimate(float s) {
  // Clears the low 8 of the 23 stored fraction bits, which rounds toward zero: for s = 2 the bits
  // 0x3F3504F3 become 0x3F350400, about 0.70709.
  const float exact = float(1.0 / std::sqrt(double(s)));
  constexpr uint32_t kDropped = (1u << (23 - 15)) - 1;
  return std::bit_cast<float>(std::bit_cast<uint32_t>(exact) & ~kDropped);
}

// s = 0 counts as 1, so that a zero vector stays zero.
inline float FactorFor(float x, float y, float z) {
  // (3, 4, 0) gives s = 25 and a factor just under 0.2, so the normalized vector comes out
  // slightly short.
  const Pair xy = Mul(Pair{x, y}, Pair{x, y});
  float s = Acc(xy, xy).lo + z * z;
  if (s == 0) s = 1;
  return RsqrtEstimate(s);
}

inline void ScaleBy(float& x, float& y, float& z, float f) {
  const Pair xy = Mul(Pair{x, y}, Splat(f));
  x = xy.lo;
  y = xy.hi;
  z *= f;
}

void Normalize(float& x, float& y, float& z) { ScaleBy(x, y, z, FactorFor(x, y, z)); }

void SetLength(float& x, float& y, float& z, float length) { ScaleBy(x, y, z, FactorFor(x, y, z) * length); }

// out[0..2] = c0 r0 + c1 r1 + c2 r2 for three-float rows r; lanes 0-1 as a pair.
inline void CombineRows(const float* c, const float* r0, const float* r1, const float* r2, float* out) {
  // Both parts are computed before anything is stored, so out may be the coefficients or one of
  // the rows.
  const Pair lo = Add(Add(Mul(Splat(c[0]), Load2(r0)), Mul(Splat(c[1]), Load2(r1))), Mul(Splat(c[2]), Load2(r2)));
  const float hi = c[0] * r0[2] + c[1] * r1[2] + c[2] * r2[2];
  Store2(out, lo);
  out[2] = hi;
}

inline float Dot3(const float* a, const float* b) {
  const Pair p = Mul(Load2(a), Load2(b));
  return Acc(p, p).lo + a[2] * b[2];
}

void MulVectorMatrix(const float* v, const float* m, float* out) {
  const float c[3] = {v[0], v[1], v[2]};
  CombineRows(c, m, m + 3, m + 6, out);
}

void MulMatrixVector(const float* v, const float* m, float* out) {
  // The three results are held back until all rows are done, so out may be v.
  const float c[3] = {v[0], v[1], v[2]};
  const float r0 = Dot3(m, c), r1 = Dot3(m + 3, c), r2 = Dot3(m + 6, c);
  out[0] = r0;
  out[1] = r1;
  out[2] = r2;
}

// Each row of a is read before the same row of out is written, so out may be a. It must not be b,
// whose rows are needed again for every result row.
void MulMatrix(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r) CombineRows(a + 3 * r, b, b + 3, b + 6, out + 3 * r);
}

void MulMatrixTransposed(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = Dot3(a + 3 * r, b + 3 * c);
}

// For row vectors this applies b first, then a. Row 3 turns b's translation by a's rotation, and
// a's own translation is added afterwards. As out is written row by row, it must not be a.
void ComposeTransform(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) CombineRows(b + 3 * r, a, a + 3, a + 6, out + 3 * r);
  Store2(out + 9, Add(Load2(out + 9), Load2(a + 9)));
  out[11] += a[11];
}

void Orthonormalize(float* m) { I3D_kernel_parts::Orthonormalize<Normalize>(m); }

void MulSystemMatrix(const float* v, float* out, int n) {
  // The clamp keeps the loops inside the work size; v is read again for every row, so out must be
  // a separate array.
  if (n > I3D::kWorkSize) n = I3D::kWorkSize;
  for (int i = 0; i < n; ++i) {
    const float* row = I3D_system_matrix[i];
    Pair s0{0, 0}, s1{0, 0};
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      s0 = Add(s0, Mul(Load2(row + j), Load2(v + j)));
      s1 = Add(s1, Mul(Load2(row + j + 2), Load2(v + j + 2)));
    }
    // The four running sums join as (0 + 2) + (1 + 3); with n = 6, elements 4 and 5 are then added
    // singly.
    const Pair s = Add(s0, s1);
    float sum = Acc(s, s).lo;
    for (; j < n; ++j) sum += row[j] * v[j];
    out[i] = sum;
  }
}

void ScaleArray(const float* src, float* dst, float factor, int n) {
  const Pair f = Splat(factor);
  int i = 0;
  // With n = 11, one block handles eight elements and the tail loop three.
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; k += 2) Store2(dst + i + k, Mul(Load2(src + i + k), f));
  for (; i < n; ++i) dst[i] = src[i] * factor;
}

void AddArray(const float* a, const float* b, float* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; k += 2) Store2(out + i + k, Add(Load2(a + i + k), Load2(b + i + k)));
  for (; i < n; ++i) out[i] = a[i] + b[i];
}

}  // namespace

// The entries are positional and must follow the member order of I3D_math_kernels.
const I3D_math_kernels I3D_3dnow_kernels = {
    Normalize,       SetLength,           I3D_fpu::length,  MulVectorMatrix, MulMatrixVector,
    MulMatrix,       MulMatrixTransposed, ComposeTransform, Orthonormalize, MulSystemMatrix,
    ScaleArray,      AddArray,            I3D_fpu::lu_decompose, I3D_fpu::lu_solve,
};
