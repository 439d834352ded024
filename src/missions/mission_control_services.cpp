// Stand-in: a mission starts whenever an id is given and does nothing per frame.
#include "missions/mission_services.h"

cMission* gMission = nullptr;

void cMission::Compute(float) {}
void cMission::SetResult() {}

int InitMission(int, const char* missionId) { return missionId != nullptr && missionId[0] != '\0' ? 1 : 0; }
void ExitMission() { gMission = nullptr; }

void LoadPlayer() {}
void LoadEnemies() {}
void LoadCops() {}
void LoadGoals3DOFile() {}
