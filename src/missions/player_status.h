#pragma once
// The player's career cPlayerStatus: cars and extras owned and chosen,
// missions won, collector boxes, the championship and the explanations shown.
// The record in memory is the savegame file byte for byte (savegame_layout.h);
// a load checks every count and index before any of it is used.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "missions/savegame_layout.h"

// The savegame of a player: "saves\" + name + "." + extension, one spelling
// for loading, saving and deleting (an existing folder is found whatever its
// case on disk).
constexpr const char* kSavegameFolder = "saves";
constexpr const char* kSavegameFormat = "saves\\%s.%s";

constexpr int kDifficulties = 3;
constexpr std::int32_t kCarLocked = 0x1;  // owned but not yet drivable
constexpr std::int32_t kChampionshipNone = 0;
constexpr std::int32_t kChampionshipWon = 1;
constexpr std::int32_t kChampionshipLost = 2;
// Points of places 1 to 5.
constexpr std::int32_t kChampionshipPoints[kChampionshipRacers] = {10, 6, 3, 1, 0};

struct OwnedCar {
  char name[kCarNameSize];
  std::int32_t row;                         // car-settings row, -1 when the name is not in the table
  std::int32_t locked;                      // kCarLocked
  std::int32_t mounted[kMaxMountedExtras];  // owned-extra indices
  std::int32_t mountedCount;
  std::int32_t mountedRows[kMaxMountedExtras];  // their extras rows, same order
  std::int32_t mountedRowCount;
};

struct OwnedExtra {
  char name[kCarNameSize];
  std::int32_t row;     // extras row, -1 when the name is not in the table
  std::int32_t car;     // owned car it is mounted on, -1 none
  std::int32_t carRow;  // that car's settings row, -1 none
};

struct WonMission {
  std::int32_t times;
  std::int32_t chapter;  // chapter-table entry
  std::int32_t mission;  // index within the entry
};

struct PlayerStatusRecord {
  std::int32_t version;
  std::int32_t difficulty;  // 0 to 2
  char name[kPlayerNameSize];
  std::int32_t created;  // seconds since 1970
  std::int32_t saved;
  std::int32_t newChapter;            // opened by the last won mission, -1 none
  std::int32_t profileActive;         // 1 for a created or loaded player; Save writes only then
  std::int32_t carChoice[kCarSlots];  // owned-car index per car slot, -1 none
  std::int32_t carChoiceSettings[kCarSlots];
  std::int32_t extraChoice[kExtraSlots];  // owned-extra index per extras level, -1 none
  std::int32_t extraChoiceSettings[kExtraSlots];
  OwnedCar ownedCars[kMaxOwnedCars];
  std::int32_t ownedCarCount;
  OwnedExtra ownedExtras[kMaxOwnedExtras];
  std::int32_t ownedExtraCount;
  WonMission wonMissions[kMaxWonMissions];
  std::int32_t wonMissionCount;
  std::int32_t cityFlags[kMaxCityFlags];  // kCityComplete
  // Per box: the 1-based city where it was found, -1 for a city not in the list, 0 not found.
  std::int8_t collectorBoxes[kCollectorBoxes];
  std::int32_t championshipActive;
  std::int32_t championshipChapter;  // 10 to 14
  std::int32_t championshipRace;
  std::int32_t championshipsWon;
  std::int32_t championshipResult;  // kChampionshipNone, Won or Lost
  std::int32_t racerOrder[kChampionshipRacers];
  std::int32_t points[kChampionshipRacers];  // racer 0 is the player
  std::int32_t lastPlaces[kChampionshipRacers];
  std::int32_t campaignCompleted;
  std::int32_t destructionExplained;
  std::int32_t deliverExplained;
  std::int32_t thiefExplained;
  std::int32_t escapeExplained;
  std::int32_t chaseExplained;
  std::int32_t missionIntroRequest;  // the shell plays the mission intro movie and clears it
  std::uint8_t reserved[kSaveReservedSize];
};
constexpr std::int32_t kCityComplete = 0x1;

