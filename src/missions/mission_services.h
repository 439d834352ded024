#pragma once
// What the shell and the world use of the missions, the HUD, the texts, the
// high scores and the player's savegame.
#include <cstdint>

class cMission {
 public:
  virtual ~cMission() = default;
  virtual void Compute(float frameTime);
  // Writes the cGame post-game flag, result bits, result value and won names.
  virtual void SetResult();

  std::int32_t type = 0;    // 8 = multiplayer race
  char musicName[32] = {};  // empty when the mission has no music of its own
  std::int32_t markerOn = 0;
  std::int32_t markerIndex = 0;
};

// The current mission, or none.
extern cMission* gMission;

// 1 on success, 0 on failure after its own message.
int InitMission(int chapter, const char* missionId);
void ExitMission();

void LoadPlayer();
void LoadEnemies();
void LoadCops();
void LoadGoals3DOFile();

void ComputeOverlays(float frameTime);
void InitOverlays();
void ResetOverlays();

class cBigMessage {
 public:
  static void Show(const char* text, float seconds, int style);
};

// cTextTable, gTextTable and GetText.
#include "missions/text_tables.h"

// cScore and gScore; cPlayerStatus and gPlayerStatus.
#include "missions/missions_state.h"
