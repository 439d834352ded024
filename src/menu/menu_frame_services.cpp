// Stand-in: the menu starts in its mode's page, and its first frame chooses "quit".
#include "base/game_state.h"
#include "menu/menu_services.h"
#include "platform/win32/window.h"
#include "world/game.h"

int StartMenu(const char* mode) {
  if (!gMenu.InitPages(mode)) return 0;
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
