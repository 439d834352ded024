// Starting and ending games, and the modal frame of screens inside a game.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/report.h"
#include "core/timer.h"
#include "editor/editor_services.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "media/cd_audio.h"
#include "media/level_sounds.h"
#include "media/sound_interface.h"
#include "menu/menu.h"
#include "menu/menu_services.h"
#include "missions/mission.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "net/net_services.h"
#include "physics/tamotion.h"
#include "platform/win32/window.h"
#include "shell/frame_step.h"
#include "shell/game_frame.h"
#include "shell/startup.h"
#include "vehicles/cops.h"
#include "vehicles/engine_layers.h"
#include "vehicles/level_population.h"
#include "vehicles/steer_tools.h"
#include "vehicles/vehicle_services.h"
#include "widgets/widget.h"
#include "world/game.h"
#include "world/level_services.h"
#include "world/material_ini.h"
#include "world/texture_lookup.h"

namespace {

constexpr int kMissionTypeMultiplayerRace = 8;
// Coordinate written to all three axes of a player's position when a network race is left, to put
// it far outside the play area.
constexpr float kFarAway = -999999.0f;
constexpr int kTextTexturesMissing = 435;

// The frame step averages the last three frame times, so old values must go or they would still
// weigh on the next frames.
void ResetFrameTimes() {
  gFrameTimes[0] = gFrameTimes[1] = gFrameTimes[2] = 0.0f;
  Game.frameCounter = 0;
}

// What the game steer reaches above the vehicles.
void InstallSteerHooks() {
  // The function hooks look up gMission at the moment of the call and not at installation. They
  // therefore stay valid when a mission starts or ends later, and each handles the case of no
  // mission itself.
  gSteerHooks.overlayActive = IsOverlayActive;
  gSteerHooks.questionBoxShowing = IsQuestionBoxOpen;
  gSteerHooks.togglePauseMenu = TogglePauseMenu;
  gSteerHooks.showBigMessage = cBigMessage::Show;
  gSteerHooks.hideBigMessage = cBigMessage::Hide;
  gSteerHooks.getText = [](int number) { return GetText(number); };
  gSteerHooks.missionRunning = [] { return gMission != nullptr ? 1 : 0; };
  gSteerHooks.restartMission = RestartMission;
  gSteerHooks.toggleScreenLog = [] { gScreenLog.shown = gScreenLog.shown ? 0 : 1; };
  gCopHooks.missionRunning = [] { return gMission != nullptr ? 1 : 0; };
  // Without a mission the answer is -1, so a caller can tell that apart from a real type.
  gCopHooks.missionType = [] { return gMission != nullptr ? int(gMission->type) : -1; };
  gCopHooks.anticopRunning = [] { return gGoalState.anticopTimer > 0.0f ? 1 : 0; };
  gCopHooks.maxActiveCops = [] { return int(gMaxActiveCops); };
  gCopHooks.endMission = [](std::int32_t reasons) {
    if (gMission != nullptr) gMission->EndMission(reasons);
  };
  gCopHooks.setCopState = SetCopState;
}

// What level loading reaches above the world.
void InstallLevelHooks() {
  gLevelHooks.showLoadingProgress = ShowLoadingProgress;
  // The hooks take an untyped pointer and each one casts it to a single fixed event type. Whoever
  // fires a hook must pass exactly that type, since the compiler cannot check it through void*.
  gLevelHooks.onBodyMoved = [](void* r) { OnBodyMoved(static_cast<const TAMotion_MoveEvent*>(r)); };
  gLevelHooks.onBodyBroken = [](void* r) { OnBodyBroken(static_cast<const TAMotion_FragmentEvent*>(r)); };
  gLevelHooks.onBodyUnlocked = [](void* r) { OnBodyUnlocked(static_cast<const TAMotion_FragmentEvent*>(r)); };
  gLevelHooks.queryWorldTriangles = [](void* r) { QueryWorldTriangles(static_cast<TAMotion_WorldQuery*>(r)); };
  gLevelHooks.onWorldContact = [](void* r) { OnWorldContact(static_cast<const TAMotion_ContactEvent*>(r)); };
  gLevelHooks.onObjectContact = [](void* r) { OnObjectContact(static_cast<const TAMotion_ContactEvent*>(r)); };
  gLevelHooks.onContactImpulse = [](void* r) {
    OnContactImpulse(static_cast<const std::vector<TAMotion_Impulse>*>(r));
  };
  // A pointer and not a copy: the level reads the current steering factor each time, so the
  // variable must outlive the hook, which a global does.
  gLevelHooks.steeringFactor = &gSteeringFactor;
  gLevelHooks.profileDifficulty = [] { return gPlayerStatus.profileActive ? gPlayerStatus.difficulty : -1; };
  gLevelHooks.resetFrameTimes = ResetFrameTimes;
  gLevelHooks.hudMapX = kHudMapX;
  gLevelHooks.hudMapY = kHudMapY;
  // The text goes through "%s" because ShowInfoText expects a format; a percent sign in a file
  // name would otherwise be read as a conversion.
  gTextureLookupHooks.showInfoText = [](const char* text) { ShowInfoText("%s", text); };
  InstallVehicleSoundHooks();
  gLevelSoundHooks.missionType = [] { return gMission != nullptr ? gMission->type : -1; };
  gLevelHooks.resetDebugLook = [] { gCamera.matrix = gIdentityMatrix; };
  InstallSteerHooks();
}

// Both starts call this after their resolution change, so the view spans the screen size in force
// at that point.
void ResetView() {
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, gConfig.AspectRatio, gConfig.ViewingDistance);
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
  // Both lookup settings are globals that hold for this one pass. They are put back below whether
  // or not the textures loaded, so later lookups neither copy files nor move the bar.
  gTextureLookup.copySwitch = copyUsed;
  if (!LoadLevelTextures()) InfoDialog("%s", GetText(kTextTexturesMissing));
  gTextureLookup.copySwitch = 0;
  gTextureLookup.loadingBar = kLoadingBarNone;
  return 1;
}

