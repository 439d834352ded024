// Runs the network message reader over the seed messages, files given on the
// command line, and a deterministic set of mutations of the seeds.
//   fuzz_netmsg_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include "fuzz_common/replay.h"
#include "fuzz_netmsg_input.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      // Sizes near the table's, so the reader meets one byte short and long.
      file.resize(next() % 2 ? next() % (file.size() + 8) : file.size() + (next() % 3) - 1);
      if (file.empty()) file.push_back(0);
      break;
    case 1: {
      // Header words, ids, counts and numbers are small aligned values.
      size_t at = (next() % (file.size() / 4 + 1)) * 4;
      if (at + 4 > file.size()) break;
      uint32_t v = next() % 3 == 0 ? next() : next() % 48 - 4;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // Runs of text bytes wipe out terminators.
      size_t at = next() % file.size(), n = 1 + next() % 40;
      for (size_t i = at; i < file.size() && i < at + n; ++i) file[i] = uint8_t('A' + next() % 26);
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_netmsg_replay",
                         .seed_extension = ".msg",
                         .seeds = fuzz_netmsg_seeds(),
                         .one = fuzz_netmsg_one,
                         .reports_loads = true,
                         .random_state = 1597334677u,
                         .mutate = Mutate});
}