static_assert(std::endian::native == std::endian::little,
              "the record is copied to and from the file as it is");
static_assert(sizeof(PlayerStatusRecord) == kSavegameSize);
static_assert(sizeof(OwnedCar) == kOwnedCarSize && sizeof(OwnedExtra) == kOwnedExtraSize &&
              sizeof(WonMission) == kWonMissionSize);
static_assert(offsetof(OwnedCar, row) == kOwnedCarRow && offsetof(OwnedCar, locked) == kOwnedCarLocked &&
              offsetof(OwnedCar, mounted) == kOwnedCarMounted &&
              offsetof(OwnedCar, mountedCount) == kOwnedCarMountedCount &&
              offsetof(OwnedCar, mountedRows) == kOwnedCarMountedRows &&
              offsetof(OwnedCar, mountedRowCount) == kOwnedCarMountedRowCount);
static_assert(offsetof(OwnedExtra, row) == kOwnedExtraRow && offsetof(OwnedExtra, car) == kOwnedExtraCar &&
              offsetof(OwnedExtra, carRow) == kOwnedExtraCarRow);
static_assert(offsetof(WonMission, chapter) == kWonMissionChapter &&
              offsetof(WonMission, mission) == kWonMissionIndex);
static_assert(offsetof(PlayerStatusRecord, version) == kSaveVersion);
static_assert(offsetof(PlayerStatusRecord, difficulty) == kSaveDifficulty);
static_assert(offsetof(PlayerStatusRecord, name) == kSaveName);
static_assert(offsetof(PlayerStatusRecord, created) == kSaveCreated);
static_assert(offsetof(PlayerStatusRecord, saved) == kSaveSaved);
static_assert(offsetof(PlayerStatusRecord, newChapter) == kSaveNewChapter);
static_assert(offsetof(PlayerStatusRecord, profileActive) == kSaveValid);
static_assert(offsetof(PlayerStatusRecord, carChoice) == kSaveCarChoice);
static_assert(offsetof(PlayerStatusRecord, carChoiceSettings) == kSaveCarChoiceSettings);
static_assert(offsetof(PlayerStatusRecord, extraChoice) == kSaveExtraChoice);
static_assert(offsetof(PlayerStatusRecord, extraChoiceSettings) == kSaveExtraChoiceSettings);
static_assert(offsetof(PlayerStatusRecord, ownedCars) == kSaveOwnedCars);
static_assert(offsetof(PlayerStatusRecord, ownedCarCount) == kSaveOwnedCarCount);
static_assert(offsetof(PlayerStatusRecord, ownedExtras) == kSaveOwnedExtras);
static_assert(offsetof(PlayerStatusRecord, ownedExtraCount) == kSaveOwnedExtraCount);
static_assert(offsetof(PlayerStatusRecord, wonMissions) == kSaveWonMissions);
static_assert(offsetof(PlayerStatusRecord, wonMissionCount) == kSaveWonMissionCount);
static_assert(offsetof(PlayerStatusRecord, cityFlags) == kSaveCityFlags);
static_assert(offsetof(PlayerStatusRecord, collectorBoxes) == kSaveCollectorBoxes);
static_assert(offsetof(PlayerStatusRecord, championshipActive) == kSaveChampionshipActive);
static_assert(offsetof(PlayerStatusRecord, championshipChapter) == kSaveChampionshipChapter);
static_assert(offsetof(PlayerStatusRecord, championshipRace) == kSaveChampionshipRace);
static_assert(offsetof(PlayerStatusRecord, championshipsWon) == kSaveChampionshipsWon);
static_assert(offsetof(PlayerStatusRecord, championshipResult) == kSaveChampionshipResult);
static_assert(offsetof(PlayerStatusRecord, racerOrder) == kSaveRacerOrder);
static_assert(offsetof(PlayerStatusRecord, points) == kSavePoints);
static_assert(offsetof(PlayerStatusRecord, lastPlaces) == kSaveLastPlaces);
static_assert(offsetof(PlayerStatusRecord, campaignCompleted) == kSaveCampaignCompleted);
static_assert(offsetof(PlayerStatusRecord, destructionExplained) == kSaveDestructionExplained);
static_assert(offsetof(PlayerStatusRecord, deliverExplained) == kSaveDeliverExplained);
static_assert(offsetof(PlayerStatusRecord, thiefExplained) == kSaveThiefExplained);
static_assert(offsetof(PlayerStatusRecord, escapeExplained) == kSaveEscapeExplained);
static_assert(offsetof(PlayerStatusRecord, chaseExplained) == kSaveChaseExplained);
static_assert(offsetof(PlayerStatusRecord, missionIntroRequest) == kSaveMissionIntroRequest);
static_assert(offsetof(PlayerStatusRecord, reserved) == kSaveReserved);

