/*
 * Chooses and moves the camera of the demo modes. PickDemoCamera sets up a shot: a recorded path,
 * a chase of a traffic car or of the player, or a place near a car; it also sets demoShotTimeLeft.
 * UpdateDemoCamera then places the path and fixed shots frame by frame, from the path position or
 * the time left, and CheckTrafficDemoCar cuts to a new shot when the target is no longer usable.
 * The shot lives in gDemoCamera and gCamera. The last two functions serve the frame loop instead.
 */
#include <cmath>

#include "core/utils.h"
#include "engine/collision_queries.h"
#include "editor/editor_services.h"
#include "physics/tamotion.h"
#include "shell/game_frame.h"
#include "vehicles/vehicle_services.h"
#include "widgets/widget.h"
#include "world/game.h"
#include "world/level_compute.h"

cDemoCamera gDemoCamera;
cPath gDemoPaths[kMaxDemoPaths];
std::int32_t gDemoPathCount = 0;
cDemoCandidate* gDemoCandidates = nullptr;
std::int32_t gDemoCandidateCount = 0;

namespace {

constexpr std::int32_t kStateOnWaypoint = 10;
constexpr std::int32_t kPathKindNotFilmed = 2;
constexpr float kHeightMargin = 20000.0f;

bool WithinHeights(const cGameCell& cell) {
  const cLevelIniLists& ini = Game.level.ini;
  const float y = cell.node.centre[1];
  return y >= ini.minHeight - kHeightMargin && y <= ini.maxHeight + kHeightMargin;
}

// The null test comes first because the later tests read through cell.
bool Usable(const cDemoCandidate& c) {
  return c.cell != nullptr && c.pathKind != kPathKindNotFilmed && c.state == kStateOnWaypoint &&
         c.sectorValid != 0 && !(c.cell->flags & kCellHidden) && WithinHeights(*c.cell);
}

const cDemoCandidate* TargetRecord() {
  for (int i = 0; i < gDemoCandidateCount; ++i)
    if (gDemoCandidates[i].cell == gDemoCamera.target) return &gDemoCandidates[i];
  return nullptr;
}

void ShowPlayer(bool shown) {
  cGameCell* player = Game.level.playerCell;
  if (player == nullptr) return;
  if (shown)
    player->flags &= ~kCellHidden;
  else
    player->flags |= kCellHidden;
}

// Does a box of 1 m half size around the camera touch the level?
bool CameraInsideLevel() {
  cLevel& level = Game.level;
  E3D_triangle found[4];
  const float at[3] = {gCameraMatrix.t.x, gCameraMatrix.t.y, gCameraMatrix.t.z};
  E3D_box_setup(at, 1000.0f, 4, found);
  int hits = E3D_box_collect_3di(&level.levelScene);
  // The loops stop at the first hit, which is enough for the answer.
  for (int i = 0; i < level.landscape.cells.count && hits == 0; ++i) hits += E3D_box_collect(&level.landscape.cells[i].node);
  for (int i = 0; i < level.cells.cells.count && hits == 0; ++i) hits += E3D_box_collect(&level.cells.cells[i].node);
  return hits > 0;
}

}  // namespace

