#pragma once
// What a mission start reads of the layers above the missions: the menu's
// selection and the mission folders of the path file. They are defined there
// (menu/menu.h, shell/zul.h); the missions' test program defines its own.
#include <cstdint>

extern std::int32_t gMenuResult;        // 4: a championship race
extern std::int32_t gMenuCarIndex;      // row of the car-settings table
extern std::int32_t gMenuChapterIndex;  // campaign chapter entry, -1 none
extern std::int32_t gMenuMissionIndex;  // mission within it, -1 none

extern char InternMissionPath[260];
extern char MissionPath[260];

constexpr std::int32_t kMenuResultChampionship = 4;
