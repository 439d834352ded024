#pragma once
// The mission's enemy racers: the mission loader fills the records (car
// model, start matrix, path, top speed in km/h) and AddEnemyCar makes one
// racer per record, in order, numbered from 1; racer n drives the paths of
// kind n.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"

struct cEnemyRecord {
  std::int32_t netId = 0;
  std::int32_t reserved = 0;
  char carName[32] = {};
  cMatrix start = gIdentityMatrix;
  char pathName[32] = {};
  float topSpeed = 0;  // km/h; 0 keeps the car-settings row's
};
extern cGrowArray<cEnemyRecord> gEnemyRecords;

// The racers made (appended to gEnemyCars); the list ends at the first record
// whose model is not loaded, whose path is missing ("AddEnemyCar: Path '%s'
// not found") or past the car limit.
int AddEnemyCar(int state);
