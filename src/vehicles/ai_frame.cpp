/*
 * Holds the computer-driven objects of a level and runs them frame by frame. KI_Init empties the
 * records, sizes the sector grid and reads the level's settings; then paths are registered in the
 * grid, and the add functions create records that the placing functions address by index.
 * KI_Simulate refreshes the focus and the traffic clock before it moves the player, racers, cops
 * and the rest, so all of them work with the same frame's values. KI_DrawCarFlares handles the
 * lights in a separate call. Grid cells and game cells hold plain pointers to waypoints and
 * records that are owned elsewhere.
 */
#include "vehicles/ai_frame.h"

#include <cmath>
#include <string>

#include "base/config.h"
#include "base/game_state.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/sound_interface.h"
#include "physics/tamotion.h"
#include "vehicles/ai_settings.h"
#include "vehicles/cops.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/machines.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/player_car.h"
#include "vehicles/traffic.h"
#include "vehicles/vehicle_services.h"
#include "world/flares.h"
#include "world/game.h"
#include "world/object_lists_3do.h"
#include "world/path.h"
#include "world/world_state.h"

// These lists own their records. Each record is a separate heap object, so the aiRecord pointer
// kept in a game cell stays valid when the list grows.
std::vector<std::unique_ptr<cTrafficCar>> gTrafficCars;
std::vector<std::unique_ptr<cTransportCar>> gTransportCars;
std::vector<std::unique_ptr<cPedestrian>> gPedestrians;
std::vector<std::unique_ptr<cMachine>> gMachines;
std::vector<cKISectorCell> gKISectorGrid;
std::int32_t gKIGridColumns = 0, gKIGridRows = 0;
KITrafficStep gTrafficStep[kSpeedClasses];
KISector gFocusSector;
cVector gFocusPosition;
KIDodgeSlot gDodgeSlots[kDodgeSlots];
std::int32_t gCarSmokeCount = 0;
std::int32_t gTrafficEvade = 0;
void* gCopAlarm = nullptr;
cGameCellList gParkBoxes;
cCarCell* gKIPlayerCell = nullptr;

namespace {

cKISectorCell* GridCell(int x, int z) {
  // Both coordinates are tested by themselves because the flat index would hide an overrun: with
  // 10 columns, (10, 0) gives index 10, which is the cell (0, 1).
  if (x < 0 || z < 0 || x >= gKIGridColumns || z >= gKIGridRows) return nullptr;
  const std::size_t i = std::size_t(x) + std::size_t(gKIGridColumns) * std::size_t(z);
  return i < gKISectorGrid.size() ? &gKISectorGrid[i] : nullptr;
}

bool ValidKind(int kind) { return kind >= 0 && kind < kPathKinds; }

// Copies the step intervals out of gKISettings, so it has to run after ReadKIIni. Class 0 is fast,
// 1 medium and 2 slow.
void ResetPerLevelRecords() {
  const KITrafficSettings& t = gKISettings.traffic;
  const float intervals[kSpeedClasses] = {t.speedFast, t.speedMedium, t.speedSlow};
  for (int c = 0; c < kSpeedClasses; ++c) {
    gTrafficStep[c] = KITrafficStep{};
    gTrafficStep[c].interval = intervals[c];
  }
  for (KIDodgeSlot& s : gDodgeSlots) s = KIDodgeSlot{};
  gCarSmokeCount = 0;
  gParkBoxes.cells.count = 0;
}

// The park boxes as the player car reads them.
std::vector<const cGameCell*> gParkBoxPointers;

// Hands the player car raw pointers to the loaded boxes. It must be called again after the boxes
// change, since both the box array and the pointer list may move when they grow.
void PublishParkBoxes() {
  gParkBoxPointers.clear();
  for (int i = 0; i < gParkBoxes.cells.count; ++i) gParkBoxPointers.push_back(&gParkBoxes.cells[i]);
  gPlayerCarWorld.parkBoxes = gParkBoxPointers.empty() ? nullptr : gParkBoxPointers.data();
  gPlayerCarWorld.parkBoxCount = std::int32_t(gParkBoxPointers.size());
}

// Without the file the settings keep the values they already had, and the level still starts after
// the message.
void ReadKIIni() {
  char path[kFilePathSize];
  crt::snprintf(path, sizeof path, "%sKI.ini", Game.level.levelFolder);
  cParseText ini;
  if (!cFile::FileExist(path, 1) || !ini.ReadFile(path, -1, 1)) {
    ErrorDialog("KI.ini not found");
    return;
  }
  std::string missing;
  int count = 0;
  ReadKISettings(ini, gKISettings, &missing, &count);
  // One message names the missing keys, not one box per lookup.
  if (count > 0) ErrorDialog("KI.ini: %ld keys missing, their defaults are used: %s", long(count), missing.c_str());
}

// The file is optional: a level without it simply has no park boxes, and no message appears.
void LoadParkBoxes() {
  char path[kFilePathSize];
  crt::snprintf(path, sizeof path, "%sParkbox.3do", Game.level.levelFolder);
  if (cFile::FileExist(path, 1)) Load3DOObjects(gParkBoxes, Game.level.miscTemplates, path, 0);
}

// Returns null for an index outside the list, so a -1 from a failed add can be passed on to the
// placing functions.
template <class T>
T* Record(std::vector<std::unique_ptr<T>>& list, int i) {
  return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)].get() : nullptr;
}

