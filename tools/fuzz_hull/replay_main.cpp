// Runs the hull reader and a few physics steps over the seed files, files
// given on the command line, and a deterministic set of mutations of the seeds.
//   fuzz_hull_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <cstring>

#include "fuzz_common/replay.h"
#include "fuzz_hull_input.h"
#include "physics/hull_layout.h"

namespace {

using tamotion::kHullCountOffset;
using tamotion::kHullVertexOffset;
using tamotion::kHullVertexSize;

uint32_t Get32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}
float GetF(const std::vector<uint8_t>& f, size_t at) {
  const uint32_t u = Get32(f, at);
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
void PutF(std::vector<uint8_t>& f, size_t at, float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  Put32(f, at, u);
}

// The seed's vertex count, when the file still holds its vertices.
uint32_t Vertices(const std::vector<uint8_t>& f) {
  if (f.size() < kHullVertexOffset) return 0;
  const uint32_t n = Get32(f, kHullCountOffset);
  return n >= 1 && n <= (f.size() - kHullVertexOffset) / kHullVertexSize ? n : 0;
}

void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  const uint32_t n = Vertices(file);
  const size_t faces = kHullVertexOffset + kHullVertexSize * n;
  auto coordinate = [&] { return kHullVertexOffset + 4 * (next() % (3 * n)); };
  switch (n == 0 ? 0 : next() % 7) {
    case 0:
      file.resize(next() % 2 ? next() % (file.size() + 8) : file.size() + (next() % 33) - 16);
      if (file.empty()) file.push_back(0);
      break;
    case 1:
      // The vertex count, small or wild.
      if (file.size() >= kHullVertexOffset) Put32(file, kHullCountOffset, next() % 3 ? next() % (n + 4) : next());
      break;
    case 2: {
      // Coordinates: infinities, not-a-number, huge, tiny and subnormal values.
      const uint32_t specials[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu,
                                   0x00000001u, 0x80000000u, 0x4B189680u, 0x2F000000u};
      Put32(file, coordinate(), specials[next() % 8]);
      break;
    }
    case 3: {
      // New faces: runs of any vertices, repeats and strays included.
      file.resize(faces);
      for (uint32_t k = 0, count = 1 + next() % 8; k < count; ++k) {
        for (uint32_t i = 0, len = 1 + next() % 6; i < len; ++i) {
          file.resize(file.size() + 4);
          Put32(file, file.size() - 4, next() % 8 == 0 ? next() : next() % (n + 1));
        }
        file.resize(file.size() + 4);
        Put32(file, file.size() - 4, 0xFFFFFFFFu);
      }
      if (next() % 2) {
        file.resize(file.size() + 4);
        Put32(file, file.size() - 4, 0xFFFFFFFFu);
      }
      break;
    }
    case 4: {
      // One vertex on another, or between two others: flat faces and zero edges.
      const size_t to = kHullVertexOffset + kHullVertexSize * (next() % n);
      const size_t p = kHullVertexOffset + kHullVertexSize * (next() % n);
      const size_t q = kHullVertexOffset + kHullVertexSize * (next() % n);
      const bool between = next() % 2;
      for (size_t c = 0; c < 12; c += 4)
        PutF(file, to + c, between ? (GetF(file, p + c) + GetF(file, q + c)) / 2 : GetF(file, p + c));
      break;
    }
    case 5: {
      // A vertex moved: the hull need not stay convex.
      const size_t at = coordinate();
      PutF(file, at, GetF(file, at) + float(int(next() % 2001) - 1000));
      break;
    }
    default:
      for (int k = 0, m = 1 + int(next() % 4); k < m; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_hull_replay",
                         .seed_extension = ".ch",
                         .seeds = fuzz_hull_seeds(),
                         .one = fuzz_hull_one,
                         .reports_loads = true,
                         .random_state = 3266489917u,
                         .mutate = Mutate});
}
