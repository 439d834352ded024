// Runs the movie container checks over the seed movies, files given on the
// command line, and a deterministic set of mutations of the seeds.
//   fuzz_vms_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <algorithm>

#include "fuzz_common/replay.h"
#include "fuzz_vms_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      file.resize(next() % file.size());
      break;
    case 1: {
      // The header and the frame table, with small and sign-flipped values.
      size_t at = next() % std::min<size_t>(file.size() - 3, 72);
      uint32_t v = next() % 3 == 0 ? next() : next() % 3 == 0 ? 0x80000000u | next() % 256 : next() % 600;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k)
        file[next() % file.size()] ^= uint8_t(1u << (next() % 8));
      break;
    default:
      for (int k = 0, n = 1 + int(next() % 6); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_vms_replay",
                         .seed_extension = ".vms",
                         .seeds = fuzz_vms_seeds(),
                         .one = fuzz_vms_one,
                         .reports_loads = true,
                         .random_state = 88675123u,
                         .mutate = Mutate});
}
