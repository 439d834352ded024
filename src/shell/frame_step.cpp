/*
 * Runs one frame of the game, from the clock to the shown picture. MainRenderLoop takes a smoothed
 * frame time, lets StateKeys act on the keys that count in the current gGameState, advances
 * steering, level and mission in GameStep, and sets the camera. Render then draws the scene and
 * its overlays, and Present shows it, saves pictures on request and counts the frame. The frame
 * counter, the key counters, gBenchmark and the profile timer carry state between these steps and
 * from one frame to the next, so their order matters.
 */
#include "shell/frame_step.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "core/utils.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/text_font.h"
#include "editor/editor_services.h"
#include "media/cd_audio.h"
#include "media/sound_interface.h"
#include "missions/mission_services.h"
#include "platform/win32/file.h"
#include "platform/win32/window.h"
#include "shell/game_frame.h"
#include "shell/startup.h"
#include "vehicles/vehicle_services.h"
#include "world/effect_lists.h"
#include "world/effects.h"
#include "world/flares.h"
#include "world/game.h"
#include "world/hud_materials.h"
#include "world/level_compute.h"

float gFrameTimes[3] = {};
cDisplaySwitches gDisplaySwitches;
cBenchmarkState gBenchmark;
cInfoText gInfoText;
cScreenLog gScreenLog;

// An underscore marks the point where CheckBenchmarkSequences flips the setting.
const char* const kBenchmarkSequences[2] = {"hoverlanetnlx_", "showmerateplz_"};

