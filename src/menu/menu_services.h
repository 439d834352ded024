#pragma once
// What the shell uses of the front-end menus.
#include <cstdint>

#include "menu/menu.h"
#include "vehicles/car_settings.h"  // gExtrasMask

// Resets the per-mode page records; 1, or 0 which ends the start-up.
int InitMenuOnce(const char* menuMode);
// Starts the menu in a mode and sets gLoopMode to 1; 0 for an unknown mode.
int StartMenu(const char* mode);
// Releases the menu's sounds, scenes and user textures; game state 1, loop mode 3.
void EndMenu();

void ShowLoadingScreenFrame(int show);
void ShowLoadingProgress(int perMille, const char* text);
