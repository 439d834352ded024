// The menu's selection and the path file's mission folders, which the game
// takes from the menu and the shell.
#include "missions/mission_links.h"

std::int32_t gMenuResult = 0;
std::int32_t gMenuCarIndex = 0;
std::int32_t gMenuChapterIndex = 0;
std::int32_t gMenuMissionIndex = 0;
char InternMissionPath[260] = "Data\\Missions\\Intern\\";
char MissionPath[260] = "Missions\\";
