// Runs the 3DI loader over the seed scenes, files given on the command line,
// and a deterministic set of mutations of the seeds.
//   fuzz_3di_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include "fuzz_3di_input.h"
#include "fuzz_common/replay.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 5) {
    case 0:
      file.resize(next() % file.size());
      break;
    case 1:
      for (int k = 0, n = 1 + int(next() % 8); k < n; ++k)
        file[next() % file.size()] ^= uint8_t(1u << (next() % 8));
      break;
    case 2: {
      size_t at = (next() % (file.size() / 4)) * 4;
      uint32_t v = next() % 3 == 0 ? next() : uint32_t(next() % file.size());
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 3: {
      // Small counts (triangles, vertices, bone groups) and non-finite floats
      // (positions), the values random words rarely hit.
      static constexpr uint32_t kWords[] = {0x7FC00000u, 0x7F800000u, 0xFF800000u, 0xFFFFFFFFu};
      size_t at = (next() % (file.size() / 4)) * 4;
      uint32_t v = next() % 2 ? next() % 17 : kWords[next() % 4];
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(
      argc, argv,
      {.name = "fuzz_3di_replay",
       .seed_extension = ".3di",
       .seeds = fuzz_3di_seeds(),
       .one = [](const uint8_t* data, size_t size) { return fuzz_3di_one(data, size) == 0; },
       .reports_loads = true,
       .random_state = 2463534242u,
       .mutate = Mutate});
}
