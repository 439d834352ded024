#pragma once
// What the shell uses of the front-end menus.
#include <cstdint>

#include "vehicles/car_settings.h"  // gExtrasMask

// Results a menu visit hands to the start-up loop.
constexpr std::int32_t kMenuResultGame = 1;
constexpr std::int32_t kMenuResultEditor = 2;
constexpr std::int32_t kMenuResultBenchmark = 3;
constexpr std::int32_t kMenuResultChampionship = 4;
constexpr std::int32_t kMenuResultQuit = 5;
constexpr std::int32_t kMenuResultAfterReward = 6;

class cMenu {
 public:
  // One menu frame; posts WM_QUIT when a result is chosen.
  void RenderLoop();

  // Option writers: each sets its keys in the config buffer (SetConfigValue)
  // and shows a dialog for a key it does not find.
  void WriteGraphicsConfig();
  void WriteViewConfig();
  void WriteSoundConfig();
  void WriteControlsConfig();
  void WriteGameplayConfig();
};
extern cMenu gMenu;

// The selection the menu hands to the shell.
extern char gMenuCity[32];
extern std::int32_t gMenuChapter;   // -1 free flying and benchmark
extern char gMenuMission[32];       // "Freeflying" for free flying
extern std::int32_t gMenuCarIndex;  // row of the car-settings table
extern std::int32_t gMenuReplay;

extern std::int32_t gMenuResult;
extern std::int32_t gFrontEndSelection;

// Resets the per-mode page records; 1, or 0 which ends the start-up.
int InitMenuOnce(const char* menuMode);
// Starts the menu in a mode and sets gLoopMode to 1; 0 for an unknown mode.
int StartMenu(const char* mode);
// Releases the menu's sounds, scenes and user textures; game state 1, loop mode 3.
void EndMenu();

void ShowLoadingScreenFrame(int show);
void ShowLoadingProgress(int perMille, const char* text);
