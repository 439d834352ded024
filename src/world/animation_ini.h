#pragma once
// cLevel fields: level animations with their count (cLevelAnimations).
//
// Animation.ini in the level folder moves level cells: along a path,
// turning, panning to and fro, blinking, or as a flock of doves that flies
// off when the camera comes near. The level compute plays the slots.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"

class cLevel;
class cGameCell;
class cPath;

constexpr int kMaxLevelAnimations = 32;
constexpr int kMaxDoveFrames = 10;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDoveStartleDistanceSquared = 2.5e9f;  // 50 m

// cLevelAnimation flags.
constexpr std::uint32_t kAnimationInUse = 0x1;
constexpr std::uint32_t kAnimationPath = 0x4;
constexpr std::uint32_t kAnimationRotation = 0x8;
constexpr std::uint32_t kAnimationRotationPan = 0x10;
constexpr std::uint32_t kAnimationBlink = 0x20;
constexpr std::uint32_t kAnimationDoves = 0x40;

struct cLevelAnimation {
  std::uint32_t flags = 0;
  cGrowArray<cGameCell*> cells;     // in list 1, which does not move
  cGrowArray<std::int32_t> indices;  // their places in list 1
  cPath* path = nullptr;
  float PathOffsetSeconds = 0;
  float rotationSpeed[3] = {};  // radians per second
  float panStart[3] = {};       // radians
  float panEnd[3] = {};
  float reserved[3] = {};
  float blinkOffTime = 0, blinkOnTime = 0;  // seconds
  float blinkTimer = 0;
  std::int32_t blinkState = 0;  // 1 on, 0 off
  std::int32_t doveFrames[kMaxDoveFrames] = {};  // indices into list 9, -1 for an unknown type
  std::int32_t doveFrameCount = 0;
  float doveStartleDistanceSquared = kDoveStartleDistanceSquared;
  cMatrix work;
  float Speed = 1.0f;

  // Fields to their start values; the lists emptied (storage kept).
  void Reset();
};

struct cLevelAnimations {
  cLevelAnimation slots[kMaxLevelAnimations];
  std::int32_t count = 0;

  // Count 0 and every list freed.
  void Clear();
};

// cLevel::LoadAnimationIniFile: levelFolder + "Animation.ini" (libraries
// allowed) into the level's animations; 1 when read or absent, 0 after a
// message (the slots filled before stay counted). The cells and the Misc
// templates must be loaded and typed; paths are found in the level's slots
// or loaded into them (cLevel::FindPath, from the level's own folder).
int LoadAnimationIniFile(cLevelAnimations& animations, cLevel& level, const char* levelFolder);

// The level's own table: LoadAnimationIniFile into level.animations
// (LoadAllLevels, the editor and the reload key).
int LoadLevelAnimations(cLevel& level, const char* levelFolder);