// The benchmark's camera flights, in the one city that has them.
void LoadDemoPaths(cGame& game) {
  // The paths are numbered without gaps: the search ends at the first number that is missing or
  // fails to load. With files 0, 1 and 3 present, the count ends at 2 and file 3 is never tried.
  // The count rises only after Compute, so it covers finished paths only.
  gDemoPathCount = 0;
  for (int i = 0; i < kMaxDemoPaths; ++i) {
    char name[300];
    std::snprintf(name, sizeof name, "%sDemoPath%d.pth", game.level.levelFolder, i);
    // The level folder may be packed while the paths lie beside it loose.
    if (!cFile::FileExist(name, 1) && !cFile::FileExist(name, 0)) break;
    cPath& path = gDemoPaths[gDemoPathCount];
    // The slot may still hold a path from an earlier benchmark, because EndGame resets only the
    // count.
    path.Free();
    if (!path.LoadPath(name)) break;
    path.Compute();
    ++gDemoPathCount;
  }
}

// Ends this machine's part in a multiplayer race. The connection is taken down only while the
// ranking is still open; the positions and vectors are reset in either case, so no player keeps a
// place from the old race.
void LeaveNetworkRace() {
  if (!allPlayersRankingDone()) {
    auto teardown = [] {
      netCleanup();
      gNetClient.Logout();
      gNetClient.Shutdown();
      gNetServer.Shutdown();
      netStartUp();
    };
    if (!gNetHosting) {
      // A client announces its departure before logging out, while the connection still exists.
      // The message is five 32-bit values, 20 bytes, with the own player id both first and last. A
      // host skips the message and goes straight to the teardown.
      std::int32_t message[5] = {gNetOwnPlayerId, std::int32_t(kNetLeaveMessageId), 1, 0, gNetOwnPlayerId};
      gNetClient.Send(message, sizeof message, 0, kNetLeaveSendFlags);
      if (gNetLoggedIn) {
        teardown();
        gNetLoggedIn = 0;
      }
    } else {
      teardown();
    }
  }
  for (float& v : gNetOwnSend.position) v = kFarAway;
  for (float& v : gNetOwnSend.vector1) v = 0.0f;
  for (float& v : gNetOwnSend.vector2) v = 0.0f;
  // The lock is held to the end of the function and guards the player list while its entries are
  // overwritten.
  std::lock_guard<std::mutex> lock(gNetPlayerListLock);
  for (NetPlayer& p : gNetPlayers) {
    for (float& v : p.position) v = kFarAway;
    for (int k = 0; k < 3; ++k) p.vector1[k] = p.vector2[k] = 0.0f;
  }
}

}  // namespace