namespace {

// Times the block it stands in: the constructor starts the named span and the destructor stops it
// when the scope ends, also on an early return. The name is kept as a pointer, so it must outlive
// the block.
struct Stopwatch {
  const cGame& game;
  const char* name;
  Stopwatch(const cGame& g, const char* n) : game(g), name(n) {
    if (game.profilingOn) timer.StartProfileTime(name);
  }
  ~Stopwatch() {
    if (game.profilingOn) timer.StopProfileTime(name);
  }
};

// A counter is 1 in the first frame of a press, so a key held down acts once; Held answers for the
// whole press.
bool Pressed(const std::int32_t* counters, int key) { return counters[key] == 1; }
bool Held(int key) { return gKeyFrames[key] > 0; }

// Needs a lower-case letter and key codes that run on in alphabetical order: 'c' is KEY_A + 2.
int LetterKey(char c) { return KEY_A + (c - 'a'); }

// Fog of a pass: none with the adapter quirk (switched off once for the frame), none in X-ray mode.
bool FogQuirk() { return (gE3DRenderFlags & kE3DRenderFlagAdapterQuirk) != 0; }

void DebugKeys(cGame&) {
  struct Toggle {
    int key;
    std::int32_t* value;
    const char* on;
    const char* off;
  };
  const Toggle toggles[] = {
      {KEY_1, &gDisplaySwitches.sunFlareOff, "Activating Sun", "Deactivating Sun"},
      {KEY_2, &gDisplaySwitches.triSpritesOff, "Activating Trisprites", "Deactivating Trisprites"},
      {KEY_3, &gDisplaySwitches.zoomSpritesOff, "Activating Zoom Sprites", "Deactivating Zoom Sprites"},
      {KEY_4, &gDisplaySwitches.elements2DOff, "Activating 2D Elements", "Deactivating 2D Elements"},
  };
  for (const Toggle& t : toggles) {
    if (!Pressed(gKeyFrames, t.key)) continue;
    *t.value = *t.value ? 0 : 1;
    // The switches store "off", so the new value 1 picks the deactivating text.
    cBigMessage::Show(*t.value ? t.off : t.on, 0.75f, 0);
  }
  const struct {
    int key, device;
    const char* text;
  } paths[] = {{KEY_7, 1, "Switching to FPU"}, {KEY_8, 2, "Switching to SSE"}, {KEY_9, 4, "Switching to T&L"}};
  for (const auto& p : paths) {
    if (!Held(p.key)) continue;
    E3D_set_transform_device(p.device);
    cBigMessage::Show(p.text, 0.75f, 0);
  }
}

void StateKeys(cGame& game, float eT) {
  const bool debug = gConfig.ActivateCheatDebugKeys != 0;
  if (debug && gGameState == kGameStateGame) DebugKeys(game);
  switch (gGameState) {
    case kGameStateGame:
      AskGlobalKeys(steer, eT);
      if (debug && Held(KEY_LCTRL) && Held(KEY_3)) {
        game.demoShotTimeLeft = 5.0f;
        gGameState = kGameStateDemoCamera;
        KI_ResetCarsToStart();
        game.PickDemoCamera();
      }
      break;
    case kGameStateDemoCamera:
    case kGameStateAttract:
    case kGameStateBenchmark:
      if (gGameState == kGameStateDemoCamera && Held(KEY_LCTRL) && Held(KEY_4)) {
        // The break leaves out the shot timing below, which could otherwise pick a demo camera
        // again.
        gGameState = kGameStateGame;
        gDemoCamera.target = nullptr;
        gCamera.distance = 9500.0f;
        gCamera.matrix = gIdentityMatrix;
        gCamera.SetTarget(game.level.playerCell);
        gCamera.SetType(2);
        break;
      }
      if (gGameState == kGameStateAttract) {
        game.attractTimeLeft -= eT;
        if (game.attractTimeLeft < 0.0f) win32::PostQuitMessage(0);
        if (IsAnyKeyPressed()) {
          // Set for a key press but not for the timeout, which tells the two ways out apart.
          gLeaveAttractLoop = 1;
          win32::PostQuitMessage(0);
        }
      }
      if (gGameState == kGameStateBenchmark) {
        if (Pressed(gKeyFrames, KEY_ESC)) win32::PostQuitMessage(0);
        if (gConfig.AdrelDemoNoSSEFPUSwitch == 0 && Pressed(gKeyFrames, KEY_SPACE)) {
          SwitchBenchmarkMode(game);
          gBenchmark.sequencePosition[0] = 0;
        }
        CheckBenchmarkSequences();
      }
      if (debug) {
        if (Pressed(gPlainKeyFrames, KEY_P))
          game.profilingOn = game.profilingOn ? 0 : 1;
        else if (Pressed(gPlainKeyFrames, KEY_D))
          game.debugDisplayOn = game.debugDisplayOn ? 0 : 1;
      }
      // The clock runs first, then the target check, which may pick a shot with fresh time, so the
      // expiry test does not pick a second one in the same frame.
      game.demoShotTimeLeft -= eT;
      CheckTrafficDemoCar();
      if (game.demoShotTimeLeft < 0.0f) game.PickDemoCamera();
      game.UpdateDemoCamera(eT);
      break;
    case kGameStateEditor:
      if (!EditorOwnsInput()) AskGlobalKeys(steer, eT);
      break;
    default:
      break;
  }
}

// Advances one frame: replay, steering, level, mission and then the camera, so that the camera
// position given to the engine includes whatever the earlier steps changed.
void GameStep(cGame& game, int skipSteer, float eT) {
  if (gConfig.allowReplay != 0 && gReplay != nullptr) {
    if (gReplayMode == 0) {
      gReplay->RecordFrame(eT);
    } else if (gReplayMode == 1 && gReplay->PlayFrame(eT) != 0) {
      win32::PostQuitMessage(0);
    }
  }
  if (skipSteer == 0 && steer != nullptr) {
    Stopwatch s(game, "steer compute");
    steer->Compute(eT);
  }
  {
    Stopwatch s(game, "level compute");
    LogMessage("MainRenderLoop: level.compute");
    // Written after the steering and just before level.compute, so the level gets this frame's
    // state.
    FillLevelFrameContext(game);
    game.level.compute(eT);
  }
  if (gMission != nullptr) {
    Stopwatch s(game, "gMission.Compute");
    gMission->Compute(eT);
  }
  Stopwatch s(game, "SetCamera/DefineRenderScreen");
  gSoundInterface.CommitDeferredSettings();
  const float position[3] = {gCameraMatrix.t.x, gCameraMatrix.t.y, gCameraMatrix.t.z};
  E3D_set_camera(position, gCameraMatrix.m);
}

void DrawCells(cGameCellList& list) {
  for (int i = 0; i < list.cells.count; ++i) E3D_draw_object(&list.cells[i].node, gE3DRenderFlags);
}

// line is moved on by reference, so successive calls print one below the other, 10 apart.
void DebugLine(int& line, int column, const char* text) {
  E3D_print(column, line, text, 1.0f, 0xFFFFFFFFu);
  line += 10;
}

void HelpPage() {
  static const char* const kLines[] = {
      "F1 = this Page", "F8 = Driving Aid Path", "F9 = ViewDistance -", "F10 = ViewDistance +",
      "F12 = Toggle Full Screen Window", "d = Toggle Display", "p = Toggle ProfileTime",
      "ctrl+h = Headup on/off", "ctrl+alt+1 = activating/deactivating sun",
      "ctrl+alt+2 = activating/deactivating Trisprites", "ctrl+alt+3 = activating/deactivating ZoomSprite",
      "ctrl+alt+4 = activating/deactivating 2D Elements", "ctrl+alt+f = Switch Display of Enviroment Objects",
      "ctrl+alt+r = Switch Display of dynamic Objects", "ctrl+alt+s = Switch Display of Landscape",
      "ctrl+alt+t = Testkey", "ctrl+alt+w = Start Recordings Pictures to HardDisk",
      "ctrl+alt+e = Make a Screenshoot", "ctrl+l = Switch Logfile Display",
      "strg+alt+l = Reload the material.ini File from actual Level", "ctrl+alt+m = Fast Restart Mission",
      "ctrl+i = Init Path Recording", "ctrl+r = Add Path Point", "ctrl+l = Load Path", "ctrl+s = Save Path",
      "ctrl+o = Play Path", "o,shift+o = cycle through Level Objects", "c = BAck to Player Car",
      ". = Acceleration Mode", "7,8,9 = Switch to FPU,SSE,T&L", "ctrl+3 = Switch to Demo Mode",
      "ctrl+4 = Switch to Game", "u = Reset MouseCamera", "lmb + Mouse = Rotate Camera around Object",
      "rmb + Mouse = Zoom Camera to/from Object"};
  E3D_print(260, 62, "- Help -", 1.0f, 0xFFFFFFFFu);
  int y = 74;
  for (const char* line : kLines) {
    E3D_print(240, y, line, 1.0f, 0xFFFFFFFFu);
    y += 12;
  }
  if (gConfig.ActivateGameCheat != 0) {
    // y already stands one row below the list, so the two lines go to y and y + 12.
    E3D_print(240, y - 12 + 12, "ctrl+w = Mission gewonnen", 1.0f, 0xFFFFFFFFu);
    E3D_print(240, y - 12 + 24, "ctrl+t = Mission verloren", 1.0f, 0xFFFFFFFFu);
  }
}

// A rate refreshed every 0.5 s from the raw frame time.
void RefreshRate(const cGame& game, float eT) {
  // Uses the raw time, since eT is clamped, averaged and fixed while recording. A raw time of 0.02
  // gives 50 frames per second; 0 gives 0 instead of a division by zero.
  gBenchmark.rateRefreshTimer -= eT;
  if (gBenchmark.rateRefreshTimer <= 0.0f) {
    gBenchmark.rateRefreshTimer = 0.5f;
    gBenchmark.frameRate = game.rawFrameTime > 0.0f ? 1.0f / game.rawFrameTime : 0.0f;
  }
}

void BenchmarkOverlay(cGame& game, float eT) {
  cFont& font = gHudMaterials.fonts[0];
  const cColor white{0xFFFFFFFFu};
  if (gConfig.AdrelDemoNoSSEFPUSwitch == 0) {
    gBenchmark.autoSwitchTimer -= eT;
    if (gBenchmark.autoSwitchTimer < 0.0f) {
      SwitchBenchmarkMode(game);
      // Set after the call because SwitchBenchmarkMode puts its own 20 seconds into the timer.
      gBenchmark.autoSwitchTimer = gConfig.AdrelDemoAutoSwitchTime;
    }
  }
  char text[128];
  if (gConfig.AdrelDemoAllowFps != 0) {
    std::snprintf(text, sizeof text, "%3.2f fp", gBenchmark.frameRate);
    font.Print(24, 365, text, white, 1.25f);
  }
  if (gConfig.AdrelDemoAllowPolysPerSecond != 0) {
    // 50000 polygons in 0.02 seconds give 2.5 million per second. frameDuration leaves out the
    // time spent in E3D_show_frame.
    const float rate = gBenchmark.frameDuration > 0.0f
                           ? float(gBenchmark.lastPolygons) / gBenchmark.frameDuration * 1e-6f
                           : 0.0f;
    std::snprintf(text, sizeof text, "%3.2f Mio Polygons per Second", rate);
    font.Print(24, 385, text, white, 1.25f);
  }
  const cColor logo{0xC4FFFFFFu};
  if (gConfig.AdrelDemoNoSSEFPUSwitch == 0) {
    static const char* const kModes[3] = {"SSE MODE ", "FPU MODE ", "T&L MODE "};
    // Keeps the index inside kModes, whose order must match kDevices in SwitchBenchmarkMode.
    const int mode = game.benchmarkMode >= 0 && game.benchmarkMode <= 2 ? game.benchmarkMode : 0;
    font.Print(24, 430, kModes[mode], white, 1.4f);
    if (mode == 0) g2DStuff.AddQuad(&gHudMaterials.x9logo, 10, 50, 128, 128, cColor{0xE0FFFFFFu});
  }
  g2DStuff.AddQuad(&gHudMaterials.talmiraLogo, 486, 400, 96, 96, logo);
  g2DStuff.AddQuad(&gHudMaterials.reeflineLogo, 408, 400, 96, 96, logo);
  g2DStuff.AddQuad(&gHudMaterials.x9logo, 570, 408, 64, 64, logo);
  if (gConfig.AdrelDemoNoSSEFPUSwitch == 0) font.Print(244, 438, "(Press Space to switch)", white, 0.75f);
  font.PrintCenteredInBox(0, 10, 640, 20, "- Drovane DEMO -  ", white, 1.0f);
  font.Print(178, 34, "Release Second Quarter 2002", white, 1.25f);
}

void Overlays(cGame& game, float eT) {
  // With hudOn at 0 nothing below runs, so the rate and the info text's timer stand still and the
  // profile times are not cleared.
  if (game.hudOn == 0) return;
  if (game.debugDisplayOn) {
    int objects, polygons, vertices, textureBytes, blits, indexBytes, vertexBytes, changes;
    E3D_get_statistics(&objects, &polygons, &vertices, &textureBytes, &blits, &indexBytes, &vertexBytes,
                       &changes);
    const float mb = 1.0f / 1048576.0f;
    char text[512];
    // Render has printed two lines of 10 from debugTextLine; this goes on below them.
    int line = game.debugTextLine + 20;
    std::snprintf(text, sizeof text,
                  "%3.2f MB Vram used (tex %3.2f 3d %3.2f) Obj:%d  Polys:%d  blits:%d  Matchange:%d",
                  (textureBytes + indexBytes + vertexBytes) * mb, textureBytes * mb, (indexBytes + vertexBytes) * mb,
                  objects, polygons, blits, changes);
    DebugLine(line, game.debugTextColumn, text);
    RefreshRate(game, eT);
    const cVector& p = gCameraMatrix.t;
    if (gGameState != kGameStateEditor) {
      std::snprintf(text, sizeof text,
                    "fps %f View %7.2f  Texload: %d TexMem: %d, TexMipMem: %d Pos %7.2f,%7.2f,%7.2f Testkey %d   ",
                    gBenchmark.frameRate, gConfig.ViewingDistance, 0, textureBytes, 0, p.x, p.y, p.z, 0);
      DebugLine(line, game.debugTextColumn, text);
      std::snprintf(text, sizeof text, "gtest %7.2f gTestSTring: %s Vec %7.2f,%7.2f,%7.2f", 0.0, "empty", 0.0,
                    0.0, 0.0);
    } else {
      std::snprintf(text, sizeof text, "fps %f Pos %7.2f,%7.2f,%7.2f test %f Vec %f,%f,%f TestSTring: %s",
                    gBenchmark.frameRate, p.x, p.y, p.z, 0.0, 0.0, 0.0, 0.0, "empty");
    }
    DebugLine(line, game.debugTextColumn, text);
    std::snprintf(text, sizeof text, "Alloc Index Buffer %d, Vertex Buffer %d, Texture_buffers %d",
                  gE3D.live_index_buffers, gE3D.live_vertex_buffers, gE3D.live_textures);
    DebugLine(line, game.debugTextColumn, text);
    // The info text shows, and its time runs, only with the debug display on.
    if (gInfoText.timer > 0.0f) {
      E3D_print(2, gScreenHeight - 18, gInfoText.text, 1.0f, 0xFFFFFFFFu);
      gInfoText.timer -= eT;
    }
  }
  if (gScreenLog.shown) {
    int y = 10;
    // Runs from the oldest line to the newest, which ends up at the bottom.
    for (int i = kScreenLogLines - 1; i >= 0; --i, y += 10) E3D_print(2, y, gScreenLog.lines[i], 1.0f, 0xFFFFFFFFu);
  }
  if (game.profilingOn) {
    // Closes the whole span first, so the others can be shown as shares of it: 4 out of 16 prints
    // 25 %. It is then cleared and restarted, so the next figures cover the time from here to the
    // next overlay.
    timer.StopProfileTime("MainRenderLoop");
    const float whole = timer.GetProfileTime("MainRenderLoop");
    E3D_print(220, 66, "- ProfileTime -", 1.0f, 0xFFFFFFFFu);
    int i = 0;
    for (const cProfileTime& p : timer.finished) {
      char text[256];
      std::snprintf(text, sizeof text, "%s: %3.4f %% %f mm", p.name, whole > 0 ? p.value / whole * 100.0f : 0.0f,
                    p.value);
      E3D_print(220, 82 + 16 * i++, text, 1.0f, 0xFFFFFFFFu);
    }
    timer.ClearProfileTimes();
    timer.StartProfileTime("MainRenderLoop");
  }
  if (steer != nullptr && steer->helpPage && gConfig.ActivateCheatDebugKeys != 0) HelpPage();
  if (gConfig.ActivateCheatDebugKeys != 0) E3D_print(0, gScreenHeight - 12, "Debug Keys ACTIVATED", 1.0f, 0xFFFFFFFFu);
  if (gConfig.ActivateGameCheat != 0) E3D_print(150, gScreenHeight - 12, "Cheat Keys ACTIVATED", 1.0f, 0xFFFFFFFFu);
  if (gGameState == kGameStateDemoCamera || gGameState == kGameStateAttract)
    E3D_print(gScreenWidth / 2, 20, "- DEMO MODE -", 1.0f, 0xFFFFFFFFu);
  if (gGameState == kGameStateBenchmark && game.frameCounter > 2) {
    RefreshRate(game, eT);
    BenchmarkOverlay(game, eT);
  }
}

// Draws the scene from back to front: sky, clouds, landscape, dynamic objects, sprites, 2D
// elements and text. Objects are queued after E3D_start_objects and drawn together by
// E3D_draw_objects, so a pass sets its fog before its own batch.
void Render(cGame& game, float eT) {
  Stopwatch whole(game, "---Complete Rendering---");
  cLevel& level = game.level;
  const bool quirk = FogQuirk();
  const bool xray = gConfig.XRayMode > 0;
  const bool hwTnL = gE3D.use_hw_tnl != 0;
  const cLevelWeather& weather = level.weather;
  gSceneOpen = 1;
  E3D_reset_statistics();
  // The mode becomes the top byte: 128 gives 0x8000FF00.
  if (xray) E3D_set_tint((std::uint32_t(gConfig.XRayMode) << 24) | 0xFF00u);
  // With hardware transform the sky and clouds are drawn without depth test or depth writes, so
  // later objects cover them; both are restored after the clouds.
  if (hwTnL) {
    E3D_set_zbuffer(0);
    E3D_set_zwrite(0);
  }
  {
    Stopwatch s(game, "Rendering(SkyBox)");
    LogMessage("MainRenderLoop: Render Skybox");
    // With the quirk MainRenderLoop has already switched fog off for the frame, and the passes
    // leave it alone.
    if (!quirk) E3D_fog_off();
    E3D_start_objects();
    const bool sky = level.skyBox.typeRecord != nullptr;
    // Just queued here; the clear that follows must come before E3D_draw_objects or it would wipe
    // the sky.
    if (sky) E3D_draw_object(&level.skyBox.node, gE3DRenderFlags);
    if (xray) {
      E3D_clear(0xFF000000u, 1.0f, 0, 1, 1);
    } else if (gConfig.SkyBox == 0) {
      E3D_clear(0xFF4F4F6Fu, 1.0f, 0, 1, 1);
    } else {
      E3D_clear(weather.fog.fogColor, 1.0f, 0, 1, 1);
    }
    E3D_draw_objects();
  }
  {
    Stopwatch s(game, "Rendering(static Objects)");
    if (!quirk) {
      if (xray)
        E3D_fog_off();
      else
        E3D_set_fog(float(weather.fog.cloudFogBegin), float(weather.fog.cloudFogEnd), weather.fog.cloudFogColor, 1);
    }
    E3D_start_objects();
    DrawCells(level.clouds);
    E3D_draw_objects();
    if (hwTnL) {
      E3D_set_zbuffer(1);
      E3D_set_zwrite(1);
    }
    // Handed over after the clouds are drawn and before the landscape, with kClipOcclusion set. No
    // draw call follows before the next E3D_start_objects, which empties the queue.
    if (gConfig.useOccluders != 0)
      for (int i = 0; i < level.occluderNodes.count; ++i)
        E3D_draw_object(&level.occluderNodes[i], gE3DRenderFlags | kClipOcclusion);
  }
  {
    LogMessage("MainRenderLoop: Render Landscape");
    if (!quirk) {
      if (xray)
        E3D_fog_off();
      else
        E3D_set_fog(float(weather.fog.fogBegin), float(weather.fog.fogEnd), weather.fog.fogColor, 1);
    }
    E3D_start_objects();
    {
      Stopwatch c(game, "Checkin Rendering(static Objects)");
      if (gTimeScale < 3 && game.drawLandscape) DrawCells(level.landscape);
    }
    Stopwatch d(game, "Rendering(static Objects) E3D_draw_objects");
    E3D_draw_objects();
  }
  {
    LogMessage("MainRenderLoop: Render dynamic Objects");
    E3D_start_objects();
    {
      Stopwatch c(game, "Checkin Rendering(dynamic Objects)");
      // Runs at any gTimeScale as long as the switch is on; from 3 upwards just its queued objects
      // are dropped below.
      if (game.drawDynamicObjects) level.RenderDynamicObjects(eT);
    }
    Stopwatch d(game, "Rendering(dynamic Objects) E3D_draw_objects");
    if (gTimeScale < 3) E3D_draw_objects();
    else E3D_start_objects();  // what was queued is dropped
    if (xray) E3D_clear_tint();
  }
  if (gConfig.showOccluders & 2) {
    E3D_start_objects();
    for (int i = 0; i < level.visibleOccluderNodes.count; ++i)
      E3D_draw_object(&level.visibleOccluderNodes[i], gE3DRenderFlags);
    E3D_draw_objects();
  }
  LogMessage("MainRenderLoop: Kamera Effects");
  if (game.debugDisplayOn) {
    const bool editor = gGameState == kGameStateEditor;
    // Set here for Overlays as well, which prints further lines at the same column.
    game.debugTextColumn = editor ? 230 : (gConfig.showOccluders & 1) ? 150 : 2;
    game.debugTextLine = editor ? 0 : 270;
    int zoom = 0, tris = 0;
    // Counted before the sprite passes, so queues that are switched off and emptied there still
    // show their size.
    for (const auto& k : g2DStuff.zoomKinds) zoom += k.queue.count;
    for (const auto& k : g2DStuff.triKinds) tris += k.queue.count;
    char text[256];
    int line = game.debugTextLine;
    std::snprintf(text, sizeof text,
                  "Zoomsprites %d/%d: elements2d %d:   Particles: %d locki,v: %d,%d  2D Elements: %d  TriSprites: %d",
                  zoom, 681, g2DStuff.lastElementCount, gEffects.particleCount, g2DStuff.lockFailedIndices,
                  g2DStuff.lockFailedVertices, g2DStuff.elements.count, tris);
    DebugLine(line, game.debugTextColumn, text);
    std::snprintf(text, sizeof text, "T&L %d, SSE %d, 3DNOW %d", gE3D.use_hw_tnl, gE3D.use_sse, gE3D.use_3dnow);
    DebugLine(line, game.debugTextColumn, text);
  }
  {
    Stopwatch s(game, "CheckTrafficDemoCar");
  }
  {
    Stopwatch s(game, "SUN AND Car Flares");
    const bool inGame = gGameState != kGameStateEditor;
    if (inGame) KI_DrawCarFlares(eT);
    if (!quirk) E3D_fog_off();
    if (inGame && gDisplaySwitches.sunFlareOff == 0) DrawSunFlare();
  }
  {
    Stopwatch s(game, "Flush Tri Sprites");
    if (gDisplaySwitches.triSpritesOff)
      for (auto& k : g2DStuff.triKinds) k.queue.count = 0;
    g2DStuff.RenderTriSprites(gCameraMatrix);
  }
  {
    Stopwatch s(game, "Flush Zoom Sprites");
    if (gDisplaySwitches.zoomSpritesOff)
      for (auto& k : g2DStuff.zoomKinds) k.queue.count = 0;
    g2DStuff.RenderZoomSprites(gCameraMatrix);
  }
  {
    Stopwatch s(game, "Flush 3d Stuff");
    g2DStuff.Flush3DStuff(gCameraMatrix);
  }
  if (gGameState == kGameStateEditor) {
    const float cx = gScreenWidth * 0.5f, cy = gScreenHeight * 0.5f;
    E3D_draw_line(cx - 10, cy, 0xFFFF0000u, cx + 10, cy, 0xFFFF0000u);
    E3D_draw_line(cx, cy - 10, 0xFFFF0000u, cx, cy + 10, 0xFFFF0000u);
  }
  LogMessage("MainRenderLoop: Draw Text");
  {
    Stopwatch s(game, "g2DCell Stuff");
  }
  {
    Stopwatch s(game, "Flush2DMenuElements");
    // Kept before the flush; the debug text of the next frame prints it.
    g2DStuff.lastElementCount = g2DStuff.elements.count;
    if (gDisplaySwitches.elements2DOff && gLoopMode != kLoopNothing) g2DStuff.ClearElements();
    Flush2DMenuElements();
    if (xray) E3D_clear_tint();
  }
  {
    Stopwatch s(game, "Print 2D Stuff");
    // Must come before Flush2DStuff, because the benchmark overlay adds quads to g2DStuff that
    // would otherwise miss this frame.
    Overlays(game, eT);
  }
  {
    Stopwatch s(game, "Flush 2D Stuff");
    LogMessage("MainRenderLoop: Flush 2D Stuff");
    g2DStuff.Flush2DStuff();
  }
  {
    Stopwatch s(game, "E3D_end_scene");
    LogMessage("MainRenderLoop: End Scene");
    E3D_end_scene();
    if (gConfig.showOccluders & 1) E3D_show_occlusion_buffer();
  }
  gSceneOpen = 0;
}

double Seconds() { return double(timer.GetTime()); }

// Frame 0: the city's track, or the mission's own music; a name missing from the list is told once per level.
void StartCDMusic(cGame& game) {
  const char* name = game.currentCity;
  if (gMission != nullptr && gMissionCDTrack[0] != 0) name = gMissionCDTrack;
  for (int i = 0; i < gCDTrackList.count; ++i) {
    if (crt::stricmp(gCDTrackList[i].name, name) == 0) {
      gCDAudio.Play(gCDTrackList[i].track);
      return;
    }
  }
  ErrorDialog("%s is not in CD Audio List", name);
}

}  // namespace

