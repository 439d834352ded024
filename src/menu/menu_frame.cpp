// A menu run: the start (scene, materials, sounds, CD track), one menu frame
// with the 3D menu scene behind the pages, and the end with its releases.
#include "menu/menu_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/texture_slots.h"
#include "media/cd_audio.h"
#include "media/sound_interface.h"
#include "menu/menu.h"
#include "menu/menu_services.h"
#include "menu/menu_sounds.h"
#include "missions/missions_state.h"
#include "missions/player_status.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/window.h"
#include "vehicles/car_settings.h"
#include "vehicles/game_camera.h"
#include "world/game.h"
#include "world/level.h"
#include "world/texture_lookup.h"

MenuHooks gMenuHooks;

namespace {

constexpr std::int32_t kGameStateMenu = 3;
constexpr std::int32_t kCameraMenu = 7;
constexpr std::uint32_t kCellDynamicLight = 0x1000;
// The menu level's file in the MAINMENU folder.
constexpr const char* kMenuSceneFile = "MainMenu.3di";

const char* const kChapterPictures[11] = {"scrTest",  "scrItaly1", "scrItaly2", "scrChina1",
                                          "scrChina2", "scrDown1",  "scrDown2",  "scrEast1",
                                          "scrEast2",  "scrHarlem", "scrTutorial"};

// The drive is read through a hook that may be unset, so the pointer is tested before its value.
bool CDMusicOn() {
  return gConfig.CDAudio != 0 && gMenuHooks.cdMusicDrive != nullptr && *gMenuHooks.cdMusicDrive != 0;
}

// Gram-Schmidt on the rows: turning by small steps every frame must not let the rotation drift.
void Orthonormalise(cMatrix& m) {
  cVector x{m.m[0], m.m[1], m.m[2]}, y{m.m[3], m.m[4], m.m[5]};
  auto normalise = [](cVector& v) {
    const float l = std::sqrt(LengthSquared(v));
    // A row of almost no length is left as it is, since dividing by its length would give
    // infinities.
    if (l > 1e-12f) v = ScaleVector(1.0f / l, v);
  };
  normalise(x);
  const float d = DotProduct(x, y);
  // Taking away the part of y that lies along x makes the two perpendicular. This holds only
  // because x already has unit length.
  y = {y.x - d * x.x, y.y - d * x.y, y.z - d * x.z};
  normalise(y);
  // The old third row is dropped and rebuilt from the other two. Scale or mirroring in the matrix
  // does not survive this, so Turn suits pure rotations.
  const cVector z = CrossProduct(x, y);
  m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
  m.m[3] = y.x, m.m[4] = y.y, m.m[5] = y.z;
  m.m[6] = z.x, m.m[7] = z.y, m.m[8] = z.z;
}

void Turn(cGameCell& cell, float x, float y, float z) {
  cMatrix m = cell.GetMatrix();
  if (x != 0.0f) m.RotateX(x);
  if (y != 0.0f) m.RotateY(y);
  if (z != 0.0f) m.RotateZ(z);
  Orthonormalise(m);
  cell.SetMatrix(m);
}

// For the name "abc" this loads abc.3DI from the folder and looks for the object "abc_nf",
// ignoring case. On success the scene stays loaded and the caller must unload it; on failure it is
// already released here, so the caller must not unload it again.
int LoadModel(const char* folder, const char* name, cGameCell* cell, E3D_3di_handle* scene, const char* caller,
              const char* what) {
  char path[300];
  std::snprintf(path, sizeof path, "%s%s.3DI", folder, name != nullptr ? name : "");
  const int result = E3D_load_3di(path, scene);
  if (result != k3diOk) {
    ErrorDialog("%s: Couldn't load %s <%s> Error '%s'", caller, what, path, Get3DIErrorText(result));
    return 0;
  }
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%s_nf", name);
  const int count = E3D_get_object_count(scene);
  for (int i = 0; i < count; ++i) {
    const char* objectName = E3D_get_object_name(scene, i);
    if (objectName == nullptr || crt::stricmp(objectName, wanted) != 0) continue;
    if (!cell->InitFromScene(scene, i)) {
      ErrorDialog("%s: Couldn't init %s <%s>", caller, what, name);
      E3D_unload_3di(scene);
      return 0;
    }
    if (gConfig.DynamicLighting != 0) cell->flags |= kCellDynamicLight;
    return 1;
  }
  ErrorDialog("%s: %s %s not found", caller, what, name);
  E3D_unload_3di(scene);
  return 0;
}

void Create(E3D_material* material, const char* texture, const char* name, int mode) {
  // A failure has its dialog; the menu runs on without that picture.
  CreateMat(material, texture, name, mode);
}

}  // namespace

