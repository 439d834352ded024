// Stand-in: a mission starts whenever an id is given, puts the player's car
// (the menu's car) just above the level's origin, puts the level into the
// physics world with its traffic, pedestrians and physics objects, and does
// nothing per frame.
#include <cstdio>

#include "missions/mission_services.h"
#include "vehicles/car_settings.h"
#include "vehicles/game_camera.h"
#include "vehicles/level_population.h"
#include "world/game.h"

// The menu's car row lies above the missions; a test program without the
// menu has none and drives the direct start's car.
extern std::int32_t gMenuCarIndex __attribute__((weak));

cMission* gMission = nullptr;

void cMission::Compute(float) {}
void cMission::SetResult() {}

int InitMission(int, const char* missionId) {
  if (missionId == nullptr || missionId[0] == '\0') return 0;
  InitLevelPhysicsWorld();
  LoadPlayer();
  gCamera.ResetTargetCache();
  InitLevelPhysics(3);
  return 1;
}
void ExitMission() {
  ClearLevelActors();
  gMission = nullptr;
}

void LoadPlayer() {
  const CarSettings* row = CarSettingsAt(&gMenuCarIndex != nullptr ? gMenuCarIndex : FindCarSettings("BViper"));
  if (row == nullptr) return;
  std::snprintf(gPlayerCarName, sizeof gPlayerCarName, "%s", row->id);
  char scene[260];
  std::snprintf(scene, sizeof scene, "%.250s%s.3DI", Game.DRIVERsceneloadpath, row->id);
  cLevel& level = Game.level;
  level.InitDriverCars(scene);
  level.playerStart = gIdentityMatrix;
  level.playerStart.t = {0.0f, 3000.0f, 0.0f};
  AddPlayerCar();
}
void LoadEnemies() {}
void LoadCops() {}
void LoadGoals3DOFile() {}