// Saves one picture under RecordDirectory, creating the folders on the way. message is a format
// that can take the directory as a %s.
void SavePicture(cGame& game, const char* message) {
  char pattern[260];
  if (!RecordPicturePattern(game.RecordDirectory, pattern)) {
    ShowInfoText("RecordDirectory '%s' is too long", game.RecordDirectory);
    return;
  }
  // A fresh install has no record folder yet; a picture that cannot be
  // written is said so, not reported as saved.
  char folder[260];
  std::snprintf(folder, sizeof folder, "%s", game.RecordDirectory);
  // Cuts the path at one separator after another to create the parents first: "a/b/c" makes "a",
  // then "a/b", and the call after the loop makes "a/b/c". Results are not looked at, as a folder
  // may exist already; a real failure shows when the picture is saved.
  for (char* p = folder; *p != 0; ++p) {
    if (*p != '\\' && *p != '/') continue;
    const char c = *p;
    *p = 0;
    if (p != folder) win32::CreateDirectory(folder, nullptr);
    *p = c;
  }
  if (folder[0] != 0) win32::CreateDirectory(folder, nullptr);
  if (win32::FAILED(E3D_save_screenshot(pattern))) {
    ShowInfoText("Couldn't save a picture in '%s'", game.RecordDirectory);
    return;
  }
  ShowInfoText(message, game.RecordDirectory);
}

