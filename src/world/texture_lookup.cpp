/*
 * Finds and loads the image for a texture slot by trying the game's texture folders, and keeps
 * count of what was loaded. TextureLoadCallback is the entry: it searches the folders, or uses one
 * substitute image for everything under FastLoad, then either reports the miss or adds to the
 * totals. All steps share gTextureLookup, which remembers the folder that last had a hit and where
 * the substitute was found. ResetTextureLookup clears that memory, and LoadLevelTextures restarts
 * the totals for each level.
 */
#include "world/texture_lookup.h"

#include <algorithm>
#include <cstring>

#include "base/config.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/pak.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/texture_slots.h"
#include "platform/win32/file.h"
#include "world/game.h"
#include "world/level_services.h"

cTextureLookup gTextureLookup;
TextureLookupHooks gTextureLookupHooks;

namespace {

bool ValidFolder(int i) { return i >= 0 && i < gTextureFolders.count; }

// Library mode only around the attempt: other pak readers must see the disk.
int LoadFile(const char* path, E3D_texture_slot* slot) {
  gLibraryFileMode = 1;
  const int result = E3D_load_texture(path, slot);
  gLibraryFileMode = 0;
  // The engine call gives 0 on success; the helpers here turn that into 1 for loaded.
  return result == 0;
}

// An existing copy is kept; a copy that fails is of no concern to the game.
void CopyIfMissing(const char* from, const char* to) {
  if (cFile::FileExist(to, 0) || !cFile::FileExist(from, 0)) return;
  cFile file;
  if (file.ReadFile(from, -1, 0)) file.WriteFile(to);
}

void CopyUsed(int folderIndex, const char* name) {
  const char* folder = gTextureFolders[folderIndex].path;
  if (!gTextureLookup.copySwitch || !Game.copyUsedTexturesFromPath[0] ||
      crt::stricmp(Game.copyUsedTexturesFromPath, folder) != 0)
    return;
  // The name comes from a scene file: a copy is written only inside "used\".
  if (std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return;
  char used[kFilePathSize];
  crt::snprintf(used, sizeof used, "%sused\\", folder);
  win32::CreateDirectory(used, nullptr);
  // Both forms are copied whichever one was loaded, and CopyIfMissing skips a form the folder
  // lacks.
  for (const char* ext : {".VIS", ".DDS"}) {
    char from[kFilePathSize], to[kFilePathSize];
    crt::snprintf(from, sizeof from, "%s%s%s", folder, name, ext);
    crt::snprintf(to, sizeof to, "%s%s%s", used, name, ext);
    CopyIfMissing(from, to);
  }
}

int FindInFolders(E3D_texture_slot* slot) {
  cTextureLookup& t = gTextureLookup;
  // The folder of the last hit goes first, which saves failed attempts when neighbouring textures
  // share a folder. If a name exists in several folders, the result therefore depends on what was
  // loaded before.
  if (ValidFolder(t.folder) && LoadTextureFromFolder(t.folder, slot)) return 1;
  for (int i = 0; i < gTextureFolders.count; ++i)
    if (i != t.folder && LoadTextureFromFolder(i, slot)) {
      t.folder = i;
      return 1;
    }
  return 0;
}

// The substitute is looked for once; each slot then loads its own copy.
int LoadSubstitute(E3D_texture_slot* slot) {
  cTextureLookup& t = gTextureLookup;
  if (!t.substituteLooked) {
    t.substituteLooked = 1;
    for (int i = 0; i < gTextureFolders.count && t.substituteFolder < 0; ++i) {
      char path[kFilePathSize];
      crt::snprintf(path, sizeof path, "%s%s", gTextureFolders[i].path, kSubstituteTexture);
      if (LoadFile(path, slot)) {
        t.substituteFolder = i;
        return 1;
      }
    }
    // A failed search is remembered too: substituteFolder stays below 0, so later slots fail at
    // once until ResetTextureLookup.
    return 0;
  }
  if (!ValidFolder(t.substituteFolder)) return 0;
  char path[kFilePathSize];
  crt::snprintf(path, sizeof path, "%s%s", gTextureFolders[t.substituteFolder].path, kSubstituteTexture);
  return LoadFile(path, slot);
}

void ReportMissing(const char* name) {
  if (!gConfig.ActivateCheatDebugKeys) return;
  // Once frames are running the message goes to the on-screen hook if one is set; otherwise it
  // falls through to the error box.
  if (Game.frameCounter > 0) {
    char text[kReportTextSize];
    crt::snprintf(text, sizeof text, "Texture <%s> not found", name);
    if (gTextureLookupHooks.showInfoText) {
      gTextureLookupHooks.showInfoText(text);
      return;
    }
  }
  ErrorBox("could not load texture <%s>", name);
}

void Count(const E3D_texture_slot& slot) {
  cTextureLookup& t = gTextureLookup;
  // The number is logged before it is raised, so the first texture of a level is 0.
  if (Game.ProtokollTextureFile[0])
    AppendLog(Game.ProtokollTextureFile, "%ld) %s %ld x %ld x %ld mipmap %ld", t.texturesLoaded,
              slot.name ? slot.name : "", std::int32_t(slot.width), std::int32_t(slot.height),
              std::int32_t(slot.bits), std::int32_t(slot.levels));
  ++t.texturesLoaded;
  // Whole kilobytes: 256 x 256 at 32 bits gives 4 * 256 * 256 / 1024 = 256, and a texture under 1
  // KB counts as 0.
  std::int64_t m = std::int64_t(slot.bits / 8) * slot.height * slot.width / 1024;
  t.textureMemoryKB += std::int32_t(m);
  t.textureMemoryMipKB += std::int32_t(m);
  // Each level adds a quarter of the one before. With 3 levels, 256 KB grows by 64, 16 and 4 to
  // 340.
  for (int level = 0; level < slot.levels; ++level) {
    m /= 4;
    t.textureMemoryMipKB += std::int32_t(m);
  }
  if (t.loadingBar != kLoadingBarNone) {
    if (gLevelHooks.showLoadingProgress) gLevelHooks.showLoadingProgress(t.loadingBar, "Loading Textures");
    t.loadingBar = std::min(t.loadingBar + 1, kLoadingBarLast);
  }
}

}  // namespace

int LoadTextureFromFolder(int folderIndex, E3D_texture_slot* slot) {
  if (!ValidFolder(folderIndex) || !slot || !slot->name) return 0;
  char base[kFilePathSize];
  const int n = crt::snprintf(base, sizeof base, "%s%s", gTextureFolders[folderIndex].path, slot->name);
  // A name that does not fit a path names no file.
  if (n < 0 || n + 4 >= kFilePathSize) return 0;
  char path[kFilePathSize];
  bool loaded = false;
  if (gConfig.textureCompression) {
    crt::snprintf(path, sizeof path, "%s.DDS", base);
    loaded = LoadFile(path, slot);
  }
  // Reached with compression off, or when the .DDS attempt failed, so .VIS serves as the fallback.
  if (!loaded) {
    crt::snprintf(path, sizeof path, "%s.VIS", base);
    loaded = LoadFile(path, slot);
  }
  if (!loaded) return 0;
  CopyUsed(folderIndex, slot->name);
  return 1;
}

// Returns 0 for success and 1 for failure, the reverse of the helpers it calls.
int TextureLoadCallback(E3D_texture_slot* slot) {
  if (!slot) return 1;
  const bool found = gConfig.FastLoad ? LoadSubstitute(slot) : FindInFolders(slot);
  if (!found) {
    ReportMissing(slot->name ? slot->name : "");
    return 1;
  }
  Count(*slot);
  return 0;
}

int LoadLevelTextures() {
  cTextureLookup& t = gTextureLookup;
  if (Game.ProtokollTextureFile[0])
    AppendLog(Game.ProtokollTextureFile, "\n--- Textureprotokoll for Level %s ---\n", Game.currentCity);
  // The totals start from 0 before the textures are created, because the memory figure logged
  // afterwards is for this level alone.
  t.texturesLoaded = 0;
  t.textureMemoryKB = 0;
  t.textureMemoryMipKB = 0;
  E3D_create_textures();
  if (E3D_texture_create_failed()) return 0;
  if (Game.ProtokollTextureFile[0])
    AppendLog(Game.ProtokollTextureFile, "\n used %3.2f MB Texturememory for Level %s ---", double(t.textureMemoryKB) / 1024.0,
              Game.currentCity);
  return 1;
}

void ResetTextureLookup() {
  cTextureLookup& t = gTextureLookup;
  // -1 fails ValidFolder, so the next lookup goes through the folders from the first.
  t.folder = -1;
  t.substituteLooked = 0;
  t.substituteFolder = -1;
  t.texturesLoaded = t.textureMemoryKB = t.textureMemoryMipKB = 0;
}