// The returned index stays good until the list is cleared, because records are only added at the
// end.
template <class T>
int Append(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> r) {
  list.push_back(std::move(r));
  return int(list.size()) - 1;
}

void RunDodgeSlots() {
  for (int k = 0; k < kDodgeSlots; ++k) {
    KIDodgeSlot& s = gDodgeSlots[k];
    if (s.object == nullptr) continue;
    const std::int32_t body = s.object->body;
    // The push goes on while the flare is being ended too, until the slot is emptied.
    TAMotion_AddLocalTorque(body, {0, float(s.lateral) * 1000.0f, float(s.lateral) * 1000.0f});
    TAMotion_AddLocalForceAtLocalPoint(body, {0, 0, -5}, {0, float(s.vertical) * 1000.0f, 0});
    // The countdown runs in calls, not seconds. A start value of 2 gives two calls with flare and
    // horn; the third reaches -1 and asks for the flare's end, and the slot is freed only once
    // DrawBodyFlare returns 0.
    if (--s.countdown < 0) {
      if (DrawBodyFlare(*s.object, s.flareSize, 0) == 0) s = KIDodgeSlot{};
    } else {
      DrawBodyFlare(*s.object, s.flareSize, 1);
      cSound& horn = gHornSounds[k];
      if (gSoundInterface.EffectsActive() && horn.Loaded()) {
        // The sound is started only when it is silent, but its position and velocity follow the
        // object on each call.
        if (!horn.IsPlaying(0)) horn.Play(0, 0);
        cVector velocity;
        TAMotion_GetVelocity(body, velocity);
        horn.SetPosition(0, s.object->Position(), velocity, 0);
      }
    }
  }
}

// A car's head and back lights: its rotation, its position, its nose.
void CarLightFlares(const cGameCell& cell, const cMatrix& rotation, const cVector& position, const cVector& nose,
                    float* smoothed, int lightMode) {
  if (cell.typeRecord == nullptr || cell.type == -1) return;
  cCarLightSource car;
  car.body = rotation;
  // The position travels in shift, so the matrix must carry the rotation alone.
  car.body.t = {};
  car.shift = position;
  car.axis = nose;
  car.smoothed = smoothed;
  DrawCarLightFlares(car, cell.typeRecord->frontLights, cell.typeRecord->backLights, lightMode);
}

// A null cell counts as not visible, so callers need no test of their own.
bool Visible(const cGameCell* cell) { return cell != nullptr && (cell->flags & kCellHidden) == 0; }

void PlayerAndRacerFlares() {
  const cPlayerCar& player = gPlayerCar;
  const cPlayerCarState& p = gPlayerCarState;
  // A wreck of kind 2 with turbo fuel left shows its lights even from the inside camera or with
  // its object hidden.
  const bool wreckLights = player.state == kCarWrecked && player.wreckKind == 2 && player.turboFuel > 0;
  if (player.object != nullptr && ((gCamera.type != kCameraInside && Visible(player.object)) || wreckLights))
    CarLightFlares(*player.object, p.rotation, p.position, p.forward, gPlayerCar.flareValues, player.brakeLights);
  for (auto& car : gEnemyCars) {
    if (!Visible(car->cell)) continue;
    cMatrix m;
    TAMotion_GetMatrix(car->body, m);
    // The nose is the body's local direction (0, 0, -1) in world space. The lights' position is
    // then taken one such vector ahead of the body's own.
    const cVector nose = m.TransformVector(0, 0, -1);
    CarLightFlares(*car->cell, m, m.t.Plus(nose), nose, car->flareValues, car->brakeLight);
  }
}

}  // namespace

