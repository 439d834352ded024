// The player's career: the savegame reader and its checks, the file
// operations, then owning cars and extras, winning missions and the
// championship, then the availability questions over the campaign tables.
#include "missions/player_status.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/crt.h"
#include "core/file.h"
#include "core/report.h"
#include "core/utils.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "platform/win32/file.h"
#include "vehicles/car_settings.h"
#include "world/game.h"

namespace {

constexpr std::size_t kUsableNameLength = 31;
// The most one racer can collect: first place in each race of the largest possible championship.
// FirstDamage uses it as the upper limit.
constexpr std::int32_t kMaxChampionshipPoints =
    kChampionshipPoints[0] * kMaxChapterMissions * (kChampionshipLastChapter - kChampionshipFirstChapter + 1);

std::int32_t Now() { return static_cast<std::int32_t>(std::time(nullptr)); }

bool IsDemoMode() { return crt::stricmp(Game.menuMode, "DEMOMODE") == 0; }

// Zero-filled, at most limit characters.
void SetText(char* field, std::size_t size, const char* text, std::size_t limit) {
  // The whole field is cleared first, so that no old bytes remain behind a shorter text and get
  // into the savegame. The cut to size - 1 keeps the terminator.
  std::memset(field, 0, size);
  if (text == nullptr) return;
  std::size_t n = std::strlen(text);
  if (n > limit) n = limit;
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text, n);
}

// Looks within the field only. It has to pass before any string function reads a name that came
// from a file.
bool Terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

void Increment(std::int32_t& value) {
  // Stops at the largest value instead of overflowing.
  if (value < INT32_MAX) ++value;
}

void ClearRecord(PlayerStatusRecord& r) {
  std::memset(&r, 0, sizeof r);
  // Zero is a valid chapter, car and extra index, so these fields need -1 to say none.
  r.newChapter = -1;
  for (int s = 0; s < kCarSlots; ++s) r.carChoice[s] = r.carChoiceSettings[s] = -1;
  for (int l = 0; l < kExtraSlots; ++l) r.extraChoice[l] = r.extraChoiceSettings[l] = -1;
}

bool WonIn(const PlayerStatusRecord& r, int chapter, int mission) {
  for (int i = 0; i < r.wonMissionCount; ++i) {
    if (r.wonMissions[i].chapter == chapter && r.wonMissions[i].mission == mission) return true;
  }
  return false;
}

// A chapter opens when the missions listed as dependencies of the chapter before it are won.
// Chapter 0 is open from the start, and so is a chapter whose predecessor lists no dependencies.
bool ChapterAvailable(const PlayerStatusRecord& r, int chapter) {
  if (chapter == 0) return true;
  if (chapter < 0 || chapter >= gChapterCount) return false;
  const ChapterRecord& previous = gChapters[chapter - 1];
  for (int i = 0; i < previous.dependencyCount; ++i) {
    if (!WonIn(r, chapter - 1, previous.dependencies[i])) return false;
  }
  return true;
}

