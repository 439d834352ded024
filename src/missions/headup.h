#pragma once
// The head-up display: cGame::DrawHeadup queues the HUD of one frame (mission
// panels with clock, record, gates, laps and ranking, the gauges, the moving
// map with its blips, the countdown) into the 2D layer; cGame::DrawMovingMap
// and cGame::DrawMapBlip (declared with cGame) draw the map's blips, which the
// missions' own map markers use too.
#include <cstdint>

// What the HUD shows of the mission types' own state beyond the race's
// (which cMission holds). The types set it in their Init and keep it
// current; every game start clears it.
struct cMissionDisplay {
  // Deliver: the items still to deliver.
  std::int32_t itemCount = 0;
  // Chasing and destruction: the progress bar's value.
  float barValue = 0;
};
extern cMissionDisplay gMissionDisplay;

// Blip kinds of cGame::DrawMapBlip.
enum MapBlipKind : int {
  kBlipDot = 0,
  kBlipTarget = 1,
  kBlipNorth = 2,
  kBlipCircle = 3,
  kBlipTargetCircle = 4,
  kBlipPlayer = 5,
};
// Map modes: the small map moving with the player, the big map.
constexpr int kMapSmall = 0;
constexpr int kMapBig = 1;
// The big map's place on the screen.
constexpr float kBigMapLeft = 120, kBigMapTop = 40, kBigMapSize = 400;
// Map units: pixels of a 512 x 512 picture of the level's map frame.
constexpr float kMapUnits = 512.0f;

// "mm:ss:hh" of minutes, seconds and hundredths of a clock, rounded to the
// nearest hundredth (59.996 s is "01:00:00"); in TempFormat's shared buffer.
const char* FormatRaceTime(float seconds);

// The level's map frame: a world position in map units (big-map orientation:
// x mirrored, z down).
void WorldToMap(float worldX, float worldZ, float& mapX, float& mapY);

// Clears the HUD's state (every game start, with the overlays).
void ResetHeadup();

// The corner of the moving map's frame (the level's map panel lies 4 inside).
constexpr float kHudMapX = 6, kHudMapY = 6;
