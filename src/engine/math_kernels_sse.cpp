/*
 * Implements the math kernels on four-float registers, including an LU solver with row pivoting; a
 * build without SSE fills the table from the FPU family instead. Three-float rows are loaded and
 * stored without touching a fourth float, so packed matrices work. LuDecompose leaves its factors
 * in the shared I3D_lu_matrix and its row swaps in index, and LuSolve needs both unchanged and the
 * same n. The LU code counts rows and columns from 1, the other kernels from 0.
 */
#include <cmath>
#include <utility>

#include "engine/math_kernel_sets.h"
#include "engine/math_kernels_common.h"

#if defined(__SSE__)
#include <xmmintrin.h>

namespace {

// Three floats in lanes 0-2, lane 3 zero; never reads past the third float.
inline __m128 Load3(const float* p) {
  const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
  return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}

inline void Store3(float* p, __m128 v) {
  // Lane 2 is moved down and stored alone, so the float after the third, often the start of the
  // next row, is kept.
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

inline __m128 Splat(float f) { return _mm_set1_ps(f); }

// Adds as (0 + 2) + (1 + 3): lanes 1, 2, 3, 4 give the pair 4, 6 and then 10.
inline float HorizontalSum(__m128 v) {
  const __m128 hi = _mm_movehl_ps(v, v);
  const __m128 pair = _mm_add_ps(v, hi);
  return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

// The unrefined estimate, as the instruction gives it; s = 0 counts as 1 so
// that a zero vector stays zero.
inline float RsqrtGuarded(float s) {
  if (s == 0) s = 1;
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
}

// The approximate reciprocal refined by one Newton-Raphson step.
inline float Reciprocal(float x) {
  const __m128 vx = _mm_set_ss(x);
  const __m128 r = _mm_rcp_ss(vx);
  const float estimate = _mm_cvtss_f32(r);
  // For x = 0 the estimate is infinite and the refinement would form 0 times infinity, a NaN, so
  // the infinity is returned as it is.
  if (std::isinf(estimate)) return estimate;
  // Computes r (2 - x r): for x = 4 an estimate of 0.2499 becomes about 0.24999996.
  return _mm_cvtss_f32(_mm_mul_ss(r, _mm_sub_ss(_mm_set_ss(2), _mm_mul_ss(vx, r))));
}

void Normalize(float& x, float& y, float& z) {
  const float f = RsqrtGuarded(x * x + y * y + z * z);
  x *= f;
  y *= f;
  z *= f;
}

void SetLength(float& x, float& y, float& z, float length) {
  const float f = RsqrtGuarded(x * x + y * y + z * z) * length;
  x *= f;
  y *= f;
  z *= f;
}

void MulVectorMatrix(const float* v, const float* m, float* out) {
  const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat(v[0]), Load3(m)), _mm_mul_ps(Splat(v[1]), Load3(m + 3))),
                              _mm_mul_ps(Splat(v[2]), Load3(m + 6)));
  Store3(out, r);
}

// Rows of M as columns: lanes of c_k hold M(0,k), M(1,k), M(2,k). Reads
// exactly the nine floats.
inline void Columns(const float* m, __m128& c0, __m128& c1, __m128& c2) {
  // a holds m[0..3], b holds m[4..7] and c holds m[8]. The shuffles give (m0, m3, m6), (m1, m4,
  // m7) and (m2, m5, m8); lane 3 keeps a leftover value, which Store3 drops.
  const __m128 a = _mm_loadu_ps(m), b = _mm_loadu_ps(m + 4), c = _mm_load_ss(m + 8);
  c0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 0));
  c1 = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), b, _MM_SHUFFLE(3, 3, 2, 0));
  c2 = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), c, _MM_SHUFFLE(0, 0, 2, 0));
}

void MulMatrixVector(const float* v, const float* m, float* out) {
  __m128 c0, c1, c2;
  Columns(m, c0, c1, c2);
  const __m128 r =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, Splat(v[0])), _mm_mul_ps(c1, Splat(v[1]))), _mm_mul_ps(c2, Splat(v[2])));
  Store3(out, r);
}

inline __m128 Combine(const float* coeff, __m128 b0, __m128 b1, __m128 b2) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Splat(coeff[0]), b0), _mm_mul_ps(Splat(coeff[1]), b1)),
                    _mm_mul_ps(Splat(coeff[2]), b2));
}

// All of b is loaded first and each row of a is read before that row is stored, so out may be a or
// b.
void MulMatrix(const float* a, const float* b, float* out) {
  const __m128 b0 = Load3(b), b1 = Load3(b + 3), b2 = Load3(b + 6);
  for (int r = 0; r < 3; ++r) Store3(out + 3 * r, Combine(a + 3 * r, b0, b1, b2));
}

void MulMatrixTransposed(const float* a, const float* b, float* out) {
  __m128 c0, c1, c2;
  Columns(b, c0, c1, c2);
  for (int r = 0; r < 3; ++r) Store3(out + 3 * r, Combine(a + 3 * r, c0, c1, c2));
}

// Applies b, then a, to row vectors. Floats 9 to 11 are written last, so both translations are
// still intact when read, even if out is a or b.
void ComposeTransform(const float* a, const float* b, float* out) {
  const __m128 a0 = Load3(a), a1 = Load3(a + 3), a2 = Load3(a + 6);
  for (int r = 0; r < 3; ++r) Store3(out + 3 * r, Combine(b + 3 * r, a0, a1, a2));
  Store3(out + 9, _mm_add_ps(Combine(b + 9, a0, a1, a2), Load3(a + 9)));
}

void Orthonormalize(float* m) { I3D_kernel_parts::Orthonormalize<Normalize>(m); }

