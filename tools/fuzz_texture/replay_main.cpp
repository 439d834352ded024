// Runs the texture reader over the seed files, files given on the command
// line, and a deterministic set of mutations of the seeds.
//   fuzz_texture_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <algorithm>

#include "fuzz_common/replay.h"
#include "fuzz_texture_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 3) {
    case 0:
      file.resize(next() % file.size());
      break;
    case 1: {
      // Header fields and level offsets are in the first 128 bytes.
      size_t at = next() % std::min<size_t>(file.size() - 3, 128);
      uint32_t v = next() % 2 ? next() : next() % 64;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 6); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  // The reader reports no result, so nothing counts as loaded.
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_texture_replay",
                         .seed_extension = ".tex",
                         .seeds = fuzz_texture_seeds(),
                         .one =
                             [](const uint8_t* data, size_t size) {
                               fuzz_texture_one(data, size);
                               return false;
                             },
                         .reports_loads = false,
                         .random_state = 88172645u,
                         .mutate = Mutate});
}