namespace {

void Present(cGame& game) {
  Stopwatch s(game, "E3D_show_frame");
  LogMessage("MainRenderLoop: Show Frame");
  // Frames 0 to 2 are not shown; presenting starts with 3.
  if (game.frameCounter > 2) {
    int objects, polygons, vertices, textureBytes, blits, indexBytes, vertexBytes, changes;
    E3D_get_statistics(&objects, &polygons, &vertices, &textureBytes, &blits, &indexBytes, &vertexBytes,
                       &changes);
    gBenchmark.lastPolygons = polygons;
    const double now = Seconds();
    // Measured from the end of the last show to the start of this one. A negative lastPresentEnd
    // means nothing was shown yet.
    if (gBenchmark.lastPresentEnd >= 0.0) gBenchmark.frameDuration = float(now - gBenchmark.lastPresentEnd);
    E3D_show_frame();
    gBenchmark.lastPresentEnd = Seconds();
  }
  const bool music = gConfig.CDAudio != 0 && gCDMusicDrive != 0;
  if (game.frameCounter == 0) {
    if (music) StartCDMusic(game);
    if (gGameState == kGameStateAttract || gGameState == kGameStateBenchmark) game.PickDemoCamera();
  }
  if (music) gCDAudio.Update();
  if (game.recordingOn) SavePicture(game, "Recording to '%s'");
  if (game.screenshotRequest) {
    // Cleared before saving, so a failed picture is not tried again in the next frame.
    game.screenshotRequest = 0;
    SavePicture(game, "Screenshoot saved at '%s'");
  }
  ++game.frameCounter;
}

}  // namespace

