// LoadAllLevels: a level name into a complete level, in the fixed order of
// its steps (catalogue, Level.ini, scenes, types, sorting, groups, paths,
// 3DO lists, animations, effects, lights, HUD materials, guidance), and
// cLevel::Exit that undoes it. Also the level's path slots.
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/font.h"
#include "base/game_state.h"
#include "base/mapper.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/report.h"
#include "core/utils.h"
#include "engine/e3d.h"
#include "engine/texture_slots.h"
#include "physics/tamotion.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "world/animation_ini.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/hud_materials.h"
#include "world/level.h"
#include "world/level_services.h"
#include "world/object_lists_3do.h"
#include "world/object_types.h"
#include "world/texture_lookup.h"

// Builds a complete level from its city name and tears it down again. LoadAllLevels looks the name
// up in Game.levelScenes, loads the scenes into cells, gives the cells their types, sorts sky,
// clouds and landscape out of them, and then links, lights and copies what remains. The order
// matters: sorting needs the types, and effects and hidden flags must be set before cellsAtStart
// is copied. A failing step returns 0 without undoing earlier ones; the next call has Exit unload
// the scenes that the flags and scene lists still record. LoadPaths finds path files and passes
// them to FindPath, which fills the slots.
cHudMaterials gHudMaterials;

namespace {

// Indexed by the steering sensitivity setting, 0 to 4.
constexpr float kSteeringFactors[] = {0.85f, 0.93f, 1.01f, 1.09f, 1.17f};
// Room added below and above the ground in step 31: 100 metres, as distances are in millimetres.
constexpr float kHeightMargin = 100000.0f;

// The hook is optional; without one the progress is dropped. perMille runs from 0 to 1000.
void Progress(int perMille, const char* text) {
  if (gLevelHooks.showLoadingProgress) gLevelHooks.showLoadingProgress(perMille, text);
}

// Type -1 marks a cell without an object type, so such cells, and those without a type record,
// match no behaviour.
bool IsBehaviour(const cGameCell& cell, Behaviour behaviour) {
  return cell.type != -1 && cell.typeRecord != nullptr && cell.typeRecord->behaviour == behaviour;
}

// For an unrotated cell these three entries are 0, 1, 0, which points straight up.
cVector UpAxis(const cGameCell& cell) {
  // The second column of the rotation: node indices 3..5.
  return {cell.node.rotation[3], cell.node.rotation[4], cell.node.rotation[5]};
}

bool MakeMaterial(E3D_material& material, const char* texture, const char* name, int mode) {
  if (CreateMat(&material, texture, name, mode)) return true;
  ErrorDialog("Couldn't find Texture '%s'", texture);
  return false;
}

// A hidden copy of the Misc template of that type on the arrow list.
cGameCell* MakeArrow(void* level, const char* typeName, const cMatrix& matrix) {
  // The pointer is the "this" that step 33 hands to InitGuidance along with this function.
  cLevel& l = *static_cast<cLevel*>(level);
  const std::int32_t t = l.miscTemplates.FindByTypeName(typeName);
  if (t < 0) return nullptr;
  // Pushed only after the template was found, so an unknown type name leaves no blank cell on the
  // list.
  cGameCell* arrow = l.arrowCells.cells.PushBlank();
  if (arrow == nullptr) return nullptr;
  arrow->Copy(l.miscTemplates.cells[t]);
  arrow->SetMatrix(matrix);
  // Kept beside the current matrix, so the cell also holds the placement it started with.
  arrow->startMatrix = matrix;
  arrow->flags |= kCellHidden;
  return arrow;
}

// Paths are found by a directory search, so they lie loose on disk even
// below a library's folder, where the libraries would call them missing.
bool PathFileExists(const char* file) { return cFile::FileExist(file, 1) || cFile::FileExist(file, 0); }

}  // namespace

