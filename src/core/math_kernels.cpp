/*
 * Scalar versions of the vector, matrix, array and LU operations, gathered at the end into one
 * table that is active from the start. The small vector and matrix routines depend only on their
 * arguments, while the system product and the LU pair work on two global matrices. lu_decompose
 * replaces the contents of I3D_lu_matrix by its factors, and lu_solve needs those factors with the
 * same n and index. One decomposition serves several right-hand sides until the matrix is
 * refilled.
 */
#include "core/math_kernels.h"

#include <cmath>
#include <limits>
#include <utility>

float I3D_system_matrix[I3D::kWorkSize][I3D::kWorkSize];
float I3D_lu_matrix[I3D::kWorkSize][I3D::kWorkSize];

// The FPU family keeps every intermediate in extended precision and rounds
// only the stored results to float.
namespace I3D_fpu {

using ext = long double;

namespace {

// Scales a non-zero vector by factor / length; a zero vector is left alone
// so that no caller ever sees a non-finite result from it.
void scale_to(float& x, float& y, float& z, ext length) {
  // Squaring in ext keeps tiny vectors apart from zero: 1e-30 squared is 0 in float but not here.
  const ext s = ext(x) * x + ext(y) * y + ext(z) * z;
  if (s == 0) return;
  const ext f = length / std::sqrt(s);
  x = float(x * f);
  y = float(y * f);
  z = float(z * f);
}

void normalize_ext(ext* c) {
  const ext s = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  if (s == 0) return;
  const ext f = 1 / std::sqrt(s);
  c[0] *= f;
  c[1] *= f;
  c[2] *= f;
}

void cross_ext(const ext* a, const ext* b, ext* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void normalize(float& x, float& y, float& z) { scale_to(x, y, z, 1); }

void set_length(float& x, float& y, float& z, float length) { scale_to(x, y, z, length); }

float length(float x, float y, float z) {
  return float(std::sqrt(ext(x) * x + ext(y) * y + ext(z) * z));
}

void mul_vector_matrix(const float* v, const float* m, float* out) {
  // v is read in full before the first store, which is what allows out to be v.
  const ext v0 = v[0], v1 = v[1], v2 = v[2];
  for (int c = 0; c < 3; ++c) out[c] = float(v0 * m[c] + v1 * m[3 + c] + v2 * m[6 + c]);
}

void mul_matrix_vector(const float* v, const float* m, float* out) {
  const ext v0 = v[0], v1 = v[1], v2 = v[2];
  for (int r = 0; r < 3; ++r) out[r] = float(m[3 * r] * v0 + m[3 * r + 1] * v1 + m[3 * r + 2] * v2);
}

void mul_matrix(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = float(ext(a[3 * r]) * b[c] + ext(a[3 * r + 1]) * b[3 + c] + ext(a[3 * r + 2]) * b[6 + c]);
}

void mul_matrix_transposed(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] =
          float(ext(a[3 * r]) * b[3 * c] + ext(a[3 * r + 1]) * b[3 * c + 1] + ext(a[3 * r + 2]) * b[3 * c + 2]);
}

void compose_transform(const float* a, const float* b, float* out) {
  // (p B + bt) A + at expands to p (B A) + bt A + at, hence the swapped operands here and the bt A
  // term below.
  mul_matrix(b, a, out);
  const float* bt = b + 9;
  for (int c = 0; c < 3; ++c)
    out[9 + c] = float(ext(bt[0]) * a[c] + ext(bt[1]) * a[3 + c] + ext(bt[2]) * a[6 + c] + a[9 + c]);
}

// The old column 2 is not read: it is rebuilt as column 0 cross column 1, so even a mirrored input
// comes out right-handed. Columns (2, 0, 0) and (1, 1, 0) become (1, 0, 0) and (0, 1, 0). If those
// two are parallel, columns 1 and 2 end up zero.
void orthonormalize(float* m) {
  ext c0[3] = {m[0], m[3], m[6]};
  const ext c1_old[3] = {m[1], m[4], m[7]};
  ext c1[3], c2[3];
  normalize_ext(c0);
  cross_ext(c0, c1_old, c2);
  normalize_ext(c2);
  cross_ext(c2, c0, c1);
  normalize_ext(c1);
  for (int r = 0; r < 3; ++r) {
    m[3 * r] = float(c0[r]);
    m[3 * r + 1] = float(c1[r]);
    m[3 * r + 2] = float(c2[r]);
  }
}

void mul_system_matrix(const float* v, float* out, int n) {
  if (n > I3D::kWorkSize) n = I3D::kWorkSize;
  // The solver's vectors are mostly zeros; a zero term leaves a finite sum as it is.
  int used[I3D::kWorkSize];
  int k = 0;
  for (int j = 0; j < n; ++j) {
    if (v[j] != 0) used[k++] = j;
  }
  for (int i = 0; i < n; ++i) {
    const float* row = I3D_system_matrix[i];
    ext sum = 0;
    for (int p = 0; p < k; ++p) sum += ext(row[used[p]]) * v[used[p]];
    out[i] = float(sum);
  }
}

void scale_array(const float* src, float* dst, float factor, int n) {
  const ext f = factor;
  for (int i = 0; i < n; ++i) dst[i] = float(f * src[i]);
}

void add_array(const float* a, const float* b, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = float(ext(a[i]) + b[i]);
}

void lu_decompose(int n, int* index) {
  if (n < 1 || n > I3D::kMaxLuSize) return;
  auto& L = I3D_lu_matrix;
  ext scale[I3D::kWorkSize];
  for (int i = 1; i <= n; ++i) {
    ext big = 0;
    // fmax on long double is a library call per element; a NaN is skipped either way.
    for (int j = 1; j <= n; ++j) {
      const ext v = std::fabs(ext(L[i][j]));
      if (v > big) big = v;
    }
    // A zero row gets an infinite scale, as the method has it; nothing is raised.
    scale[i] = big == 0 ? std::numeric_limits<ext>::infinity() : 1 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      ext sum = L[i][j];
      for (int k = 1; k < i; ++k) sum -= ext(L[i][k]) * L[k][j];
      L[i][j] = float(sum);
    }
    ext best = 0;
    int pivot = j;
    for (int i = j; i <= n; ++i) {
      ext sum = L[i][j];
      for (int k = 1; k < j; ++k) sum -= ext(L[i][k]) * L[k][j];
      L[i][j] = float(sum);
      // Weighs each candidate against the largest entry of its row: for rows (1, 2) and (3, 4) the
      // first column gives 1/2 and 3/4, so row 2 is the pivot. For a zero row, infinity times 0 is
      // NaN, which fails the test below, so it is not picked.
      const ext candidate = scale[i] * std::fabs(sum);
      if (candidate >= best) {
        best = candidate;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) std::swap(L[pivot][k], L[j][k]);
      // Row j is finished with, so only the scale of the row that moved down to pivot is still
      // needed.
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    // Keeps the division below finite; a singular system can then yield huge values instead of an
    // error.
    if (L[j][j] == 0) L[j][j] = 1e-20f;
    if (j != n) {
      const ext f = 1 / ext(L[j][j]);
      for (int i = j + 1; i <= n; ++i) L[i][j] = float(L[i][j] * f);
    }
  }
}

void lu_solve(int n, const int* index, float* b) {
  if (n < 1 || n > I3D::kMaxLuSize) return;
  const auto& L = I3D_lu_matrix;
  int first = 0;
  for (int i = 1; i <= n; ++i) {
    const int p = index[i];
    // Replays the row swaps on b while substituting forward; first skips leading zeros. For rows
    // (1, 2), (3, 4) and b = (5, 11), b becomes (11, 5), then (11, 4/3), and back substitution
    // gives 2 for the second unknown and 1 for the first.
    ext sum = b[p];
    b[p] = b[i];
    if (first != 0) {
      for (int j = first; j < i; ++j) sum -= ext(L[i][j]) * b[j];
    } else if (sum != 0) {
      first = i;
    }
    b[i] = float(sum);
  }
  for (int i = n; i >= 1; --i) {
    ext sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= ext(L[i][j]) * b[j];
    b[i] = float(sum / L[i][i]);
  }
}

}  // namespace I3D_fpu

// Filled by position, so the order must follow the struct: several members share a signature, and
// a swapped pair would still compile.
const I3D_math_kernels I3D_fpu_kernels = {
    I3D_fpu::normalize,         I3D_fpu::set_length,
    I3D_fpu::length,            I3D_fpu::mul_vector_matrix,
    I3D_fpu::mul_matrix_vector, I3D_fpu::mul_matrix,
    I3D_fpu::mul_matrix_transposed, I3D_fpu::compose_transform,
    I3D_fpu::orthonormalize,    I3D_fpu::mul_system_matrix,
    I3D_fpu::scale_array,       I3D_fpu::add_array,
    I3D_fpu::lu_decompose,      I3D_fpu::lu_solve,
};

const I3D_math_kernels* I3D_kernels = &I3D_fpu_kernels;