void KI_StepTrafficClock(float dt) {
  for (KITrafficStep& s : gTrafficStep) s.timer += dt;
  for (KITrafficStep& s : gTrafficStep) {
    s.advanced = 0;
    if (s.timer > s.interval) {
      // The phase starts at 0.5, so the first wrap comes on the third step: 0.7, 0.9, 1.1. Later
      // cycles start from 0.
      s.phase += 0.2f;
      if (s.phase >= 1.0f) {
        s.phase = 0;
        s.advanced = 1;
        s.occupantSlot = 1 - s.occupantSlot;
      }
      // Time beyond the interval is dropped, not carried over. With an interval of 0.1, a frame of
      // 0.35 still makes one step.
      s.timer = 0;
    }
  }
}

void KI_UpdateFocus() {
  TAMotion_GetFocusCentre(gFocusSector.x, gFocusSector.z);
  // The player car counts only when it has both a body and an object. Until then the cell given to
  // KI_SetPlayerCar serves, if that has a body.
  if (gPlayerCar.body >= 0 && gPlayerCar.object != nullptr)
    TAMotion_GetPosition(gPlayerCar.body, gFocusPosition);
  else if (gKIPlayerCell != nullptr && gKIPlayerCell->body >= 0)
    TAMotion_GetPosition(gKIPlayerCell->body, gFocusPosition);
  else if (gCamera.target != nullptr)
    gFocusPosition = gCamera.target->Position();
  else
    gFocusPosition = Game.level.playerStart.t;
}

void KI_WindGust(std::int32_t body) {
  // The remainder lies between 0 and 100, so a gWindGusts of 25 pushes on about a quarter of the
  // calls, 0 never pushes and 101 always does.
  if (body < 0 || crt::rand() % 101 >= gWindGusts) return;
  const int s = int(std::lround(gWindStrength));
  auto r = [s] { return float(RandomInt(-s, s)); };
  // Braces fix the order of evaluation, so the random numbers are drawn as x, y, z. A strength of
  // 3.6 rounds to 4 and sets the range for the point as well as the force.
  const cVector point{r(), r(), r()};
  const cVector force{r(), r(), r()};
  TAMotion_AddLocalForceAtLocalPoint(body, point, force);
}

// Keeps the target and the player car's alarm flag in step. Writing gCopAlarm directly would leave
// the flag stale.
void* SetCopAlarm(void* target) {
  gCopAlarm = target;
  gPlayerCarWorld.copAlarm = target != nullptr ? 1 : 0;
  return target;
}

// Call it once the level's folder, templates, sector size and sector counts are set, and before
// paths or actors are added, since it discards both.
void KI_Init() {
  gEnemyCars.clear();
  KI_ClearGates();
  gTrafficCars.clear();
  gTransportCars.clear();
  gPedestrians.clear();
  gMachines.clear();
  // Cleared before the resize below, because resize alone would keep the old cells with their
  // pointers to the last level's waypoints.
  gKISectorGrid.clear();
  SetCopAlarm(nullptr);
  KI_ResetCops();
  gKIPlayerCell = nullptr;
  gWakeMachine = WakeMachine;
  cLevel& level = Game.level;
  // Five sectors must span twice the far distance. A distance of 400, stored as 160000, needs
  // sectors of at least 160. This only warns, and the set-up goes on.
  if (5 * level.sectorSize < 2 * std::sqrt(gFarDistanceSq))
    ErrorBox("WARNUNG: Sektoren sind zu klein f\xfcr diese Detailsichtweite!");
  // A negative count becomes 0; cast to an unsigned size it would ask for an enormous grid.
  gKIGridColumns = level.sectorCountX > 0 ? level.sectorCountX : 0;
  gKIGridRows = level.sectorCountZ > 0 ? level.sectorCountZ : 0;
  gKISectorGrid.resize(std::size_t(gKIGridColumns) * std::size_t(gKIGridRows));
  ReadKIIni();
  // Even without a KI.ini nothing may point into the last level.
  ResetPerLevelRecords();
  // Has to follow the reset, which sets the box count to 0, and precede the publishing, which
  // takes the boxes' addresses.
  LoadParkBoxes();
  PublishParkBoxes();
  gTrafficEvade = 0;
}

