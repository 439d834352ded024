/*
 * Starts the game's own services in a fixed order and releases them again at the end of the
 * program. InitOnce fills in the shared Game object, starts input, mapper and timer and sets the
 * first camera. It then opens the libraries and loads the texts, the mission catalogue and
 * Zul.ini. The first of these that fails ends it with 0, and the steps already done wait for
 * cGame::Shutdown.
 */
#include <cmath>
#include <cstdio>

#include "core/crt.h"
#include "core/library_archive.h"
#include "core/report.h"
#include "core/timer.h"
#include "engine/camera.h"
#include "menu/menu_services.h"
#include "missions/mission_services.h"
#include "platform/win32/window.h"
#include "shell/catalogue.h"
#include "shell/init_once.h"
#include "shell/init_once.h"
#include "base/config.h"
#include "world/effects.h"
#include "world/game.h"
#include "base/input.h"
#include "base/mapper.h"
#include "base/overlay_2d.h"
#include "shell/startup.h"
#include "shell/zul.h"
#include "vehicles/vehicle_services.h"
#include "widgets/in_game_dialogs.h"
#include "widgets/widget.h"
#include "widgets/widget_dialogs.h"

int InitOnce(win32::HWND window, win32::HINSTANCE instance, const char* menuMode) {
  Game.window = window;
  Game.instance = instance;
  // Any mode but "DEMOMODE", compared without case, gives "sav". LoadLastPlayer builds its
  // savegame path from this extension, so it has to run later.
  std::snprintf(gSavegameExtension, sizeof gSavegameExtension, "%s",
                crt::stricmp(menuMode, "DEMOMODE") == 0 ? "dsv" : "sav");
  Game.recordingOn = 0;
  Game.screenshotRequest = 0;
  Game.drawLandscape = 1;
  Game.rotatingMapState = 1;
  // Hands over the address of the live counter, so the overlay sees it advance.
  g2DStuff.framesSinceLevelLoad = &Game.frameCounter;
  gEffects.frontEndSelection = &gFrontEndSelection;

  StartupStep("InitOnce: GetClientRect");
  win32::RECT client = {};
  win32::GetClientRect(window, &client);
  Game.SetViewport(client, gConfig.AspectRatio);

  StartupStep("InitOnce: Init Direct Input");
  InitDirectInput(window, instance, gScreenWidth, gScreenHeight);
  // From here the error, info and input dialogs run inside the game.
  SetWidgetPump([](int frameMode, int clear) { return Game.PumpMessage(frameMode, clear); });
  InstallInGameDialogs();

  StartupStep("InitOnce: Get Path of Config.ini");
  StartupStep("InitOnce: Mapper: Read Config.ini");
  gMapper.ReadIni("config.ini");

  StartupStep("InitOnce: Timer.init");
  timer.Init();
  timer.ClearProfileTimes();

  StartupStep("InitOnce: Set srand");
  // The seed is the clock rounded to a whole number, which is why the timer is started first.
  crt::srand(static_cast<unsigned>(std::nearbyint(timer.GetTime())));

  gCameraMatrix = gIdentityMatrix;
  StartupStep("InitOnce: E3D_set_camera");
  const float position[3] = {gCameraPosition.x, gCameraPosition.y, gCameraPosition.z};
  E3D_set_camera(position, gCameraMatrix.m);
  StartupStep("InitOnce: OK");

  Game.fadeColour = kMissionFadeColour;
  gMenuCarIndex = 0;
  gExtrasMask = 0;
  g2DStuff.SetVirtualScreen(640, 480);

  if (!OpenLibraries()) return 0;

  gTextTable.Reset();
  if (!gTextTable.Load(gConfig.Language)) return 0;

  if (!ReadMissionCatalogue(CatalogueFileName(menuMode), DefaultCatalogueLookups())) return 0;
  if (!ReadZulIni(Game, "Zul.ini", gConfig.Language)) return 0;

  CreateReplay();
  return 1;
}

// Also runs when InitOnce stopped part-way or was never reached, so each step must cope with a
// service that was not started.
void cGame::Shutdown() {
  SetReportDialogs(nullptr);
  SetWidgetPump(nullptr);
  ResetWidgets();
  DeleteReplay();
  gTextTable.Free();
  CloseLibraries();
  ReleaseDirectInput();
}