// Waits until kFrameLimiterTick has passed since the last tick. With 0.0035 seconds left it sleeps
// 3 milliseconds and polls the rest.
void WaitForFrameTick() {
  for (;;) {
    const float left = kFrameLimiterTick - timer.GetTimeSinceTick();
    if (left <= 0.0f) return;
    // Whole milliseconds are slept; below one the clock is only polled.
    TimerSleep(left >= 0.001f ? std::uint32_t(left * 1000.0f) : 0u);
  }
}

// The returned time is the mean of the last three frames, which evens out single slow ones: 0.02,
// 0.03 and 0.04 give 0.03. In the first two frames the zeros in the history lower it.
float ComputeFrameTime(cGame& game) {
  LogMessage("MainRenderLoop:  timer.ComputeElapsedTicks()");
  // Before ComputeElapsedTicks, so that the wait counts as part of the measured frame.
  WaitForFrameTick();
  timer.ComputeElapsedTicks();
  gFrameTimes[2] = gFrameTimes[1];
  gFrameTimes[1] = gFrameTimes[0];
  gFrameTimes[0] = timer.elapsed;
  game.rawFrameTime = timer.elapsed;
  if (gFrameTimes[0] > kFrameTimeClamp) gFrameTimes[0] = kFrameTimeClamp;
  // While recording a fixed step enters the average, so the pictures are evenly spaced however
  // long saving takes.
  if (game.recordingOn) gFrameTimes[0] = kRecordFrameTime;
  return (gFrameTimes[0] + gFrameTimes[1] + gFrameTimes[2]) * 0.33333334f;
}