// Returns 1 when the level is complete and 0 after a reported or failed step. kLevelComplete is
// set here only in step 32, so an early return leaves without setting it.
int cLevel::LoadAllLevels(const char* name, int loadFlags) {
  // 1: scenes still loaded from an earlier level are unloaded first; their
  // handles would otherwise be loaded over while the engine lists them.
  if ((flags & (kLevelSceneLoaded | kLevelOccludersLoaded | kLevelVisibleOccludersLoaded |
                kLevelPedestriansLoaded)) ||
      miscScenes.count > 0 || carScenes.count > 0) {
    Exit();
  }
  // Has to come after Exit, which reads these flags to know which scenes to unload.
  flags = 0;
  displayList.cells.count = 0;
  debris.cells.count = 0;
  gEffects.ClearParticles();
  ResetEffectLists();

  // 2
  Progress(0, "Loading Configuration");
  const LevelSceneRecord* entry = nullptr;
  for (const LevelSceneRecord& record : Game.levelScenes) {
    if (crt::stricmp(record.city, name) == 0) {
      entry = &record;
      break;
    }
  }
  // A record without a scene folder is treated like an unknown level. In the message, \xB4 is the
  // acute accent of Windows code page 1252; the escape ends there because "t" is not a hex digit.
  if (entry == nullptr || entry->sceneFolder[0] == '\0') {
    ErrorDialog("LoadAllLevels: Couldn\xB4t find Level %s", name);
    return 0;
  }
  // Takes the spelling of the record, not that of the caller, as the comparison above ignores
  // case. Step 28 builds a texture name from it.
  std::snprintf(levelName, sizeof levelName, "%s", entry->city);
  std::snprintf(levelFolder, sizeof levelFolder, "%s", entry->sceneFolder);
  std::snprintf(sceneFile, sizeof sceneFile, "%s", entry->sceneFile);

  // 3: a missing Level.ini has been reported and leaves empty lists.
  cLevelIniReader reader;
  reader.gameState = gGameState;
  // -1 stands for no profile and leaves the traffic count unscaled.
  reader.profileDifficulty = gLevelHooks.profileDifficulty ? gLevelHooks.profileDifficulty() : -1;
  LoadLevelIni(ini, weather, levelFolder, 1, reader);

  // 4
  E3D_set_texture_loader(TextureLoadCallback);

  // 5
  if (gLevelHooks.steeringFactor) {
    // Being static, base keeps the factor found on the first load, so loading again does not
    // multiply it twice. With a base of 2.0 and setting 4 the result is 2.34 every time. A setting
    // outside 0 to 4 leaves the factor as it is.
    static float base = *gLevelHooks.steeringFactor;
    const std::int32_t s = gMapper.SteerSensivity;
    if (s >= 0 && s < 5) *gLevelHooks.steeringFactor = base * kSteeringFactors[s];
  }

  // 6
  gLevel = this;
  displayList.cells.SetCapacity((loadFlags & kLoadPaths) ? kDisplayListCellsWithPaths : kDisplayListCells);
  debris.cells.SetCapacity(kDebrisCells);
  arrowCells.cells.SetCapacity(kArrowCells);

  // 7
  Progress(50, "Loading Level ...");
  // Init, InitMisc and InitPedestrianModels return 0 on success, while the bool functions further
  // down return true.
  if (Init(sceneFile) != 0) {
    ErrorDialog("LoadAllLevels: Couldn\xB4t init Level %s", name);
    return 0;
  }

  // 8: without models the lists of the previous level's models are
  // emptied, as their scenes are no longer loaded.
  if (loadFlags & kLoadNoModels) {
    // The hash is cleared along with the cells, so no entry refers to a cell that has gone.
    miscTemplates.cells.count = 0;
    miscTemplates.ClearHash();
    carModels.cells.count = 0;
    carModels.ClearHash();
    pedestrianModels.cells.count = 0;
    pedestrianModels.ClearHash();
  } else {
    Progress(100, "Loading Enviroment...");
    if (InitMisc() != 0) return 0;
    Progress(200, "Loading Cars");
    LoadLevelCarModels(Game.DRIVERsceneloadpath);
    Progress(300, "Loading Pedestrians");
    if (InitPedestrianModels(Game.ANIMATIONsceneloadpath) != 0) {
      ErrorDialog("LoadAllLevels: Couldn\xB4t init animation %s", Game.ANIMATIONsceneloadpath);
      return 0;
    }
  }

  // 9
  Progress(350, "Loading Sound");
  if (!gEffects.LoadIniFile(levelFolder)) {
    ErrorDialog("LoadAllLevels: Error Load Effect.Ini");
    return 0;
  }

  // 10
  Progress(370, "Preprocessing ...");
  // The old materials and textures go before steps 26 to 28 create the fonts and the HUD
  // materials.
  ClearMaterials();
  ClearUserTextures();
  FlushZoomSprites();
  InitTriSprites();

  // 11
  if (!AssignObjectType(cells, objectTyps) || !AssignObjectType(miscTemplates, objectTyps)) return 0;
  // The table is rebuilt now because the cells have just received their types; a template without
  // a type is left out.
  miscTemplates.ClearHash();
  for (std::int32_t i = 0; i < miscTemplates.cells.count; ++i) {
    if (miscTemplates.cells[i].type != -1 && !BuildObjTypHashTable(miscTemplates, i)) return 0;
  }

  // 12
  AssignDetailLevel(carModels);
  AssignAnimationFrames(pedestrianModels);

  // 13
  for (std::int32_t i = 0; i < cells.cells.count;) {
    if (IsBehaviour(cells.cells[i], kBehaviourInvisible)) {
      // The last cell moves into slot i, so i stays put and that cell is tested next. Removing
      // cell 2 of 0 to 5 puts cell 5 in slot 2. The order of the cells therefore changes.
      cells.cells.RemoveSwap(i);
    } else {
      ++i;
    }
  }

  // 14
  skyBox.typeRecord = nullptr;
  clouds.cells.count = 0;
  int skyBoxes = 0;
  for (std::int32_t i = 0; i < cells.cells.count;) {
    cGameCell& cell = cells.cells[i];
    if (IsBehaviour(cell, kBehaviourSkyBox)) {
      // Copied before the removal, because the reference cell names a slot that RemoveSwap fills
      // with another cell. If there are several sky boxes the last one found stays; clouds are
      // collected in a list.
      skyBox.Copy(cell);
      ++skyBoxes;
      cells.cells.RemoveSwap(i);
    } else if (IsBehaviour(cell, kBehaviourSkyBoxClouds)) {
      clouds.cells.Push(cell);
      cells.cells.RemoveSwap(i);
    } else {
      ++i;
    }
  }
  if (skyBoxes > 1) ErrorDialog("Warning! More than One(%ld) Skybox or SkyboxCloud defined", long(skyBoxes));

  // 15
  landscape.cells.count = 0;
  for (std::int32_t i = 0; i < cells.cells.count;) {
    cGameCell& cell = cells.cells[i];
    if (cell.type != -1) {
      ++i;
      continue;
    }
    // Untyped groups are the ground and move to the landscape. Any other untyped cell is reported
    // and dropped, so every cell left after this loop has a type.
    if (cell.node.flags & kNodeGroup) {
      landscape.cells.Push(cell);
    } else {
      ErrorDialog("Warning! Object %s is declared as free(?) but has no ObjectTyp", cell.name);
    }
    cells.cells.RemoveSwap(i);
  }

  // 16
  Progress(400, "Loading Paths");
  // The old paths are freed while pathCount still tells how many there are. Otherwise FindPath
  // could return a path of the previous level by its name.
  for (std::int32_t i = 0; i < pathCount; ++i) paths[i].Free();
  pathCount = 0;
  // Without this flag the slots start empty, and FindPath loads a path when it is first asked for.
  if (loadFlags & kLoadPaths) LoadPaths();

  // 17
  LinkGroupChains(miscTemplates);
  LinkGroupChains(cells);

  // 18
  Progress(450, "Loading LevelData");
  auto objectList = [&](const char* fileName, int expand) {
    char path[kPathSize];
    CopyPath(path, levelFolder);
    ReplaceFileName(path, fileName);
    Load3DOObjects(cells, miscTemplates, path, expand);
  };
  // With the flag, every file of [3DO] is loaded in the order of Level.ini with expand 1; without
  // it, just the first one with expand 0.
  if (loadFlags & kLoadObjectLists) {
    for (const cLevelName& file : ini.objectLists) objectList(file.name, 1);
  } else if (ini.objectLists.count > 0) {
    objectList(ini.objectLists[0].name, 0);
  } else {
    ErrorDialog("Warning: No 3DO File will be loaded");
  }

  // 19
  if (!LoadLevelAnimations(*this, levelFolder)) {
    ErrorDialog("LoadAllLevels: LoadAnimationIniFile %s", levelFolder);
    return 0;
  }

  // 20
  gEffects.Reset();
  // Cleared by the first glow that gets no slot, after which no further glow is tried. Particle
  // effects are still started.
  bool glowsStart = true;
  for (cGameCell& cell : cells.cells) {
    // Slots from before gEffects.Reset mean nothing any more, so each cell starts with none.
    cell.effectSlot = -1;
    const bool particle = IsBehaviour(cell, kBehaviourParticle);
    const bool glow = IsBehaviour(cell, kBehaviourGlow);
    if (!particle && !glow) continue;
    const cVector up = UpAxis(cell);
    if (particle) {
      cell.effectSlot = gEffects.EffectInit(cell.typeRecord->effectName, cell.Position(), up, 0, nullptr);
    } else if (glowsStart) {
      cell.effectSlot = gEffects.GlowInit(cell.typeRecord->effectName, cell.Position(), up);
      if (cell.effectSlot < 0) glowsStart = false;
    }
    // The marker is hidden whether or not its effect got a slot, unless the caller wants to see
    // markers.
    if (!(loadFlags & kLoadKeepMarkersVisible)) cell.flags |= kCellHidden;
  }

  // 21
  for (cGameCell& cell : cells.cells) {
    // Step 13 removed the cells of this behaviour, so one met here was added later, for instance
    // by a 3DO list. It is hidden instead of removed.
    if (IsBehaviour(cell, kBehaviourInvisible)) cell.flags |= kCellHidden;
    if (IsBehaviour(cell, kBehaviourInvisibleInGame) && !(loadFlags & kLoadKeepMarkersVisible)) {
      cell.flags |= kCellHidden;
    }
    if (IsBehaviour(cell, kBehaviourUnlimitedView)) cell.flags |= kCellUnlimitedView;
  }

  // 22: the lamps are collected by type, in the order of the lamp types.
  streetLights.Clear();
  for (const char* lamp : kStreetLightTypes) {
    for (const cGameCell& cell : cells.cells) {
      const char* typeName = cell.TypeName();
      if (typeName != nullptr && crt::stricmp(typeName, lamp) == 0) streetLights.Add(cell.Position());
    }
  }
  ::InitStreetLights(kLightSun | kLightStreets, streetLights, gConfig.DynamicLighting);

  // 23
  for (cObjectTyp& type : objectTyps) {
    // Compares just the first 7 letters and ignores case, so names such as "Scheibe01" match as
    // well.
    if (crt::strnicmp(type.name, "Scheibe", 7) == 0) type.flags |= kTypScheibe;
  }

  // 24
  Progress(500, "Loading Fonts");
  // Reaching the maximum already fails: the highest accepted count is one below it. The same holds
  // for the object types.
  if (cells.cells.count >= kMaxLevelCells) {
    ErrorDialog("LoadAllLevels: to much Enviroment Objects maximum is %ld", long(kMaxLevelCells));
    return 0;
  }
  if (objectTyps.count >= kMaxObjectTyps) {
    ErrorDialog("LoadAllLevels: to much ObjectTyps maximum is %ld", long(kMaxObjectTyps));
    return 0;
  }

  // 25
  cellsAtStart.CopyFrom(cells);

  // 26
  InitStandardFont(gHudMaterials.fonts[0], 4);
  InitStandardFont(gHudMaterials.fonts[1], 2);
  // Calls CreateMat directly, so a missing pointer texture does not stop the load as the materials
  // below do.
  CreateMat(&gHudMaterials.mousePtr, "mouseptr", "mousePtrDMat", 4);

  // 27
  if (Game.hudOn) {
    if (!MakeMaterial(gHudMaterials.flareStreak, "flare005", "FlareStreak", 2) ||
        !MakeMaterial(gHudMaterials.electroshock, "blitz1t", "ElectroshockMat", 2)) {
      return 0;
    }
    if (gGameState == kGameStateBenchmark &&
        (!MakeMaterial(gHudMaterials.x9logo, "x9logo", "x9logoMat", 4) ||
         !MakeMaterial(gHudMaterials.reeflineLogo, "ReeflineLogo", "ReeflineLogoMat", 4) ||
         !MakeMaterial(gHudMaterials.talmiraLogo, "TalmiraLogo", "talmiraLogoMat", 4))) {
      return 0;
    }
  }

  // 28
  if (Game.hudOn || (loadFlags & kLoadHudMaterials)) {
    // Any language other than German gets the English texture. Three materials share it and differ
    // in their mode.
    const char* headup = crt::stricmp(gConfig.Language, "German") == 0 ? "Nheadup" : "Nheadup_engl";
    char mapTexture[64];
    // For the level "Tutorial" this gives the texture name "Tutorialmap".
    std::snprintf(mapTexture, sizeof mapTexture, "%smap", levelName);
    if (!MakeMaterial(gHudMaterials.nHeadup, headup, "NHeadupMat", 4) ||
        !MakeMaterial(gHudMaterials.nHeadupAlpha, headup, "NHeadupMatAlpha", 1) ||
        !MakeMaterial(NHeadupMatAlphaPlus, headup, "NHeadupMatAlphaPlus", 2) ||
        !MakeMaterial(gHudMaterials.movingMap, mapTexture, "MovingMapMat", 1)) {
      return 0;
    }
  }

  // 29
  if (gLevelHooks.resetFrameTimes) gLevelHooks.resetFrameTimes();

  // 30
  const bool tutorial = crt::stricmp(levelName, "Tutorial") == 0;
  carLights = tutorial ? 0 : 1;
  InitTrails(cColor{tutorial ? kTutorialTrailColour : kTrailColour});

  // 31: the height range is taken around the landscape's own height, so a
  // level whose ground does not lie at y = 0 keeps its bodies inside it.
  carriedCell = nullptr;
  if (landscape.cells.count > 0) {
    const E3D_node& ground = landscape.cells[0].node;
    // The first landscape cell stands for the whole ground; its half extents are doubled to full
    // sizes.
    levelSizeX = 2 * ground.half_extents[0];
    levelSizeZ = 2 * ground.half_extents[2];
    const float centre = ground.centre[1], half = ground.half_extents[1];
    // With centre 20000 and half height 5000 the range is -85000 to 125000. Without a landscape
    // this call is skipped and the range stays as it was.
    TAMotion_SetHeightRange(centre - half - kHeightMargin, centre + half + kHeightMargin);
  } else {
    levelSizeX = levelSizeZ = 0;
  }
  sectorSize = 0.2f * 2 * kFarViewDistance;

  // 32: Level.ini keeps max height above min height, so the divisor is not zero.
  flags |= kLevelComplete;
  // Minimum less maximum, so the scale is negative: the default limits give -2000000 and a scale
  // of -0.0000005.
  const float span = ini.minHeight - ini.maxHeight;
  heightScale = span != 0 ? 1.0f / span : 0.0f;

  // 33
  arrowCells.cells.count = 0;
  InitGuidance(arrows, navPoints, map, levelName, levelFolder, gLevelHooks.hudMapX, gLevelHooks.hudMapY, MakeArrow,
               this);
  return 1;
}

