// Stand-in: the mission's enemy racers and cops get no AI yet; their cars
// stand where the mission put them.
#include "vehicles/vehicle_services.h"

cGrowArray<cEnemyRecord> gEnemyRecords;

int AddEnemyCar(int) { return 0; }
int KI_AddCopCar(cCarCell*, int, float, int) { return -1; }
void KI_SetCopState(int, int) {}
