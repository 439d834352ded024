/*
 * Turns the mission's enemy records into racers: the record's model cell is copied into the
 * level's car list, placed at the start matrix and given a physics body, and only then handed to
 * the AI. The AI record that comes back is filled with the path, axes and speed from the same
 * mission record, and the path is entered in the sectors under the racer's number.
 */
#include "vehicles/mission_enemies.h"

#include "core/report.h"
#include "physics/tamotion.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/level_population.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/path.h"

cGrowArray<cEnemyRecord> gEnemyRecords;

int AddEnemyCar(int state) {
  LogMessage("InitLevelPhysics:  AddEnemyCar");
  cLevel& level = Game.level;
  int made = 0;
  for (int i = 0; i < gEnemyRecords.count; ++i) {
    const cEnemyRecord& record = gEnemyRecords.data[i];
    const int number = i + 1;
    const cCarCell* model = level.carModels.CellByTypeName(record.carName);
    // Stopping here instead of skipping keeps the numbers 1 to n without a gap.
    if (model == nullptr) break;
    if (level.cars.cells.count >= kMaxCarCellsForTraffic) {
      ErrorDialog("Error: Maximum of %ld Cars reached", long(kMaxCarCellsForTraffic));
      break;
    }
    // The path is looked up first, so a missing one leaves no cell behind.
    cPath* path = level.FindPath(record.pathName, 0);
    if (path == nullptr) {
      ErrorDialog("AddEnemyCar: Path '%s' not found", record.pathName);
      break;
    }
    cCarCell* cell = level.cars.cells.PushBlank();
    if (cell == nullptr) break;
    *cell = *model;
    cell->SetRotation(record.start);
    cell->startMatrix = record.start;
    cell->SetPosition(record.start.t.x, record.start.t.y, record.start.t.z);
    const int body = TAMotion_CreateBody(cell, record.start, model->TypeName(), -1);
    cell->body = body;
    // Flags can only be added after the copy from the model, which overwrites the whole cell.
    cell->flags |= kCellHasBody | kCellEnemyRacer;
    const int index = KI_AddEnemyCar(cell, state, number);
    if (index < 0) {
      cell->aiRecord = nullptr;
      break;
    }
    cell->Nr = index;
    cEnemyCar& car = *gEnemyCars[std::size_t(index)];
    car.path = path;
    car.rotation = record.start;
    car.rotation.t = {};
    car.position = record.start.t;
    // The nose is the negated third column, the right side the first: an identity start gives
    // forward (0, 0, -1) and right (1, 0, 0).
    car.forward = {-record.start.m[2], -record.start.m[5], -record.start.m[8]};
    car.right = {record.start.m[0], record.start.m[3], record.start.m[6]};
    if (record.topSpeed > 0) car.vmaxForward = record.topSpeed;
    KI_AddPathToSectors(path, number);
    TAMotion_GetSectorAt(record.start.t, car.sectorX, car.sectorZ);
    TAMotion_SetFlags(body, 0x1);
    TAMotion_SetFlags(body, 0x4);
    TAMotion_ClearFlags(body, 0x100);
    TAMotion_SetRestitution(body, 0.5f);
    ++made;
  }
  return made;
}
