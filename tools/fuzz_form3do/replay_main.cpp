// Runs the FORM3DO reader over the seed files, files given on the command
// line, and a deterministic set of mutations of the seeds.
//   fuzz_form3do_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <utility>

#include "fuzz_common/replay.h"
#include "fuzz_form3do_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 5) {
    case 0:
      file.resize(next() % 2 ? next() % (file.size() + 8) : file.size() + (next() % 33) - 16);
      if (file.empty()) file.push_back(0);
      break;
    case 1: {
      // The count sits after the 8-byte magic and the version.
      if (file.size() < 16) break;
      const uint32_t v = next() % 3 == 0 ? next() : next() % 12 - 2;
      for (int i = 0; i < 4; ++i) file[12 + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // A NUL removed or added moves every field after it.
      size_t at = next() % file.size();
      file[at] = file[at] == 0 ? uint8_t('X') : 0;
      break;
    }
    case 3: {
      // Floats: infinities, not-a-number, huge values.
      size_t at = next() % file.size();
      if (at + 4 > file.size()) break;
      const uint32_t specials[] = {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F7FFFFFu};
      const uint32_t v = specials[next() % 4];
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
                        {.name = "fuzz_form3do_replay",
                         .seed_extension = ".3do",
                         .seeds = fuzz_form3do_seeds(),
                         .one = fuzz_form3do_one,
                         .reports_loads = true,
                         .random_state = 2246822519u,
                         .mutate = Mutate});
}
