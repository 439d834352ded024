// Runs the savegame reader over the seed savegames, files given on the
// command line, and a deterministic set of mutations of the seeds.
//   fuzz_savegame_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include "fuzz_common/replay.h"
#include "fuzz_savegame_input.h"
#include "missions/savegame_layout.h"

static void Mutate(std::vector<uint8_t>& file, FuzzRandom& next) {
  switch (next() % 4) {
    case 0:
      // Sizes near the record's, so the reader meets one byte short and long.
      file.resize(next() % 4 ? file.size() + (next() % 3) - 1 : next() % (file.size() + 8));
      if (file.empty()) file.push_back(0);
      break;
    case 1: {
      // Counts, indices and rows are small aligned values, often just out of range.
      const size_t fields[] = {kSaveDifficulty,
                               kSaveNewChapter,
                               kSaveCarChoice,
                               kSaveExtraChoice,
                               kSaveOwnedCarCount,
                               kSaveOwnedExtraCount,
                               kSaveWonMissionCount,
                               kSaveChampionshipChapter,
                               kSaveChampionshipRace,
                               kSaveRacerOrder,
                               kSavePoints,
                               kSaveOwnedCars + kOwnedCarMountedCount,
                               kSaveOwnedCars + kOwnedCarMounted,
                               kSaveOwnedExtras + kOwnedExtraCar,
                               kSaveWonMissions + kWonMissionChapter};
      size_t at = next() % 2 ? fields[next() % (sizeof fields / sizeof fields[0])]
                             : (next() % (file.size() / 4 + 1)) * 4;
      if (at + 4 > file.size()) break;
      uint32_t v = next() % 3 == 0 ? next() : next() % 140 - 4;
      for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
      break;
    }
    case 2: {
      // Runs of text bytes wipe out terminators; separators and dots make paths.
      size_t at = next() % 2 ? kSaveName + next() % 64 : next() % file.size();
      size_t n = 1 + next() % 70;
      const char alphabet[] = "AZaz09.\\/:-";
      for (size_t i = at; i < file.size() && i < at + n; ++i) file[i] = uint8_t(alphabet[next() % 11]);
      break;
    }
    default:
      for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
      break;
  }
}

int main(int argc, char** argv) {
  return FuzzReplayMain(argc, argv,
                        {.name = "fuzz_savegame_replay",
                         .seed_extension = ".sav",
                         .seeds = fuzz_savegame_seeds(),
                         .one = fuzz_savegame_one,
                         .reports_loads = true,
                         .random_state = 2654435761u,
                         .mutate = Mutate});
}
