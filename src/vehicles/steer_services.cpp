// Stand-in: the AI frame drives only the player's car; the rest of the AI does nothing yet.
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"

void KI_Init() {}
void KI_Simulate(float frameTime) { PlayerCarFrame(frameTime); }
void KI_AddPathToSectors(cPath*, int) {}
int KI_GetSectorWaypointCount(int, int, int) { return 0; }
KI_Waypoint* KI_GetSectorWaypoint(int, int, int, int) { return nullptr; }
void KI_ResetCarsToStart() {}
void KI_DrawCarFlares(float) {}
