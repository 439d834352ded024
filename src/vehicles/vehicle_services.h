#pragma once
// What the shell, the world and the physics callbacks use of the vehicles,
// the AI, the camera and the replay. Pointers to records of other libraries
// are forward-declared here; their owners define them.
#include <cstdint>
#include <vector>

#include "core/containers.h"
#include "core/math.h"
#include "vehicles/car_settings.h"
#include "vehicles/game_camera.h"
#include "vehicles/game_steer.h"
#include "vehicles/replay.h"
#include "world/path.h"

class cGameCell;
struct TAMotion_MoveEvent;
struct TAMotion_FragmentEvent;
struct TAMotion_WorldQuery;
struct TAMotion_ContactEvent;
struct TAMotion_Impulse;

void KI_Init();
void KI_Simulate(float frameTime);
void KI_AddPathToSectors(cPath* path, int pathKind);
int KI_GetSectorWaypointCount(int sectorX, int sectorZ, int pathKind);
// Null outside the grid or the list.
cPathPoint* KI_GetSectorWaypoint(int sectorX, int sectorZ, int pathKind, int index);
void KI_ResetCarsToStart();
void KI_DrawCarFlares(float frameTime);

// The AI's actor records. Each Add makes a record for a cell placed by the
// population and gives its index (-1: none made); the Place calls put it on
// a waypoint or path point and give 1 when it went there.
enum KI_ActorKind { kActorEnemy, kActorTraffic, kActorTransport, kActorPedestrian, kActorCop, kActorKinds };
class cCarCell;
class cManCell;
int KI_AddTrafficCar(cCarCell* cell, int state, int pathKind);
int KI_PlaceOnWaypoint(int record, int sectorX, int sectorZ, int pathKind, int waypoint);
int KI_AddTransportCar(cCarCell* cell, int state, cPath* path, int pathKind);
void KI_PlaceOnPath(int record, int point);
int KI_AddPedestrian(cManCell* cell, int kind, int state);
int KI_StartWalk(int record, int sectorX, int sectorZ, int waypoint);
// Behaviour 9 (mode 0) and 10 (mode 39) objects; a mode-0 machine whose type
// spins starts moving (38). The record index, -1 when none (its type is in no
// machine section of KI.ini).
int KI_AddMachine(cGameCell* cell, int mode);
void KI_SetPlayerCar(cCarCell* cell);
int KI_ActorCount(int kind);
cGameCell* KI_ActorCell(int kind, int index);
// The records are forgotten (their memory stays).
void KI_ForgetActors(int kind);
// The records and their memory go (a new physics world).
void KI_DeleteActors(int kind);

// Starts at 0.525; LoadAllLevels scales it by the SteerSensivity factor.
extern float gSteeringFactor;


// Physics callbacks; the user pointer of every body is a cGameCell.
void OnBodyMoved(const TAMotion_MoveEvent* event);
void OnBodyUnlocked(const TAMotion_FragmentEvent* event);
void OnBodyBroken(const TAMotion_FragmentEvent* event);
void QueryWorldTriangles(TAMotion_WorldQuery* query);
void OnObjectContact(const TAMotion_ContactEvent* event);
void OnWorldContact(const TAMotion_ContactEvent* event);
// The engine's impulse list of one step.
void OnContactImpulse(const std::vector<TAMotion_Impulse>* impulses);