// A name that may become a savegame file inside "saves\": 1 to 31
// characters, not "-", no separator, drive colon, ".." or control byte.
bool IsSafePlayerName(const char* name);
// "saves\<name>.<extension>"; false (path empty) for a name that is not safe.
bool SavegamePath(char* path, std::size_t size, const char* name, const char* extension);

enum class SavegameRead { kOk, kWrongSize, kWrongVersion, kDamaged };
struct SavegameVerdict {
  SavegameRead result = SavegameRead::kOk;
  const char* why = "";      // for kDamaged: the field that is out of range
  std::int32_t version = 0;  // the file's
};
// Checks a savegame's bytes and, when they are whole and consistent, copies
// them into the record with every row looked up again by name (rows of names
// the tables lack are -1). The record is untouched unless the answer is kOk.
SavegameVerdict ReadSavegame(std::span<const std::uint8_t> bytes, PlayerStatusRecord& record);

// What the menus and the shell keep of the progress; installed from above.
struct ProgressHooks {
  // A won mission opened a chapter: the menu's page record shows it.
  void (*chapterOpened)(std::int32_t chapter) = nullptr;
};
extern ProgressHooks gProgressHooks;

class cPlayerStatus : public PlayerStatusRecord {
 public:
  // No player: counts 0, profileActive 0, new chapter -1, no choices.
  cPlayerStatus();

  // A new career from clean fields; the name is cut to 31 characters.
  void NewPlayer(const char* name, int difficulty);
  // The player's savegame: 1, or 0 after its dialog (a missing, short, long,
  // damaged or wrong-version file, or a name that is not a safe one). A
  // failed load leaves no player (profileActive 0, the last selected player
  // "-") and changes nothing else.
  int Load(const char* playerName);
  // While a player is loaded: saved := now and the file replaced through a
  // temporary one; 1, or 0 after its dialog. 1 without writing otherwise.
  int Save();
  int Delete();

  int HasCar(const char* name) const;    // an owned car of that name that is drivable
  int HasExtra(const char* name) const;  // an owned extra of that name
  void SelectCar(int ownedCar, int slot);
  void SelectExtra(int level, int ownedExtra);
  // Each refuses with a dialog when the record has no room left.
  void AddCar(const char* name, int locked);
  void AddExtra(const char* name);
  void MountExtra(int ownedCar, int ownedExtra);
  void UnmountExtra(int ownedCar, int ownedExtra);

  // 1 when the mission was won before, else 0.
  int SetMissionDone(int chapter, int mission, int countFlag);
  int IsMissionDone(int chapter, int mission) const;
  int SetCityComplete(const char* cityName);

  void StartChampionship(int startRacer);
  void AddChampionshipResult(const std::int32_t (&places)[kChampionshipRacers]);

  // Requests the shell plays and clears; they are not part of the savegame.
  std::int32_t cutSceneIndex = -1;  // -1 none, 0-5
  std::int32_t missionWonRequest = 0;
};

// Over the current player and the campaign tables.
int IsMissionAvailable(int chapter, int mission);
int IsChapterAvailable(int chapter);
int CarHasFittingExtra(int slot);
