#pragma once
// The engine's table of vector, matrix, array and LU operations. Every 3D
// calculation of the game, the engine and the physics goes through the active
// table, which the engine fills for the processor it runs on. Until then the
// FPU family is installed, so core and physics work without an engine.

namespace I3D {

// Row and column count of the two work matrices.
constexpr int kWorkSize = 100;
// Largest system the LU operations take: rows and columns are numbered from 1.
constexpr int kMaxLuSize = kWorkSize - 1;

}  // namespace I3D

// Vectors are three floats; a 3x3 matrix is nine floats row by row; a 3x4
// transform is the 3x3 matrix followed by its translation (entries 9 to 11).
struct I3D_math_kernels {
  // Scales (x, y, z) to length 1 in place; a zero vector stays zero.
  void (*I3D_normalize)(float& x, float& y, float& z);
  // Scales (x, y, z) to the given length in place; a zero vector stays zero.
  void (*I3D_set_length)(float& x, float& y, float& z, float length);
  float (*I3D_length)(float x, float y, float z);
  // out = v M (row vector times M, the transpose of M applied to v); out may be v.
  void (*I3D_mul_vector_matrix)(const float* v, const float* m, float* out);
  // out = M v (column vector); out may be v.
  void (*I3D_mul_matrix_vector)(const float* v, const float* m, float* out);
  // out = A B; out distinct from A and B.
  void (*I3D_mul_matrix)(const float* a, const float* b, float* out);
  // out = A B^T; out distinct from A and B.
  void (*I3D_mul_matrix_transposed)(const float* a, const float* b, float* out);
  // 3x4 transforms read as p' = p R + t: out applies B first, then A.
  void (*I3D_compose_transform)(const float* a, const float* b, float* out);
  // Re-orthonormalises M in place by its columns: column 0 keeps its direction.
  void (*I3D_orthonormalize)(float* m);
  // out[i] = sum over j < n of I3D_system_matrix[i][j] v[j]; out must not be v.
  void (*I3D_mul_system_matrix)(const float* v, float* out, int n);
  // dst[i] = factor src[i]; dst may be src.
  void (*I3D_scale_array)(const float* src, float* dst, float factor, int n);
  // out[i] = a[i] + b[i]; out may be a or b.
  void (*I3D_add_array)(const float* a, const float* b, float* out, int n);
  // Crout LU of rows and columns 1..n of I3D_lu_matrix in place, implicit
  // pivoting; index[j] (1..n) receives the row swapped into row j.
  void (*I3D_lu_decompose)(int n, int* index);
  // Solves with the factors of I3D_lu_decompose; b[1..n] is the right-hand
  // side on entry and the solution on return.
  void (*I3D_lu_solve)(int n, const int* index, float* b);
};

// The active table; never null. Only the engine's kernel choice changes it.
extern const I3D_math_kernels* I3D_kernels;

// The FPU family (scalar, extended-precision intermediates). It is the start
// value of I3D_kernels and the fallback of every other family.
extern const I3D_math_kernels I3D_fpu_kernels;

// The two work matrices of the array and LU operations (row stride 100).
// I3D_system_matrix is indexed from 0; I3D_lu_matrix from 1 (row 0 and
// column 0 are never touched).
extern float I3D_system_matrix[I3D::kWorkSize][I3D::kWorkSize];
extern float I3D_lu_matrix[I3D::kWorkSize][I3D::kWorkSize];

// The FPU family's members, for families that share them.
namespace I3D_fpu {
void normalize(float& x, float& y, float& z);
void set_length(float& x, float& y, float& z, float length);
float length(float x, float y, float z);
void mul_vector_matrix(const float* v, const float* m, float* out);
void mul_matrix_vector(const float* v, const float* m, float* out);
void mul_matrix(const float* a, const float* b, float* out);
void mul_matrix_transposed(const float* a, const float* b, float* out);
void compose_transform(const float* a, const float* b, float* out);
void orthonormalize(float* m);
void mul_system_matrix(const float* v, float* out, int n);
void scale_array(const float* src, float* dst, float factor, int n);
void add_array(const float* a, const float* b, float* out, int n);
void lu_decompose(int n, int* index);
void lu_solve(int n, const int* index, float* b);
}  // namespace I3D_fpu
