/*
 * Prepares the mission arrows, nav points and HUD map for a level, then aims an arrow at a target
 * on request. InitGuidance has to run first, because AimMissionArrow picks from the arrow pointers
 * it fills and builds on the direction it clears. Aiming updates the arrow record and returns
 * which cells to hide, show and turn, leaving the cells to the caller.
 */
#include "world/guidance.h"

#include <cmath>

#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"

namespace {

constexpr float kMapPanelWidth = 165.0f;
constexpr float kMapPanelHeight = 140.0f;
constexpr float kMapPictureSize = 512.0f;
// Beyond this horizontal distance the arrow hides unless it is kept visible.
constexpr float kArrowHideDistance = 100000.0f;
// One step is about 117600 mm, so the farthest arrow is reached near 470 m.
constexpr float kArrowDistanceStep = 8.5e-6f;
constexpr float kArrowSmoothing = 0.8f;

// Levels whose map picture is offset from their NavPoints frame.
struct MapShift {
  const char* level;
  float x, z;
};
constexpr MapShift kMapShifts[] = {
    {"test", -7000, 0},           {"little1", -7000, 0},    {"little2", 0, -45000},
    {"downtown1", -10000, 10000}, {"downtown2", -10000, 0}, {"east2", -10000, 0},
};

}  // namespace

void InitGuidance(cMissionArrows& arrows, cNavPoints& navPoints, cMovingMap& map, const char* levelName,
                  const char* levelFolder, float hudMapX, float hudMapY, MissionArrowMaker makeArrow,
                  void* level) {
  navPoints.routeFrom = nullptr;
  arrows.keepVisible = 0;
  cMatrix arrowMatrix = gIdentityMatrix;
  arrowMatrix.t = {0, kMissionArrowHeight, kMissionArrowAhead};

  // Cleared before the making loop, which may return early: arrows not made are then null, not
  // leftovers of an earlier level.
  for (int i = 0; i < kMissionArrowCount; ++i) arrows.arrows[i] = nullptr;
  for (int i = 0; i < kMissionArrowCount; ++i) {
    char type[kNameSize];
    FormatName(type, "MissionArrow%ld", std::int32_t(i));
    arrows.arrows[i] = makeArrow(level, type, arrowMatrix);
    if (!arrows.arrows[i]) {
      ErrorDialog("MissionArrow%ld not in Goals File", std::int32_t(i));
      return;
    }
  }
  arrows.current = arrows.arrows[0];

  if (!navPoints.Load(levelFolder)) {
    ErrorDialog("Keine NavPoints gefunden!!");
    return;
  }
  map.on = crt::stricmp(levelName, "tutorial") == 0 ? 0 : 1;
  // The reader refuses a frame without extent, so these divisors are never zero.
  map.scaleX = 1.0f / (navPoints.mapMaximum.x - navPoints.mapMinimum.x);
  map.scaleZ = 1.0f / (navPoints.mapMaximum.z - navPoints.mapMinimum.z);
  // The scales are taken before this shift on purpose. It moves only the minimum, so an extent of
  // 100000 would otherwise count as 107000 after a shift of -7000.
  for (const MapShift& shift : kMapShifts)
    if (crt::stricmp(levelName, shift.level) == 0) {
      navPoints.mapMinimum.x += shift.x;
      navPoints.mapMinimum.z += shift.z;
    }

  const float x = hudMapX + 4, y = hudMapY + 4;
  map.panel[0] = x;
  map.panel[1] = y;
  map.panel[2] = kMapPanelWidth;
  map.panel[3] = kMapPanelHeight;
  map.centre[0] = x + kMapPanelWidth / 2;
  map.centre[1] = y + kMapPanelHeight / 2;
  map.mode = 0;
  map.pixelFactors[0] = kMapPanelWidth / navPoints.mapSize.x;
  map.pixelFactors[1] = kMapPanelHeight / navPoints.mapSize.z;
  map.pixelFactors[2] = navPoints.mapSize.x / kMapPictureSize;
  map.pixelFactors[3] = navPoints.mapSize.z / kMapPictureSize;
  map.origin[0] = x;
  map.origin[1] = y;
  arrows.direction = {0, 0, 0};
}

cArrowAim AimMissionArrow(cMissionArrows& arrows, const cVector& target, int keepVisible, int byDistance,
                          int mode, const cVector& playerPosition, const cMatrix& camera, int hudOn) {
  cVector v = target.Minus(playerPosition);
  arrows.mode = mode;
  arrows.keepVisible = keepVisible;
  arrows.target = target;
  cArrowAim aim;
  // Read before current is replaced; hide and show may be the same cell.
  aim.hide = arrows.current;

  int pick = kMissionArrowCount - 1;
  if (byDistance) {
    const float steps = std::sqrt(LengthSquared(v)) * kArrowDistanceStep;
    // Capping before the rounding keeps the index within the array. A target 250000 mm away gives
    // 2.125 steps, n = 2 and arrow 2; one close by gives arrow 4.
    const int n = steps >= 4 ? 4 : (steps > 0 ? int(std::lround(steps)) : 0);
    pick = kMissionArrowCount - 1 - n;
  }
  arrows.current = arrows.arrows[pick];
  aim.show = arrows.current;
  aim.visible = hudOn ? 1 : 0;
  // Height is ignored here. The test needs v at full length, so it must stay ahead of the
  // normalizing.
  if (!keepVisible && v.x * v.x + v.z * v.z > kArrowHideDistance * kArrowHideDistance) aim.visible = 0;

  I3D_kernels->I3D_normalize(v.x, v.y, v.z);
  // Old directions fade by 0.8 per call. The sum is not a unit vector: for a steady target it
  // settles at four times v.
  arrows.direction = v.Plus(arrows.direction).Times(kArrowSmoothing);
  // The arrow is placed in the camera's frame, so the world direction is turned into camera axes
  // first.
  const cVector inCamera =
      camera.TransformVectorInverse(arrows.direction.x, arrows.direction.y, arrows.direction.z);
  aim.rotation = gIdentityMatrix;
  aim.rotation.SetDirection(inCamera);
  return aim;
}
