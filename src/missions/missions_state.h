#pragma once
// The missions library's globals. The progress (high scores, the player)
// lasts for the whole run: start-up loads it, the menus and the mission frame
// change it, and no game end resets it.
#include "missions/player_status.h"
#include "missions/score.h"

extern cScore gScore;
extern cPlayerStatus gPlayerStatus;

// The high scores and the player as before start-up (for tests).
void ResetProgress();