// The format may consume one long at most. The line is cut at 95 characters and goes to the log as
// well as to the optional hook.
void TraceMenu(const char* format, long value) {
  char line[96];
  std::snprintf(line, sizeof line, format, value);
  LogMessage(line);
  if (gMenuHooks.trace != nullptr) gMenuHooks.trace(line);
}

int MenuLoadCar(const char* name, cGameCell* cell, E3D_3di_handle* scene) {
  return LoadModel(Game.DRIVERsceneloadpath, name, cell, scene, "MenuLoadCar", "Car");
}

int MenuLoadExtra(const char* name, cGameCell* cell, E3D_3di_handle* scene) {
  return LoadModel(Game.EXTRAsceneloadpath, name, cell, scene, "MenuLoadExtra", "Extra");
}

// A chapter above zero reads its own folder, for example "Chapter3\", and zero or less reads the
// internal mission folder. The list is emptied first, so a folder that cannot be read leaves no
// names from an earlier call. Names keep the order in which the system returns them.
int ParseMissionNames(std::int32_t chapter, cGrowArray<MissionFileName>& list) {
  list.count = 0;
  char folder[300];
  if (chapter > 0)
    std::snprintf(folder, sizeof folder, "%sChapter%ld\\", gMenuHooks.missionPath, static_cast<long>(chapter));
  else
    std::snprintf(folder, sizeof folder, "%s", gMenuHooks.internMissionPath);
  char pattern[320];
  std::snprintf(pattern, sizeof pattern, "%s*.scr", folder);
  win32::WIN32_FIND_DATA found;
  win32::HANDLE search = win32::FindFirstFile(pattern, &found);
  // GetLastError has to be read straight after the failed search, before another call can replace
  // the value.
  if (search == win32::INVALID_HANDLE_VALUE) {
    // A folder without scripts lists nothing; only a folder that cannot be read is an error.
    if (win32::GetLastError() == win32::ERROR_FILE_NOT_FOUND) return 1;
    ErrorDialog("ParseMissionNames: Couldnt access Directory '%s'", folder);
    return 0;
  }
  do {
    MissionFileName entry = {};
    std::snprintf(entry.name, sizeof entry.name, "%s", found.cFileName);
    // Only the last dot is cut, so "a.b.scr" is listed as "a.b".
    if (char* dot = std::strrchr(entry.name, '.')) *dot = '\0';
    list.Push(entry);
  } while (win32::FindNextFile(search, &found));
  if (!win32::FindClose(search)) {
    ErrorDialog("ParseMissionNames: Couldnt close Search Handle %s", folder);
    return 0;
  }
  return 1;
}

int StartMenu(const char* mode) { return gMenu.Init(mode); }

