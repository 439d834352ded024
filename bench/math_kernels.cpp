// Speed of the three math kernel families. Items are vectors for the vector
// kernels, matrices for the products, floats for the array kernels and
// systems for the LU pair; compare the sse and fpu rows of each kernel.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/math_kernel_sets.h"

namespace {

// Runs the same loops over each kernel family through a table of function pointers. RegisterAll
// crosses its list of benchmarks with kFamilies during static initialisation and hands each
// benchmark the family's table as k. Inputs come from RandomFloats with a fixed seed, so the
// families work on equal data, and only the kernel behind the pointer differs between the rows of
// one benchmark. The system matrix and the LU matrix are globals that the benchmarks fill before
// they call the kernels.
constexpr int kBatch = 1024;

// One column of the comparison: name becomes the last part of the benchmark's name, k the table
// its calls go through.
struct Family {
  const char* name;
  const I3D_math_kernels* k;
};

const Family kFamilies[] = {
    {"fpu", &I3D_fpu_kernels},
    {"sse", &I3D_sse_kernels},
    {"3dnow", &I3D_3dnow_kernels},
};

// Each call seeds anew, so calls with the same range start with the same values. In AddArray, for
// example, a and b hold equal numbers.
std::vector<float> RandomFloats(size_t n, float lo = -2, float hi = 2) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

void Normalize(benchmark::State& state, const I3D_math_kernels* k) {
  // Components from 1 to 100 keep every vector's length well away from zero, which has no
  // direction to normalise.
  const std::vector<float> src = RandomFloats(3 * kBatch, 1, 100);
  std::vector<float> v = src;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_normalize(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void MulMatrixVector(benchmark::State& state, const I3D_math_kernels* k) {
  // One matrix serves the whole batch; only the vectors change from call to call.
  const std::vector<float> m = RandomFloats(9), v = RandomFloats(3 * kBatch);
  std::vector<float> out(3 * kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_mul_matrix_vector(&v[3 * i], m.data(), &out[3 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void MulVectorMatrix(benchmark::State& state, const I3D_math_kernels* k) {
  const std::vector<float> m = RandomFloats(9), v = RandomFloats(3 * kBatch);
  std::vector<float> out(3 * kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_mul_vector_matrix(&v[3 * i], m.data(), &out[3 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void MulMatrix(benchmark::State& state, const I3D_math_kernels* k) {
  // The left matrices vary and the right one is fixed, nine floats each.
  const std::vector<float> a = RandomFloats(9 * kBatch), b = RandomFloats(9);
  std::vector<float> out(9 * kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_mul_matrix(&a[9 * i], b.data(), &out[9 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void ComposeTransform(benchmark::State& state, const I3D_math_kernels* k) {
  // A transform takes twelve floats, so the batch steps by 12.
  const std::vector<float> a = RandomFloats(12 * kBatch), b = RandomFloats(12);
  std::vector<float> out(12 * kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_compose_transform(&a[12 * i], b.data(), &out[12 * i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Orthonormalize(benchmark::State& state, const I3D_math_kernels* k) {
  const std::vector<float> src = RandomFloats(9 * kBatch);
  std::vector<float> m = src;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) k->I3D_orthonormalize(&m[9 * i]);
    benchmark::DoNotOptimize(m.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void ScaleArray(benchmark::State& state, const I3D_math_kernels* k) {
  const int n = int(state.range(0));
  const std::vector<float> src = RandomFloats(n);
  // A separate destination keeps the source unchanged; scaling in place by 1.001 would make the
  // values grow with every iteration.
  std::vector<float> dst(n);
  for (auto _ : state) {
    k->I3D_scale_array(src.data(), dst.data(), 1.001f, n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void AddArray(benchmark::State& state, const I3D_math_kernels* k) {
  const int n = int(state.range(0));
  const std::vector<float> a = RandomFloats(n), b = RandomFloats(n);
  std::vector<float> out(n);
  for (auto _ : state) {
    k->I3D_add_array(a.data(), b.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void MulSystemMatrix(benchmark::State& state, const I3D_math_kernels* k) {
  const int n = int(state.range(0));
  // The kernel takes no matrix argument but works on the global I3D_system_matrix. The whole
  // square is filled, not just the n by n part, so no element depends on an earlier benchmark.
  const std::vector<float> fill = RandomFloats(size_t(I3D::kWorkSize) * I3D::kWorkSize);
  for (int i = 0; i < I3D::kWorkSize; ++i)
    for (int j = 0; j < I3D::kWorkSize; ++j) I3D_system_matrix[i][j] = fill[size_t(i) * I3D::kWorkSize + j];
  const std::vector<float> v = RandomFloats(n);
  std::vector<float> out(n);
  for (auto _ : state) {
    k->I3D_mul_system_matrix(v.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Decompose and solve one diagonally dominant system of the largest size.
void LuDecomposeSolve(benchmark::State& state, const I3D_math_kernels* k) {
  const int n = I3D::kMaxLuSize;
  const std::vector<float> a = RandomFloats(size_t(n) * n, -1, 1), b = RandomFloats(n + 1);
  // The LU kernels count from 1, so the arrays have n + 1 elements and the matrix is filled from
  // [1][1].
  std::vector<int> index(n + 1);
  std::vector<float> rhs(n + 1);
  for (auto _ : state) {
    // Decomposing and solving overwrite the matrix and the right side, so both are restored before
    // each round, with the clock stopped.
    state.PauseTiming();
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) I3D_lu_matrix[i][j] = a[size_t(i - 1) * n + (j - 1)] + (i == j ? float(n) : 0);
    rhs = b;
    state.ResumeTiming();
    k->I3D_lu_decompose(n, index.data());
    k->I3D_lu_solve(n, index.data(), rhs.data());
    benchmark::DoNotOptimize(rhs.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void RegisterAll() {
  using Fn = void (*)(benchmark::State&, const I3D_math_kernels*);
  // An arg of 0 means the benchmark takes none. A function that reads state.range(0) needs a
  // nonzero arg here.
  struct Kernel { const char* name; Fn fn; int arg; };
  const Kernel kernels[] = {
      {"normalize", Normalize, 0},
      {"mul_matrix_vector", MulMatrixVector, 0},
      {"mul_vector_matrix", MulVectorMatrix, 0},
      {"mul_matrix", MulMatrix, 0},
      {"compose_transform", ComposeTransform, 0},
      {"orthonormalize", Orthonormalize, 0},
      {"scale_array", ScaleArray, 100},
      {"add_array", AddArray, 100},
      {"scale_array", ScaleArray, 4096},
      {"add_array", AddArray, 4096},
      {"mul_system_matrix", MulSystemMatrix, 98},
      {"lu_99", LuDecomposeSolve, 0},
  };
  for (const Kernel& kernel : kernels)
    for (const Family& f : kFamilies) {
      // Gives names such as scale_array/sse; the library appends the argument, which tells the 100
      // and 4096 rows apart.
      const std::string name = std::string(kernel.name) + "/" + f.name;
      auto* b = benchmark::RegisterBenchmark(name.c_str(), kernel.fn, f.k);
      if (kernel.arg != 0) b->Arg(kernel.arg);
    }
}

// The initialiser runs before main, so the benchmarks are registered when the library starts. The
// comma operator turns the void call into a value. kFamilies stands earlier in the file and is
// ready by then.
const bool kRegistered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
