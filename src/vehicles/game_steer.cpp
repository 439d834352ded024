/*
 * Runs the driving frame and the global keys around it. PhysicSteer handles the pause and car
 * actions, then steps the physics, the traffic and the camera in that order, so the view is built
 * from the positions just computed. AskGlobalKeys works through its keys in order of priority and
 * returns as soon as a panel or key sequence has claimed them. Both work on the shared camera,
 * player car and key counters, and reach the menus and the mission through gSteerHooks, where a
 * missing hook means no action or the answer 0.
 */
#include "vehicles/game_steer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/mapper.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/e3d.h"
#include "engine/text_font.h"
#include "physics/tamotion.h"
#include "vehicles/game_camera.h"
#include "vehicles/player_car.h"
#include "vehicles/police_push.h"
#include "vehicles/replay.h"
#include "vehicles/steer_tools.h"
#include "vehicles/steering_panel.h"
#include "vehicles/vehicle_services.h"
#include "world/animation_ini.h"
#include "world/game.h"
#include "world/level_ini.h"
#include "world/level_services.h"
#include "widgets/widget.h"
#include "world/material_ini.h"

cSteer* steer = nullptr;
std::int32_t gGlobalKeysIntValue = 0;
// At -1 PhysicSteer updates the camera; any other value leaves the view matrix to other code.
float gGlobalKeysFloatValue = -1.0f;
float gSteeringFactor = 0.525f;
cSteerHooks gSteerHooks;
// Index of the next key expected, 0 to 4, or 100 once the whole sequence has been entered.
std::int32_t gTuningSequenceState = 0;
const int kTuningSequenceKeys[5] = {KEY_NUM1, KEY_NUM9, KEY_NUM5, KEY_NUM3, KEY_NUM7};

namespace {

constexpr int kTextRecovering = 30;
constexpr float kRecoverCountdown = 2.0f;
constexpr float kViewDistanceStep = 25000.0f;
constexpr float kViewDistanceMin = 200000.0f;
constexpr float kViewDistanceMax = 1500000.0f;
constexpr std::uint32_t kCellHideable = 0x10;

// Only a count of exactly 1 is a press, so a key held down acts once. The plain, Ctrl and Ctrl+Alt
// tables are separate, which lets one letter have several meanings.
bool Pressed(const std::int32_t* counters, int key) { return counters[key] == 1; }
bool Held(int key) { return gKeyFrames[key] > 0; }
bool ShiftHeld() { return Held(KEY_LSHIFT) || Held(KEY_RSHIFT); }
bool ActionPressed(int action) { return gMapper.GetHeldFrames(action) == 1; }
bool ActionHeld(int action) { return gMapper.GetHeldFrames(action) > 0; }

// A missing hook answers 0, so without a shell no overlay or question box blocks the steer.
int Ask(int (*hook)()) { return hook != nullptr ? hook() : 0; }
void Call(void (*hook)()) {
  if (hook != nullptr) hook();
}

bool InDemoOrBenchmark() { return gGameState == kGameStateAttract || gGameState == kGameStateBenchmark; }

// Times the enclosing scope, so the braces around a step decide what is measured. profilingOn is
// read at both ends and must not change in between, or a start would lack its stop.
struct Stopwatch {
  const char* name;
  explicit Stopwatch(const char* n) : name(n) {
    if (Game.profilingOn) timer.StartProfileTime(name);
  }
  ~Stopwatch() {
    if (Game.profilingOn) timer.StopProfileTime(name);
  }
};

void Toggle(std::int32_t& value) { value = value ? 0 : 1; }

// A new view: offset matrix back to the identity, then the type with its
// sounds and chase parameters.
void SwitchCamera(int type) {
  gCamera.matrix = gIdentityMatrix;
  gCamera.SetType(type);
}

void SetViewDistance(float distance) {
  // The new distance is stored first because the view is set up from the config value.
  gConfig.ViewingDistance = distance;
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, gConfig.AspectRatio, gConfig.ViewingDistance);
  UpdateViewDistances();
}

void ReloadLevelFiles() {
  cLevel& level = Game.level;
  LoadMaterialIniFile(level, level.levelFolder);
  LoadLevelAnimations(level, level.levelFolder);
  cLevelIniReader reader;
  reader.gameState = gGameState;
  // Without the hook the reader gets -1 as difficulty.
  reader.profileDifficulty = gLevelHooks.profileDifficulty ? gLevelHooks.profileDifficulty() : -1;
  LoadLevelIni(level.ini, level.weather, level.levelFolder, 0, reader);
  // Comes last, so the time spent loading does not count toward the next frame.
  timer.Reset();
}