void cGame::PickDemoCamera() {
  const int r = RandomInt(0, 100);
  // Undoes the hiding of an earlier path shot.
  ShowPlayer(true);
  cDemoCamera& d = gDemoCamera;
  // Type 7 is barred right after a path shot. A path that ends calls back here from
  // UpdateDemoCamera while the type is still 7, so the two functions cannot call each other
  // without end.
  if (r < 10 && gCamera.type != 7 && gDemoPathCount > 0) {
    d.target = nullptr;
    gCamera.matrix = gIdentityMatrix;
    gCamera.SetType(7);
    demoShotTimeLeft = 1000.0f;
    d.pathPosition = 0.0f;
    d.pathSpeed = 80.0f;
    d.pathIndex = RandomInt(0, gDemoPathCount - 1);
    gCamera.SetTarget(level.playerCell);
    ShowPlayer(false);
    UpdateDemoCamera(0.0f);
    return;
  }
  int count = 0;
  for (int i = 0; i < gDemoCandidateCount; ++i) count += Usable(gDemoCandidates[i]) ? 1 : 0;
  // With target null CheckTrafficDemoCar leaves this shot alone until its 3 seconds are over.
  if (count == 0) {
    d.target = nullptr;
    gCamera.distance = 9500.0f;
    gCamera.matrix = gIdentityMatrix;
    gCamera.SetType(2);
    gCamera.SetTarget(level.playerCell);
    demoShotTimeLeft = 3.0f;
    UpdateDemoCamera(0.0f);
    return;
  }
  // pick counts down over usable candidates only: 2 takes the third of them.
  int pick = RandomInt(0, count - 1);
  for (int i = 0; i < gDemoCandidateCount; ++i) {
    if (!Usable(gDemoCandidates[i])) continue;
    if (pick-- == 0) {
      d.target = gDemoCandidates[i].cell;
      break;
    }
  }
  gCamera.SetTarget(d.target);
  if (RandomInt(0, 10) < 3) {
    gCamera.SetType(2);
    demoShotTimeLeft = float(RandomInt(2, 5));
    gCamera.matrix.SetEulerYXZ(float(RandomInt(0, 1)), float(RandomInt(0, 6)), 0.0f);
    gCamera.distance = float(RandomInt(11000, 16000));
    d.chaseDistance = gCamera.distance;
    return;
  }
  gCamera.distance = 9500.0f;
  gCamera.matrix = gIdentityMatrix;
  gCamera.SetType(6);
  const cMatrix m = d.target->GetMatrix();
  demoShotTimeLeft = float(RandomInt(4, 6));
  const int draw = RandomInt(0, 10);
  static const float kOffsets[7][3] = {{-10000, -10000, -10000}, {-10000, 10000, -8000}, {10000, -10000, -10000},
                                       {10000, -2000, -10000},   {-10000, 2000, -10000}, {10000, 0, -10000},
                                       {-8000, 50000, 10000}};
  // Values of 6 and above share the last row and get the longer shot.
  const int o = RandomInt(0, 7);
  const float* off = kOffsets[o < 6 ? o : 6];
  if (o >= 6) demoShotTimeLeft = float(RandomInt(7, 9));
  d.start = m.t.Plus(m.TransformVector(off[0], off[1], off[2]));
  // The other end mirrors the second offset: -10000 becomes 10000, a travel of 20000 units.
  d.end = draw < 2 ? d.start : m.t.Plus(m.TransformVector(off[0], -off[1], off[2]));
  d.shotDuration = demoShotTimeLeft;
  UpdateDemoCamera(0.0f);
}

void cGame::UpdateDemoCamera(float frameTime) {
  cDemoCamera& d = gDemoCamera;
  if (gCamera.type == 6) {
    // f falls from 1 to 0, so the camera starts at d.end and arrives at d.start. With 1 of 4
    // seconds left f is 0.25.
    const float f = d.shotDuration > 0.0f ? demoShotTimeLeft / d.shotDuration : 0.0f;
    gCamera.SetFixedPosition(d.start.Plus(d.end.Minus(d.start).Times(f)));
  } else if (gCamera.type == 7 && d.pathPosition >= 0.0f && d.pathIndex >= 0 && d.pathIndex < gDemoPathCount) {
    d.pathPosition += frameTime;
    cPath& path = gDemoPaths[d.pathIndex];
    cMatrix m = gCameraMatrix;
    cVector at = m.t;
    // The distance along the path: speed 80 after 0.5 seconds gives 40000. A non-zero answer ends
    // the shot, and a new one has then been picked, hence the return.
    if (path.GetTransformAt(d.pathSpeed * d.pathPosition * 1000.0f, &at, &m) != 0) {
      PickDemoCamera();
      return;
    }
    m.t = at;
    gCameraMatrix = m;
    gCameraPosition = at;
    cGameCell* player = level.playerCell;
    if (player != nullptr && player->body != -1 && player->body != TAMOTION_NO_BODY) TAMotion_SetMatrix(player->body, m);
  }
}

void CheckTrafficDemoCar() {
  if (gDemoCamera.target == nullptr) return;
  const cDemoCandidate* c = TargetRecord();
  bool unusable = c == nullptr || !Usable(*c);
  if (!unusable && Game.frameCounter > 2) unusable = CameraInsideLevel();
  if (unusable) Game.PickDemoCamera();
}

int EditorOwnsInput() { return gWidgetMouseTaken != 0 || gWidgetMouseOver != 0 ? 1 : 0; }

void FillLevelFrameContext(cGame& game) {
  cLevelFrameInputs& f = gLevelFrame;
  f.gameSteer = steer != nullptr && steer->steerKind == 1 ? 1 : 0;
  // gameSteer is tested before steer is read because it is 1 only with a non-null steer.
  f.playerViewFollowsCamera =
      gGameState == kGameStateGame && f.gameSteer && steer->recoverCountdown == 0.0f ? 1 : 0;
  f.playerInsideView = gCamera.type == 0 ? 1 : 0;
  (void)game;
}
