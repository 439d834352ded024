// Stand-in: the game steer, its global keys and the AI do nothing yet.
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/level.h"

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

// Until the steer's camera step is built the view looks at the target (or the
// level's start) from behind and above, so that a started level shows its streets.
void PlaceStandInCamera() {
  if (gCamera.type == 7) return;  // a path shot moves the camera itself
  cMatrix base = gLevel != nullptr ? gLevel->playerStart : gIdentityMatrix;
  if (gCamera.target != nullptr) base = gCamera.target->GetMatrix();
  cVector eye;
  cVector look = base.t;
  if (gCamera.type == 6 && gCamera.HasFixedPosition()) {
    eye = gCamera.position;
  } else {
    eye = base.t.Plus(base.TransformVector(0.0f, gCamera.height * 2.0f, -gCamera.distance));
    look = base.t.Plus(base.TransformVector(0.0f, gCamera.height, 0.0f));
  }
  const cVector forward = look.Minus(eye);
  if (LengthSquared(forward) <= 0.0f) return;
  cMatrix m;
  m.SetDirection(forward);
  m.t = eye;
  gCameraMatrix = m;
  gCameraPosition = eye;
}

void KI_Init() {}
void KI_Simulate(float) {}
void KI_AddPathToSectors(cPath*, int) {}
int KI_GetSectorWaypointCount(int, int, int) { return 0; }
KI_Waypoint* KI_GetSectorWaypoint(int, int, int, int) { return nullptr; }
void KI_ResetCarsToStart() {}
void KI_DrawCarFlares(float) {}