// The next (or previous) object with an object type, among the level cells
// when the camera follows one of them, else among the cars.
void CycleCameraTarget(int direction) {
  cLevel& level = Game.level;
  cGameCell* current = gCamera.target;
  // Returns false only when the camera follows an object outside this list, which sends the search
  // on to the cars. With no target at all the level cells are used.
  auto cycle = [&](auto& list) -> bool {
    const int n = list.cells.count;
    int at = -1;
    for (int i = 0; i < n && at < 0; ++i)
      if (&list.cells[i] == current) at = i;
    if (at < 0 && current != nullptr) return false;
    // The last step, n, lands on the current object again, so the camera stays put if nothing else
    // has a type name.
    for (int step = 1; step <= n; ++step) {
      // Adding n keeps the index positive, since % keeps the sign: with 5 cells, going back from 0
      // gives (-1 + 5) % 5 = 4. Without a current object the walk starts at the first or the last
      // cell.
      const int i = at < 0 ? (direction > 0 ? step - 1 : n - step) : ((at + direction * step) % n + n) % n;
      cGameCell& cell = list.cells[i];
      if (cell.TypeName() == nullptr) continue;
      gCamera.target = &cell;
      // Only the target changes; the camera type stays, so the engine sounds don't restart.
      gCamera.ResetTargetCache();
      if (cell.body >= 0) TAMotion_SetFocusBody(cell.body);
      break;
    }
    return true;
  };
  if (!cycle(level.cells)) cycle(level.cars);
}

void FollowPlayerCar() {
  cGameCell* cell = Game.level.playerCell;
  if (cell == nullptr) return;
  gCamera.target = cell;
  gCamera.ResetTargetCache();
  if (cell->body >= 0) TAMotion_SetFocusBody(cell->body);
}

// Developer keys of the global keys; one of the first group per frame.
void DeveloperKeys(cSteer* current) {
  cLevel& level = Game.level;
  const bool game = current->steerKind == 1;
  if (Pressed(gPlainKeyFrames, KEY_PERIOD)) {
    // Steps through 0, 1, 2, 3 and back to 0, where 0 also hides the text drawn below.
    gTimeScale = gTimeScale >= 3 ? 0 : gTimeScale + 1;
  } else if (Pressed(gPlainKeyFrames, KEY_F9)) {
    // The limit also catches uneven values: 210000 goes down to 200000, not 185000.
    SetViewDistance(std::fmax(gConfig.ViewingDistance - kViewDistanceStep, kViewDistanceMin));
  } else if (Pressed(gPlainKeyFrames, KEY_F10)) {
    SetViewDistance(std::fmin(gConfig.ViewingDistance + kViewDistanceStep, kViewDistanceMax));
  } else if (Pressed(gPlainKeyFrames, KEY_F12)) {
    Toggle(gConfig.Windowed);
    E3D_toggle_fullscreen();
  } else if (Pressed(gPlainKeyFrames, KEY_P)) {
    Toggle(Game.profilingOn);
  } else if (Pressed(gPlainKeyFrames, KEY_D)) {
    Toggle(Game.debugDisplayOn);
  } else if (Pressed(gCtrlKeyFrames, KEY_H)) {
    Toggle(Game.hudOn);
  } else if (Pressed(gCtrlKeyFrames, KEY_L) && !gCameraPathTool.initialised) {
    Call(gSteerHooks.toggleScreenLog);
  } else if (Pressed(gCtrlAltKeyFrames, KEY_R)) {
    Toggle(Game.drawDynamicObjects);
  } else if (Pressed(gCtrlAltKeyFrames, KEY_S)) {
    Toggle(Game.drawLandscape);
  } else if (Pressed(gCtrlAltKeyFrames, KEY_W)) {
    Toggle(Game.recordingOn);
  } else if (Pressed(gCtrlAltKeyFrames, KEY_E)) {
    Game.screenshotRequest = 1;
  } else if (Pressed(gCtrlAltKeyFrames, KEY_F)) {
    for (int i = 0; i < level.cells.cells.count; ++i) {
      cGameCell& cell = level.cells.cells[i];
      // Each marked cell is flipped by itself, so cells that were hidden before become visible
      // while the others vanish.
      if (cell.flags & kCellHideable) cell.flags ^= kCellHidden;
    }
  } else if (Pressed(gCtrlAltKeyFrames, KEY_L)) {
    ReloadLevelFiles();
  } else if (Pressed(gCtrlAltKeyFrames, KEY_M) && game && gSteerHooks.restartMission != nullptr) {
    gSteerHooks.restartMission();
    timer.Reset();
  }
  // Outside the chain above, so the help page follows F1 even in a frame where another developer
  // key acts.
  if (game) current->helpPage = Held(KEY_F1) ? 1 : 0;
  if (gTimeScale > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "TIME ACCELERATION x %ld", long(gTimeScale));
    E3D_print(1, 1, text, 0.5f, 0xFFFFFFFFu);
  }
}