void KI_Shutdown() {
  gEnemyCars.clear();
  KI_ClearGates();
  gTrafficCars.clear();
  gTransportCars.clear();
  gPedestrians.clear();
  gMachines.clear();
  gKISectorGrid.clear();
  // With both sizes at 0 each grid lookup returns null until the next KI_Init.
  gKIGridColumns = gKIGridRows = 0;
  for (KIDodgeSlot& s : gDodgeSlots) s = KIDodgeSlot{};
  gCarSmokeCount = 0;
  gTrafficEvade = 0;
  gKIPlayerCell = nullptr;
  gParkBoxes.cells.count = 0;
  SetCopAlarm(nullptr);
  KI_ResetCops();
}

void KI_AddPathToSectors(cPath* path, int pathKind) {
  if (path == nullptr || !ValidKind(pathKind)) return;
  for (int i = 0; i < path->control.count; ++i) {
    cPathPoint* p = path->control.At(i);
    p->owner = path;
    // -1 means that no body holds the place. Since registering clears both places, paths must be
    // added before cars are put on them.
    p->occupant[0] = p->occupant[1] = -1;
    // The physics answers the nearest edge cell for a point outside its
    // grid; such a point is not registered at all.
    const float s = Game.level.sectorSize;
    // Avoids a division by zero; the owner and occupants of the point are set all the same.
    if (s <= 0) continue;
    // The grid is centred on the origin. With 10 columns of size 100, x = -500 falls in column 0,
    // 0 in column 5 and 500 in column 10, which is rejected. Rounding down matters: -501 gives -1,
    // where a plain cast would give 0 and put the point in the edge cell.
    const double fx = std::floor((double(p->position.x) + gKIGridColumns * double(s) / 2) / s);
    const double fz = std::floor((double(p->position.z) + gKIGridRows * double(s) / 2) / s);
    // Compared as doubles, because converting a value too large for an int is undefined.
    if (fx < 0 || fz < 0 || fx >= gKIGridColumns || fz >= gKIGridRows) continue;
    if (cKISectorCell* cell = GridCell(int(fx), int(fz))) cell->lists[pathKind].Push(p);
  }
}

// Returns 0 for a sector outside the grid or a bad kind, so a loop over the waypoints just does
// not run.
int KI_GetSectorWaypointCount(int sectorX, int sectorZ, int pathKind) {
  const cKISectorCell* cell = GridCell(sectorX, sectorZ);
  return cell != nullptr && ValidKind(pathKind) ? cell->lists[pathKind].count : 0;
}

// The index counts within one sector and one path kind, in the order of registration.
cPathPoint* KI_GetSectorWaypoint(int sectorX, int sectorZ, int pathKind, int index) {
  cKISectorCell* cell = GridCell(sectorX, sectorZ);
  if (cell == nullptr || !ValidKind(pathKind) || index < 0 || index >= cell->lists[pathKind].count) return nullptr;
  return cell->lists[pathKind][index];
}