// The checks of a record read from a file; the first field out of range, or null.
const char* FirstDamage(const PlayerStatusRecord& r) {
  // The order matters: the terminator is checked before IsSafePlayerName measures the name.
  if (!Terminated(r.name, sizeof r.name) || !IsSafePlayerName(r.name)) return "player name";
  if (!InRange(r.difficulty, 0, kDifficulties - 1)) return "difficulty";
  if (!InRange(r.newChapter, -1, kMaxChapters - 1)) return "new chapter";
  // The counts come before the loops below, which use them as limits; an unchecked count would
  // lead past the arrays.
  if (!InRange(r.ownedCarCount, 0, kMaxOwnedCars)) return "owned car count";
  if (!InRange(r.ownedExtraCount, 0, kMaxOwnedExtras)) return "owned extra count";
  if (!InRange(r.wonMissionCount, 0, kMaxWonMissions)) return "won mission count";
  for (int s = 0; s < kCarSlots; ++s) {
    // The upper limit follows the count: with three cars -1 to 2 is accepted, with none just -1.
    if (!InRange(r.carChoice[s], -1, r.ownedCarCount - 1)) return "car choice";
  }
  for (int l = 0; l < kExtraSlots; ++l) {
    if (!InRange(r.extraChoice[l], -1, r.ownedExtraCount - 1)) return "extra choice";
  }
  for (int i = 0; i < r.ownedCarCount; ++i) {
    const OwnedCar& car = r.ownedCars[i];
    if (!Terminated(car.name, sizeof car.name)) return "owned car name";
    if (!InRange(car.mountedCount, 0, kMaxMountedExtras)) return "mounted extra count";
    for (int k = 0; k < car.mountedCount; ++k) {
      // A mounted entry is an index into ownedExtras, so -1 is not allowed here, unlike in the
      // choices.
      if (!InRange(car.mounted[k], 0, r.ownedExtraCount - 1)) return "mounted extra";
    }
  }
  for (int i = 0; i < r.ownedExtraCount; ++i) {
    const OwnedExtra& extra = r.ownedExtras[i];
    if (!Terminated(extra.name, sizeof extra.name)) return "owned extra name";
    // Here -1 is valid and means that the extra is on no car.
    if (!InRange(extra.car, -1, r.ownedCarCount - 1)) return "owned extra car";
  }
  for (int i = 0; i < r.wonMissionCount; ++i) {
    const WonMission& won = r.wonMissions[i];
    if (won.times < 0 || !InRange(won.chapter, 0, kMaxChapters - 1) ||
        !InRange(won.mission, 0, kMaxChapterMissions - 1)) {
      return "won mission";
    }
  }
  for (std::int8_t box : r.collectorBoxes) {
    if (!InRange(box, -1, kMaxCities)) return "collector box";
  }
  // The race may equal kMaxChapterMissions, because AddChampionshipResult leaves the counter one
  // past the last race when the championship ends.
  if (!InRange(r.championshipActive, 0, 1) ||
      !InRange(r.championshipChapter, kChampionshipFirstChapter, kChampionshipLastChapter) ||
      !InRange(r.championshipRace, 0, kMaxChapterMissions) || r.championshipsWon < 0 ||
      !InRange(r.championshipResult, kChampionshipNone, kChampionshipLost)) {
    return "championship";
  }
  for (int i = 0; i < kChampionshipRacers; ++i) {
    if (!InRange(r.racerOrder[i], 0, kChampionshipRacers - 1) ||
        !InRange(r.points[i], 0, kMaxChampionshipPoints)) {
      return "championship racers";
    }
  }
  return nullptr;
}

// Rows are caches of the names: the compiled tables are the truth.
void LookUpRows(PlayerStatusRecord& r) {
  // Cars come first, then extras, then the mounted rows, since the later steps copy rows found by
  // the earlier ones. The indexes are used unchecked, so FirstDamage must have accepted the
  // record. Rows stored in the file are overwritten.
  for (int i = 0; i < r.ownedCarCount; ++i) r.ownedCars[i].row = FindCarSettings(r.ownedCars[i].name);
  for (int i = 0; i < r.ownedExtraCount; ++i) {
    OwnedExtra& extra = r.ownedExtras[i];
    extra.row = FindExtraSettings(extra.name);
    extra.carRow = extra.car >= 0 ? r.ownedCars[extra.car].row : -1;
  }
  for (int i = 0; i < r.ownedCarCount; ++i) {
    OwnedCar& car = r.ownedCars[i];
    car.mountedRowCount = car.mountedCount;
    for (int k = 0; k < car.mountedCount; ++k) car.mountedRows[k] = r.ownedExtras[car.mounted[k]].row;
  }
  for (int s = 0; s < kCarSlots; ++s) {
    r.carChoiceSettings[s] = r.carChoice[s] >= 0 ? r.ownedCars[r.carChoice[s]].row : -1;
  }
  for (int l = 0; l < kExtraSlots; ++l) {
    r.extraChoiceSettings[l] = r.extraChoice[l] >= 0 ? r.ownedExtras[r.extraChoice[l]].row : -1;
  }
}

}  // namespace