// Overwrites the distances in gConfig, so the benchmark looks equally far whatever the
// configuration held. UpdateViewDistances and E3D_set_view then follow, so that the new values
// take effect.
void ApplyBenchmarkViewDistances() {
  gConfig.ViewingDistance = 1300000.0f;
  gConfig.MiscViewDistance = 800000.0f;
  gConfig.CarViewDistance = 800000.0f;
  gConfig.ManViewDistance = 600000.0f;
  gConfig.EffectViewDistance = 600000.0f;
  gConfig.GlowViewDistance = 600000.0f;
  UpdateViewDistances();
  E3D_set_view(0, 0, gScreenWidth, gScreenHeight, gConfig.AspectRatio, gConfig.ViewingDistance);
}

void SwitchBenchmarkMode(cGame& game) {
  // Without T&L the modes run 0, 1, 0, with it 0, 1, 2, 0. The >= below also brings back a mode 2
  // that was left when T&L was switched off.
  const int last = gConfig.AdrelDemoAllowTnL != 0 ? 2 : 1;
  game.benchmarkMode = game.benchmarkMode >= last ? 0 : game.benchmarkMode + 1;
  // Device numbers by mode: SSE, FPU and T&L, the order of kModes.
  static const int kDevices[3] = {2, 1, 4};
  E3D_set_transform_device(kDevices[game.benchmarkMode]);
  gBenchmark.autoSwitchTimer = 20.0f;
  ApplyBenchmarkViewDistances();
}

