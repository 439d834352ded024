#pragma once
// The game's own tables of textures and materials outside the scene files:
// user textures registered with the engine by name, and the material names
// with which CreateMat fills engine materials in one of five fixed modes.
// Both are emptied whenever a screen or level is set up anew.
#include <cstdint>

#include "engine/materials.h"
#include "engine/texture_slots.h"

constexpr int kMaxGameUserTextures = 64;
constexpr int kMaxMaterialNames = 50;
constexpr int kUserTextureNameSize = 128;  // at most 127 characters used

struct cUserTexture {
  char name[kUserTextureNameSize];
  E3D_texture_ref ref;  // its name points at `name`; the handle callers get
  std::int32_t value;   // the caller's value; CreateMat stores 2
};

struct cUserTextureTable {
  cUserTexture entries[kMaxGameUserTextures];
  std::int32_t count;
};
extern cUserTextureTable gUserTextures;

struct cMaterialNameTable {
  char names[kMaxMaterialNames][kUserTextureNameSize];
  std::int32_t count;
};
extern cMaterialNameTable gMaterialNames;

// The reference of the named texture (names compare ignoring case), registered
// with the engine first when new; null after an error dialog.
E3D_texture_ref* AddUserTexture(const char* name, int value);
void ClearUserTextures();

// Fills the caller's material for a texture: flags by mode, one stage with the
// texture. 1, or 0 after an error dialog.
int CreateMat(E3D_material* material, const char* textureName, const char* materialName, int mode);
void ClearMaterials();

// Clears every buffer of the swap chain to the colour (screen changes).
void ClearScreen(std::uint32_t colour);
