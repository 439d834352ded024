#pragma once
// What the shell uses of the front-end menus.
#include <cstdint>

#include "menu/menu.h"
#include "menu/menu_frame.h"
#include "vehicles/car_settings.h"  // gExtrasMask

// Resets the per-mode page records; 1, or 0 which ends the start-up.
int InitMenuOnce(const char* menuMode);

// The loading screen (screens_result.cpp): the city's picture on both
// buffers, or black with 0; the bar below it advanced by the loaders
// (0..1000, clamped; the text is not shown) while the picture is up.
void ShowLoadingScreenFrame(int show);
void ShowLoadingProgress(int perMille, const char* text);
int LoadingScreenShown();
// The loading picture of a city ("loading" for any city without its own).
const char* LoadingPictureOf(const char* city);