void KI_Simulate(float dt) {
  cLevel& level = Game.level;
  cPlayerCar& player = gPlayerCar;
  const bool playerBound = player.object != nullptr && player.body >= 0;
  if (playerBound) {
    // In these states the car is put back on its start every frame. This comes before the state is
    // read, so that the values read belong to the start position.
    if (gGameState == kGameStateDemoCamera || gGameState == kGameStateAttract || gGameState == kGameStateBenchmark)
      TAMotion_SetMatrix(player.body, level.playerStart);
    ReadPlayerCarState(player.body);
  }
  LogMessage("KI_Simulate:  1");
  LogMessage("KI_Simulate:  2");
  KI_UpdateFocus();
  LogMessage("KI_Simulate:  3");
  LogMessage("KI_Simulate:  4");
  // Advanced once before the actors move, so every car in this frame sees the same step flags.
  KI_StepTrafficClock(dt);
  LogMessage("KI_Simulate:  5");
  if (playerBound) {
    player.Step(dt);
    KI_WindGust(player.body);
    player.UpdateEngineSound();
  }
  LogMessage("KI_Simulate:  6");
  for (std::size_t k = 0; k < gEnemyCars.size(); ++k) {
    cEnemyCar& car = *gEnemyCars[k];
    car.Frame(dt);
    // Placed after Frame, so the sound follows the racer's new position; the list index selects
    // the sound.
    PlaceEnemyEngineSound(int(k), car.position, car.velocity);
  }
  LogMessage("KI_Simulate:  7");
  KI_SimulateCops(dt);
  LogMessage("KI_Simulate:  8");
  for (auto& car : gTrafficCars) car->Frame(dt);
  LogMessage("KI_Simulate:  9");
  for (auto& car : gTransportCars) car->Frame(dt);
  LogMessage("KI_Simulate:  10");
  for (auto& man : gPedestrians) man->Frame(dt);
  for (auto& machine : gMachines) machine->Frame();
  LogMessage("KI_Simulate:  OK");
}

void KI_DrawCarFlares(float dt) {
  if (Game.level.carLights) PlayerAndRacerFlares();
  // The cops' lights blink even where the level has no car lights.
  KI_DrawCopFlashLights(dt);
  // The slots' forces and countdown run from here rather than from KI_Simulate, so they advance
  // once per call and only on levels with car lights.
  if (Game.level.carLights) RunDodgeSlots();
}

void KI_ResetCarsToStart() {
  cPlayerCar& player = gPlayerCar;
  // Without a player body the racers are not reset either.
  if (player.body < 0) return;
  TAMotion_StopBody(player.body);
  TAMotion_SetMatrix(player.body, Game.level.playerStart);
  // Each racer goes back to where its cell was placed.
  for (auto& car : gEnemyCars) {
    if (car->cell == nullptr) continue;
    TAMotion_StopBody(car->body);
    TAMotion_SetMatrix(car->body, car->cell->startMatrix);
    // The body and the sector fields are moved to the start place before the nearest waypoint is
    // looked up.
    TAMotion_GetSectorAt(car->cell->startMatrix.t, car->sectorX, car->sectorZ);
    car->FindNearestWaypoint(0);
  }
}

// The population's seams.

int KI_AddTrafficCar(cCarCell* cell, int state, int pathKind) {
  auto car = std::make_unique<cTrafficCar>();
  car->Init(state, cell, 0);
  car->pathKind = pathKind;
  // The pointer is taken before the move below, which leaves car empty. The record itself stays at
  // the same address.
  if (cell != nullptr) cell->aiRecord = car.get();
  return Append(gTrafficCars, std::move(car));
}

int KI_PlaceOnWaypoint(int record, int sectorX, int sectorZ, int pathKind, int waypoint) {
  cTrafficCar* car = Record(gTrafficCars, record);
  cPathPoint* w = KI_GetSectorWaypoint(sectorX, sectorZ, pathKind, waypoint);
  if (car == nullptr || w == nullptr) return 0;
  // Cars may be placed before KI_Simulate has run, so the focus is brought up to date first.
  KI_UpdateFocus();
  if (!car->PlaceOnWaypoint(w)) return 0;
  // Marked only after the placing has succeeded, so a refused car does not block the waypoint.
  w->occupant[0] = car->body;
  w->occupant[1] = -1;
  return 1;
}

int KI_AddTransportCar(cCarCell* cell, int state, cPath* path, int pathKind) {
  auto car = std::make_unique<cTransportCar>();
  car->Init(state, cell, 0);
  // Must be set before KI_PlaceOnPath, which does nothing for a record without a path.
  car->path = path;
  car->pathKind = pathKind;
  if (cell != nullptr) cell->aiRecord = car.get();
  return Append(gTransportCars, std::move(car));
}

