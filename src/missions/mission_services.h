#pragma once
// What the shell and the world use of the missions, the HUD, the texts, the
// high scores and the player's savegame, and the overlays the mission frame
// calls.

// cMission, gMission, InitMission and ExitMission.
#include "missions/mission.h"

// The radio and big messages, the pause menu and its question box.
#include "missions/overlays.h"

// The HUD: FormatRaceTime, the mission types' display values, the map blips.
#include "missions/headup.h"

// cTextTable, gTextTable and GetText.
#include "missions/text_tables.h"

// cScore and gScore; cPlayerStatus and gPlayerStatus.
#include "missions/missions_state.h"
