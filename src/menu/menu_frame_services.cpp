// Stand-in: the menu starts in its mode's page with its sounds, and its first frame chooses "quit".
#include "base/game_state.h"
#include "media/sound_interface.h"
#include "menu/menu_sounds.h"
#include "menu/menu_services.h"
#include "platform/win32/window.h"
#include "world/game.h"

int StartMenu(const char* mode) {
  if (!gMenu.InitPages(mode)) return 0;
  gSoundInterface.ReleaseAllSounds();
  if (!LoadMenuSounds()) return 0;
  PlayMenuSlider();
  gLoopMode = kLoopMenu;
  return 1;
}

void EndMenu() {
  gSoundInterface.ReleaseAllSounds();
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

void cMenu::RenderLoop() {
  PaceFrame(1.0f / 180);
  gMenuResult = kMenuResultQuit;
  win32::PostQuitMessage(0);
}

void ShowLoadingScreenFrame(int) {}
void ShowLoadingProgress(int, const char*) {}
