/*
 * Keeps two fixed tables, one of textures and one of material names, and fills engine materials
 * from them. CreateMat finds or stores the material name, gets the texture through AddUserTexture,
 * then writes flags, one stage and the name into the caller's struct. The pointers handed out lead
 * into these static tables, whose entries never move. Clearing only resets a count, so later
 * additions overwrite the entries and handles obtained earlier must not be used past that point.
 */
#include "base/user_textures.h"

#include <cstdio>
#include <cstring>

#include "core/crt.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"

cUserTextureTable gUserTextures;
cMaterialNameTable gMaterialNames;

namespace {

void CopyName(char (&to)[kUserTextureNameSize], const char* from) {
  std::snprintf(to, sizeof to, "%s", from ? from : "");
}

constexpr std::uint32_t kModeFlags[] = {0x8020, 0x8025, 0x8029, 0x8031, 0x8026};

}  // namespace

E3D_texture_ref* AddUserTexture(const char* name, int value) {
  if (!name) name = "";
  if (gUserTextures.count >= kMaxGameUserTextures) {
    ErrorDialog("AddUserTexture: To many Textures is %ld", kMaxGameUserTextures);
    return nullptr;
  }
  // A name already in the table gives back its existing reference; the value passed this time is
  // ignored.
  for (std::int32_t i = 0; i < gUserTextures.count; ++i)
    if (crt::stricmp(gUserTextures.entries[i].name, name) == 0) return &gUserTextures.entries[i].ref;
  cUserTexture& e = gUserTextures.entries[gUserTextures.count];
  CopyName(e.name, name);
  e.ref.name = e.name;
  e.ref.slot = -1;
  e.value = value;
  ++gUserTextures.count;
  // The engine creates it at the next frame start.
  if (E3D_add_user_texture(&e.ref, 0) != 0) {
    // Not kept: a texture the engine refused must not come back later as a valid handle.
    --gUserTextures.count;
    ErrorDialog("AddUserTexture: unknown Texture %s", name);
    return nullptr;
  }
  return &e.ref;
}

void ClearUserTextures() { gUserTextures.count = 0; }

int CreateMat(E3D_material* material, const char* textureName, const char* materialName, int mode) {
  if (!materialName) materialName = "";
  const char* stored = nullptr;
  for (std::int32_t i = 0; i < gMaterialNames.count && !stored; ++i)
    if (crt::stricmp(gMaterialNames.names[i], materialName) == 0) stored = gMaterialNames.names[i];
  if (!stored) {
    // The limit refuses new names only; the ones stored stay usable.
    if (gMaterialNames.count >= kMaxMaterialNames) {
      ErrorDialog("CreateMat: To many Materials Maximum is %ld", kMaxMaterialNames);
      return 0;
    }
    CopyName(gMaterialNames.names[gMaterialNames.count], materialName);
    stored = gMaterialNames.names[gMaterialNames.count++];
  }
  E3D_texture_ref* ref = AddUserTexture(textureName, 2);
  if (!ref) {
    ErrorDialog("CreateMat: unknown Texture '%s'", textureName ? textureName : "");
    return 0;
  }
  if (!material) return 0;
  // A mode outside 0 to 4 leaves the caller's flags as they were.
  if (mode >= 0 && mode < int(sizeof kModeFlags / sizeof kModeFlags[0])) material->flags = kModeFlags[mode];
  material->stage_count = 1;
  material->stage_textures[0] = ref;
  material->stage_flags[0] = 1;
  material->name = stored;
  return 1;
}

void ClearMaterials() { gMaterialNames.count = 0; }

void ClearScreen(std::uint32_t colour) {
  if (!gE3DDevice) return;
  // Clear reaches only the current render target, so the frame is shown after each one to bring up
  // the next buffer of the chain.
  for (int i = 0; i < 16; ++i) {
    gE3DDevice->Clear(0, nullptr, d3d8::D3DCLEAR_TARGET, colour, 1.0f, 0);
    E3D_show_frame();
  }
}