// A sequence moves on by one when its next letter is pressed; other keys do not set it back.
void CheckBenchmarkSequences() {
  std::int32_t* switches[2] = {&gConfig.AdrelDemoAllowTnL, &gConfig.AdrelDemoAllowFps};
  for (int s = 0; s < 2; ++s) {
    const char* text = kBenchmarkSequences[s];
    std::int32_t& pos = gBenchmark.sequencePosition[s];
    const int length = int(std::strlen(text));
    // Seen one frame after the letter before it, as the key test below has moved pos on. Sequence
    // 0 then steps past the end and rests there until the space key in StateKeys resets it;
    // sequence 1 starts over at once.
    if (pos < length && text[pos] == '_') {
      *switches[s] = *switches[s] ? 0 : 1;
      pos = s == 0 ? pos + 1 : 0;
    }
    if (pos < length && text[pos] >= 'a' && text[pos] <= 'z' && Pressed(gPlainKeyFrames, LetterKey(text[pos])))
      ++pos;
  }
}

// Builds the file name format for the screenshots: "rec" gives "rec\frame_%04d.bmp". A '%' in the
// directory is doubled so that later formatting prints it as it stands. Answers false when the
// result does not fit.
bool RecordPicturePattern(const char* directory, char (&pattern)[260]) {
  std::size_t n = 0;
  auto put = [&](char c) {
    // Holds back one byte for the terminator, so 259 characters fit.
    if (n + 1 >= sizeof pattern) return false;
    pattern[n++] = c;
    return true;
  };
  for (const char* p = directory; *p != 0; ++p) {
    if (!put(*p)) return false;
    if (*p == '%' && !put('%')) return false;
  }
  // An empty directory gets no separator and means the current one.
  if (n > 0 && pattern[n - 1] != '\\' && pattern[n - 1] != '/' && !put('\\')) return false;
  for (const char* p = "frame_%04d.bmp"; *p != 0; ++p)
    if (!put(*p)) return false;
  pattern[n] = 0;
  return true;
}

