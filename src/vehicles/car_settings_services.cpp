// Stand-in: the car-settings and extras tables are empty, so no name is found.
#include "vehicles/vehicle_services.h"

int FindCarSettings(const char*) { return -1; }
int FindExtraSettings(const char*) { return -1; }
