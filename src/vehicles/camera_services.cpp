// Stand-in: the camera keeps its type and parameters. Until the camera unit
// lands it looks at its target (or the level's start) from behind and above
// once per steer step, so that a started level shows its streets.
#include <cmath>

#include "vehicles/vehicle_services.h"
#include "world/game.h"

cCamera gCamera;

namespace {
cGameCell* gStandInTarget = nullptr;
cVector gStandInFixed;
bool gStandInHasFixed = false;
}  // namespace

void cCamera::SetViewMatrix(cMatrix*) {}
void cCamera::SetType(int cameraType) {
  type = cameraType;
  if (cameraType == 2 || cameraType == 3) {
    distance = 9500.0f;
    height = 2000.0f;
  }
}
void cCamera::SetTarget(cGameCell* cell) { gStandInTarget = cell; }
void cCamera::SetFixedPosition(const cVector& position) {
  gStandInFixed = position;
  gStandInHasFixed = true;
  PlaceStandInCamera();
}

void PlaceStandInCamera() {
  if (gCamera.type == 7) return;  // a path shot moves the camera itself
  cMatrix base = gLevel != nullptr ? gLevel->playerStart : gIdentityMatrix;
  if (gStandInTarget != nullptr) base = gStandInTarget->GetMatrix();
  cVector eye;
  cVector look = base.t;
  if (gCamera.type == 6 && gStandInHasFixed) {
    eye = gStandInFixed;
  } else {
    eye = base.t.Plus(base.TransformVector(0.0f, gCamera.height * 2.0f, -gCamera.distance));
    look = base.t.Plus(base.TransformVector(0.0f, gCamera.height, 0.0f));
  }
  cVector forward = look.Minus(eye);
  const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
  if (length <= 0.0f) return;
  forward = forward.Times(1.0f / length);
  cMatrix m;
  m.SetDirection(forward);
  m.t = eye;
  gCameraMatrix = m;
  gCameraPosition = eye;
}
