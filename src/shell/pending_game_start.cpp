// Minimal until starting and ending games lands: a start sets the states and
// the steer and asks the mission; nothing is loaded.
#include <cstdio>

#include "editor/editor_services.h"
#include "missions/mission_services.h"
#include "platform/win32/window.h"
#include "world/game.h"
#include "shell/message_loop.h"
#include "vehicles/vehicle_services.h"

int cGame::StartGame(const char* city, int chapter, const char* mission, int kind) {
  EndGame();
  gGameState = kind == kStartAttract     ? kGameStateAttract
               : kind == kStartBenchmark ? kGameStateBenchmark
                                         : kGameStateGame;
  if (kind == kStartAttract) attractTimeLeft = 40.0f;
  hudOn = 1;
  drawDynamicObjects = 1;
  postGameFlag = 0;
  steer = new cGameSteer;
  steer->Init();
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  currentChapter = chapter;
  std::snprintf(currentMission, sizeof currentMission, "%s", mission);
  gLoopMode = kLoopGame;
  return InitMission(chapter, mission);
}

int cGame::StartEditor(const char* city) {
  EndGame();
  gGameState = kGameStateEditor;
  hudOn = 1;
  drawDynamicObjects = 1;
  steer = new cMenuSteer;
  steer->Init();
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  gLoopMode = kLoopGame;
  return 1;
}

void cGame::EndGame() {
  if (gGameState >= kGameStateGame && gGameState <= kGameStateBenchmark) ExitMission();
  delete steer;
  steer = nullptr;
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

int cGame::PumpMessage(int, int) {
  win32::MSG message = {};
  if (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) == 0) return 1;
  win32::TranslateMessage(&message);
  win32::DispatchMessage(&message);
  return message.message == win32::WM_QUIT ? 0 : 1;
}