// Builds a game in a fixed order: old game out, state and view, steer and camera, hooks, level,
// mission, sounds, textures, then replay. Returns 1 when all of it succeeded. A 0 leaves the parts
// already built in place, and the next EndGame, which also runs first here, takes down the level
// and the steer.
int cGame::StartGame(const char* city, int chapter, const char* mission, int kind) {
  EndGame();
  // A leading '-' means that no separate resolution is set, and the current one stays.
  if (TempGameResolution[0] != '-') Engine_Change_Resolution(TempGameResolution);
  gGameState = kGameStateGame;
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  // Attract and benchmark replace the plain game state set above; any other kind keeps it. Both
  // drop the filmed car, whose cell belonged to a level that is gone.
  if (kind == kStartAttract) {
    attractTimeLeft = 40.0f;
    gGameState = kGameStateAttract;
    gDemoCamera.target = nullptr;
    demoShotTimeLeft = 5.0f;
  } else if (kind == kStartBenchmark) {
    gGameState = kGameStateBenchmark;
    gDemoCamera.target = nullptr;
    gBenchmark = cBenchmarkState{};
    // Must follow the reset in the line above, which would put the timer back to its default of 20
    // seconds.
    gBenchmark.autoSwitchTimer = gConfig.AdrelDemoAutoSwitchTime;
    demoShotTimeLeft = 5.0f;
    if (gConfig.AdrelDemoNoSSEFPUSwitch == 1) {
      benchmarkMode = 2;
      E3D_set_transform_device(4);
    } else {
      benchmarkMode = 0;
      E3D_set_transform_device(2);
    }
    ApplyBenchmarkViewDistances();
  }
  gMission = nullptr;
  debugDisplayOn = 0;
  hudOn = 1;
  drawDynamicObjects = 1;
  drawLandscape = 1;
  postGameFlag = 0;
  recordPlayerPath[0] = '\0';
  ResetDrivingAidRecorder(gConfig.recordPlayerPath);
  ResetCameraPathTool();
  InitOverlays();
  ResetView();
  // The game owns the steer through this raw pointer. EndGame at the top has already deleted the
  // previous one, so nothing is lost by overwriting it.
  steer = new cGameSteer;
  LogMessage("cGame::StartGame: Steer Init");
  steer->Init();
  gCamera.SetViewMatrix(&gCameraMatrix);
  gCamera.matrix = gIdentityMatrix;
  gCamera.SetType(PlayerCamera);
  currentChapter = chapter;
  std::snprintf(currentMission, sizeof currentMission, "%s", mission);
  // The hooks have to be in place before LoadAllLevels, which already calls through them, for
  // instance to show its progress.
  InstallLevelHooks();
  if (!level.LoadAllLevels(city, kLoadObjectLists)) return 0;
  gLoopMode = kLoopGame;
  // Needs the loaded level, because the path names are built from its folder. The city name is
  // compared without regard to case.
  if (kind == kStartBenchmark && crt::stricmp(city, "EAST1") == 0) LoadDemoPaths(*this);
  if (mission == nullptr || mission[0] == '\0') {
    ErrorDialog("cGame::StartGame: No Mission defined ???");
    return 0;
  }
  ShowLoadingProgress(550, "Loading Mission");
  if (!InitMission(chapter, mission)) {
    ErrorDialog("cGame::StartGame: Couldnt init mission");
    return 0;
  }
  if (!gSoundInterface.LoadLevelSounds()) {
    ErrorDialog("LoadSoundFile:: Error");
    return 0;
  }
  if (!LoadLevelLooks(level, 1)) return 0;
  // Restarts the clock after the long loading, so that its duration does not count as game time.
  timer.Reset();
  // Replaces the five seconds given to attract and benchmark above, so a finished start has no
  // shot time left.
  demoShotTimeLeft = 0.0f;
  ShowLoadingProgress(1000, "finished");
  gSoundInterface.StartLevelSounds();
  if (gConfig.ActivateTests != 0) {
    int objects, polygons, vertices, textureBytes, blits, indexBytes, vertexBytes, changes;
    E3D_get_statistics(&objects, &polygons, &vertices, &textureBytes, &blits, &indexBytes, &vertexBytes,
                       &changes);
    const float mb = 1.0f / 1048576.0f;
    // Sums textures, index and vertex buffers in units of 1048576 bytes. With 40 MB of textures
    // and 12 MB of buffers the total is 52, above the limit of 50, and the dialog appears; the
    // game starts all the same.
    const float total = (float(textureBytes) + float(indexBytes) + float(vertexBytes)) * mb;
    if (total > 50.0f)
      ErrorDialog("Level is to big!!! %3.2f MB Vram used (tex %3.2f 3d %3.2f)", total, textureBytes * mb,
                  (float(indexBytes) + float(vertexBytes)) * mb);
  }
  // The menu's choice: 0 records this game, 1 plays the last one back, -1 neither.
  gReplayMode = gMenuReplay;
  if (gConfig.allowReplay != 0 && gReplay != nullptr) {
    if (gReplayMode == 0)
      gReplay->StartRecording(city, chapter, mission, gMenuCarIndex);
    else if (gReplayMode == 1)
      gReplay->StartPlayback();
  }
  return 1;
}

