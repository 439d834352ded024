#include "missions/campaign.h"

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
