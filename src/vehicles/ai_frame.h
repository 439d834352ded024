#pragma once
// The AI frame: the computer-driven objects of a level (enemy racers, cops,
// traffic, transports, pedestrians, machines), the sector grid through which
// cars find waypoints near the player, and the traffic step clock. All state
// is global and lives for the program; KI_Init resets it per level.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers.h"
#include "core/math.h"
#include "world/level.h"

struct cPathPoint;
class cPath;
class cTrafficCar;
class cTransportCar;
class cPedestrian;
class cMachine;

constexpr int kPathKinds = 16;
constexpr int kSpeedClasses = 3;
constexpr int kDodgeSlots = 3;
constexpr int kMaxCarSmoke = 8;

// One sector cell: a waypoint list per path kind.
struct cKISectorCell {
  cGrowArray<cPathPoint*> lists[kPathKinds];
};

// The step clock of one path speed class.
struct KITrafficStep {
  float timer = 0;
  float interval = 0;
  float phase = 0.5f;
  std::int32_t occupantSlot = 0;
  std::int32_t advanced = 0;  // 1 only in the frame in which the phase wrapped
};

struct KIDodgeSlot {
  cGameCell* object = nullptr;
  std::int32_t countdown = -1;
  std::int32_t flareSize = 0;
  std::int32_t lateral = 0;
  std::int32_t vertical = 1;
};

struct KISector {
  std::int32_t x = 0, z = 0;
};

extern std::vector<std::unique_ptr<cTrafficCar>> gTrafficCars;
extern std::vector<std::unique_ptr<cTransportCar>> gTransportCars;
extern std::vector<std::unique_ptr<cPedestrian>> gPedestrians;
extern std::vector<std::unique_ptr<cMachine>> gMachines;

extern std::vector<cKISectorCell> gKISectorGrid;  // index x + columns z
extern std::int32_t gKIGridColumns, gKIGridRows;
extern KITrafficStep gTrafficStep[kSpeedClasses];
extern KISector gFocusSector;
// The point the active area is measured from: the player's car, else the
// camera's followed object, else the level's player start.
extern cVector gFocusPosition;
extern KIDodgeSlot gDodgeSlots[kDodgeSlots];
extern std::int32_t gCarSmokeCount;
extern std::int32_t gTrafficEvade;  // 1 while the mission's shield timer runs
extern void* gCopAlarm;
extern cGameCellList gParkBoxes;
// The player's car cell as the population placed it.
extern cCarCell* gKIPlayerCell;

// The traffic step clock: advances every class by dt (at most one step per
// frame and class).
void KI_StepTrafficClock(float dt);
// gFocusSector and gFocusPosition from the physics focus and the player.
void KI_UpdateFocus();
// A random push on a body while a gust blows (level wind).
void KI_WindGust(std::int32_t body);
void* SetCopAlarm(void* target);
// Every record, the grid and the slots go (the end of a game, tests).
void KI_Shutdown();
