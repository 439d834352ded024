// Minimal until the engine's camera lands: keeps the camera and nothing reads it.
#include "shell/pending_engine.h"

#include <cstring>

namespace {
float gPendingCameraPosition[3];
float gPendingCameraRotation[9];
}  // namespace

void E3D_set_camera(const float position[3], const float rotation[9]) {
  std::memcpy(gPendingCameraPosition, position, sizeof gPendingCameraPosition);
  std::memcpy(gPendingCameraRotation, rotation, sizeof gPendingCameraRotation);
}
