// Runs the NavPoints.dat reader over the seed files, files given on the
// command line, and a deterministic set of mutations of the seeds.
//   fuzz_navpoints_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <utility>

#include "fuzz_common/replay.h"
#include "fuzz_navpoints_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      file.resize(next() % 2 ? next() % (file.size() + 8) : file.size() + (next() % 17) - 8);
      if (file.empty()) file.push_back(0);
      break;
    case 1: {
      // Ids, counts and link targets are small aligned values.
      size_t at = (next() % (file.size() / 4 + 1)) * 4;
      if (at + 4 > file.size()) break;
      uint32_t v = next() % 3 == 0 ? next() : next() % 40 - 4;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // Swap two aligned words: a count lands where an id was.
      size_t a = (next() % (file.size() / 4 + 1)) * 4, b = (next() % (file.size() / 4 + 1)) * 4;
      if (a + 4 > file.size() || b + 4 > file.size()) break;
      for (int i = 0; i < 4; ++i) std::swap(file[a + i], file[b + i]);
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_navpoints_replay",
                         .seed_extension = ".dat",
                         .seeds = fuzz_navpoints_seeds(),
                         .one = fuzz_navpoints_one,
                         .reports_loads = true,
                         .random_state = 374761393u,
                         .mutate = Mutate});
}
