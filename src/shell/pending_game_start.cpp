// Minimal until starting and ending games lands: a start sets the states and
// the steer, loads the level and asks the mission.
#include <cmath>
#include <cstdio>

#include "base/input.h"
#include "core/report.h"
#include "base/two_d_stuff.h"
#include "core/timer.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "shell/frame_step.h"
#include "platform/win32/time.h"

#include "editor/editor_services.h"
#include "menu/menu_services.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "missions/text_tables.h"
#include "platform/win32/window.h"
#include "world/game.h"
#include "world/level_services.h"
#include "world/material_ini.h"
#include "world/texture_lookup.h"
#include "shell/message_loop.h"
#include "vehicles/vehicle_services.h"
#include "widgets/widget.h"

namespace {

// What level loading reaches above the world.
void InstallLevelHooks() {
  gLevelHooks.showLoadingProgress = ShowLoadingProgress;
  gLevelHooks.onBodyMoved = [](void* r) { OnBodyMoved(static_cast<const TAMotion_MoveEvent*>(r)); };
  gLevelHooks.onBodyBroken = [](void* r) { OnBodyBroken(static_cast<const TAMotion_FragmentEvent*>(r)); };
  gLevelHooks.onBodyUnlocked = [](void* r) { OnBodyUnlocked(static_cast<const TAMotion_FragmentEvent*>(r)); };
  gLevelHooks.queryWorldTriangles = [](void* r) { QueryWorldTriangles(static_cast<TAMotion_WorldQuery*>(r)); };
  gLevelHooks.onWorldContact = [](void* r) { OnWorldContact(static_cast<const TAMotion_ContactEvent*>(r)); };
  gLevelHooks.onObjectContact = [](void* r) { OnObjectContact(static_cast<const TAMotion_ContactEvent*>(r)); };
  gLevelHooks.onContactImpulse = [](void* r) {
    OnContactImpulse(static_cast<const std::vector<TAMotion_Impulse>*>(r));
  };
  gLevelHooks.steeringFactor = &gSteeringFactor;
  gLevelHooks.profileDifficulty = [] { return gPlayerStatus.profileActive ? gPlayerStatus.difficulty : -1; };
}

// After the scenes: Material.ini (it names the scenes' materials), then every
// texture through the level's lookup, with the bar from 600 per mille. A
// texture the engine cannot create only shows its notice; the copy of the
// used textures runs for a game start only.
int LoadLevelLooks(cLevel& level, int copyUsed) {
  if (!LoadMaterialIniFile(level, level.levelFolder)) {
    ErrorDialog("LoadAllLevels: LoadMaterialIniFile %s", level.levelFolder);
    return 0;
  }
  gTextureLookup.loadingBar = kLoadingBarTexturesStart;
  gTextureLookup.copySwitch = copyUsed;
  if (!LoadLevelTextures()) InfoDialog("%s", GetText(435));
  gTextureLookup.copySwitch = 0;
  gTextureLookup.loadingBar = kLoadingBarNone;
  return 1;
}

}  // namespace

int cGame::StartGame(const char* city, int chapter, const char* mission, int kind) {
  EndGame();
  gGameState = kind == kStartAttract     ? kGameStateAttract
               : kind == kStartBenchmark ? kGameStateBenchmark
                                         : kGameStateGame;
  if (kind == kStartAttract) attractTimeLeft = 40.0f;
  hudOn = 1;
  drawDynamicObjects = 1;
  postGameFlag = 0;
  steer = new cGameSteer;
  steer->Init();
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  currentChapter = chapter;
  std::snprintf(currentMission, sizeof currentMission, "%s", mission);
  InstallLevelHooks();
  if (!level.LoadAllLevels(city, kLoadObjectLists)) return 0;
  gLoopMode = kLoopGame;
  if (!InitMission(chapter, mission)) return 0;
  return LoadLevelLooks(level, 1);
}

int cGame::StartEditor(const char* city) {
  EndGame();
  gGameState = kGameStateEditor;
  hudOn = 1;
  drawDynamicObjects = 1;
  steer = new cMenuSteer;
  steer->Init();
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  InstallLevelHooks();
  if (!level.LoadAllLevels(city, kLoadEditor)) return 0;
  gLoopMode = kLoopGame;
  return LoadLevelLooks(level, 0);
}

void cGame::EndGame() {
  if (gGameState >= kGameStateGame && gGameState <= kGameStateBenchmark) ExitMission();
  level.Exit();
  delete steer;
  steer = nullptr;
  // The editor's windows went with its steer: none of their widgets may stay listed.
  ResetWidgets();
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

// The modal frame of dialogs and loading screens. With the draw flag only the
// queued 2D boxes are drawn, at most 180 times a second.
int cGame::PumpMessage(int drawFlag, int clearFlag) {
  const bool active = I3D_host.active();
  if (active) {
    PollInput();
    if (drawFlag) {
      constexpr float kTick = 1.0f / 180.0f;
      const float wait = kTick - timer.GetTimeSinceTick();
      if (wait > 0.0f) win32::Sleep(static_cast<win32::DWORD>(std::ceil(wait * 1000.0f)));
      timer.ComputeElapsedTicks();
      if (E3D_start_scene() == d3d8::S_OK) {
        E3D_reset_statistics();
        E3D_start_objects();
        if (!(gE3DRenderFlags & kE3DRenderFlagAdapterQuirk)) E3D_fog_off();
        E3D_set_zbuffer(0);
        if (clearFlag) E3D_clear(0x00AF0F0F, 1.0f, 0, 1, 1);
        g2DStuff.Flush2DStuff();
        E3D_end_scene();
      }
      E3D_show_frame();
    } else {
      MainRenderLoop(*this, 1);
    }
  }
  win32::MSG message = {};
  if (active) {
    if (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) == 0) return 1;
  } else {
    win32::GetMessage(&message, nullptr, 0, 0);
  }
  win32::TranslateMessage(&message);
  win32::DispatchMessage(&message);
  return message.message == win32::WM_QUIT ? 0 : 1;
}
