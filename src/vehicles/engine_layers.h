#pragma once
// The player's engine layers as the camera and the steer switch them, and
// what the level's sounds (media/level_sounds.h) read of the game: the
// camera, the chapter, the cars, the level's object types and cells.

// Stops both groups of every engine layer.
void StopCarEngineSounds();
// (Re)starts the layers of gEngineSoundGroup silent and looping and points
// gPlayerEngineLayers at them (null for a layer not loaded), so the engine
// sound drives what is heard.
void StartPlayerEngineSounds();

// Fills gLevelSoundHooks with the game's camera, chapter, camera type,
// player car, enemy racers, traffic cars, object types and cells, and points
// the physics callbacks' impact sounds and the police push's bolt at the level's. The mission type and
// the mission's speech come from above (the shell).
void InstallVehicleSoundHooks();
