// Stand-in: the game steer, its global keys and the AI do nothing yet.
#include "vehicles/vehicle_services.h"

cSteer* steer = nullptr;
std::int32_t gGlobalKeysIntValue = 0;
float gGlobalKeysFloatValue = -1.0f;
float gSteeringFactor = 0.525f;

void cGameSteer::Compute(float frameTime) { PhysicSteer(frameTime); }
void AskGlobalKeys(cSteer*, float) {}
void PhysicSteer(float frameTime) {
  KI_Simulate(frameTime);
  PlaceStandInCamera();
}

void KI_Init() {}
void KI_Simulate(float) {}
void KI_AddPathToSectors(cPath*, int) {}
int KI_GetSectorWaypointCount(int, int, int) { return 0; }
KI_Waypoint* KI_GetSectorWaypoint(int, int, int, int) { return nullptr; }
void KI_ResetCarsToStart() {}
void KI_DrawCarFlares(float) {}