// Here the point is an index into the path's own control points, so points left out of the sector
// grid can be used as well.
void KI_PlaceOnPath(int record, int point) {
  cTransportCar* car = Record(gTransportCars, record);
  if (car == nullptr || car->path == nullptr || point < 0 || point >= car->path->control.count) return;
  cPathPoint* w = car->path->control.At(point);
  car->PlaceOnPath(w);
  w->occupant[0] = car->body;
  w->occupant[1] = -1;
}

int KI_AddPedestrian(cManCell* cell, int kind, int state) {
  auto man = std::make_unique<cPedestrian>();
  man->Init(state, cell);
  const char* name = cell != nullptr ? cell->TypeName() : nullptr;
  // A nonzero kind is enough. Otherwise the type name must begin with woman in any case: Woman03
  // matches, oldwoman does not.
  man->woman = kind != 0 || (name != nullptr && crt::strnicmp(name, "woman", 5) == 0);
  if (cell != nullptr) cell->aiRecord = man.get();
  return Append(gPedestrians, std::move(man));
}

int KI_StartWalk(int record, int sectorX, int sectorZ, int waypoint) {
  cPedestrian* man = Record(gPedestrians, record);
  cPathPoint* w = KI_GetSectorWaypoint(sectorX, sectorZ, kPathKindPedestrians, waypoint);
  if (man == nullptr || w == nullptr) return 0;
  man->StartWalk(w);
  // Success is read from the state that StartWalk leaves behind.
  return man->state == kStatePedestrianWalking ? 1 : 0;
}

int KI_AddMachine(cGameCell* cell, int mode) {
  auto machine = std::make_unique<cMachine>();
  // Any mode other than passive is treated as 0.
  const int state = mode == kStateMachinePassive ? kStateMachinePassive : 0;
  // On failure the new record is destroyed, and neither the list nor the cell's aiRecord has been
  // touched.
  if (!machine->Init(state, cell)) return -1;
  // A machine with a rotation starts moving at once, unless it was added as passive.
  if (state == 0 && LengthSquared(machine->rotation) > 0) machine->state = kStateMachineMoving;
  if (cell != nullptr) {
    machine->home = cell->Position();
    cell->aiRecord = machine.get();
  }
  return Append(gMachines, std::move(machine));
}

void KI_SetPlayerCar(cCarCell* cell) { gKIPlayerCell = cell; }

// Machines are not counted here; a kind without a case gives 0.
int KI_ActorCount(int kind) {
  switch (kind) {
    case kActorEnemy: return int(gEnemyCars.size());
    case kActorTraffic: return int(gTrafficCars.size());
    case kActorTransport: return int(gTransportCars.size());
    case kActorPedestrian: return int(gPedestrians.size());
    case kActorCop: return int(gKICopCars.size());
    default: return 0;
  }
}

cGameCell* KI_ActorCell(int kind, int index) {
  // An unknown kind has a count of 0, so this test rejects it too, and the cases below can index
  // directly.
  if (index < 0 || index >= KI_ActorCount(kind)) return nullptr;
  switch (kind) {
    case kActorEnemy: return gEnemyCars[std::size_t(index)]->cell;
    case kActorTraffic: return gTrafficCars[std::size_t(index)]->cell;
    case kActorTransport: return gTransportCars[std::size_t(index)]->cell;
    case kActorPedestrian: return gPedestrians[std::size_t(index)]->cell;
    case kActorCop: return gKICopCars[std::size_t(index)]->cell;
    default: return nullptr;
  }
}

// Destroys the records but not their cells. The cells' aiRecord pointers are not reset here and
// must not be followed afterwards.
void KI_ForgetActors(int kind) {
  switch (kind) {
    case kActorEnemy: gEnemyCars.clear(); break;
    case kActorTraffic: gTrafficCars.clear(); break;
    case kActorTransport: gTransportCars.clear(); break;
    case kActorPedestrian: gPedestrians.clear(); break;
    case kActorCop: KI_ForgetCops(); break;
    default: break;
  }
}

// Clearing a vector keeps its storage, so these three are also asked to give it back. Racers and
// cops are only forgotten.
void KI_DeleteActors(int kind) {
  KI_ForgetActors(kind);
  if (kind == kActorTraffic) gTrafficCars.shrink_to_fit();
  if (kind == kActorTransport) gTransportCars.shrink_to_fit();
  if (kind == kActorPedestrian) gPedestrians.shrink_to_fit();
}
