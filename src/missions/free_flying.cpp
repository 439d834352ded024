/*
 * Runs a mission type that cannot be won or lost here: loading needs nothing but a driving path,
 * and a frame does no more than advance the fade.
 */
#include "missions/free_flying.h"

#include "base/game_state.h"
#include "vehicles/game_camera.h"
#include "world/game.h"

int cFreeFlying::PreLoadData(cParseText& reader) {
  type = kMissionFreeFlying;
  return LoadDrivingPath(reader);
}

int cFreeFlying::Init(int) {
  ResetMissionFade();
  Game.level.arrows.shown = 0;
  countdown = 0;
  countdownTimer = 0.0f;
  flags |= kMfTypeActive;
  phase = gGameState == kGameStateGame ? 6 : 7;
  gCamera.SetType(Game.PlayerCamera);
  return 1;
}

void cFreeFlying::Exit() { flags &= ~kMfTypeActive; }

void cFreeFlying::Run(float dt) { StepMissionFade(dt); }
