/*
 * Fixes where each field of a savegame lies, as plain offsets from the start of the file or of one
 * sub-record. The static_asserts in player_status.h compare these numbers with the compiler's own
 * layout of the record, so a field changed on one side alone stops the build. Fields follow each
 * other without gaps, so each offset is the one before it plus that field's size. The array
 * capacities are therefore part of the file format, just as the offsets are.
 */
#pragma once
// Byte layout of a savegame ("saves\<name>.sav"): the cPlayerStatus record as
// it lies in the file, little-endian. The record (player_status.h) and the
// fixture writer (tools/writers) both take their offsets from here.
#include <cstddef>
#include <cstdint>

constexpr std::size_t kSavegameSize = 14660;
constexpr std::int32_t kSavegameVersion = 1010;

constexpr std::size_t kPlayerNameSize = 64;  // the field; a usable name has at most 31 characters
constexpr int kCarSlots = 4;
constexpr int kExtraSlots = 6;
// Raising a capacity moves the fields behind its array: one more owned car shifts everything from
// kSaveOwnedCarCount on by 128 bytes, and existing saves no longer match.
constexpr int kMaxOwnedCars = 45;
constexpr int kMaxOwnedExtras = 64;
constexpr int kMaxWonMissions = 128;
constexpr int kMaxCityFlags = 16;
constexpr int kCollectorBoxes = 128;
constexpr int kChampionshipRacers = 5;
constexpr int kMaxMountedExtras = 10;

constexpr std::size_t kSaveVersion = 0;
constexpr std::size_t kSaveDifficulty = 4;
constexpr std::size_t kSaveName = 8;
constexpr std::size_t kSaveCreated = 72;
constexpr std::size_t kSaveSaved = 76;
constexpr std::size_t kSaveNewChapter = 80;
// The record calls this field profileActive.
constexpr std::size_t kSaveValid = 84;
constexpr std::size_t kSaveCarChoice = 88;
constexpr std::size_t kSaveCarChoiceSettings = 104;
constexpr std::size_t kSaveExtraChoice = 120;
constexpr std::size_t kSaveExtraChoiceSettings = 144;
constexpr std::size_t kSaveOwnedCars = 168;
// 168 + 45 cars * 128 bytes = 5928.
constexpr std::size_t kSaveOwnedCarCount = 5928;
constexpr std::size_t kSaveOwnedExtras = 5932;
constexpr std::size_t kSaveOwnedExtraCount = 8748;
constexpr std::size_t kSaveWonMissions = 8752;
constexpr std::size_t kSaveWonMissionCount = 10288;
constexpr std::size_t kSaveCityFlags = 10292;
constexpr std::size_t kSaveCollectorBoxes = 10356;  // one signed byte per box
// The 128 one-byte boxes end on a multiple of four (10356 + 128 = 10484), so the 32-bit fields go
// on without padding.
constexpr std::size_t kSaveChampionshipActive = 10484;
constexpr std::size_t kSaveChampionshipChapter = 10488;
constexpr std::size_t kSaveChampionshipRace = 10492;
constexpr std::size_t kSaveChampionshipsWon = 10496;
constexpr std::size_t kSaveChampionshipResult = 10500;
constexpr std::size_t kSaveRacerOrder = 10504;
constexpr std::size_t kSavePoints = 10524;
constexpr std::size_t kSaveLastPlaces = 10544;
constexpr std::size_t kSaveCampaignCompleted = 10564;
constexpr std::size_t kSaveDestructionExplained = 10568;
constexpr std::size_t kSaveDeliverExplained = 10572;
constexpr std::size_t kSaveThiefExplained = 10576;
constexpr std::size_t kSaveEscapeExplained = 10580;
constexpr std::size_t kSaveChaseExplained = 10584;
constexpr std::size_t kSaveMissionIntroRequest = 10588;
constexpr std::size_t kSaveReserved = 10592;
// The tail is derived, 14660 - 10592 = 4068 bytes: a field added in front of it shrinks the
// reserve and leaves the file size alone.
constexpr std::size_t kSaveReservedSize = kSavegameSize - kSaveReserved;

// Owned-car record.
constexpr std::size_t kOwnedCarSize = 128;
constexpr std::size_t kOwnedCarName = 0;  // 32 bytes
constexpr std::size_t kOwnedCarRow = 32;
constexpr std::size_t kOwnedCarLocked = 36;
constexpr std::size_t kOwnedCarMounted = 40;  // owned-extra indices
// 40 + 10 indices * 4 bytes = 80; the rows array after it has the same length and its own count.
constexpr std::size_t kOwnedCarMountedCount = 80;
constexpr std::size_t kOwnedCarMountedRows = 84;  // their extras rows
constexpr std::size_t kOwnedCarMountedRowCount = 124;

// Owned-extra record.
constexpr std::size_t kOwnedExtraSize = 44;
constexpr std::size_t kOwnedExtraName = 0;  // 32 bytes
constexpr std::size_t kOwnedExtraRow = 32;
constexpr std::size_t kOwnedExtraCar = 36;
constexpr std::size_t kOwnedExtraCarRow = 40;

// Won-mission record.
constexpr std::size_t kWonMissionSize = 12;
constexpr std::size_t kWonMissionTimes = 0;
constexpr std::size_t kWonMissionChapter = 4;
constexpr std::size_t kWonMissionIndex = 8;

// Shared by car and extra names; it equals kOwnedCarRow and kOwnedExtraRow because the row follows
// the name directly.
constexpr std::size_t kCarNameSize = 32;
