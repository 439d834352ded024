/*
 * Holds the campaign tables, empties them and looks up cities and mission redirects by name. Both
 * lookups ignore case and accept null; a city number is its position plus one, which leaves 0 free
 * for "not found".
 */
#include "missions/campaign.h"

#include <cstring>

#include "core/crt.h"

cGrowArray<CityRecord> gCities;
cGrowArray<RedirectRecord> gRedirects;
cGrowArray<BonusPacketRecord> gBonusPackets;
cGrowArray<BonusPacketRecord> gLevelBonusPackets;
cGrowArray<MissionInfo> gMissions;
ChapterRecord gChapters[kMaxChapters];
std::int32_t gChapterCount = 0;

void ChapterRecord::Clear() {
  name[0] = '\0';
  dependencyCount = 0;
  missions.Free();
  missionDependencies.Free();
}

void ClearCampaignTables() {
  gCities.Free();
  gRedirects.Free();
  gBonusPackets.Free();
  gLevelBonusPackets.Free();
  for (ChapterRecord& chapter : gChapters) chapter.Clear();
  gChapterCount = 0;
  gMissions.Free();
}

int FindCityNumber(const char* name) {
  if (name == nullptr) return 0;
  for (int i = 0; i < gCities.count; ++i) {
    if (crt::stricmp(gCities.data[i].name, name) == 0) return i + 1;
  }
  return 0;
}

const RedirectRecord* FindMissionRedirect(const char* missionName) {
  if (missionName == nullptr) return nullptr;
  const RedirectRecord* found = nullptr;
  for (int i = 0; i < gRedirects.count; ++i) {
    const RedirectRecord& r = gRedirects.data[i];
    // The scan runs on after a hit, so later entries override earlier ones; an empty prefix
    // matches any mission name.
    if (crt::strnicmp(missionName, r.from, std::strlen(r.from)) == 0) found = &r;
  }
  return found;
}