// The movie and the sounds stop before anything is released, and the scenes go before the
// textures. The state and loop mode change last, when nothing of the menu is left to run.
void EndMenu() {
  // Its textures go with the user textures below.
  gMenu.movie.Stop();
  gMenu.flags &= ~kMenuMovieRunning;
  gMenu.previewMovie = 0;
  gSoundInterface.ReleaseAllSounds();
  if (CDMusicOn()) gCDAudio.Stop();
  gMenu.UnloadScenes();
  E3D_delete_all_user_textures();
  ClearUserTextures();
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

// Each scene is released only if its flag is set, so this can be called again or after a start
// that got only part of the way. The cells were built from the level scene and are dropped with
// it.
void cMenu::UnloadScenes() {
  if (levelLoaded) E3D_unload_3di(&levelScene);
  if (extraLoaded) E3D_unload_3di(&extraScene);
  if (carLoaded) E3D_unload_3di(&carScene);
  levelLoaded = extraLoaded = carLoaded = 0;
  cells.count = 0;
  resourcesPresent = 0;
}

// Builds the whole set of scenes and materials anew for the given car, extra and chapter picture.
// A row or picture outside its table, such as -1, means none and is no error. A failure shows a
// dialog, unloads the scenes and returns 0.
int cMenu::Start(std::int32_t carRow, std::int32_t extraRow, std::int32_t picture) {
  // Also after a start that failed half-way: what it loaded goes first.
  UnloadScenes();
  // The engine keeps its own list of the textures registered by name: both go together.
  E3D_delete_all_user_textures();
  ClearUserTextures();
  ClearMaterials();
  cells.count = 0;

  char path[300];
  std::snprintf(path, sizeof path, "%s%s", Game.MAINMENUsceneloadpath, kMenuSceneFile);
  const int loaded = E3D_load_3di(path, &levelScene);
  if (loaded != k3diOk) {
    ErrorDialog("cMenu::Start: Couldn't load level <%s> Error '%s'", path, Get3DIErrorText(loaded));
    return 0;
  }
  // Set at once, so that each later failure releases the level through UnloadScenes.
  levelLoaded = 1;
  const int objects = E3D_get_object_count(&levelScene);
  for (int i = 0; i < objects; ++i) {
    cGameCell cell;
    if (cell.InitFromScene(&levelScene, i)) cells.Push(cell);
  }
  bool trophy = false, platform = false;
  // The trophy and the platform are taken out of the scenery list because RenderLoop draws them
  // with the other camera and only when their flags ask for it. After a removal the index stays,
  // since the next cell has moved into its place.
  for (std::int32_t i = 0; i < cells.count;) {
    cGameCell* slot = nullptr;
    if (!trophy && crt::stricmp(cells[i].name, "Pokal") == 0) slot = &trophyCell, trophy = true;
    else if (!platform && crt::stricmp(cells[i].name, "CarPlatform") == 0) slot = &platformCell, platform = true;
    if (slot == nullptr) {
      ++i;
      continue;
    }
    *slot = cells[i];
    // The ranges overlap, which memmove allows. With 10 cells and i = 3, six cells move down by
    // one; for the last cell nothing is moved.
    std::memmove(static_cast<void*>(&cells[i]), &cells[i + 1], sizeof(cGameCell) * std::size_t(cells.count - i - 1));
    --cells.count;
  }
  // Both are required, because AnimateScene and RenderLoop use these two cells without asking
  // whether they were found.
  if (!trophy || !platform) {
    ErrorDialog(!trophy ? "cMenu:: No Pokal found" : "cMenu:: No Carplatform found");
    UnloadScenes();
    return 0;
  }

  const char* extraName = nullptr;
  const char* carName = nullptr;
  // The two prize modes take the model name from Game and ignore the rows passed in.
  if (modeIndex == kModeExtraWon) {
    extraName = Game.wonExtra;
  } else if (modeIndex == kModeCarWon) {
    carName = Game.wonCar;
  } else {
    if (extraRow >= 0 && extraRow < kExtraSettingsRows) extraName = gExtraSettings[extraRow].name;
    if (carRow >= 0 && carRow < kCarSettingsRows) carName = gCarSettings[carRow].id;
  }
  if (extraName != nullptr) {
    if (!MenuLoadExtra(extraName, &extraCell, &extraScene)) {
      ErrorDialog("Menu: Couldnt load Extra %s'", extraName);
      UnloadScenes();
      return 0;
    }
    // Set only after success: a failed load has released its scene already, and UnloadScenes would
    // otherwise release it twice.
    extraLoaded = 1;
  }
  if (carName != nullptr) {
    if (!MenuLoadCar(carName, &carCell, &carScene)) {
      ErrorDialog("Menu: Couldnt load Car %s'", carName);
      UnloadScenes();
      return 0;
    }
    carLoaded = 1;
    // The second car is a copy of the first cell and belongs to the same scene, so carScene is
    // unloaded once for both.
    secondCarCell = carCell;
  }

  Create(&logoMat, "LogoBig", "titleScreen", 4);
  Create(&titleMat, "LogoBig", "titleScreen", 2);
  Create(&elementMats[0], "mmElements", "mmElements", 4);
  Create(&elementMats[1], "mmElements", "mainmenuea", 2);
  Create(&elementMats[2], "mmElements", "mainmenueam", 3);
  Create(&elementMats[3], "mmElements", "mainmenuef", 1);
  Create(&patternMats[1], "mclayer2", "mmBackPattern2", 2);
  if (!movieAllowed) {
    Create(&patternMats[0], "mclayer1", "mmBackPattern1", 4);
    Create(&patternMats[2], "mclayer3", "mmBackPattern3", 2);
  }
  Create(&cursorMat, "mouseptr", "mousePtrDMat", 4);
  if (modeIndex == kModeBenchmarkEdition) {
    Create(&editionLogoMats[0], "ReeflineLogo", "ReeflineLogoMat", 4);
    Create(&editionLogoMats[1], "talmiraLogo", "talmiraLogoMat", 4);
    Create(&editionLogoMats[2], "x9logo", "x9logoMat", 4);
  }
  // Cleared first, so the value is -1 unless a picture is created below. Picture 1, for example,
  // gives the texture scrItaly1 and the material scrItaly1Mat.
  chapterPicture = -1;
  if (modeIndex <= kModeDemo && picture >= 0 && picture < 11) {
    char materialName[32];
    std::snprintf(materialName, sizeof materialName, "%sMat", kChapterPictures[picture]);
    Create(&chapterMat, kChapterPictures[picture], materialName, 1);
    chapterPicture = picture;
  }
  normalFont.InitStandard(4);
  smallFont.InitStandard(2);
  // The purge above took the movie's textures too.
  if (movieAllowed) movie.CreateTextures();
  // This comes after the materials, the fonts and the movie have been set up, and resourcesPresent
  // is raised only then.
  E3D_create_textures();
  resourcesPresent = 1;
  return 1;
}

int cMenu::Init(const char* modeName) {
  // A leading '-' in both strings means that no temporary resolution is in force. Otherwise the
  // configured one is passed on as text, such as "800x600x16".
  if (Game.TempGameResolution[0] != '-' || Game.TempEditorResolution[0] != '-') {
    char resolution[64];
    std::snprintf(resolution, sizeof resolution, "%ldx%ldx%ld", static_cast<long>(gConfig.Resolution[0]),
                  static_cast<long>(gConfig.Resolution[1]), static_cast<long>(gConfig.Resolution[2]));
    if (gMenuHooks.changeResolution != nullptr) gMenuHooks.changeResolution(resolution);
  }
  // Start reads this to choose the pattern materials and the movie textures, so it must be set
  // before that call.
  movieAllowed = gConfig.allowVideos != 0;
  if (!InitPages(modeName)) return 0;
  focusFrame.Reset();
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, 0.7f, 1000000.0f);
  // The loader has to be in place before Start creates textures.
  E3D_set_texture_loader(TextureLoadCallback);
  if (!Start(-1, -1, -1)) return 0;

  greyColour.Set(185, 185, 185, 255);
  whiteColour.Set(255, 255, 255, 255);
  yellowColour.Set(255, 255, 0, 255);
  gGameState = kGameStateMenu;
  items.Init(&normalFont, &smallFont, yellowColour.argb, whiteColour.argb, greyColour.argb);
  // A pointer is handed over, so the items follow later changes; the scale itself gets its value
  // of 1 further down.
  items.textScale = &textScale;

  cameraRotation = gIdentityMatrix;
  cameraPosition = {0.0f, 0.0f, -100000.0f};
  gCameraMatrix = gIdentityMatrix;
  gCamera.SetViewMatrix(&gCameraMatrix);
  gCamera.SetType(kCameraMenu);
  timer.Reset();
  gLoopMode = kLoopMenu;
  textScale = 1.0f;
  quitPosted = 0;
  gSoundInterface.ReleaseAllSounds();
  // A failure here returns with the scenes still loaded. They are released by EndMenu or by the
  // next Start.
  if (!LoadMenuSounds()) return 0;
  PlayMenuSlider();

  if (CDMusicOn()) {
    // A missing hook counts like an unknown track: the dialog appears and the menu starts without
    // music.
    const int track = gMenuHooks.findCDTrack != nullptr ? gMenuHooks.findCDTrack("MENU") : -1;
    if (track >= 0) gCDAudio.Play(track);
    else ErrorDialog("'MENU' is not in CD Audio List");
  }
  return 1;
}

