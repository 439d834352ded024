#pragma once
// The level's sounds: every cSound and cMultiSound a game loads at its start
// (cSoundInterface::LoadLevelSounds), the looping ones started with the level
// (StartLevelSounds), the per-frame placement around the camera
// (Update3DSounds) and the stop at a mission's end (StopAllGameSounds).
// Positions are millimetres, velocities mm/s. Main thread only.
//
// The sound layer sits below the world, the cars and the missions: what it
// reads of them comes through gLevelSoundHooks, installed from above. A
// null hook reads as "nothing there" (no cars, no objects, the camera at the
// origin), so tests drive the level's sounds with only the hooks they need.
#include <cstdint>
#include <vector>

#include "core/math.h"
#include "media/sound.h"

constexpr int kMaxEnemyEngineSounds = 6;
constexpr int kTrafficEngineSlots = 9;
constexpr int kMaxObjectSounds = 8;
constexpr int kHornSounds = 3;

// The player's engine layers, in the order of the engine-sound rule; each
// layer has group 0 (heard from outside) and group 1 ("i" files, inside).
constexpr int kPlayerEngineLayers = 8;
constexpr int kEngineSoundGroups = 2;

// The signal sounds, loaded with volume control only.
enum SignalSound : int {
  kTurboWarnBeep,
  kCheckBeep,
  kExtraCollect,
  kStart1Beep,
  kStart2Beep,
  kMessageBeep,
  kAlarmDeactivate,
  kSignalSoundCount
};

struct LevelSoundHooks {
  // The game's camera matrix: the listener stands at its translation, looks
  // along its third column with its second column up.
  const cMatrix* camera = nullptr;
  const std::int32_t* chapter = nullptr;     // the running game's chapter; 7 is the tutorial
  const std::int32_t* cameraType = nullptr;  // 0 is the view from inside the car
  std::int32_t (*missionType)() = nullptr;   // -1 without a mission
  // The car-settings engine-sound group of the player's car ("Racer"); null or empty: none.
  const char* (*playerEngineGroup)() = nullptr;
  // The mission's own speech lines (its end texts, the rivals' variants);
  // 1 when preloaded. Without it the lines that the mission type alone
  // decides are preloaded (PreloadMissionTypeSpeech).
  int (*preloadMissionSpeech)() = nullptr;
  // StartPlayerEngineSounds of the cars, which also points the player car at
  // the layers; without it the layers start on their own.
  void (*startPlayerEngine)() = nullptr;

  // The level's object types (their sound name and range) and cells.
  int (*objectTypeCount)() = nullptr;
  const char* (*objectTypeSound)(int type, float* range) = nullptr;  // null or empty: none
  int (*cellCount)() = nullptr;
  int (*cellType)(int cell) = nullptr;  // -1 none
  cVector (*cellPosition)(int cell) = nullptr;

  // Enemy racers and traffic cars by index; 0 when that car is gone.
  int (*enemyCount)() = nullptr;
  int (*enemyPlacement)(int enemy, cVector* position, cVector* velocity) = nullptr;
  int (*trafficCount)() = nullptr;
  int (*trafficPlacement)(int car, cVector* position, cVector* velocity) = nullptr;

  // The player's TURBO key and turbo fuel, for the low-turbo beep.
  int (*turboHeld)() = nullptr;
  float (*turboFuel)() = nullptr;
};
extern LevelSoundHooks gLevelSoundHooks;

// One sound a level object type names: it sounds from the nearest cell of
// that type.
struct ObjectSoundEntry {
  char name[32] = {};
  cSound sound;
  std::vector<std::int32_t> cells;  // level cells whose type names this sound
  std::int32_t currentCell = -1;    // the cell it sounds from now, -1 none
};

// Loaded by LoadLevelSounds; empty between games.
// The collision sound sets an object type's "sound" key names: "baum",
// "plastik", "holz", "metall" ("hit_tree", "hit_plastic", "hit_wood", "hit_metal").
extern cMultiSound gTreeSounds;
extern cMultiSound gPlasticSounds;
extern cMultiSound gWoodSounds;
extern cMultiSound gMetalSounds;
extern cSound gEnemyEngineSounds[kMaxEnemyEngineSounds];
extern std::int32_t gEnemyEngineCount;
extern cMultiSound gTrafficEngineSounds;  // 3 effects x 3 channels, one channel per slot
extern cSound gHornSounds[kHornSounds];
extern cSound gHitSounds[2];  // "hit0", "hit1"; "pinball" twice in chapter 7
extern cSound gScrapeSound;
extern cSound gGroupHitSound;
extern cSound gShootSound;   // only in a Deliver mission
extern cSound gRefillSound;  // only in a Deliver mission
extern cMultiSound gGlassSounds;
extern cSound gAmbientSounds[2];   // only with Soundquality 1 or more
extern cSound gSirenSounds[2];     // "sirene_a", "sirene_b"; 6 channels each
extern cSound gElectricSounds[2];  // "electric1", "electric2"; 6 channels each
extern cMultiSound gEnvSounds;     // the random ambient noises
extern cSound gSignalSounds[kSignalSoundCount];
extern ObjectSoundEntry gObjectSounds[kMaxObjectSounds];
extern std::int32_t gObjectSoundCount;
// Per slot the traffic car whose engine its channel voices, -1 none.
extern std::int32_t gTrafficEngineSlots[kTrafficEngineSlots];

// The player's engine layers and the group in use (0, 1, or -1 for none;
// cleared by cSoundInterface::ReleaseAllSounds).
extern cSound gPlayerEngineLayerSounds[kPlayerEngineLayers][kEngineSoundGroups];
extern std::int32_t gEngineSoundGroup;

// Loads the layers of the player's engine-sound group from "cars\" (flags
// 0x44, one channel each) and sets their pans; a layer that fails shows its
// box and the others still load. Without a group nothing loads.
void LoadCarEngineSounds(std::int32_t* category);
// Stops channel 0 of both groups of every layer.
void StopEngineLayers();
// Starts the current group's loaded layers silent and looping.
void StartEngineLayers();
// The current group's layer, or null without a group or when it did not load.
cSound* CurrentEngineLayer(int layer);

// The enemy racers' engines. The AI frame moves each to its car every frame
// (deferred); StartEnemyEngineSounds places them at once and starts them.
void PlaceEnemyEngineSound(int enemy, const cVector& position, const cVector& velocity);
void StartEnemyEngineSounds();

// The speech lines the mission type decides: the race's countdown and lap
// calls (type 1), the delivery call (type 3). 1 when preloaded.
int PreloadMissionTypeSpeech(std::int32_t missionType);

// At a mission's end: speech, engines, ambient, traffic, signals and object sounds stop.
void StopAllGameSounds();

// Every global above back to empty (the sounds' buffers released); for the
// tests and a new game.
void ResetLevelSounds();
