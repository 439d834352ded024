// The path file's mission folders, which the game takes from the shell.
#include "missions/mission_links.h"

char InternMissionPath[260] = "Data\\Missions\\Intern\\";
char MissionPath[260] = "Missions\\";
