// The mission list of a chapter entry: only the missions that are open,
// won ones ticked, the first one not yet won chosen; an empty entry lists
// nothing and chooses nothing.
#include <gtest/gtest.h>

#include <cstdio>

#include "menu/menu.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"

namespace {

TEST(MissionList, ListsTheOpenMissionsTicksTheWonOnesAndChoosesTheFirstNotWon) {
  ClearCampaignTables();
  static MissionInfo missions[3];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(missions[i].id, sizeof missions[i].id, "m%d", i);
    std::snprintf(missions[i].title, sizeof missions[i].title, "Mission %d", i);
  }
  ChapterRecord& chapter = gChapters[0];
  for (int i = 0; i < 3; ++i) {
    chapter.missions.Push(&missions[i]);
    MissionDependencies d;
    // The third opens only once the second is won.
    if (i == 2) d.missions[d.count++] = 1;
    chapter.missionDependencies.Push(d);
  }
  gChapterCount = 2;  // entry 1 is empty
  gPlayerStatus.NewPlayer("Lister", 0);
  gPlayerStatus.SetMissionDone(0, 0, 1);

  cMenu menu;
  menu.Record().chapterEntry = 0;
  EXPECT_EQ(menu.BuildMissionList(36, 125), 1);
  ASSERT_EQ(menu.scrollList.entries.count, 2);
  EXPECT_STREQ(menu.scrollList.entries[0].text, "\x85Mission 0");
  EXPECT_STREQ(menu.scrollList.entries[1].text, " Mission 1");
  EXPECT_EQ(menu.scrollList.entries[1].value, 1);

  gPlayerStatus.SetMissionDone(0, 1, 1);
  EXPECT_EQ(menu.BuildMissionList(36, 125), 2);
  EXPECT_EQ(menu.scrollList.entries.count, 3);

  menu.Record().chapterEntry = 1;
  EXPECT_EQ(menu.BuildMissionList(36, 125), -1);
  EXPECT_EQ(menu.scrollList.entries.count, 0);

  gPlayerStatus = cPlayerStatus();
  ClearCampaignTables();
}

}  // namespace
