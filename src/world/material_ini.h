#pragma once
// cLevel fields: texture animations with their count, texture scrollings
// with their count (cMaterialTables).
//
// Material.ini in the level folder: materials of the loaded scenes marked
// non-colliding or invisible, textures exchanged frame by frame, and texture
// coordinates shifted over time. The level compute plays the tables.
#include <cstdint>

#include "core/containers.h"

class cLevel;
struct E3D_material;
struct E3D_texture_ref;

constexpr int kMaxTextureAnimations = 32;
constexpr int kMaxTextureScrollings = 32;
constexpr int kMaterialIniNameSize = 128;  // material and texture names: 127 characters

// Texture stages an animation exchanges.
constexpr std::int32_t kExchangeStageBase = 0;    // "#ExchangeMaterial"
constexpr std::int32_t kExchangeStageFilter = 3;  // "#ExchangeFilterMaterial"

struct cTextureAnimationFrame {
  char textureName[kMaterialIniNameSize];
  E3D_texture_ref* texture;  // the user texture
  float time;                // seconds
};

struct cTextureAnimation {
  std::int32_t stage = kExchangeStageBase;
  char materialName[kMaterialIniNameSize] = {};
  E3D_material* material = nullptr;
  float totalTime = 0;  // sum of the frame times; 0: nothing to play
  cGrowArray<cTextureAnimationFrame> frames;
};

struct cTextureScrolling {
  char materialName[kMaterialIniNameSize] = {};
  E3D_material* material = nullptr;
  // u offsets of stages 0..3, then their v offsets; the material points here.
  float offsets[8] = {};
  float DiffuseScrollX = 0, DiffuseScrollY = 0;  // cycles per second
  float FilterScrollX = 0, FilterScrollY = 0;
};

// Lives in the level, which does not move: the materials keep pointers into it.
struct cMaterialTables {
  cTextureAnimation textureAnimations[kMaxTextureAnimations];
  std::int32_t textureAnimationCount = 0;
  cTextureScrolling textureScrollings[kMaxTextureScrollings];
  std::int32_t textureScrollingCount = 0;

  // Counts 0 and every frame list freed.
  void Clear();
};

// LoadMaterialIniFile: levelFolder + "Material.ini" (libraries allowed). 1
// when read or absent; 0 after a message, the slots filled before staying
// counted. Called after the level's scenes are loaded (the materials must exist).
int LoadMaterialIniFile(cMaterialTables& tables, const char* levelFolder);

// The level's own tables (the game and editor starts, the reload key).
int LoadMaterialIniFile(cLevel& level, const char* levelFolder);
