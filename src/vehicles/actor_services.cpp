// Stand-in: the AI's actor records keep only their cells; nothing is placed
// on a waypoint or path and no pedestrian walks.
#include "core/containers.h"
#include "vehicles/vehicle_services.h"
#include "world/level.h"

namespace {
cGrowArray<cGameCell*> gActorCells[kActorKinds];
// Push is expected to return the new count. With 3 cells stored, a result of 4 yields index 3,
// while an unchanged 3 yields -1.
int Add(int kind, cGameCell* cell) {
  const int before = gActorCells[kind].count;
  return gActorCells[kind].Push(cell) == before ? -1 : before;
}
}  // namespace

int KI_AddTrafficCar(cCarCell* cell, int, int) { return Add(kActorTraffic, cell); }
int KI_PlaceOnWaypoint(int, int, int, int, int) { return 0; }
int KI_AddTransportCar(cCarCell* cell, int, cPath*, int) { return Add(kActorTransport, cell); }
void KI_PlaceOnPath(int, int) {}
int KI_AddPedestrian(cManCell* cell, int, int) { return Add(kActorPedestrian, cell); }
int KI_StartWalk(int, int, int, int) { return 0; }
int KI_AddMachine(cGameCell*, int) { return -1; }
void KI_SetPlayerCar(cCarCell*) {}
// An unknown kind counts as 0, which also makes KI_ActorCell return null before it indexes the
// lists.
int KI_ActorCount(int kind) { return kind >= 0 && kind < kActorKinds ? gActorCells[kind].count : 0; }
cGameCell* KI_ActorCell(int kind, int index) {
  return index >= 0 && index < KI_ActorCount(kind) ? gActorCells[kind][index] : nullptr;
}
// Only the count is reset here, while KI_DeleteActors puts a fresh array in place. Neither deletes
// the cells, which are held as plain pointers.
void KI_ForgetActors(int kind) {
  if (kind >= 0 && kind < kActorKinds) gActorCells[kind].count = 0;
}
void KI_DeleteActors(int kind) {
  if (kind >= 0 && kind < kActorKinds) gActorCells[kind] = cGrowArray<cGameCell*>();
}
