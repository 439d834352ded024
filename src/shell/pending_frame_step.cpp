// Minimal until the frame step lands: steps the steer with a fixed 1/60 s and draws nothing.
#include "shell/frame_step.h"
#include "vehicles/vehicle_services.h"

int MainRenderLoop(cGame&, int skipSteer) {
  if (skipSteer == 0 && steer != nullptr) steer->Compute(1.0f / 60.0f);
  return 0;
}
