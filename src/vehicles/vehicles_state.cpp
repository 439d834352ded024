#include "vehicles/vehicles_state.h"

#include "vehicles/ai_frame.h"
#include "vehicles/car_settings.h"
#include "vehicles/engine_sound.h"
#include "vehicles/player_car.h"
#include "vehicles/police_push.h"

std::int32_t gExtrasMask = 0;

void ResetVehiclesState() {
  gExtrasMask = 0;
  // The car's object and body belong to the level that just ended.
  gPlayerCar = cPlayerCar{};
  gPlayerCarState = cPlayerCarState{};
  gPlayerTiltCommand = 0;
  gPlayerHorizontalSpeed = 0;
  ResetPlayerCarWorld();
  gPlayerEngineSound = EngineSoundState{};
  gPolicePushTimer = 0;
  KI_Shutdown();
}

void RestoreBasicSettings() { gBasicSettings = kBasicSettingsDefault; }
