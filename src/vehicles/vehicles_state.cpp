#include "vehicles/vehicles_state.h"

#include "vehicles/car_settings.h"

std::int32_t gExtrasMask = 0;

void ResetVehiclesState() { gExtrasMask = 0; }

void RestoreBasicSettings() { gBasicSettings = kBasicSettingsDefault; }
