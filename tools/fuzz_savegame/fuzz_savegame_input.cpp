#include "fuzz_savegame_input.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "missions/player_status.h"
#include "platform/win32/messagebox.h"
#include "writers/write_savegame.h"

namespace {

std::vector<uint8_t> BytesOf(const PlayerStatusRecord& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return {p, p + sizeof record};
}

void MustLoadAs(const std::vector<uint8_t>& bytes, const PlayerStatusRecord* same) {
  auto again = std::make_unique<PlayerStatusRecord>();
  if (ReadSavegame(bytes, *again).result != SavegameRead::kOk) __builtin_trap();
  if (same != nullptr && std::memcmp(again.get(), same, sizeof *same) != 0) __builtin_trap();
}

}  // namespace

bool fuzz_savegame_one(const uint8_t* data, size_t size) {
  // The operations report full lists in boxes; nobody is there to answer them.
  static const bool quiet = [] {
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver([](const std::string&, const std::string&, win32::UINT) {});
    return true;
  }();
  (void)quiet;
  auto status = std::make_unique<cPlayerStatus>();
  if (ReadSavegame(std::span<const uint8_t>(data, size), *status).result != SavegameRead::kOk) return false;
  MustLoadAs(BytesOf(*status), status.get());

  // The operations the menus and the mission frame run keep every index in
  // its list. No campaign tables are loaded here.
  cPlayerStatus& p = *status;
  p.AddCar("Racer01", 0);
  p.AddCar("Hovertank", 1);
  p.AddExtra("Turbo02");
  p.AddExtra("GPSC00");
  const int car = p.ownedCarCount - 1, extra = p.ownedExtraCount - 1;
  p.MountExtra(car, extra);
  p.MountExtra(0, 0);
  p.UnmountExtra(0, 0);
  p.SelectCar(car, 1);
  p.SelectExtra(3, extra);
  p.SetMissionDone(p.wonMissionCount % 20, 15, 1);
  p.SetMissionDone(0, 0, 1);
  p.AddChampionshipResult({1, -1, 3, -1, 5});
  p.StartChampionship(p.racerOrder[0] + 7);
  p.AddChampionshipResult({-1, -1, -1, -1, -1});
  MustLoadAs(BytesOf(p), nullptr);
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_savegame_seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto fresh = std::make_unique<cPlayerStatus>();
  fresh->NewPlayer("ANNA", 1);
  seeds.push_back(BytesOf(*fresh));

  writers::SavegameData career;
  career.name = "BEN";
  career.difficulty = 2;
  career.cars = {{"PizzaCar", 25, 0, {0, 1}, {5, 6}}, {"BViper", 39, 1, {}, {}}};
  career.extras = {{"GPSA00", 5, 0, 25}, {"GPSB00", 6, 0, 25}, {"Speed03", 17, -1, -1}};
  career.carChoice = {0, 1, 0, 1};
  career.extraChoice = {0, -1, -1, 2, -1, -1};
  career.won = {{3, 0, 0}, {1, 2, 7}, {1, 19, 15}};
  career.collectorBoxes = {1, 2, -1, 16};
  career.cityFlags[15] = 1;
  career.championshipActive = 1;
  career.championshipChapter = 14;
  career.championshipRace = 16;
  career.racerOrder = {4, 0, 1, 2, 3};
  career.points = {800, 0, 6, 3, 1};
  seeds.push_back(writers::savegame_bytes(career));

  writers::SavegameData full = career;
  full.cars.resize(45, career.cars[0]);
  full.extras.resize(64, career.extras[2]);
  full.won.resize(128);
  full.cars[0].mounted.assign(10, 63);
  seeds.push_back(writers::savegame_bytes(full));
  return seeds;
}
