#pragma once
// The campaign tables: what can be played. Filled once by the catalogue
// reader at start-up, read-only afterwards.
#include <cstdint>

#include "core/containers.h"

constexpr int kMaxChapters = 20;
constexpr int kMaxDependencies = 16;     // per chapter and per mission
constexpr int kMaxCities = 16;           // the savegame's city flags
constexpr int kMaxChapterMissions = 16;  // the score table's missions per chapter
// The campaign's last chapter entry, and the five stages of the championship.
constexpr int kCampaignLastChapter = 5;
constexpr int kChampionshipFirstChapter = 10;
constexpr int kChampionshipLastChapter = 14;
constexpr std::int32_t kNoMenuText = -1;

constexpr std::int32_t kGoalCar = 1;
constexpr std::int32_t kGoalExtra = 2;

struct CityRecord {
  char name[32] = {};
  char trackMovie[260] = {};  // empty when the city has no track movie on disk
};

struct RedirectRecord {
  char from[128] = {};  // mission name prefix
  char to[260] = {};    // folder below MissionPath
};

struct BonusPacketRecord {
  std::int32_t city1 = 0;  // 1-based positions in the city list (level list only)
  std::int32_t city2 = 0;
  std::int32_t packetNumber = 0;
  std::int32_t goalKind = 0;  // kGoalCar or kGoalExtra
  std::int32_t goalIndex = 0;
};

struct MissionInfo {
  char id[32] = {};
  char title[128] = {};
  char city[32] = {};
  char missionFile[32] = {};  // third Init parameter
  std::int32_t menuText = kNoMenuText;
  char goalCar[32] = {};
  char goalExtra[32] = {};
};

struct MissionDependencies {
  std::int32_t missions[kMaxDependencies] = {};  // positions in the chapter's own mission list
  std::int32_t count = 0;
};

struct ChapterRecord {
  char name[32] = {};
  std::int32_t dependencies[kMaxDependencies] = {};  // missions that must be won to open the next chapter
  std::int32_t dependencyCount = 0;
  cGrowArray<MissionInfo*> missions;
  cGrowArray<MissionDependencies> missionDependencies;  // one per mission, same order

  void Clear();
};

extern cGrowArray<CityRecord> gCities;
extern cGrowArray<RedirectRecord> gRedirects;
extern cGrowArray<BonusPacketRecord> gBonusPackets;
extern cGrowArray<BonusPacketRecord> gLevelBonusPackets;
extern cGrowArray<MissionInfo> gMissions;
extern ChapterRecord gChapters[kMaxChapters];
extern std::int32_t gChapterCount;

// Empties every table (the catalogue reader starts from here).
void ClearCampaignTables();

// The 1-based number of the city of that name (ignoring case), 0 when it is
// not in the list.
int FindCityNumber(const char* name);
// The last redirect whose prefix begins the mission name (ignoring case), or null.
const RedirectRecord* FindMissionRedirect(const char* missionName);