// Each flag is cleared once its scene is unloaded, so a second call does not unload it again.
// Paths are not freed here; step 16 of the next load does that.
void cLevel::Exit() {
  if (flags & kLevelSceneLoaded) {
    E3D_unload_3di(&levelScene);
    flags &= ~kLevelSceneLoaded;
  }
  if (flags & kLevelOccludersLoaded) {
    E3D_unload_3di(&occluderScene);
    flags &= ~kLevelOccludersLoaded;
  }
  if (flags & kLevelVisibleOccludersLoaded) {
    E3D_unload_3di(&visibleOccluderScene);
    flags &= ~kLevelVisibleOccludersLoaded;
  }
  // These scenes have no flag; the list count plays that part and is set to 0 after the handles
  // are unloaded.
  for (E3D_3di_handle& scene : miscScenes) E3D_unload_3di(&scene);
  miscScenes.count = 0;
  for (E3D_3di_handle& scene : carScenes) E3D_unload_3di(&scene);
  carScenes.count = 0;
  carScenePaths.count = 0;
  if (flags & kLevelPedestriansLoaded) {
    E3D_unload_3di(&pedestrianScene);
    flags &= ~kLevelPedestriansLoaded;
  }
  debris.cells.count = 0;
  displayList.cells.count = 0;
  gEffects.ClearParticles();
  ResetEffectLists();
  gEffects.Reset();
  E3D_delete_all_user_textures();
  ResetTextureLookup();
}