// The tuning panel's hidden sequence: true when a key of it was taken.
bool TuningSequence() {
  // The finished value 100 has to become 0 before it is used as an index, as the table has five
  // entries.
  const int state = gTuningSequenceState == 100 ? 0 : gTuningSequenceState;
  // A wrong key does not reset the progress: after 1 and 9 the state is 2 and waits for 5,
  // whatever is pressed meanwhile.
  if (!Pressed(gPlainKeyFrames, kTuningSequenceKeys[state])) return false;
  gTuningSequenceState = state + 1;
  if (gTuningSequenceState == 5) {
    // The fifth key opens the panel or closes an open one, and the next entry starts from the
    // first key.
    gTuningSequenceState = 100;
    if (SteeringPanelOpen())
      CloseSteeringPanel();
    else
      OpenSteeringPanel(0, 0);
  }
  return true;
}

void CameraKeys() {
  if (Pressed(gPlainKeyFrames, KEY_F2)) {
    SwitchCamera(kCameraInside);
  } else if (Pressed(gPlainKeyFrames, KEY_F3)) {
    // The first press from another view gives the near chase, and further presses alternate
    // between the two.
    SwitchCamera(gCamera.type == kCameraChaseNear ? kCameraChase : kCameraChaseNear);
  } else if (Pressed(gPlainKeyFrames, KEY_F4)) {
    SwitchCamera(kCameraFrozen);
  } else if (Pressed(gPlainKeyFrames, KEY_F5)) {
    SwitchCamera(kCameraUntouched);
  } else if (Pressed(gPlainKeyFrames, KEY_F6)) {
    Game.DrivingAidMode = Game.DrivingAidMode >= 2 ? 0 : Game.DrivingAidMode + 1;
  } else if (Pressed(gPlainKeyFrames, KEY_F7)) {
    Toggle(gConfig.enemySpeech);
  }
}

bool PlayerCanAct() { return gPlayerCar.state == kCarDriving || gPlayerCar.state == kCarAntigravOff; }

void Recover() {
  // RecoverCountdown hands this type to SetType when the recovery ends. It is stored even if the
  // car then refuses to recover.
  gPlayerCarState.savedCameraType = gCamera.type;
  if (!gPlayerCar.Recover(kRecoverCountdown)) return;
  if (gSteerHooks.showBigMessage != nullptr && gSteerHooks.getText != nullptr)
    gSteerHooks.showBigMessage(gSteerHooks.getText(kTextRecovering), 10000.0f, 0);
}

// The nearest traffic car to the player (the first one on a tie).
cGameCell* NearestTrafficCar() {
  cGameCell* best = nullptr;
  float bestDistance = 0.0f;
  for (int i = 0; i < KI_ActorCount(kActorTraffic); ++i) {
    cGameCell* cell = KI_ActorCell(kActorTraffic, i);
    if (cell == nullptr) continue;
    // Squared distances give the same order and save the square root.
    const float d = LengthSquared(cell->Position().Minus(gPlayerCarState.position));
    if (best == nullptr || d < bestDistance) {
      best = cell;
      bestDistance = d;
    }
  }
  return best;
}

// Runs in every frame the action key is held, not only on the press. The player's car type must
// have a push offset, so for other cars the key does nothing here.
void PolicePushKey(float dt) {
  const cGameCell* player = gPlayerCar.object;
  if (player == nullptr || player->TypeName() == nullptr || !ActionHeld(cMapper::ACTION)) return;
  const cVector* offset = PolicePushOffset(player->TypeName());
  if (offset == nullptr) return;
  cGameCell* car = NearestTrafficCar();
  if (car == nullptr) return;
  PolicePushTarget target;
  const cMatrix m = car->GetMatrix();
  target.position = m.t;
  // The nose is minus the third column, hence the signs.
  target.forward = {-m.m[2], -m.m[5], -m.m[8]};
  target.object = car;
  target.body = car->body >= 0 ? car->body : TAMOTION_NO_BODY;
  PolicePush(dt, target, *offset);
}

