#pragma once
// The text tables: every shown text and every speech sample by number, and
// the message definitions missions refer to by name. Filled once at start-up
// from Text.ini, Text_Mission.ini and Speech.ini, read-only afterwards.
#include <cstdint>
#include <memory>

#include "core/containers.h"

constexpr int kMaxTexts = 10000;  // text and speech numbers run 0 to 9999
constexpr int kMaxWinLooseDefinitions = 10;
constexpr int kMaxExtraDefinitions = 10;
constexpr int kEnemyListSize = 10;
// Texts of the race: "Lap" (followed by its number), "Last lap", the wrong-way warning.
constexpr int kTextLap = 3;
constexpr int kTextLastLap = 10;
constexpr int kTextWrongWay = 19;

struct WinLooseDefinition {
  char name[32] = {};             // the id
  char descriptionHead[32] = {};  // portrait texture names
  char wonHead[32] = {};
  char lostHead[32] = {};
  // Text numbers; the mission end draws one at random from the list that fits.
  cGrowArray<std::int32_t> wonRace, lostRace, lostRaceDamage, lostRaceCops, lostRaceMissedDoor;
  cGrowArray<std::int32_t> wonMission, lostMission, lostMissionDamage, lostMissionCops;
};

struct ExtraDefinition {
  char name[32];  // the id
  char head[32];  // portrait texture name, or "ignore"
  // Text numbers, played as speech numbers when there is no portrait.
  std::int32_t turboText, repairText, shieldText, anticopText;
};

struct EnemyNumberList {
  std::int32_t numbers[kEnemyListSize];
  std::int32_t count;
};

// Speech numbers the enemy racers play.
struct EnemyDefinition {
  char name[32];  // the Enemy value
  EnemyNumberList hasOvertaken, isOvertaken, bump;
  EnemyNumberList unused[3];  // never filled, never read
};

class cTextTable {
 public:
  std::unique_ptr<char[]> texts[kMaxTexts];
  std::int32_t textCapacity = 0;
  std::unique_ptr<char[]> speechNames[kMaxTexts];  // the speech file names
  std::int32_t speechCapacity = 0;
  cGrowArray<EnemyDefinition> enemyDefinitions;
  ExtraDefinition extraDefinitions[kMaxExtraDefinitions] = {};
  std::int32_t extraCount = 0;
  WinLooseDefinition winLooseDefinitions[kMaxWinLooseDefinitions];
  std::int32_t winLooseCount = 0;

  void Reset();
  // Reads the language section of config.ini's Language from the text files.
  // 1 when Text.ini, Text_Mission.ini and Speech.ini were read, 0 after its own message.
  int Load(const char* language);
  void Free();
};
extern cTextTable gTextTable;

// The text of the number, or "TX<%ld>" when the number has none, formatted
// into one buffer that the next such answer overwrites.
const char* GetText(std::int32_t number);