// The name becomes part of a file path, so separators, colons, two dots in a row and control
// characters are refused. A single "-" is refused because gLastSelectedPlayer uses it for no
// player.
bool IsSafePlayerName(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "-") == 0) return false;
  if (std::strlen(name) > kUsableNameLength) return false;
  if (std::strstr(name, "..") != nullptr) return false;
  // Read as unsigned, so that characters from 0x80 up are not taken for negative values below
  // 0x20.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p) {
    if (*p < 0x20 || *p == '\\' || *p == '/' || *p == ':') return false;
  }
  return true;
}

// Builds the path for Load, Save and Delete. After a failure the path is an empty string, except
// with size 0, where there is no room to write one.
bool SavegamePath(char* path, std::size_t size, const char* name, const char* extension) {
  if (size == 0) return false;
  path[0] = '\0';
  if (!IsSafePlayerName(name)) return false;
  const int n = crt::snprintf(path, size, kSavegameFormat, name, extension);
  // A result as long as the buffer means that the path was cut, and a cut path could name another
  // file.
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// Checks size, version and fields in that order, each step relying on the one before. The work is
// done on a copy, and the caller's record is written only when all of it has passed.
SavegameVerdict ReadSavegame(std::span<const std::uint8_t> bytes, PlayerStatusRecord& record) {
  SavegameVerdict verdict;
  if (bytes.size() != kSavegameSize) {
    verdict.result = SavegameRead::kWrongSize;
    verdict.why = "size";
    return verdict;
  }
  auto r = std::make_unique<PlayerStatusRecord>();
  // The file is the plain memory image of the record, so any change of its layout changes the
  // savegame format.
  std::memcpy(r.get(), bytes.data(), kSavegameSize);
  // Filled in before the test, so that the caller can report the version it found.
  verdict.version = r->version;
  if (r->version != kSavegameVersion) {
    verdict.result = SavegameRead::kWrongVersion;
    verdict.why = "version";
    return verdict;
  }
  if (const char* why = FirstDamage(*r)) {
    verdict.result = SavegameRead::kDamaged;
    verdict.why = why;
    return verdict;
  }
  LookUpRows(*r);
  record = *r;
  return verdict;
}

cPlayerStatus::cPlayerStatus() : PlayerStatusRecord() { ClearRecord(*this); }

// Sets up a fresh career in memory and makes it active. Nothing is written to disk until Save is
// called.
void cPlayerStatus::NewPlayer(const char* playerName, int newDifficulty) {
  ClearRecord(*this);
  version = kSavegameVersion;
  SetText(name, sizeof name, playerName, kUsableNameLength);
  // A difficulty out of range becomes 0, which keeps the record acceptable to FirstDamage.
  difficulty = InRange(newDifficulty, 0, kDifficulties - 1) ? newDifficulty : 0;
  championshipChapter = kChampionshipFirstChapter;

  // Must stay the first car added: the choices below point at index 0, and this one is not locked.
  AddCar("PizzaCar", 0);
  if (IsDemoMode()) {
    AddCar("Racer01", 0);
    AddCar("Gangsta02", kCarLocked);
    AddExtra("GPSA00");
    AddExtra("GPSB00");
  } else {
    for (const char* car : {"Racer01", "Gangsta02", "Ruskie03", "Spaghetti04", "Sushi05"})
      AddCar(car, kCarLocked);
  }
  for (int s = 0; s < kCarSlots; ++s) {
    carChoice[s] = 0;
    carChoiceSettings[s] = ownedCars[0].row;
  }
  for (int l = 0; l < kExtraSlots; ++l) {
    // Replaces the choices that AddExtra has just made: all levels point at the first extra, or at
    // -1 without extras.
    extraChoice[l] = ownedExtraCount > 0 ? 0 : -1;
    extraChoiceSettings[l] = ownedExtraCount > 0 ? ownedExtras[0].row : -1;
  }
  profileActive = 1;
  created = Now();
}

// Reads and checks the file in a separate record, so a failed load leaves the career fields alone.
// It does clear profileActive, and Save then writes nothing.
int cPlayerStatus::Load(const char* playerName) {
  auto fail = [this]() {
    profileActive = 0;
    std::strcpy(gLastSelectedPlayer, "-");
    return 0;
  };
  char path[kFilePathSize];
  if (!SavegamePath(path, sizeof path, playerName, gSavegameExtension)) {
    ErrorDialog("cPlayerStatus: Illegal Player Name %s", playerName != nullptr ? playerName : "");
    return fail();
  }
  // One byte of room more than a savegame: a longer file is refused by the read.
  cFile file;
  // With exactly kSavegameSize allowed, a longer file could not be told from a good one.
  if (!file.ReadFile(path, static_cast<int>(kSavegameSize) + 1, 0)) {
    ErrorDialog("cPlayerStatus: Couldn't Load File %s", path);
    return fail();
  }
  auto record = std::make_unique<PlayerStatusRecord>();
  const SavegameVerdict verdict = ReadSavegame({file.data.get(), file.size}, *record);
  switch (verdict.result) {
    case SavegameRead::kOk:
      break;
    case SavegameRead::kWrongSize:
      ErrorDialog("cPlayerStatus: Savegame %s has %ld Bytes instead of %ld", path,
                  static_cast<long>(file.size), static_cast<long>(kSavegameSize));
      return fail();
    case SavegameRead::kWrongVersion:
      ErrorDialog("Savegame %s has wrong VersionNr (%ld) current Version is (%ld)", playerName,
                  static_cast<long>(verdict.version), static_cast<long>(kSavegameVersion));
      return fail();
    case SavegameRead::kDamaged:
      ErrorDialog("cPlayerStatus: Savegame %s is damaged (%s)", path, verdict.why);
      return fail();
  }
  // Copies just the record part, now that all checks have passed.
  static_cast<PlayerStatusRecord&>(*this) = *record;
  profileActive = 1;
  for (int i = 0; i < ownedCarCount; ++i) {
    // A name missing from the compiled tables is reported but does not fail the load; its row
    // stays negative.
    if (ownedCars[i].row < 0) ErrorDialog("Car %s not found", ownedCars[i].name);
  }
  for (int i = 0; i < ownedExtraCount; ++i) {
    if (ownedExtras[i].row < 0) ErrorDialog("Extra %s not found", ownedExtras[i].name);
  }
  return 1;
}

int cPlayerStatus::Save() {
  // Without an active profile there is nothing to write, and that counts as success.
  if (profileActive == 0) return 1;
  char path[kFilePathSize];
  if (!SavegamePath(path, sizeof path, name, gSavegameExtension)) {
    ErrorDialog("cPlayerStatus: Illegal Player Name %s", name);
    return 0;
  }
  // A fresh install has no saves folder yet; an existing one keeps its spelling.
  if (win32::GetFileAttributes(kSavegameFolder) == win32::INVALID_FILE_ATTRIBUTES) {
    win32::CreateDirectory(kSavegameFolder, nullptr);
  }
  // Has to be set before the record is copied into the buffer, or the file would carry the
  // previous time.
  saved = Now();
  cFile file;
  if (!file.AllocateBuffer(kSavegameSize)) return 0;
  std::memcpy(file.data.get(), static_cast<const PlayerStatusRecord*>(this), kSavegameSize);
  file.size = kSavegameSize;
  if (!file.WriteFile(path)) {
    ErrorDialog("cPlayerStatus: Couldn't Save File %s", path);
    return 0;
  }
  return 1;
}

// Removes the file only. The career in memory and profileActive stay, so a later Save would write
// the file again.
int cPlayerStatus::Delete() {
  char path[kFilePathSize];
  if (!SavegamePath(path, sizeof path, name, gSavegameExtension)) {
    ErrorDialog("cPlayerStatus: Illegal Player Name %s", name);
    return 0;
  }
  if (!win32::DeleteFile(path)) {
    ErrorDialog("cPlayerStatus: Couldn't Delete File %s", path);
    return 0;
  }
  return 1;
}

// A locked car counts as not owned. Upper and lower case are treated alike.
int cPlayerStatus::HasCar(const char* carName) const {
  if (carName == nullptr) return 0;
  for (int i = 0; i < ownedCarCount; ++i) {
    if ((ownedCars[i].locked & kCarLocked) == 0 && crt::stricmp(ownedCars[i].name, carName) == 0) return 1;
  }
  return 0;
}

int cPlayerStatus::HasExtra(const char* extraName) const {
  if (extraName == nullptr) return 0;
  for (int i = 0; i < ownedExtraCount; ++i) {
    if (crt::stricmp(ownedExtras[i].name, extraName) == 0) return 1;
  }
  return 0;
}

// A car index out of range leaves the choice as it was, while an empty garage sets it to -1.
void cPlayerStatus::SelectCar(int ownedCar, int slot) {
  if (!InRange(slot, 0, kCarSlots - 1)) return;
  if (ownedCarCount == 0) {
    carChoice[slot] = carChoiceSettings[slot] = -1;
  } else if (InRange(ownedCar, 0, ownedCarCount - 1)) {
    carChoice[slot] = ownedCar;
    carChoiceSettings[slot] = FindCarSettings(ownedCars[ownedCar].name);
  }
}

// Takes the level first and the extra second, the other way round from SelectCar. The rules for
// bad indexes are the same.
void cPlayerStatus::SelectExtra(int level, int ownedExtra) {
  if (!InRange(level, 0, kExtraSlots - 1)) return;
  if (ownedExtraCount == 0) {
    extraChoice[level] = extraChoiceSettings[level] = -1;
  } else if (InRange(ownedExtra, 0, ownedExtraCount - 1)) {
    extraChoice[level] = ownedExtra;
    extraChoiceSettings[level] = FindExtraSettings(ownedExtras[ownedExtra].name);
  }
}

void cPlayerStatus::AddCar(const char* carName, int locked) {
  // HasCar passes over locked entries, so winning a car that is listed as locked appends a second,
  // unlocked entry.
  if (carName == nullptr || HasCar(carName)) return;
  if (ownedCarCount >= kMaxOwnedCars) {
    ErrorDialog("cPlayerStatus::AddCar: more than %ld Cars, %s is not added",
                static_cast<long>(kMaxOwnedCars), carName);
    return;
  }
  OwnedCar& car = ownedCars[ownedCarCount];
  // Clears the whole slot, which also starts the car with no mounted extras.
  std::memset(&car, 0, sizeof car);
  SetText(car.name, sizeof car.name, carName, kUsableNameLength);
  car.row = FindCarSettings(car.name);
  // An unknown car is reported and kept with a negative row; the entry is still counted.
  if (car.row < 0) ErrorDialog("Car %s not found", car.name);
  car.locked = locked != 0 ? kCarLocked : 0;
  ++ownedCarCount;
}

// Adds an extra that is not owned yet and at once makes it the choice for its level.
void cPlayerStatus::AddExtra(const char* extraName) {
  if (extraName == nullptr || HasExtra(extraName)) return;
  if (ownedExtraCount >= kMaxOwnedExtras) {
    ErrorDialog("cPlayerStatus::AddExtra: more than %ld Extras, %s is not added",
                static_cast<long>(kMaxOwnedExtras), extraName);
    return;
  }
  const int index = ownedExtraCount++;
  OwnedExtra& extra = ownedExtras[index];
  std::memset(&extra, 0, sizeof extra);
  SetText(extra.name, sizeof extra.name, extraName, kUsableNameLength);
  extra.row = FindExtraSettings(extra.name);
  extra.car = extra.carRow = -1;
  // The level is used directly as an index, so the levels in the settings table have to stay below
  // kExtraSlots. An extra without settings stays in the list but is not chosen.
  if (const ExtraSettings* settings = ExtraSettingsAt(extra.row)) {
    extraChoice[settings->level] = index;
    extraChoiceSettings[settings->level] = extra.row;
  } else {
    ErrorDialog("Extra %s not found", extra.name);
  }
}

// Links both sides: the car lists the extra, and the extra notes its car. UnmountExtra has to undo
// both.
void cPlayerStatus::MountExtra(int ownedCar, int ownedExtra) {
  if (!InRange(ownedCar, 0, ownedCarCount - 1) || !InRange(ownedExtra, 0, ownedExtraCount - 1)) return;
  OwnedCar& car = ownedCars[ownedCar];
  if (car.mountedCount >= kMaxMountedExtras) {
    ErrorDialog("cPlayerStatus::MountExtra: more than %ld Extras on Car %s",
                static_cast<long>(kMaxMountedExtras), car.name);
    return;
  }
  OwnedExtra& extra = ownedExtras[ownedExtra];
  car.mounted[car.mountedCount] = ownedExtra;
  car.mountedRows[car.mountedCount] = extra.row;
  // The two counts are kept equal, as mounted and mountedRows are parallel arrays.
  car.mountedRowCount = ++car.mountedCount;
  extra.car = ownedCar;
  extra.carRow = car.row;
}

void cPlayerStatus::UnmountExtra(int ownedCar, int ownedExtra) {
  if (!InRange(ownedCar, 0, ownedCarCount - 1) || !InRange(ownedExtra, 0, ownedExtraCount - 1)) return;
  OwnedCar& car = ownedCars[ownedCar];
  for (int k = 0; k < car.mountedCount; ++k) {
    if (car.mounted[k] != ownedExtra) continue;
    const int last = car.mountedCount - 1;
    // The last entry fills the gap, so the order can change: taking 4 out of 4, 7, 9 leaves 9, 7.
    // The row moves along with its index.
    car.mounted[k] = car.mounted[last];
    car.mountedRows[k] = car.mountedRows[last];
    car.mountedRowCount = car.mountedCount = last;
    break;
  }
  ownedExtras[ownedExtra].car = -1;
  ownedExtras[ownedExtra].carRow = -1;
}

// Records a win and hands out what it opens. Returns 1 if the mission had been won before; 0
// covers a first win as well as bad numbers and a full list.
int cPlayerStatus::SetMissionDone(int chapter, int mission, int countFlag) {
  // Cleared first, so that newChapter tells of this call alone.
  newChapter = -1;
  if (!InRange(chapter, 0, kMaxChapters - 1) || !InRange(mission, 0, kMaxChapterMissions - 1)) return 0;
  bool availableBefore[kMaxChapters] = {};
  // Taken before the win is entered; comparing with it afterwards shows which chapter this win has
  // opened.
  for (int c = 0; c < gChapterCount; ++c) availableBefore[c] = ChapterAvailable(*this, c);

  for (int i = 0; i < wonMissionCount; ++i) {
    WonMission& won = wonMissions[i];
    if (won.chapter == chapter && won.mission == mission) {
      // A repeated win can raise the count, but it opens no chapter and gives no reward, as the
      // method returns here.
      if (countFlag) Increment(won.times);
      return 1;
    }
  }
  if (wonMissionCount >= kMaxWonMissions) {
    ErrorDialog("cPlayerStatus::SetMissionDone: more than %ld won Missions",
                static_cast<long>(kMaxWonMissions));
    return 0;
  }
  // A first win counts as 1 whatever countFlag says.
  wonMissions[wonMissionCount++] = {1, chapter, mission};

  // Chapter 0 is left out because it is open anyway. The search ends at the first chapter that was
  // closed before and is open now, so the hook is called at most once.
  for (int c = 1; c <= kCampaignLastChapter && c < gChapterCount; ++c) {
    if (ChapterAvailable(*this, c) && !availableBefore[c]) {
      newChapter = c;
      if (gProgressHooks.chapterOpened != nullptr) gProgressHooks.chapterOpened(c);
      break;
    }
  }

  // The earlier check used the limits of the savegame; the loaded tables may hold fewer chapters
  // and missions.
  if (chapter < gChapterCount && mission < gChapters[chapter].missions.count) {
    const MissionInfo* info = gChapters[chapter].missions.data[mission];
    // An empty name means that the mission gives no car, and the same goes for the extra.
    if (info->goalCar[0] != '\0' && !HasCar(info->goalCar)) AddCar(info->goalCar, 0);
    if (info->goalExtra[0] != '\0' && !HasExtra(info->goalExtra)) AddExtra(info->goalExtra);
  }

  if (kCampaignLastChapter < gChapterCount) {
    const int last = gChapters[kCampaignLastChapter].missions.count - 1;
    // The campaign is complete once the last mission of its last chapter is won. This is reached
    // after each later first win too, where AddCar turns down cars already owned.
    if (last >= 0 && WonIn(*this, kCampaignLastChapter, last)) {
      campaignCompleted = 1;
      AddCar("BViper", 0);
      AddCar("BMorgan", 0);
    }
  }
  return 0;
}

int cPlayerStatus::IsMissionDone(int chapter, int mission) const {
  return WonIn(*this, chapter, mission) ? 1 : 0;
}

int cPlayerStatus::SetCityComplete(const char* cityName) {
  // City numbers start at 1 and 0 means unknown, so city 1 has its flag at index 0.
  const int number = FindCityNumber(cityName);
  if (number == 0) {
    ErrorDialog("City %s does not exist", cityName != nullptr ? cityName : "");
    return 0;
  }
  if (number > kMaxCityFlags) {
    ErrorDialog("City %s has no Flag in the Savegame (more than %ld Cities)", cityName,
                static_cast<long>(kMaxCityFlags));
    return 0;
  }
  // Set with OR, so that other bits in the city's flag survive.
  cityFlags[number - 1] |= kCityComplete;
  return 1;
}

void cPlayerStatus::StartChampionship(int startRacer) {
  for (std::int32_t& p : points) p = 0;
  championshipActive = 1;
  championshipChapter = kChampionshipFirstChapter;
  championshipRace = 0;
  // The second modulo brings a negative start into range. With six racers, -1 would become 5 and
  // the order 5, 0, 1, 2, 3, 4.
  const int start = (startRacer % kChampionshipRacers + kChampionshipRacers) % kChampionshipRacers;
  for (int i = 0; i < kChampionshipRacers; ++i) racerOrder[i] = (start + i) % kChampionshipRacers;
}

// Takes one race's places, starting at 1, with -1 for a racer who did not finish. It adds the
// points and moves on to the next race, the next chapter or the final result.
void cPlayerStatus::AddChampionshipResult(const std::int32_t (&places)[kChampionshipRacers]) {
  // Only a running championship counts races, so that points and races stay
  // within what one championship can collect.
  if (championshipActive == 0) return;
  // Indexed by place, so entry 0 is not used.
  bool taken[kChampionshipRacers + 1] = {};
  for (int i = 0; i < kChampionshipRacers; ++i) {
    lastPlaces[i] = places[i];
    if (InRange(places[i], 1, kChampionshipRacers)) taken[places[i]] = true;
  }
  // Racers that did not finish get the free places, from a random start on.
  for (int i = 0; i < kChampionshipRacers; ++i) {
    if (lastPlaces[i] != -1) continue;
    // Tries the places in a ring from the random start. With six racers and 1 to 4 taken, a start
    // of 3 tries place 4, then gets 5; the next racer without a place is left with 6.
    const int start = RandomInt(0, kChampionshipRacers - 1);
    for (int k = 0; k < kChampionshipRacers; ++k) {
      const int place = (start + k) % kChampionshipRacers + 1;
      if (!taken[place]) {
        taken[place] = true;
        lastPlaces[i] = place;
        break;
      }
    }
  }
  for (int i = 0; i < kChampionshipRacers; ++i) {
    // Places outside the range earn nothing, which also keeps the index inside the points table.
    if (InRange(lastPlaces[i], 1, kChampionshipRacers)) points[i] += kChampionshipPoints[lastPlaces[i] - 1];
  }

  ++championshipRace;
  // A chapter missing from the tables has 0 races, so it is over after this one call.
  const int races =
      InRange(championshipChapter, 0, gChapterCount - 1) ? gChapters[championshipChapter].missions.count : 0;
  if (championshipRace < races) return;
  if (championshipChapter < kChampionshipLastChapter) {
    ++championshipChapter;
    // The race count starts again for the new chapter, but the points carry over.
    championshipRace = 0;
    return;
  }
  int winner = -1;
  std::int32_t most = 0;
  for (int i = 0; i < kChampionshipRacers; ++i) {
    // Strictly more is needed, so of two equal racers the one with the lower index stays ahead. If
    // nobody has points the winner stays -1.
    if (points[i] > most) {
      most = points[i];
      winner = i;
    }
  }
  // Racer 0 is the one whose victory counts as won, so a tie at the top goes in its favour.
  if (winner == 0) {
    championshipResult = kChampionshipWon;
    Increment(championshipsWon);
    AddCar("BGangsta05", 0);
    AddCar("BThaiBoat", 0);
  } else {
    championshipResult = kChampionshipLost;
  }
  // From here on further results are ignored until StartChampionship runs again.
  championshipActive = 0;
}

// Looks at the dependencies inside the chapter only; whether the chapter itself is open has to be
// asked with IsChapterAvailable. Numbers outside the tables give 0.
int IsMissionAvailable(int chapter, int mission) {
  if (!InRange(chapter, 0, gChapterCount - 1)) return 0;
  const ChapterRecord& entry = gChapters[chapter];
  if (!InRange(mission, 0, entry.missionDependencies.count - 1)) return 0;
  const MissionDependencies& dependencies = entry.missionDependencies.data[mission];
  for (int i = 0; i < dependencies.count; ++i) {
    if (!WonIn(gPlayerStatus, chapter, dependencies.missions[i])) return 0;
  }
  return 1;
}

int IsChapterAvailable(int chapter) { return ChapterAvailable(gPlayerStatus, chapter) ? 1 : 0; }

// Answers for the car chosen in this slot whether any owned extra would fit it, mounted or not.
int CarHasFittingExtra(int slot) {
  if (!InRange(slot, 0, kCarSlots - 1)) return 0;
  const CarSettings* car = CarSettingsAt(gPlayerStatus.carChoiceSettings[slot]);
  if (car == nullptr) return 0;
  for (int i = 0; i < gPlayerStatus.ownedExtraCount; ++i) {
    const ExtraSettings* extra = ExtraSettingsAt(gPlayerStatus.ownedExtras[i].row);
    // Level 0 fits all cars; any other level must equal the car's class, so a car of class 2 takes
    // levels 0 and 2.
    if (extra != nullptr && (extra->level == car->carClass || extra->level == 0)) return 1;
  }
  return 0;
}
