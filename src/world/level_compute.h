#pragma once
// What the level's compute and drawing steps read of the layers above the
// world each frame (the steer, the camera, the mission, the enemy cars).
// The frame step fills it before cLevel::compute; tests set it directly.
#include <cstdint>

#include "world/level.h"

constexpr int kMaxTrailCars = 6;

struct cLevelFrameInputs {
  // The current steer is the game's (steer kind 1): weather, animations' paths, trails.
  std::int32_t gameSteer = 0;
  // Game state 4 with the game steer and no recovery running: the player cell
  // is hidden while the camera is the inside view (playerInsideView).
  std::int32_t playerViewFollowsCamera = 0;
  std::int32_t playerInsideView = 0;
  // The running mission's two cell lists and its marker list (null: none).
  cGameCellList* missionCells[2] = {};
  cGameCellList* missionMarkers = nullptr;
  std::int32_t missionMarkerIndex = 0;
  std::int32_t missionShowsMarkers = 0;
  std::int32_t markerSetting = 0;  // 0 off, 1 all, 2 without kCellMarkerLeftOut cells
  // Enemy car cells whose trails the compute step draws.
  cGameCell* trailCars[kMaxTrailCars] = {};
  std::int32_t trailCarCount = 0;
};
extern cLevelFrameInputs gLevelFrame;

constexpr std::uint32_t kCellMarkerLeftOut = 0x2000000;
constexpr int kMarkersShown = 48;

// Direction of dove k of a slot (its place modulo the rows of the table).
cVector DoveDirection(int k);
// The axial vector of (after - before) x before transposed over dt: the
// angular velocity that turns one rotation into the other.
cVector AngularVelocity(const cMatrix& before, const cMatrix& after, float dt);
// A RotationPan's angle at phase s in [0, 1]: from start over the shorter
// way round the circle when end is below start.
float PanAngle(float start, float end, float s);