// Does nothing at zero, so the closing part below runs once, in the frame that uses up the
// remaining time.
void RecoverCountdown(cSteer* current, float dt) {
  if (current->recoverCountdown <= 0.0f) return;
  current->recoverCountdown -= dt;
  // The car world keeps its own copy of the countdown, which has to follow each change.
  gPlayerCarWorld.recoverCountdown = current->recoverCountdown;
  cGameCell* object = gPlayerCar.object;
  if (current->recoverCountdown > 0.0f) {
    // From inside the car there is no blinking; in the other views the car is hidden and shown in
    // turn.
    if (gCamera.type != kCameraInside && object != nullptr) {
      if (timer.Blink(0.5f))
        object->flags |= kCellHidden;
      else
        object->flags &= ~kCellHidden;
    }
    return;
  }
  // The subtraction can overshoot: 0.01 s left and a frame of 0.02 s give -0.01, so both copies
  // are set to exactly zero.
  current->recoverCountdown = 0.0f;
  gPlayerCarWorld.recoverCountdown = 0.0f;
  if (gPlayerCar.body >= 0) TAMotion_SetFlags(gPlayerCar.body, kBodyObjectCollision);
  gPlayerCar.state = kCarDriving;
  // The blink may have stopped in its hidden half, which would leave the car invisible.
  if (object != nullptr) object->flags &= ~kCellHidden;
  Game.level.arrows.shown = 1;
  current->flags |= kSteerCameraKeys;
  // SetType also clears look-back and resets the chase distance and height, so a view tuned with
  // the mouse returns with its defaults.
  gCamera.SetType(gPlayerCarState.savedCameraType);
  Call(gSteerHooks.hideBigMessage);
}

// The camera path recorder's keys. Ctrl+L and Ctrl+O keep their other
// meanings (screen log, previous camera target) until Ctrl+I starts it.
void CameraPathKeys() {
  if (Pressed(gCtrlKeyFrames, KEY_I)) {
    InitCameraPathRecording();
  } else if (Pressed(gCtrlKeyFrames, KEY_R)) {
    AddCameraPathPoint(gCameraMatrix);
  } else if (Pressed(gCtrlKeyFrames, KEY_S)) {
    SaveCameraPath();
  } else if (gCameraPathTool.initialised && Pressed(gCtrlKeyFrames, KEY_L)) {
    LoadCameraPath();
  } else if (gCameraPathTool.initialised && Pressed(gCtrlKeyFrames, KEY_O)) {
    ToggleCameraPathPlayback();
  }
}

// Developer camera keys and mouse of the driving step.
void DeveloperCamera() {
  if (Pressed(gPlainKeyFrames, KEY_U)) gCamera.matrix = gIdentityMatrix;
  if (gMouseButtons[2]) gCamera.height += float(gMouseDY) * 100.0f;
  if (gMouseButtons[1]) gCamera.distance += float(gMouseDY) * 100.0f;
}

void DeveloperMouseTurn() {
  if (!gMouseButtons[0] || InDemoOrBenchmark()) return;
  cMatrix turn;
  turn.SetIdentity();
  // A mouse move of 10 turns the view by 0.1 rad.
  turn.RotateY(0.01f * float(gMouseDX));
  turn.RotateX(-0.01f * float(gMouseDY));
  cMatrix turned;
  turned.SetProduct(gCamera.matrix, turn);
  // The turn carries no translation of its own, so the offset's is put back by hand.
  turned.t = gCamera.matrix.t;
  gCamera.matrix = turned;
}

}  // namespace

bool DeveloperMode() { return gConfig.ActivateCheatDebugKeys != 0; }
bool CheatMode() { return gConfig.ActivateGameCheat != 0; }

// The offset's translation is given in the object's axes, so it is rotated by the object before
// being added to its position. With the identity offset the result is the object's own matrix;
// without a target the player's start serves instead.
cMatrix SteerCameraMatrix() {
  const cMatrix object = gCamera.target != nullptr ? gCamera.target->GetMatrix() : Game.level.playerStart;
  const cMatrix& offset = gCamera.matrix;
  cMatrix m;
  m.SetProduct(object, offset);
  m.t = object.TransformVector(offset.t.x, offset.t.y, offset.t.z).Plus(object.t);
  return m;
}

