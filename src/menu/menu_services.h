#pragma once
// What the shell uses of the front-end menus.
#include <cstdint>

#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "vehicles/car_settings.h"  // gExtrasMask

// Resets the per-mode page records; 1, or 0 which ends the start-up.
int InitMenuOnce(const char* menuMode);

// Stand-in (loading_screen_services.cpp): the loading picture and its bar.
void ShowLoadingScreenFrame(int show);
void ShowLoadingProgress(int perMille, const char* text);