// A path already in a slot is returned at once, and loadFlag then has no effect. Otherwise the
// file is looked for in the level folder and then in its Mission folder. Null means no file, no
// free slot or a failed load. The pointer refers to a slot whose content step 16 frees on the next
// load.
cPath* cLevel::FindPath(const char* name, int loadFlag) {
  for (std::int32_t i = 0; i < pathCount; ++i) {
    if (crt::stricmp(paths[i].name, name) == 0) return &paths[i];
  }
  char file[kPathSize];
  CopyPath(file, levelFolder);
  SetFileNameAndExt(file, name, "pth");
  bool mission = false;
  if (!PathFileExists(file)) {
    char folder[kPathSize + 16];
    std::snprintf(folder, sizeof folder, "%sMission\\", levelFolder);
    CopyPath(file, folder);
    SetFileNameAndExt(file, name, "pth");
    if (!PathFileExists(file)) return nullptr;
    mission = true;
  }
  if (pathCount >= kMaxLevelPaths) return nullptr;
  cPath& path = paths[pathCount];
  path.Free();
  if (!path.LoadPath(file, loadFlag)) return nullptr;
  if (mission) path.flags |= kPathMission;
  // Counted only after a successful load, so a slot whose load failed is used again by the next
  // call.
  ++pathCount;
  return &path;
}

