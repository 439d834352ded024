// Runs the picture decoder over the seed pictures, files given on the command
// line, and a deterministic set of mutations of the seeds.
//   fuzz_vision_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <algorithm>

#include "fuzz_common/replay.h"
#include "fuzz_vision_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      file.resize(next() % file.size());
      break;
    case 1: {
      // The pack header and the quantiser tables.
      size_t at = next() % std::min<size_t>(file.size() - 3, 142);
      uint32_t v = next() % 2 ? next() : next() % 64;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // Flip single bits of the bit stream.
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k)
        file[next() % file.size()] ^= uint8_t(1u << (next() % 8));
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 6); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_vision_replay",
                         .seed_extension = ".vis3",
                         .seeds = fuzz_vision_seeds(),
                         .one = fuzz_vision_one,
                         .reports_loads = true,
                         .random_state = 2463534242u,
                         .mutate = Mutate});
}
