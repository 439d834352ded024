// Stand-in: the mission's cops get no AI yet; their cars stand where the
// mission put them.
#include "vehicles/vehicle_services.h"

int KI_AddCopCar(cCarCell*, int, float, int) { return -1; }
void KI_SetCopState(int, int) {}