// A count of 0 gives 0, which the LU loops rely on for their first row and column. Loads are
// unaligned because those loops start at arbitrary elements.
inline float Dot(const float* a, const float* b, int n) {
  __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j)));
    s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(a + j + 4), _mm_loadu_ps(b + j + 4)));
  }
  float sum = HorizontalSum(_mm_add_ps(s0, s1));
  for (; j < n; ++j) sum += a[j] * b[j];
  return sum;
}

// out must not be v, which is read again for every row.
void MulSystemMatrix(const float* v, float* out, int n) {
  if (n > I3D::kWorkSize) n = I3D::kWorkSize;
  for (int i = 0; i < n; ++i) out[i] = Dot(I3D_system_matrix[i], v, n);
}

void ScaleArray(const float* src, float* dst, float factor, int n) {
  const __m128 f = Splat(factor);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128 x0 = _mm_loadu_ps(src + i), x1 = _mm_loadu_ps(src + i + 4);
    _mm_storeu_ps(dst + i, _mm_mul_ps(x0, f));
    _mm_storeu_ps(dst + i + 4, _mm_mul_ps(x1, f));
  }
  for (; i < n; ++i) dst[i] = src[i] * factor;
}

void AddArray(const float* a, const float* b, float* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128 x0 = _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
    const __m128 x1 = _mm_add_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4));
    _mm_storeu_ps(out + i, x0);
    _mm_storeu_ps(out + i + 4, x1);
  }
  for (; i < n; ++i) out[i] = a[i] + b[i];
}

// Works column by column and overwrites the matrix: the upper factor on and above the diagonal,
// the multipliers below it, with an implied diagonal of 1. A size out of range returns with matrix
// and index untouched.
void LuDecompose(int n, int* index) {
  if (n < 1 || n > I3D::kMaxLuSize) return;
  auto& L = I3D_lu_matrix;
  float scale[I3D::kWorkSize];
  for (int i = 1; i <= n; ++i) {
    float big = 0;
    for (int j = 1; j <= n; ++j) {
      const float v = std::fabs(L[i][j]);
      if (v > big) big = v;
    }
    // In an all-zero row, infinity times 0 gives a NaN candidate, which fails the comparison below
    // and is not chosen as pivot.
    scale[i] = big == 0 ? INFINITY : Reciprocal(big);
  }
  // Column j is gathered into a contiguous copy so that every row's sum over
  // k is a vector dot product.
  float column[I3D::kWorkSize];
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) column[i] = L[i][j];
    for (int i = 1; i < j; ++i) {
      // Rows must go upward, since each sum uses the finished values column[1..i-1].
      column[i] -= Dot(&L[i][1], &column[1], i - 1);
      L[i][j] = column[i];
    }
    float best = 0;
    int pivot = j;
    for (int i = j; i <= n; ++i) {
      const float sum = column[i] - Dot(&L[i][1], &column[1], j - 1);
      L[i][j] = sum;
      // Scaling by the row's largest value keeps big rows from winning by size: of rows (10, 1000)
      // and (1, 1), the candidates are about 0.01 and 1, so the second is chosen. Ties go to the
      // later row.
      const float candidate = scale[i] * std::fabs(sum);
      if (candidate >= best) {
        best = candidate;
        pivot = i;
      }
    }
    if (pivot != j) {
      int k = 1;
      // Whole rows are swapped, including the multipliers already stored. With n = 6, columns 1 to
      // 4 move together and 5 and 6 singly.
      for (; k + 4 <= n + 1; k += 4) {
        const __m128 p = _mm_loadu_ps(&L[pivot][k]), q = _mm_loadu_ps(&L[j][k]);
        _mm_storeu_ps(&L[pivot][k], q);
        _mm_storeu_ps(&L[j][k], p);
      }
      for (; k <= n; ++k) std::swap(L[pivot][k], L[j][k]);
      // The displaced row takes its scale along; row j's is not needed again.
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    // A tiny pivot in place of zero keeps the reciprocal finite; a singular matrix is not
    // reported.
    if (L[j][j] == 0) L[j][j] = 1e-20f;
    if (j != n) {
      const float f = Reciprocal(L[j][j]);
      for (int i = j + 1; i <= n; ++i) L[i][j] *= f;
    }
  }
}

// Replaces b[1..n] with the solution, by forward and then backward substitution.
void LuSolve(int n, const int* index, float* b) {
  if (n < 1 || n > I3D::kMaxLuSize) return;
  const auto& L = I3D_lu_matrix;
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    // index[i] is the row swapped with i at step i, not a finished permutation, so the swaps must
    // be replayed in this order.
    const int p = index[i];
    float sum = b[p];
    b[p] = b[i];
    // Leading zeros of b add nothing, so sums begin at the first nonzero value: for (0, 0, 5)
    // without swaps, first becomes 3.
    if (first != 0)
      sum -= Dot(&L[i][first], &b[first], i - first);
    else if (sum != 0)
      first = i;
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    // The last row has no later unknowns, so it skips the dot product.
    const float sum = i < n ? b[i] - Dot(&L[i][i + 1], &b[i + 1], n - i) : b[i];
    b[i] = sum * Reciprocal(L[i][i]);
  }
}

}  // namespace

const I3D_math_kernels I3D_sse_kernels = {
    Normalize,       SetLength,           I3D_fpu::length, MulVectorMatrix, MulMatrixVector,
    MulMatrix,       MulMatrixTransposed, ComposeTransform, Orthonormalize, MulSystemMatrix,
    ScaleArray,      AddArray,            LuDecompose,     LuSolve,
};

#else

// Without SSE there is nothing to run; the selector never installs this.
const I3D_math_kernels I3D_sse_kernels = I3D_fpu_kernels;

#endif
