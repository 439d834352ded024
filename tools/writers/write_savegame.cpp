/*
 * Turns a SavegameData into the fixed-size savegame image and puts it on disk. savegame_bytes
 * fills a zeroed Record field by field at layout offsets, so the order of the calls does not
 * matter and unused slots stay zero. write_savegame_file writes that image beside the target and
 * renames it into place.
 */
#include "writers/write_savegame.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/little_endian.h"
#include "missions/savegame_layout.h"

namespace writers {
namespace {

// A zeroed buffer of the full savegame size with writers for each field kind. Offsets are not
// checked, so callers must keep every slot index within the room the layout gives.
class Record {
 public:
  Record() : bytes_(kSavegameSize, 0) {}
  void Int(std::size_t at, int32_t v) { StoreLe32(bytes_.data() + at, static_cast<uint32_t>(v)); }
  template <std::size_t N>
  void Ints(std::size_t at, const std::array<int32_t, N>& values) {
    for (std::size_t i = 0; i < N; ++i) Int(at + 4 * i, values[i]);
  }
  // Cuts text at the field size and adds no terminator; shorter text is ended by the zeros already
  // in the buffer.
  void Text(std::size_t at, std::size_t size, const std::string& text) {
    std::memcpy(bytes_.data() + at, text.data(), std::min(size, text.size()));
  }
  void Byte(std::size_t at, int8_t v) { bytes_[at] = static_cast<uint8_t>(v); }
  // Moves the buffer out, so this must be the last call on a Record.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> savegame_bytes(const SavegameData& s) {
  Record r;
  r.Int(kSaveVersion, s.version);
  r.Int(kSaveDifficulty, s.difficulty);
  r.Text(kSaveName, kPlayerNameSize, s.name);
  r.Int(kSaveCreated, s.created);
  r.Int(kSaveSaved, s.saved);
  r.Int(kSaveNewChapter, s.newChapter);
  r.Int(kSaveValid, s.valid);
  r.Ints(kSaveCarChoice, s.carChoice);
  r.Ints(kSaveCarChoiceSettings, s.carChoiceSettings);
  r.Ints(kSaveExtraChoice, s.extraChoice);
  r.Ints(kSaveExtraChoiceSettings, s.extraChoiceSettings);

  // The room limit keeps surplus cars from running into the fields that follow. The count written
  // after the loop is still the full list size: kMaxOwnedCars + 2 cars store kMaxOwnedCars records
  // and a count two higher.
  for (std::size_t i = 0; i < s.cars.size() && i < std::size_t(kMaxOwnedCars); ++i) {
    const SavegameCar& car = s.cars[i];
    const std::size_t at = kSaveOwnedCars + i * kOwnedCarSize;
    r.Text(at + kOwnedCarName, kCarNameSize, car.name);
    r.Int(at + kOwnedCarRow, car.row);
    r.Int(at + kOwnedCarLocked, car.locked);
    for (std::size_t k = 0; k < car.mounted.size() && k < std::size_t(kMaxMountedExtras); ++k)
      r.Int(at + kOwnedCarMounted + 4 * k, car.mounted[k]);
    // The mounted indices and their rows are separate lists with separate counts, so they may
    // differ in length on purpose.
    r.Int(at + kOwnedCarMountedCount, static_cast<int32_t>(car.mounted.size()));
    for (std::size_t k = 0; k < car.mountedRows.size() && k < std::size_t(kMaxMountedExtras); ++k)
      r.Int(at + kOwnedCarMountedRows + 4 * k, car.mountedRows[k]);
    r.Int(at + kOwnedCarMountedRowCount, static_cast<int32_t>(car.mountedRows.size()));
  }
  r.Int(kSaveOwnedCarCount, static_cast<int32_t>(s.cars.size()));

  // Extras, and the won missions after them, follow the same rule as the cars: clipped records,
  // unclipped count.
  for (std::size_t i = 0; i < s.extras.size() && i < std::size_t(kMaxOwnedExtras); ++i) {
    const SavegameExtra& extra = s.extras[i];
    const std::size_t at = kSaveOwnedExtras + i * kOwnedExtraSize;
    r.Text(at + kOwnedExtraName, kCarNameSize, extra.name);
    r.Int(at + kOwnedExtraRow, extra.row);
    r.Int(at + kOwnedExtraCar, extra.car);
    r.Int(at + kOwnedExtraCarRow, extra.carRow);
  }
  r.Int(kSaveOwnedExtraCount, static_cast<int32_t>(s.extras.size()));

  for (std::size_t i = 0; i < s.won.size() && i < std::size_t(kMaxWonMissions); ++i) {
    const std::size_t at = kSaveWonMissions + i * kWonMissionSize;
    r.Int(at + kWonMissionTimes, s.won[i].times);
    r.Int(at + kWonMissionChapter, s.won[i].chapter);
    r.Int(at + kWonMissionIndex, s.won[i].mission);
  }
  r.Int(kSaveWonMissionCount, static_cast<int32_t>(s.won.size()));

  r.Ints(kSaveCityFlags, s.cityFlags);
  // No limit is needed here, as the array size is fixed by its type; each box takes one byte, not
  // four.
  for (std::size_t i = 0; i < s.collectorBoxes.size(); ++i)
    r.Byte(kSaveCollectorBoxes + i, s.collectorBoxes[i]);
  r.Int(kSaveChampionshipActive, s.championshipActive);
  r.Int(kSaveChampionshipChapter, s.championshipChapter);
  r.Int(kSaveChampionshipRace, s.championshipRace);
  r.Int(kSaveChampionshipsWon, s.championshipsWon);
  r.Int(kSaveChampionshipResult, s.championshipResult);
  r.Ints(kSaveRacerOrder, s.racerOrder);
  r.Ints(kSavePoints, s.points);
  r.Ints(kSaveLastPlaces, s.lastPlaces);
  r.Int(kSaveCampaignCompleted, s.campaignCompleted);
  r.Ints(kSaveDestructionExplained, s.explained);
  r.Int(kSaveMissionIntroRequest, s.missionIntroRequest);
  return r.Take();
}

bool write_savegame_file(const std::string& path, const SavegameData& save) {
  const std::vector<uint8_t> bytes = savegame_bytes(save);
  const std::string tmp = path + ".tmp";
  {
    // The inner scope closes the stream before the rename, which on Windows would fail on a file
    // still open.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The error-code overload does not throw, and its outcome is ignored because the rename has
    // already failed.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace writers
