// Decoding throughput of the archive codec against memcpy of the same bytes and
// against LZ4's decoder on the same content (MB/s of unpacked output).
#include "core/lzrw3.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "writers/write_library.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Text of ini and script files: the bulk of what the archives hold.
Bytes Text(std::size_t n) {
  static const char* words[] = {"[Settings]\r\n", "Level",      "=",      "EAST1",    "Mission ",
                                "Chapter ",       "texture",    "_zmat ", "0.65\r\n", "CarViewDistance ",
                                "// comment\r\n", "Speed 100 ", "path",   ".pth ",    "DRIVER ",
                                "1024x768x16\r\n"};
  // The seed is fixed and the generator's sequence is set by the standard, so every run packs the
  // same bytes and results can be compared.
  std::mt19937 rng(11);
  Bytes out;
  while (out.size() < n) {
    // The 16 must match the number of entries in words.
    const char* w = words[rng() % 16];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  // The last word may run past n; the cut makes the size exact.
  out.resize(n);
  return out;
}

// Scene-like binary: vertex records of floats on a grid (millimetres, normals,
// texture coordinates), 16-bit triangle indices and a 16-bit colour gradient.
Bytes Binary(std::size_t n) {
  std::mt19937 rng(5);
  Bytes out;
  auto put = [&](const void* p, std::size_t k) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + k);
  };
  // One round adds 1024 vertices of 32 bytes, 961 cells of 12 bytes and 4096 colours of 2 bytes,
  // 52492 bytes in all. For 1 MiB that takes 20 rounds, and the final resize drops the last 1264
  // bytes.
  while (out.size() < n) {
    for (int i = 0; i < 1024; ++i) {
      // A braced list is evaluated left to right, so the random calls come in a fixed order and
      // the data stays reproducible.
      const float v[8] = {float(i % 32) * 1000.0f,      float(rng() % 8) * 250.0f,
                          float(i / 32) * 1000.0f,      0.0f,
                          (rng() % 4) ? 1.0f : 0.7071f, (rng() % 4) ? 0.0f : 0.7071f,
                          float(i % 32) / 31.0f,        float(i / 32) / 31.0f};
      put(v, sizeof v);
    }
    for (int i = 0; i < 31 * 31; ++i) {
      // The grid has 32 vertices a row but 31 cells, so i / 31 skips the last column. Cell 31
      // starts at vertex 32, the second row; cell 960 starts at 990 and its far corner is 990 + 33
      // = 1023, the last vertex.
      const std::uint16_t a = std::uint16_t(i + i / 31), t[6] = {a,
                                                                 std::uint16_t(a + 1),
                                                                 std::uint16_t(a + 32),
                                                                 std::uint16_t(a + 1),
                                                                 std::uint16_t(a + 33),
                                                                 std::uint16_t(a + 32)};
      put(t, sizeof t);
    }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const std::uint16_t c = std::uint16_t(((x / 2) << 11) | ((y + int(rng() % 2)) << 5) | ((x + y) / 4));
        put(&c, 2);
      }
  }
  out.resize(n);
  return out;
}

// Both contents are built on the first call and then shared by reference, so making them stays
// outside the timed loops. A value other than 0 gives the binary.
const Bytes& Content(int which) {
  static const Bytes text = Text(1 << 20);
  static const Bytes binary = Binary(1 << 20);
  return which == 0 ? text : binary;
}

// Throughput counts unpacked bytes, so rows of different codecs compare directly. The ratio is
// packed over unpacked size, smaller being tighter; memcpy passes the same size twice and shows 1.
void Label(benchmark::State& state, std::size_t packed, std::size_t size) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
  state.counters["ratio"] = double(packed) / double(size);
  state.SetLabel(state.range(0) == 0 ? "text" : "binary");
}

void BM_Lzrw3Decode(benchmark::State& state) {
  const Bytes& src = Content(int(state.range(0)));
  const Bytes packed = writers::Lzrw3Pack(src);
  Bytes out(src.size());
  for (auto _ : state) {
    const std::uint64_t n =
        Lzrw3Decompress(packed.data(), std::uint32_t(packed.size()), out.data(), std::uint32_t(out.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  // Checked after the loop, so the comparison costs no measured time; it sees the output of the
  // last iteration.
  if (out != src) state.SkipWithError("round trip differs");
  Label(state, packed.size(), src.size());
}

void BM_Memcpy(benchmark::State& state) {
  const Bytes& src = Content(int(state.range(0)));
  Bytes out(src.size());
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  Label(state, src.size(), src.size());
}

void BM_Lz4Decode(benchmark::State& state) {
  const Bytes& src = Content(int(state.range(0)));
  // The bound is the largest size LZ4 can produce for this input, so compression does not run out
  // of room; the resize below then cuts the buffer to the real packed size, which the decoder must
  // be given exactly.
  Bytes packed(std::size_t(LZ4_compressBound(int(src.size()))));
  const int n =
      LZ4_compress_default(reinterpret_cast<const char*>(src.data()), reinterpret_cast<char*>(packed.data()),
                           int(src.size()), int(packed.size()));
  packed.resize(std::size_t(n));
  Bytes out(src.size());
  for (auto _ : state) {
    const int got =
        LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                            int(packed.size()), int(out.size()));
    benchmark::DoNotOptimize(got);
    benchmark::ClobberMemory();
  }
  if (out != src) state.SkipWithError("round trip differs");
  Label(state, packed.size(), src.size());
}

}  // namespace

// Argument 0 selects the text and 1 the binary content, in all three benchmarks.
BENCHMARK(BM_Lzrw3Decode)->Arg(0)->Arg(1);
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_Lz4Decode)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
