#pragma once
// The demo camera of the attract game, the benchmark and the debug demo
// mode, the benchmark's camera paths, and what the frame step hands the level.
#include <cstdint>

#include "core/math.h"
#include "world/path.h"

class cGame;
class cGameCell;

constexpr int kMaxDemoPaths = 16;

struct cDemoCamera {
  cGameCell* target = nullptr;  // the filmed traffic car's cell, or none
  float shotDuration = 0.0f;
  cVector start, end;  // fixed shot, mm
  float pathPosition = 0.0f;  // seconds; negative: no path shot
  float pathSpeed = 80.0f;
  std::int32_t pathIndex = 0;
  float chaseDistance = 0.0f;
};
extern cDemoCamera gDemoCamera;

extern cPath gDemoPaths[kMaxDemoPaths];
extern std::int32_t gDemoPathCount;

// A traffic car the demo camera may film: it has a cell and is on a waypoint
// of a path that is not kind 2, visible, within the level's heights.
struct cDemoCandidate {
  cGameCell* cell;
  std::int32_t pathKind;
  std::int32_t state;
  std::int32_t sectorValid;
};
// The traffic cars offered to the demo camera (the vehicles fill it; empty
// until traffic exists, so the camera then follows the player's car).
extern cDemoCandidate* gDemoCandidates;
extern std::int32_t gDemoCandidateCount;

// Picks a new shot when the filmed car can no longer be used.
void CheckTrafficDemoCar();

// The steer, camera and mission values that the level's compute and drawing read.
void FillLevelFrameContext(cGame& game);

// 1 while the editor's widgets hold the keyboard or the mouse.
int EditorOwnsInput();