void ShowInfoText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(gInfoText.text, sizeof gInfoText.text, format, args);
  va_end(args);
  gInfoText.timer = 2.0f;
}

void ScreenLog(const char* format, ...) {
  if (!gScreenLog.used) {
    for (int i = 0; i < kScreenLogLines; ++i) std::snprintf(gScreenLog.lines[i], kScreenLogWidth, "-(%d)", i);
    gScreenLog.used = 1;
  }
  // Moves the lines down by one, newest at 0; the last drops out. The areas overlap, hence
  // memmove.
  std::memmove(gScreenLog.lines[1], gScreenLog.lines[0], sizeof gScreenLog.lines[0] * (kScreenLogLines - 1));
  va_list args;
  va_start(args, format);
  std::vsnprintf(gScreenLog.lines[0], kScreenLogWidth, format, args);
  va_end(args);
}

// Runs one frame. The return value is 0 in each case; the end of the loop is asked for by
// PostQuitMessage instead.
int MainRenderLoop(cGame& game, int skipSteer) {
  const float eT = ComputeFrameTime(game);
  {
    Stopwatch s(game, "Ask global Keys");
    LogMessage("MainRenderLoop: steer->AskGlobalKeys(eT)");
    StateKeys(game, eT);
  }
  GameStep(game, skipSteer, eT);
  LogMessage("MainRenderLoop: E3D_start_scene");
  {
    Stopwatch s(game, "Menu Mask Text");
    ComputeOverlays(eT);
    if (game.hudOn) game.DrawHeadup(eT);
    UpdateRingFlashes(eT);
    UpdateBoxMarkers(eT);
  }
  // If the scene cannot start the drawing is left out, but Present still runs and counts the
  // frame.
  if (E3D_start_scene() == d3d8::S_OK) {
    if (FogQuirk()) E3D_fog_off();
    Render(game, eT);
  }
  Present(game);
  return 0;
}
