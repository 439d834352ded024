#pragma once
// Writer of savegames ("saves\<name>.sav", 14660 bytes) at the offsets of
// missions/savegame_layout.h. It writes what it is given: counts are the
// list sizes even past the record's room (only what fits is stored), and a
// name as long as its field is stored without its terminator, so that tests
// can make damaged files as easily as good ones.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct SavegameCar {
  std::string name;
  int32_t row = -1;
  int32_t locked = 0;
  std::vector<int32_t> mounted;      // owned-extra indices
  std::vector<int32_t> mountedRows;  // their extras rows
};

struct SavegameExtra {
  std::string name;
  int32_t row = -1;
  int32_t car = -1;
  int32_t carRow = -1;
};

struct SavegameWon {
  int32_t times = 1;
  int32_t chapter = 0;
  int32_t mission = 0;
};

struct SavegameData {
  int32_t version = 1010;
  int32_t difficulty = 0;
  std::string name = "PLAYER";
  int32_t created = 0;
  int32_t saved = 0;
  int32_t newChapter = -1;
  int32_t valid = 1;
  std::array<int32_t, 4> carChoice{-1, -1, -1, -1};
  std::array<int32_t, 4> carChoiceSettings{-1, -1, -1, -1};
  std::array<int32_t, 6> extraChoice{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, 6> extraChoiceSettings{-1, -1, -1, -1, -1, -1};
  std::vector<SavegameCar> cars;
  std::vector<SavegameExtra> extras;
  std::vector<SavegameWon> won;
  std::array<int32_t, 16> cityFlags{};
  std::array<int8_t, 128> collectorBoxes{};
  int32_t championshipActive = 0;
  int32_t championshipChapter = 10;
  int32_t championshipRace = 0;
  int32_t championshipsWon = 0;
  int32_t championshipResult = 0;
  std::array<int32_t, 5> racerOrder{};
  std::array<int32_t, 5> points{};
  std::array<int32_t, 5> lastPlaces{};
  int32_t campaignCompleted = 0;
  std::array<int32_t, 5> explained{};  // destruction, deliver, thief, escape, chase
  int32_t missionIntroRequest = 0;
};

std::vector<uint8_t> savegame_bytes(const SavegameData& save);
// Written to a temporary file and renamed over the target; false on failure.
bool write_savegame_file(const std::string& path, const SavegameData& save);

}  // namespace writers
