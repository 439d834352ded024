#pragma once
// What the shell uses of the level editor. While the editor runs, the frame
// step reads the widget kit's gWidgetMouseTaken and gWidgetMouseOver
// (widgets/widget.h) to leave the global keys to a widget that has the mouse.
#include <cstdint>

#include "vehicles/vehicle_services.h"

// The editor's steer object; steer kind 0, so no flares and a still level.
class cMenuSteer : public cSteer {
 public:
  cMenuSteer() { steerKind = 0; }
  void Init() override;
  void Compute(float frameTime) override;
};

// Takes all level cells as the unchanged baseline.
void ResetChangedList();