// Builds the editor on the same level loading and hooks as a game, but with the menu steer and
// without a mission, level sounds or replay. Returns 0 when the level or its materials fail to
// load.
int cGame::StartEditor(const char* city) {
  EndGame();
  if (TempEditorResolution[0] != '-') Engine_Change_Resolution(TempEditorResolution);
  // The old setting is remembered before it is switched off, so these two lines must keep their
  // order.
  gSoundInterface.savedHardwareOn = gSoundInterface.hardwareOn;
  gSoundInterface.hardwareOn = 0;
  gGameState = kGameStateEditor;
  debugDisplayOn = 1;
  hudOn = 1;
  gMission = nullptr;
  postGameFlag = 0;
  InitOverlays();
  ResetView();
  drawDynamicObjects = 1;
  drawLandscape = 1;
  steer = new cMenuSteer;
  steer->Init();
  gCamera.SetViewMatrix(&gCameraMatrix);
  gCamera.matrix = gIdentityMatrix;
  gCamera.SetType(7);
  std::snprintf(currentCity, sizeof currentCity, "%s", city);
  InstallLevelHooks();
  if (!level.LoadAllLevels(city, kLoadEditor)) return 0;
  // Physics takes precedence: with both settings on, only the physics world is built and the
  // traffic is not populated.
  if (gConfig.EditorPhysicsActive != 0) {
    InitLevelPhysicsWorld();
    AddLevelPhysicsObjects();
    TAMotion_ResetPhysics();
  } else if (gConfig.EditorTrafficCarsActive != 0) {
    PopulateEditorTraffic();
  }
  if (!LoadLevelLooks(level, 0)) return 0;
  ShowLoadingProgress(1000, "Finished");
  timer.Reset();
  gLoopMode = kLoopGame;
  ResetChangedList();
  ResetOverlays();
  return 1;
}

// Takes down whatever runs and returns to the idle state. Both starts call it first, so it must
// also work when nothing is loaded; deleting a null steer does nothing.
void cGame::EndGame() {
  int missionType = -2;
  // The range test relies on game, attract and benchmark being adjacent state values. The mission
  // type is read before ExitMission, since the network check below still needs it afterwards. It
  // stays -2 outside a game and becomes -1 in a game without a mission.
  if (gGameState >= kGameStateGame && gGameState <= kGameStateBenchmark) {
    missionType = gMission != nullptr ? gMission->type : -1;
    ExitMission();
  }
  if (missionType == kMissionTypeMultiplayerRace && gNetworkingOn) LeaveNetworkRace();
  level.Exit();
  delete steer;
  steer = nullptr;
  ResetCameraPathTool();
  // The editor's windows went with its steer: none of their widgets may stay listed.
  ResetWidgets();
  if (gConfig.CDAudio != 0 && gCDMusicDrive != 0) gCDAudio.Stop();
  gSoundInterface.ReleaseAllSounds();
  gDemoPathCount = 0;
  gDemoCamera = cDemoCamera{};
  gGameState = kGameStateIdle;
  gLoopMode = kLoopNothing;
}

// The modal frame of dialogs and loading screens. With the draw flag only the
// queued 2D boxes are drawn, at most 180 times a second.
int cGame::PumpMessage(int drawFlag, int clearFlag) {
  // The activity is read once, so drawing and message handling below follow the same answer even
  // if it changes during the frame.
  const bool active = I3D_host.active();
  if (active) {
    PollInput();
    if (drawFlag) {
      WaitForFrameTick();
      timer.ComputeElapsedTicks();
      // When the scene cannot be started, drawing is skipped but the frame is still shown and
      // messages are still handled.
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
      // Without the draw flag a whole game frame runs, with the steer's Compute left out so the
      // player's controls do not act behind the dialog.
      MainRenderLoop(*this, 1);
    }
  }
  win32::MSG message = {};
  if (active) {
    // An active window must keep drawing, so it only peeks and returns 1 at once on an empty
    // queue. An inactive one blocks in GetMessage until something arrives and uses no processor
    // time meanwhile. Each call handles one message at most, and 0 is returned for a quit only.
    if (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE) == 0) return 1;
  } else {
    win32::GetMessage(&message, nullptr, 0, 0);
  }
  if (message.message == win32::WM_QUIT) {
    // Taken here, the quit would end only the modal screen: the loop outside must see it too.
    win32::PostQuitMessage(int(message.wParam));
    return 0;
  }
  win32::TranslateMessage(&message);
  win32::DispatchMessage(&message);
  return 1;
}
