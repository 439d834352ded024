// Stand-in: the camera keeps its type and parameters and moves nothing.
#include "vehicles/vehicle_services.h"

cCamera gCamera;

void cCamera::SetViewMatrix(cMatrix*) {}
void cCamera::SetType(int cameraType) {
  type = cameraType;
  if (cameraType == 2 || cameraType == 3) {
    distance = 9500.0f;
    height = 2000.0f;
  }
}
void cCamera::SetTarget(cGameCell*) {}
void cCamera::SetFixedPosition(const cVector&) {}
