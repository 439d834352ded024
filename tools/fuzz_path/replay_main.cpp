// Runs the .pth reader over the seed files, files given on the command line,
// and a deterministic set of mutations of the seeds.
//   fuzz_path_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include "fuzz_common/replay.h"
#include "fuzz_path_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      // Cut or lengthen near a record boundary.
      file.resize(next() % 2 ? next() % (file.size() + 8) : file.size() + (next() % 89) - 44);
      if (file.empty()) file.push_back(0);
      break;
    case 1: {
      // Version, flags and counts are small aligned values.
      size_t at = (next() % (file.size() / 4 + 1)) * 4;
      if (at + 4 > file.size()) break;
      uint32_t v = next() % 3 == 0 ? next() : (next() % 3 == 0 ? 1001 + next() % 3 : next() % 80 - 8);
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // Floats: infinities, not-a-number, huge and tiny values.
      size_t at = (next() % (file.size() / 4 + 1)) * 4;
      if (at + 4 > file.size()) break;
      const uint32_t specials[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                   0x7F7FFFFFu, 0x00000001u, 0xCF000000u};
      const uint32_t v = specials[next() % 6];
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_path_replay",
                         .seed_extension = ".pth",
                         .seeds = fuzz_path_seeds(),
                         .one = fuzz_path_one,
                         .reports_loads = true,
                         .random_state = 2654435769u,
                         .mutate = Mutate});
}
