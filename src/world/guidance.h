#pragma once
// cLevel fields: arrow shown, current arrow, arrows (cMissionArrows); map
// scale x and z, map panel, map pixel factors, map centre, moving map on, map
// mode, map origin (cMovingMap); arrow mode, arrow keep visible, arrow
// target, arrow colour, arrow direction (cMissionArrows). The NavPoint graph
// and the route fields are cNavPoints (nav_points.h).
//
// How the level guides the player: the mission arrow drawn in front of the
// camera toward the current target, and the placement and scale of the HUD's
// moving map. The arrow cells themselves are level cells (list 12); this unit
// decides which one shows and how it is turned, the level applies it.
#include <cstdint>

#include "core/math.h"
#include "world/nav_points.h"

class cGameCell;

constexpr int kMissionArrowCount = 5;
// The arrow cells sit this far above and in front of the camera, in its frame.
constexpr float kMissionArrowHeight = 4000.0f;
constexpr float kMissionArrowAhead = 10000.0f;

struct cMissionArrows {
  std::int32_t shown = 0;  // arrows are drawn while non-zero (missions and steering set it)
  cGameCell* current = nullptr;
  cGameCell* arrows[kMissionArrowCount] = {};  // copies of "MissionArrow0" to "MissionArrow4"
  std::int32_t mode = 0;
  std::int32_t keepVisible = 0;
  cVector target;
  std::uint32_t colour = 0;  // ARGB, set by the missions
  cVector direction;         // smoothed, in world axes
};

struct cMovingMap {
  float scaleX = 0, scaleZ = 0;  // 1 / (maximum - minimum) in x and z
  float panel[4] = {};           // screen x, y, width, height
  float pixelFactors[4] = {};    // 165 / size x, 140 / size z, size x / 512, size z / 512
  float centre[2] = {};
  std::int32_t on = 0;
  std::int32_t mode = 0;  // set by the HUD
  float origin[2] = {};
};

// Makes arrow i for the guidance set-up: a copy of the level's Misc template
// of the given type appended to the arrow list (list 12) with the matrix as
// rotation, position and start matrix, hidden (cell flag 0x80). Null when
// the level has no template of that type.
using MissionArrowMaker = cGameCell* (*)(void* level, const char* typeName, const cMatrix& matrix);

// cLevel::InitGuidance: the five arrows (the caller has emptied list 12), the
// level folder's NavPoints and the moving map. hudMapX and hudMapY are the
// HUD's map corner. A missing arrow template or NavPoints file shows its
// message and ends the set-up there.
void InitGuidance(cMissionArrows& arrows, cNavPoints& navPoints, cMovingMap& map, const char* levelName,
                  const char* levelFolder, float hudMapX, float hudMapY, MissionArrowMaker makeArrow,
                  void* level);

// What SetMissionArrow does to the arrow cells.
struct cArrowAim {
  cGameCell* hide = nullptr;  // the arrow that was current: hidden
  cGameCell* show = nullptr;  // the new current arrow (the result of SetMissionArrow)
  std::int32_t visible = 0;   // 0: the new current arrow stays hidden (too far, or the HUD is off)
  cMatrix rotation;           // its new rotation, in the camera's frame
};

// SetMissionArrow(target, keep visible, by distance, mode) for the player car
// at playerPosition, seen through the camera matrix. Stores the mode, flag
// and target, picks the arrow (by distance: nearer targets get higher
// numbers) and smooths the direction.
cArrowAim AimMissionArrow(cMissionArrows& arrows, const cVector& target, int keepVisible, int byDistance,
                          int mode, const cVector& playerPosition, const cMatrix& camera, int hudOn);
