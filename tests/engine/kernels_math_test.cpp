/*
 * Runs one set of numeric checks over the FPU, SSE and 3DNow! kernel families. Each family is a
 * table of function pointers; the parameterised fixture supplies one table, and the tests compare
 * its results with values worked out in double precision. Tolerances for normalising follow the
 * precision of the family's reciprocal square root. The system and LU kernels work on global
 * matrices, so a test has to fill these before calling them. The two tests outside the fixture
 * compare the families' shared routines and measure their estimates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/math_kernel_sets.h"

namespace {

struct Family {
  const char* name;
  const I3D_math_kernels* k;
  // Relative error of a normalization: float rounding for the FPU family,
  // the reciprocal square root estimate for the others.
  double rsqrt_tol;
};

// GoogleTest prints parameters through this operator, so a failure names the family instead of
// dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Family& f) { return os << f.name; }

// The bounds are about 3.7e-4 for SSE and 3.1e-5 for 3DNow!; the added 2e-7 covers ordinary float
// rounding.
const Family kFamilies[] = {
    {"fpu", &I3D_fpu_kernels, 2e-7},
    {"sse", &I3D_sse_kernels, 1.5 / 4096 + 2e-7},  // rsqrtps: 1.5 * 2^-12
    {"3dnow", &I3D_3dnow_kernels, 1.0 / 32768 + 2e-7},
};

using Mat3 = std::array<double, 9>;

// Takes only the first nine floats, so the rotation part of a 12-float transform can be passed as
// well.
Mat3 Ref(const float* m) {
  Mat3 r;
  for (int i = 0; i < 9; ++i) r[i] = m[i];
  return r;
}

class MathKernels : public ::testing::TestWithParam<Family> {
 protected:
  const I3D_math_kernels& K() const { return *GetParam().k; }

  std::vector<float> Random(int n, float lo = -2, float hi = 2) {
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng_);
    return v;
  }

  // The seed is fixed and each test gets a new fixture object, so the numbers a test sees do not
  // depend on which tests ran before it.
  std::mt19937 rng_{12345};
};

// The tolerance is absolute; callers scale it when they expect large values.
void ExpectNear3(const float* actual, const double* expected, double tol, int count = 3) {
  for (int i = 0; i < count; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "element " << i;
}

TEST_P(MathKernels, NormalizeAndSetLengthWithinTheFamilyPrecision) {
  const double tol = GetParam().rsqrt_tol;
  // A 3-4-5 triangle: the length is 5, so the result is 0.6, 0, 0.8. The zero component has to
  // stay exactly zero.
  float x = 3, y = 0, z = 4;
  K().I3D_normalize(x, y, z);
  EXPECT_NEAR(x, 0.6, 0.6 * tol);
  EXPECT_EQ(y, 0);
  EXPECT_NEAR(z, 0.8, 0.8 * tol);

  for (int trial = 0; trial < 200; ++trial) {
    const std::vector<float> v = Random(3, -1000, 1000);
    // Each product is formed in double, so the reference carries no float rounding of its own.
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    float a = v[0], b = v[1], c = v[2];
    K().I3D_normalize(a, b, c);
    const double expected[3] = {v[0] / len, v[1] / len, v[2] / len};
    // No component of a unit vector exceeds 1, so the relative bound can serve as an absolute one,
    // with 1 percent to spare.
    ExpectNear3(std::array{a, b, c}.data(), expected, tol * 1.01);

    // I3D_normalize wrote its result into these variables, so the input has to be loaded again.
    a = v[0], b = v[1], c = v[2];
    K().I3D_set_length(a, b, c, 250);
    const double scaled[3] = {250 * expected[0], 250 * expected[1], 250 * expected[2]};
    // The error grows with the length asked for, hence the factor 250.
    ExpectNear3(std::array{a, b, c}.data(), scaled, 250 * tol * 1.01);

    EXPECT_NEAR(K().I3D_length(v[0], v[1], v[2]), len, len * 2e-7);
  }
}

// The reciprocal root of zero is infinite, and zero times infinity is not a number, so the kernels
// need a special case. A NaN would fail every comparison here.
TEST_P(MathKernels, ZeroVectorStaysZero) {
  float x = 0, y = 0, z = 0;
  K().I3D_normalize(x, y, z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  K().I3D_set_length(x, y, z, 5);
  EXPECT_EQ(x + y + z, 0);
  EXPECT_EQ(K().I3D_length(0, 0, 0), 0);
}

TEST_P(MathKernels, VectorAndMatrixProductsMatchDoubleReference) {
  for (int trial = 0; trial < 50; ++trial) {
    // Twelve floats make a transform: a 3x3 matrix stored by rows, then the translation at 9 to
    // 11.
    const std::vector<float> a = Random(12), b = Random(12), v = Random(3);
    const Mat3 A = Ref(a.data()), B = Ref(b.data());
    double vm[3], mv[3], ab[9], abt[9], rot[9], tr[3];
    for (int i = 0; i < 3; ++i) {
      // Here v is a row to the left of the matrix; in the next line it is a column to the right,
      // which equals using the transpose.
      vm[i] = v[0] * A[i] + v[1] * A[3 + i] + v[2] * A[6 + i];
      mv[i] = A[3 * i] * v[0] + A[3 * i + 1] * v[1] + A[3 * i + 2] * v[2];
      // Composition applies b first and then a: b's translation is turned by A before a's own is
      // added. The matrix part is accordingly B times A, the reverse of I3D_mul_matrix.
      tr[i] = double(b[9]) * A[i] + double(b[10]) * A[3 + i] + double(b[11]) * A[6 + i] + a[9 + i];
      for (int c = 0; c < 3; ++c) {
        ab[3 * i + c] = abt[3 * i + c] = rot[3 * i + c] = 0;
        for (int k = 0; k < 3; ++k) {
          ab[3 * i + c] += A[3 * i + k] * B[3 * k + c];
          // Swapping the two indices of B multiplies by its transpose.
          abt[3 * i + c] += A[3 * i + k] * B[3 * c + k];
          rot[3 * i + c] += B[3 * i + k] * A[3 * k + c];
        }
      }
    }
    const double tol = 1e-5;
    // Only the composition fills all twelve; the matrix products write the first nine.
    float out[12];
    K().I3D_mul_vector_matrix(v.data(), a.data(), out);
    ExpectNear3(out, vm, tol);
    K().I3D_mul_matrix_vector(v.data(), a.data(), out);
    ExpectNear3(out, mv, tol);
    K().I3D_mul_matrix(a.data(), b.data(), out);
    ExpectNear3(out, ab, tol, 9);
    K().I3D_mul_matrix_transposed(a.data(), b.data(), out);
    ExpectNear3(out, abt, tol, 9);
    K().I3D_compose_transform(a.data(), b.data(), out);
    ExpectNear3(out, rot, tol, 9);
    ExpectNear3(out + 9, tr, tol);

    // The vector products read all of v before writing: out may be v.
    float inplace[3] = {v[0], v[1], v[2]};
    K().I3D_mul_vector_matrix(inplace, a.data(), inplace);
    ExpectNear3(inplace, vm, tol);
    std::copy(v.begin(), v.end(), inplace);
    K().I3D_mul_matrix_vector(inplace, a.data(), inplace);
    ExpectNear3(inplace, mv, tol);
  }
}

TEST_P(MathKernels, RotationProductsAreInverseAndComposeOrdersTransforms) {
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  const float rot[12] = {c, 0, s, 0, 1, 0, -s, 0, c, 0, 0, 0};
  const float v[3] = {1.5f, -2, 4};
  float tmp[3], back[3];
  // A rotation's transpose is its inverse, so the column product followed by the row product with
  // the same matrix returns v.
  K().I3D_mul_matrix_vector(v, rot, tmp);
  K().I3D_mul_vector_matrix(tmp, rot, back);
  const double expected_v[3] = {v[0], v[1], v[2]};
  ExpectNear3(back, expected_v, 1e-5);

  const float ta[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  const float tb[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
  float out[12];
  K().I3D_compose_transform(ta, tb, out);
  const double sum[3] = {11, 22, 33};
  ExpectNear3(out + 9, sum, 1e-5);

  // B a pure rotation, A a pure translation: rotation R, translation t.
  K().I3D_compose_transform(ta, rot, out);
  double expected_rot[9];
  for (int i = 0; i < 9; ++i) expected_rot[i] = rot[i];
  ExpectNear3(out, expected_rot, 1e-6, 9);
  const double t[3] = {1, 2, 3};
  ExpectNear3(out + 9, t, 1e-6);
}

TEST_P(MathKernels, Orthonormalize) {
  // Wider than for a single normalisation, since the errors of several estimates can add up in one
  // matrix.
  const double tol = 4 * GetParam().rsqrt_tol + 1e-6;
  const float c = std::cos(1.1f), s = std::sin(1.1f);
  // Rz(1.1) Rx(0.4), orthonormal.
  const float c4 = std::cos(0.4f), s4 = std::sin(0.4f);
  const float r[9] = {c, -s * c4, s * s4, s, c * c4, -c * s4, 0, s4, c4};
  double expected[9];
  for (int i = 0; i < 9; ++i) expected[i] = r[i];

  float m[9];
  std::copy(r, r + 9, m);
  K().I3D_orthonormalize(m);
  ExpectNear3(m, expected, tol, 9);

  // Columns scaled by 3, 0.5 and 7 come back unscaled.
  const float scale[3] = {3, 0.5f, 7};
  // In row order i % 3 is the column, so elements 0, 3 and 6 are scaled by 3.
  for (int i = 0; i < 9; ++i) m[i] = r[i] * scale[i % 3];
  K().I3D_orthonormalize(m);
  ExpectNear3(m, expected, tol, 9);

  // A skewed matrix: column 0 keeps its direction, the result is orthonormal.
  float skew[9] = {2, 1, 5, 0, 1, -1, 1, 0.5f, 3};
  K().I3D_orthonormalize(skew);
  // Column 0 is (2, 0, 1), found at elements 0, 3 and 6, with length sqrt(5).
  const double n0 = std::sqrt(5.0);
  const double c0[3] = {2 / n0, 0, 1 / n0};
  const double got0[3] = {skew[0], skew[3], skew[6]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got0[i], c0[i], tol);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      // The product of columns a and b: 1 for a column with itself, 0 for two different ones.
      const double dot = double(skew[a]) * skew[b] + double(skew[3 + a]) * skew[3 + b] + double(skew[6 + a]) * skew[6 + b];
      EXPECT_NEAR(dot, a == b ? 1 : 0, 3 * tol) << a << "," << b;
    }
}

TEST_P(MathKernels, ArrayKernelsCoverUnrolledBodyAndTail) {
  // The counts lie below, on and just past multiples of 8, so whole blocks and leftover elements
  // are both exercised, alone and together.
  for (int n : {1, 3, 7, 8, 9, 16, 17, 100}) {
    SCOPED_TRACE(n);
    const std::vector<float> a = Random(n), b = Random(n);
    std::vector<float> out(n + 1, 77.0f);  // the sentinel past n must survive
    K().I3D_scale_array(a.data(), out.data(), 1.7f, n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], 1.7 * a[i], 1e-6);
    EXPECT_EQ(out[n], 77.0f);
    K().I3D_add_array(a.data(), b.data(), out.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], double(a[i]) + b[i], 1e-6);
    EXPECT_EQ(out[n], 77.0f);

    // In place, element by element.
    std::vector<float> x = a;
    K().I3D_scale_array(x.data(), x.data(), -2, n);
    // -2a + a leaves -a, which fails if either kernel reads an element after overwriting it.
    K().I3D_add_array(x.data(), a.data(), x.data(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], -double(a[i]), 1e-6);

    // A repeatable pattern without symmetry, so mixing up rows and columns changes the sums. The
    // largest count needs 100 rows and columns of the global matrix.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) I3D_system_matrix[i][j] = float(std::sin(i * 0.37 + j * 1.3));
    K().I3D_mul_system_matrix(a.data(), out.data(), n);
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (int j = 0; j < n; ++j) sum += double(I3D_system_matrix[i][j]) * a[j];
      EXPECT_NEAR(out[i], sum, 2e-5) << "row " << i;
    }
    EXPECT_EQ(out[n], 77.0f);
  }
}

// Fills rows and columns 1..n of the LU matrix from a, row by row.
void LoadLu(int n, const std::vector<double>& a) {
  // The matrix counts from 1 while a counts from 0: for n = 3, element (2, 3) comes from a[5].
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) I3D_lu_matrix[i][j] = float(a[(i - 1) * n + (j - 1)]);
}

// Gaussian elimination with partial pivoting in double: the reference solution.
std::vector<double> SolveReference(int n, std::vector<double> a, std::vector<double> b) {
  for (int c = 0; c < n; ++c) {
    int p = c;
    // Picks the row with the largest entry in this column, which keeps the factors f at 1 or less
    // in size.
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
    for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[p * n + k]);
    std::swap(b[c], b[p]);
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  // Back substitution runs from the last unknown upwards, since each row needs the unknowns after
  // it.
  for (int r = n - 1; r >= 0; --r) {
    double sum = b[r];
    for (int k = r + 1; k < n; ++k) sum -= a[r * n + k] * x[k];
    x[r] = sum / a[r * n + r];
  }
  return x;
}

TEST_P(MathKernels, LuSolvesSmallAndLargestSystems) {
  struct Case { int n; bool dominant; double tol; };
  for (const Case& c : {Case{1, false, 1e-6}, Case{3, false, 1e-5}, Case{4, false, 1e-4},
                        Case{20, true, 1e-4}, Case{I3D::kMaxLuSize, true, 1e-4}}) {
    SCOPED_TRACE(c.n);
    const int n = c.n;
    std::vector<double> a(n * n), b(n);
    std::uniform_real_distribution<double> dist(-1, 1);
    // Rounded to float first, so that the kernel and the double reference solve the very same
    // system.
    for (double& e : a) e = float(dist(rng_));
    if (c.dominant)
      for (int i = 0; i < n; ++i) a[i * n + i] += n;
    for (double& e : b) e = float(dist(rng_));
    LoadLu(n, a);
    std::vector<int> index(n + 1, -1);
    std::vector<float> rhs(n + 1, 55.0f);  // entry 0 is never touched
    for (int i = 0; i < n; ++i) rhs[i + 1] = float(b[i]);
    K().I3D_lu_decompose(n, index.data());
    // The solver gets no matrix argument: it reads the factors the decomposition left in
    // I3D_lu_matrix, so nothing may reload that matrix in between. The solution replaces the
    // right-hand side.
    K().I3D_lu_solve(n, index.data(), rhs.data());
    const std::vector<double> x = SolveReference(n, a, b);
    // Errors are judged against the largest unknown, but never more strictly than for a size of 1.
    double scale = 1;
    for (double e : x) scale = std::max(scale, std::fabs(e));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(rhs[i + 1], x[i], c.tol * scale) << "unknown " << i + 1;
    EXPECT_EQ(rhs[0], 55.0f);
    EXPECT_EQ(index[0], -1);
    // The pivot for column j is chosen among rows j to n, because the rows above are already
    // settled.
    for (int j = 1; j <= n; ++j) {
      EXPECT_GE(index[j], j);
      EXPECT_LE(index[j], n);
    }
  }
}

TEST_P(MathKernels, LuTieGoesToTheLaterRowAndZeroPivotIsReplaced) {
  // Rows 1 and 2 have the same scaled candidate |1| / 3 in column 1.
  LoadLu(2, {1, 3, 1, -3});
  int index[3] = {0, 0, 0};
  K().I3D_lu_decompose(2, index);
  EXPECT_EQ(index[1], 2);
  // Adding the two equations gives 2x = 2, so x = 1 and then y = 1.
  float b[3] = {0, 4, -2};  // x + 3y = 4, x - 3y = -2
  K().I3D_lu_solve(2, index, b);
  EXPECT_NEAR(b[1], 1, 1e-5);
  EXPECT_NEAR(b[2], 1, 1e-5);

  // An all-zero matrix has no usable pivot; the tiny replacement 1e-20 keeps the later division
  // finite.
  LoadLu(2, {0, 0, 0, 0});
  K().I3D_lu_decompose(2, index);
  EXPECT_EQ(I3D_lu_matrix[1][1], 1e-20f);
}

TEST_P(MathKernels, EmptyOrOversizedCountsTouchNothing) {
  // Known contents in both global matrices, so that any write to the LU matrix shows in the
  // comparison at the end.
  for (int i = 0; i < I3D::kWorkSize; ++i)
    for (int j = 0; j < I3D::kWorkSize; ++j) I3D_lu_matrix[i][j] = I3D_system_matrix[i][j] = float(i - j);
  float lu_copy[I3D::kWorkSize][I3D::kWorkSize];
  std::memcpy(lu_copy, I3D_lu_matrix, sizeof lu_copy);

  float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, out[4] = {9, 9, 9, 9};
  int index[4] = {-1, -1, -1, -1};
  // A negative count must behave like an empty one, not turn into a huge unsigned length.
  for (int n : {0, -3}) {
    K().I3D_scale_array(a, out, 2, n);
    K().I3D_add_array(a, b, out, n);
    K().I3D_mul_system_matrix(a, out, n);
    K().I3D_lu_decompose(n, index);
    K().I3D_lu_solve(n, index, b);
  }
  // More unknowns than the work matrix holds is refused rather than overrun.
  K().I3D_lu_decompose(I3D::kMaxLuSize + 1, index);
  for (float e : out) EXPECT_EQ(e, 9);
  for (int e : index) EXPECT_EQ(e, -1);
  EXPECT_EQ(b[0], 5);
  EXPECT_EQ(std::memcmp(lu_copy, I3D_lu_matrix, sizeof lu_copy), 0);
}

// Puts the family name instead of a number at the end of each test name, which also lets a filter
// pick one family.
INSTANTIATE_TEST_SUITE_P(Families, MathKernels, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MathKernelFamilies, LengthIsTheSameRoutineEverywhere) {
  // Compares function addresses: the tables must point to the same routine, not merely to one with
  // equal results.
  EXPECT_EQ(I3D_sse_kernels.I3D_length, I3D_fpu_kernels.I3D_length);
  EXPECT_EQ(I3D_3dnow_kernels.I3D_length, I3D_fpu_kernels.I3D_length);
  // The 3DNow! family solves with the FPU's true division.
  EXPECT_EQ(I3D_3dnow_kernels.I3D_lu_solve, I3D_fpu_kernels.I3D_lu_solve);
}

TEST(MathKernelFamilies, EstimatesAreApproximateNotExact) {
  // The families trade the last bits for speed; they must still be within
  // their bound of the exact value, and the bounds differ by family.
  double worst_sse = 0, worst_3dnow = 0;
  for (int i = 1; i < 2000; ++i) {
    const float v = 1 + i * 0.731f;
    // A vector along x must normalise to exactly 1, so the distance from 1 is directly the
    // relative error of the estimate.
    float x1 = v, y1 = 0, z1 = 0, x2 = v, y2 = 0, z2 = 0;
    I3D_sse_kernels.I3D_normalize(x1, y1, z1);
    I3D_3dnow_kernels.I3D_normalize(x2, y2, z2);
    worst_sse = std::max(worst_sse, std::fabs(x1 - 1.0));
    worst_3dnow = std::max(worst_3dnow, std::fabs(x2 - 1.0));
  }
  // The lower bound shows that an estimate is really in use: an exact root would leave an error of
  // only about 1e-7.
  EXPECT_GT(worst_sse, 1e-6);
  EXPECT_LT(worst_sse, 1.5 / 4096);
  EXPECT_GT(worst_3dnow, 1e-6);
  EXPECT_LT(worst_3dnow, 1.0 / 32768 + 1e-7);
}

}  // namespace
