#pragma once
// The vehicles library's globals that a game changes, and the one call that
// puts them back (cGame::EndGame and every test's TearDown). BASIC keeps the
// tuning panel's edits from game to game; RestoreBasicSettings puts it back.
void ResetVehiclesState();
void RestoreBasicSettings();