// The level folder is searched first and its Mission folder second. An error ends both passes but
// keeps the paths loaded so far.
void cLevel::LoadPaths() {
  for (int pass = 0; pass < 2; ++pass) {
    char folder[kPathSize + 16];
    std::snprintf(folder, sizeof folder, "%s%s", levelFolder, pass == 0 ? "" : "Mission\\");
    char pattern[kPathSize + 32];
    std::snprintf(pattern, sizeof pattern, "%s*.pth", folder);
    win32::WIN32_FIND_DATA found;
    win32::HANDLE search = win32::FindFirstFile(pattern, &found);
    if (search == win32::INVALID_HANDLE_VALUE) {
      // No path file is no fault; a level folder that is not there is, and
      // a level without a "Mission\" folder has no mission paths.
      if (pass == 0 && win32::GetLastError() == win32::ERROR_PATH_NOT_FOUND) {
        ErrorDialog("Couldnt access Directory '%s'", folder);
        return;
      }
      continue;
    }
    do {
      // Tested before FindPath, which would return null for a full table just as for a bad file,
      // so the two cases get their own messages.
      if (pathCount >= kMaxLevelPaths) {
        ErrorDialog("cLevel::LoadPaths: Not Enough Memory for Path %s", found.cFileName);
        win32::FindClose(search);
        return;
      }
      char pathName[kPathSize];
      CopyPath(pathName, found.cFileName);
      // FindPath appends the extension itself: "route1.pth" is passed on as "route1".
      StripFileExt(pathName);
      cPath* path = FindPath(pathName, 0);
      if (path == nullptr) {
        ErrorDialog("cLevel::LoadPaths: LoadPath Error for Path %s", found.cFileName);
        win32::FindClose(search);
        return;
      }
      // FindPath does not touch the flags of a path it finds already loaded, so the mark is set
      // here as well.
      if (pass == 1) path->flags |= kPathMission;
    } while (win32::FindNextFile(search, &found));
    if (!win32::FindClose(search)) ErrorDialog("cLevel::LoadPaths: Couldnt close Search Handle %s", pattern);
  }
}
