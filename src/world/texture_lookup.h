#pragma once
// The engine's texture loader: it asks for a slot's texture by name and this
// finds the file in the texture folders of Zul.ini (gTextureFolders), served
// from the library archives where one holds it. It also keeps the texture
// protocol, the texture memory counters and the loading bar's position.
// Main thread only: the library file mode it switches is global.
#include <cstdint>

struct E3D_texture_slot;

// Steps of the loading bar each loaded texture advances, and its last one.
constexpr std::int32_t kLoadingBarNone = -1;
constexpr std::int32_t kLoadingBarTexturesStart = 600;
constexpr std::int32_t kLoadingBarLast = 999;

// The FastLoad substitute, looked for in the folders like any texture.
constexpr const char* kSubstituteTexture = "Brick.VIS";

struct cTextureLookup {
  std::int32_t folder = -1;  // the folder that held the last texture found; -1 none
  // FastLoad: the substitute is looked for once; then each slot gets its own
  // copy loaded from where it was found (each slot owns its texture).
  std::int32_t substituteLooked = 0;
  std::int32_t substituteFolder = -1;  // -1: not found
  std::int32_t texturesLoaded = 0;      // the protocol's running number
  std::int32_t textureMemoryKB = 0;
  std::int32_t textureMemoryMipKB = 0;  // with the smaller levels
  std::int32_t loadingBar = kLoadingBarNone;
  // On only while a game start loads the level's textures: files used from
  // copyUsedTexturesFromPath are then copied into its "used\" subfolder.
  std::int32_t copySwitch = 0;
};
extern cTextureLookup gTextureLookup;

// The frame step's info line, installed from above; without it a miss
// reported in a running level goes to the error box. The loading bar is the
// level's (gLevelHooks.showLoadingProgress).
struct TextureLookupHooks {
  void (*showInfoText)(const char* text) = nullptr;
};
extern TextureLookupHooks gTextureLookupHooks;

// 1 when the slot's texture was loaded from folder i: "<folder><name>.DDS"
// first when texture compression is on, then ".VIS".
int LoadTextureFromFolder(int folderIndex, E3D_texture_slot* slot);

// The engine's loader: 0 when the slot holds its texture, 1 when it is in no
// folder (reported only with ActivateCheatDebugKeys; the engine asks again
// when the slot is next bound). Only a texture that loaded is counted.
int TextureLoadCallback(E3D_texture_slot* slot);

// Creates every texture of the loaded scenes through the callback, framed by
// the protocol's header and total line. 0 when the engine could not create a
// texture in video memory.
int LoadLevelTextures();

// Forgets the remembered folder, the substitute and the counters; the bar
// and the copy switch are their callers'.
void ResetTextureLookup();
