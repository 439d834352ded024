#pragma once
// What the shell and the world use of the missions, the HUD, the texts, the
// high scores and the player's savegame, and the overlays the mission frame
// calls, which are still stand-ins (overlay_services.cpp).
#include <cstdint>

// cMission, gMission, InitMission and ExitMission.
#include "missions/mission.h"

struct E3D_material;

void ComputeOverlays(float frameTime);
void InitOverlays();
void ResetOverlays();
// 1 while any overlay (a radio message, the pause menu ...) is up.
int IsOverlayActive();
// 1 while the pause menu is open.
int IsPauseMenuOpen();

class cBigMessage {
 public:
  static void Show(const char* text, float seconds, int style);
};

// The radio message: a text with a portrait and its speech.
class cRadioMessage {
 public:
  static void Show(std::int32_t text, const E3D_material* head, int flag);
  // 0: the message goes; 1: only its speech stops.
  static void Hide(int speechOnly);
  static int IsBusy();
  static int IsShown();
};

// cTextTable, gTextTable and GetText.
#include "missions/text_tables.h"

// cScore and gScore; cPlayerStatus and gPlayerStatus.
#include "missions/missions_state.h"