void cGameSteer::Compute(float frameTime) { PhysicSteer(frameTime); }

void PhysicSteer(float dt) {
  cSteer* current = steer;
  // Tested ahead of the overlay check, so the key still reaches the menu hook while an overlay is
  // active.
  if (!InDemoOrBenchmark() && Pressed(gPlainKeyFrames, KEY_ESC) && !Ask(gSteerHooks.questionBoxShowing))
    Call(gSteerHooks.togglePauseMenu);
  // An active overlay freezes car, physics and traffic, but the camera below is still updated.
  if (!Ask(gSteerHooks.overlayActive)) {
    const bool developer = DeveloperMode() && (gGameState == kGameStateGame || gGameState == kGameStateEditor);
    if (developer) DeveloperCamera();
    if (!InDemoOrBenchmark()) {
      Game.level.map.on = ActionHeld(cMapper::MAP) ? 1 : 0;
      if (ActionPressed(cMapper::RECOVER) && PlayerCanAct()) Recover();
      if (ActionPressed(cMapper::ACTION) && PlayerCanAct()) Call(gSteerHooks.missionAction);
      PolicePushKey(dt);
      if (current != nullptr) RecoverCountdown(current, dt);
    }
    bool stepped = false;
    {
      Stopwatch s("TAMotion");
      // In replay mode 1 the physics is skipped, and the unset flag keeps KI_Simulate from running
      // as well.
      if (gReplay == nullptr || gReplayMode != 1) {
        // The physics gets twice the frame time, while the traffic and the camera get it once.
        TAMotion_Simulate(2.0f * dt, 1);
        stepped = true;
      }
    }
    {
      Stopwatch s("KI");
      LogMessage("PhysicSteer:  KI_Simulate");
      if (stepped) KI_Simulate(dt);
    }
    // Placed before the camera update so that the turn shows in the same frame.
    if (developer) DeveloperMouseTurn();
  }
  Stopwatch s("CAMERA");
  if (gGlobalKeysFloatValue == -1.0f) gCamera.Update(SteerCameraMatrix(), dt);
  // The path tool comes after the update, so it works on this frame's finished camera matrix.
  if (current != nullptr && current->steerKind == 1) StepCameraPathTool(dt, gCameraMatrix);
}

void AskGlobalKeys(cSteer* current, float) {
  if (current == nullptr) return;
  const bool developer = DeveloperMode();
  if (developer && current->steerKind == 1 && Pressed(gPlainKeyFrames, KEY_F8)) EditDrivingAidPathName();
  // Recording goes on under an overlay, because the check that ends this function early comes
  // afterwards.
  if (current->steerKind == 1 && gPlayerCar.object != nullptr)
    StepDrivingAidRecorder(gPlayerCarState.position, gPlayerCar.object->GetMatrix());
  if (Ask(gSteerHooks.overlayActive)) return;
  // The panel's rows go back into BASIC and the car is bound to them again.
  if (UpdateSteeringPanel() && gWidgetFocus != nullptr) return;
  if (developer) {
    // A key taken by the sequence ends the frame's key handling, so it can't trigger anything
    // else.
    if (TuningSequence()) return;
    DeveloperKeys(current);
  }
  // These keys need the cheat setting, not developer mode, and work only while a mission runs.
  if (CheatMode() && Ask(gSteerHooks.missionRunning) && gSteerHooks.requestMissionResult != nullptr) {
    if (Pressed(gCtrlKeyFrames, KEY_W))
      gSteerHooks.requestMissionResult(1);
    else if (Pressed(gCtrlKeyFrames, KEY_T))
      gSteerHooks.requestMissionResult(2);
  }
  if (current->steerKind != 1) return;
  if (developer) CameraPathKeys();
  if (developer) {
    // Once the camera path recorder runs, Ctrl+O plays its path instead.
    if (Pressed(gPlainKeyFrames, KEY_O) || (Pressed(gCtrlKeyFrames, KEY_O) && !gCameraPathTool.initialised))
      CycleCameraTarget(ShiftHeld() || Pressed(gCtrlKeyFrames, KEY_O) ? -1 : 1);
    else if (Pressed(gPlainKeyFrames, KEY_C))
      FollowPlayerCar();
  }
  // The view keys stay off until the flag is set, as RecoverCountdown does when a recovery ends.
  if (!(current->flags & kSteerCameraKeys)) return;
  CameraKeys();
}