// The torus turns all the time, the other models only while they are shown. Both car cells and the
// platform turn by the same angle, so the cars keep their place on it.
void cMenu::AnimateScene(float dt) {
  for (std::int32_t i = 0; i < cells.count; ++i) {
    if (crt::stricmp(cells[i].name, "BigTorus1") == 0) Turn(cells[i], 0.25f * dt, 0.25f * dt, 0.25f * dt);
  }
  if (flags & kMenuShowCar) {
    if (carLoaded) Turn(carCell, 0, 0.25f * dt, 0), Turn(secondCarCell, 0, 0.25f * dt, 0);
    Turn(platformCell, 0, 0.25f * dt, 0);
  }
  if ((flags & kMenuShowExtra) && extraLoaded) Turn(extraCell, 0, 0.5f * dt, 0);
  if (flags & kMenuShowTrophy) Turn(trophyCell, 0, 0.5f * dt, 0);
}

// One frame: read the cursor, advance fades and scene, draw scenery, background and models, run
// the pages, then flush their 2D elements on top and show the picture. The pages run even when the
// scene cannot be started, so input and results still work.
void cMenu::RenderLoop() {
  LogMessage("cMenu: RenderLoop In");
  PaceFrame(1.0f / 180);
  const float dt = SmoothFrameTime(timer.elapsed);
  // Assumes that no box is under the cursor. DrawFrame clears this during the page calls, and if
  // it is still set after them the focus frame is reset.
  focusFrameReset = 1;
  items.dt = dt;

  // The cursor stays on the virtual screen.
  const float sx = g2DStuff.scaleX > 0 ? g2DStuff.scaleX : 1.0f, sy = g2DStuff.scaleY > 0 ? g2DStuff.scaleY : 1.0f;
  // The limits are written back to the mouse position itself. At a scale of 2 the mouse may reach
  // 1280, and a mouse position of 640 becomes 320 on the virtual screen.
  const int maxX = int(640.0f * sx), maxY = int(480.0f * sy);
  if (gMouseX < 0) gMouseX = 0;
  if (gMouseY < 0) gMouseY = 0;
  if (gMouseX > maxX) gMouseX = maxX;
  if (gMouseY > maxY) gMouseY = maxY;
  cursorX = int(std::lround(float(gMouseX) / sx));
  cursorY = int(std::lround(float(gMouseY) / sy));

  LogMessage("cMenu: DrawMenuText");
  LogMessage("cMenu: DrawMousePtr");
  // The fades move first, because the drawing below reads their values.
  AdvanceFades(dt);
  DrawBackground(dt);
  AnimateScene(dt);
  gCamera.Compute(dt);
  LogMessage("cMenu: E3D_start_scene");

  const bool screenshot = gCtrlAltKeyFrames[KEY_E] == 1 && gConfig.RecordDirectory[0] != '\0';
  const bool scene = E3D_start_scene() == 0;
  if (scene) {
    E3D_clear(0, 1.0f, 0, 1, 1);
    const float menuPosition[3] = {cameraPosition.x, cameraPosition.y, cameraPosition.z};
    // The scenery is seen from the menu's fixed camera. The models below use the matrix that
    // gCamera.Compute has just updated, so the camera is set twice in one scene.
    E3D_set_camera(menuPosition, cameraRotation.m);
    E3D_start_objects();
    for (std::int32_t i = 0; i < cells.count; ++i) E3D_draw_object(&cells[i].node, gE3DRenderFlags);
    E3D_draw_objects();
    // With the depth test off, the background layers cover the scenery whatever its depth. The
    // models are drawn later and so stand in front of them.
    E3D_set_zbuffer(0);
    Flush2DMenuElements();
    E3D_set_zbuffer(1);
    const float position[3] = {gCameraMatrix.t.x, gCameraMatrix.t.y, gCameraMatrix.t.z};
    E3D_set_camera(position, gCameraMatrix.m);
    E3D_start_objects();
    if (flags & kMenuShowCar) {
      if (carLoaded) {
        E3D_draw_object(&carCell.node, gE3DRenderFlags);
        E3D_draw_object(&secondCarCell.node, gE3DRenderFlags);
      }
      E3D_draw_object(&platformCell.node, gE3DRenderFlags);
    }
    if ((flags & kMenuShowExtra) && extraLoaded) E3D_draw_object(&extraCell.node, gE3DRenderFlags);
    if (flags & kMenuShowTrophy) E3D_draw_object(&trophyCell.node, gE3DRenderFlags);
    E3D_draw_objects();
  } else {
    // Without a scene nothing is flushed, so the queue is emptied here and again after the pages;
    // otherwise the elements would pile up into the next frame.
    g2DStuff.ClearElements();
  }
  // Queued after the first flush, so the cursor goes out with the pages' elements and not behind
  // the models.
  if (gDeviceSettings.fullscreen) DrawCursor();

  if (modeIndex == kModeRanking) {
    RankingScreen(dt);
  } else if (modeIndex == kModeCarWon) {
    CarWonScreen(dt);
  } else if (modeIndex == kModeExtraWon) {
    DrawExtraWonText(dt);
  } else {
    MainFrame(dt);
    SinglePlayerPages(dt);
    CarPages(dt);
    OptionsPages(dt);
    PlayerPage(dt);
    DeveloperPages(dt);
  }
  if (focusFrameReset) focusFrame.Reset();
  focusFrame.Update(dt);
  DrawHeader(dt);
  if (scene) {
    E3D_set_zbuffer(0);
    Flush2DMenuElements();
    E3D_set_zbuffer(1);
    E3D_end_scene();
    LogMessage("cMenu: E3D_show_frame");
    // While frameCounter is 0 the frame is drawn but not shown.
    if (frameCounter > 0) E3D_show_frame();
  } else {
    g2DStuff.ClearElements();
  }

  // The loop may run again before the quit message is handled, and quitPosted keeps the shutdown
  // from being repeated.
  if (!quitPosted && ResultReady()) {
    outlet->StopMovie();
    flags &= ~kMenuMovieRunning;
    LogMessage("cMenu: CD AudioActive");
    if (CDMusicOn()) gCDAudio.Stop();
    LogMessage("cMenu: ShowLoadingScreenFrame");
    // These results lead into a game, so scenes and textures are given up before the loading
    // screen, which is left out when a mission intro is requested. With other results they stay
    // loaded until EndMenu.
    if (gMenuResult >= kMenuResultGame && gMenuResult <= kMenuResultChampionship) {
      UnloadScenes();
      E3D_delete_all_user_textures();
      ClearUserTextures();
      if (!gPlayerStatus.missionIntroRequest) ShowLoadingScreenFrame(1);
    }
    TraceMenu("cMenu: result %ld", static_cast<long>(gMenuResult));
    quitPosted = 1;
    win32::PostQuitMessage(0);
  }
  // The key was read before drawing, but the picture is saved only now that the frame is complete.
  if (screenshot && gMenuHooks.saveScreenshot != nullptr) gMenuHooks.saveScreenshot();
  if (CDMusicOn()) gCDAudio.Update();
  ++frameCounter;
  LogMessage("cMenu: RenderLoop Out");
}
