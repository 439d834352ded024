#pragma once
// Putting a loaded level into the physics world and filling it with actors:
// bodies for the typed objects of the 3DO lists, the player's car, traffic,
// transports and pedestrians. The actors' records are the AI's (vehicle_services.h).
#include <cstdint>

#include "core/math.h"
#include "world/level.h"

class cPath;

constexpr std::int32_t kPathKindTraffic = 0;
constexpr std::int32_t kPathKindPeople = 8;
constexpr std::int32_t kPathKindFirstTransport = 9;
constexpr std::int32_t kPathKindLast = 15;

constexpr std::uint32_t kCellNoPhysics = 0x800000;
constexpr std::uint32_t kCellHasBody = 0x80000;
constexpr std::uint32_t kCellPlayerCar = 0x100000;
constexpr std::uint32_t kCellMachine = 0x20000;
constexpr std::uint32_t kCellExternMachine = 0x40000;

constexpr std::int32_t kTrafficCarState = 13;
constexpr std::int32_t kTransportCarState = 36;
constexpr std::int32_t kPedestrianState = 21;
constexpr std::int32_t kMaxCarCellsForTraffic = 1000;
constexpr std::int32_t kMaxPedestrianCells = 800;

// The player's car: the model and start matrix the mission chose.
extern char gPlayerCarName[32];

void InitLevelPhysicsWorld();
// flags: 1 traffic, 2 pedestrians; the game passes 3.
void InitLevelPhysics(int flags);
// The editor's variant of the physics-object passes (no lift, member matrices transposed).
void AddLevelPhysicsObjects();
// The editor start's traffic: the driver car, every record's cars in turn, pedestrians.
void PopulateEditorTraffic();
void ClearLevelActors();
// Rotation from the cell's node (its stored columns become the rows), position plus the offset.
void GetCellMatrix(const cGameCell& cell, cMatrix& out, float offsetX, float offsetY, float offsetZ);

// Cars per spread record: (percent x total, rounded) / 100; the spread is
// handed out one car per record and pass, so the models interleave. Returns
// the sum of the percentages (the callers warn when it is not 100).
int SpreadCounts(const std::int32_t* percents, int records, int total, std::int32_t* counts);

int AddTrafficCars(const char* model, const cMatrix* matrix, int pathKind);
int AddTransportCar(const char* model, const cMatrix* matrix, const char* pathName, int pathKind);
int AddPeople(const char* model, const cMatrix* matrix, int kind);
int AddManCell(const char* model, const cMatrix* matrix);
void AddPlayerCar();
cCarCell* AddMissionCar(const char* model, const cMatrix* matrix);
int SwapCarModel(cCarCell& cell, int flag);
// Loads the level's paths whose names start with the prefix and registers them under the kind.
void LoadPathsByPrefix(cLevel& level, const char* prefix, int pathKind);
