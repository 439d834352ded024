// Stand-in: every menu page starts, and its first frame chooses "quit".
#include "menu/menu_services.h"
#include "platform/win32/window.h"
#include "world/game.h"
#include "base/game_state.h"

cMenu gMenu;
std::int32_t gMenuResult = 0;
std::int32_t gFrontEndSelection = 0;
char gMenuCity[32] = {};
std::int32_t gMenuChapter = 0;
char gMenuMission[32] = {};
std::int32_t gMenuCarIndex = 0;
std::int32_t gMenuReplay = -1;

int InitMenuOnce(const char*) { return 1; }

int StartMenu(const char* mode) {
  if (mode == nullptr) return 0;
  gLoopMode = kLoopMenu;
  return 1;
}

void EndMenu() {
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

void cMenu::RenderLoop() {
  gMenuResult = kMenuResultQuit;
  win32::PostQuitMessage(0);
}

void ShowLoadingScreenFrame(int) {}
void ShowLoadingProgress(int, const char*) {}
