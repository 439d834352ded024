#pragma once
// The developer panel that edits the BASIC record while driving: one row per
// driving parameter, read back every frame and bound to the player's car at
// once.
#include "widgets/param_panel.h"

extern cParamPanel gSteeringPanel;

// Opens the panel at x, y (height 400) with its eighteen rows bound to BASIC;
// no row is added when the panel does not open.
void OpenSteeringPanel(int x, int y);
void CloseSteeringPanel();
bool SteeringPanelOpen();
// While open: the rows read back into BASIC, and the level's player object
// bound to the player's car again. 1 when open.
int UpdateSteeringPanel();
