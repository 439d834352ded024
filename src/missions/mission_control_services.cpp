// Stand-in: a mission starts whenever an id is given, puts the level into
// the physics world with its traffic, pedestrians and physics objects, and
// does nothing per frame.
#include "missions/mission_services.h"
#include "vehicles/level_population.h"

cMission* gMission = nullptr;

void cMission::Compute(float) {}
void cMission::SetResult() {}

int InitMission(int, const char* missionId) {
  if (missionId == nullptr || missionId[0] == '\0') return 0;
  InitLevelPhysicsWorld();
  InitLevelPhysics(3);
  return 1;
}
void ExitMission() {
  ClearLevelActors();
  gMission = nullptr;
}

void LoadPlayer() {}
void LoadEnemies() {}
void LoadCops() {}
void LoadGoals3DOFile() {}
