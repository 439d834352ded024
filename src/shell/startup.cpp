/*
 * Carries the program from WinMain to its exit status. WinMain enters the install directory,
 * creates the window and reads config.ini, then brings up the engine, the sound and the game
 * services before it hands over to the attract loop, the menu loop or a direct start. These start
 * a movie, a page or a game, let MessageLoop run it and then end it; gMenuResult, gPlayerStatus
 * and the result fields of Game decide what follows. Once the engine start has been tried, every
 * exit goes through Shutdown.
 */
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/overlay_2d.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/library_archive.h"
#include "core/report.h"
#include "core/utils.h"
#include "engine/e3d.h"
#include "media/cd_audio.h"
#include "media/media_services.h"
#include "media/sound_interface.h"
#include "media/speech.h"
#include "media/video_screen.h"
#include "menu/menu_services.h"
#include "missions/campaign.h"
#include "missions/mission_services.h"
#include "missions/text_tables.h"
#include "platform/win32/drive.h"
#include "platform/win32/path.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"
#include "shell/frame_step.h"
#include "shell/init_once.h"
#include "shell/frame_step.h"
#include "shell/message_loop.h"
#include "shell/zul.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/texture_lookup.h"

win32::HWND gWindow = nullptr;
// Non-zero asks to leave the attract screen that is running. After the title it ends the attract
// loop; after the demo game it only leads back to the title.
std::int32_t gLeaveAttractLoop = 0;
cGrowArray<CDTrackEntry> gCDTrackList;

// 1 once a drive with an audio disc is found, and 0 again when its tracks cannot be read. The menu
// holds a pointer to it.
std::int32_t gCDMusicDrive = 0;

namespace {

constexpr int kIconResource = 101;

constexpr int kMaxPath = 260;

// Set before E3D_init is called, so that a failed init is followed by E3D_exit as well. It is
// cleared before that exit, which keeps it from running twice.
std::int32_t gEngineOpen = 0;
// -1 in either volume means none was saved, and Shutdown then leaves that mixer line alone.
std::int32_t gSavedCDVolume = -1;
std::int32_t gSavedWaveVolume = -1;

// Cuts the name to fit and always terminates it: with a size of 4, "Viper" becomes "Vip". The size
// must be at least 1, because size - 1 would wrap around at 0.
void CopyName(char* target, std::size_t size, const char* source) {
  std::size_t length = std::strlen(source);
  if (length > size - 1) length = size - 1;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// The install directory from the App Paths value, unless told to stay.
void EnterInstallDirectory(const char* commandLine) {
  // The whole command line is compared, ignoring case, so the switch counts only when it stands
  // alone.
  if (commandLine != nullptr && commandLine[0] != '\0' && crt::stricmp(commandLine, "-UseCurrentDir") == 0) {
    return;
  }
  win32::HKEY key = nullptr;
  if (win32::RegOpenKeyEx(win32::HKEY_LOCAL_MACHINE, kAppPathsKey, 0, win32::KEY_READ, &key) !=
      win32::ERROR_SUCCESS) {
    return;
  }
  char path[kMaxPath + 1] = {};
  win32::DWORD size = kMaxPath;
  win32::DWORD type = 0;
  win32::LONG result =
      win32::RegQueryValueEx(key, "Path", nullptr, &type, reinterpret_cast<win32::BYTE*>(path), &size);
  win32::RegCloseKey(key);
  // The stored value need not be terminated; never read past what was returned.
  path[size < kMaxPath ? size : kMaxPath - 1] = '\0';
  // A failed or empty read leaves the current directory as it was.
  if (result == win32::ERROR_SUCCESS && path[0] != '\0') win32::SetCurrentDirectory(path);
}

// The first CD-ROM drive holding an audio disc becomes the music drive.
void FindCDMusicDrive() {
  char drives[1024] = {};
  // The result is a run of terminated root names closed by an empty one, so "C:\" and "D:\" lie
  // four characters apart. A length that reaches the limit means the list may not have fitted, and
  // no drive is chosen.
  win32::DWORD length = win32::GetLogicalDriveStrings(sizeof drives - 1, drives);
  if (length == 0 || length >= sizeof drives - 1) return;
  for (const char* root = drives; *root != '\0'; root += std::strlen(root) + 1) {
    if (win32::GetDriveType(root) == win32::DRIVE_CDROM && IsAudioCD(root[0]) == 1) {
      gCDAudio.SetDrive(root[0]);
      gCDMusicDrive = 1;
      return;
    }
  }
}

void ReadCDTrackList() {
  CDTrackEntry entry;
  // Tracks are numbered from 0 and the first number that cannot be read ends the list, so entries
  // after a gap are not seen. The list is filled even when there is no music drive.
  for (int k = 0; ReadCDAudioTrack(gConfigIni, k, entry.name, entry.track) == 1; ++k) {
    gCDTrackList.Push(entry);
    entry = CDTrackEntry{};
  }
  if (gCDMusicDrive != 0) {
    // Both -1 and -2 turn CD music off, but only -1 brings up a message.
    int tracks = gCDAudio.ReadTracks();
    if (tracks == -1) {
      ErrorBox("CDAudio:Error Couldn't open CD Player/ CD Audio unavailable");
      gCDMusicDrive = 0;
    } else if (tracks == -2) {
      gCDMusicDrive = 0;
    }
  }
}

// Sound settings and the mixer; 0 after a fatal setting.
int ApplySoundSettings() {
  cSoundInterface& sound = gSoundInterface;
  sound.hardwareOn = gConfig.InitSoundHardware;
  // A setting of 0 keeps the flags the interface already has.
  if (gConfig.PlaySound != 0) sound.SoundModeFlags = gConfig.PlaySound;
  sound.MasterSound = gConfig.MasterSound;
  sound.PlayerCarSound = gConfig.PlayerCarSound;
  sound.EnemyCarSound = gConfig.EnemyCarSound;
  sound.TrafficCarSound = gConfig.TrafficCarSound;
  sound.TrafficHornSound = gConfig.TrafficHornSound;
  sound.CopSound = gConfig.CopSound;
  sound.EnviromentSound = gConfig.EnviromentSound;
  sound.HitSound = gConfig.HitSound;
  sound.SignalSound = gConfig.SignalSound;
  sound.SpeechSound = gConfig.SpeechSound;
  sound.MenuSound = gConfig.MenuSound;
  sound.CDAudioSound = gConfig.CDAudioSound;
  sound.AudioLog = gConfig.AudioLog;
  // The media paths that InitOnce reads from Zul.ini, and the speech names of the text tables.
  sound.soundPath = Game.soundloadpath;
  sound.speechPath = Game.speechloadpath;
  SetSpeechNameLookup([](std::int32_t number) -> const char* {
    // Numbers outside the table give null instead of reading past its end.
    return number >= 0 && number < gTextTable.speechCapacity ? gTextTable.speechNames[number].get() : nullptr;
  });

  // Each line's present volume is fetched before the configured one is set, because Shutdown puts
  // it back.
  gSavedCDVolume = SetMixerVolume(-1, kMixerLineCD);
  SetMixerVolume(sound.CDAudioSound, kMixerLineCD);
  gSavedWaveVolume = SetMixerVolume(-1, kMixerLineWave);
  SetMixerVolume(sound.MasterSound, kMixerLineWave);

  sound.Soundquality = gConfig.Soundquality;
  Game.headupTextSpeechMode = gConfig.headupTextSpeechMode;
  // A negative value marks text that was not recognised. It must be caught before the OR below,
  // where it would set many unrelated bits.
  if (gConfig.SoundVirtualization < 0) {
    ErrorBox("unknown Parameter for 3DSoundVirtualization - %s", gConfig.SoundVirtualizationText);
    return 0;
  }
  sound.SoundModeFlags |= gConfig.SoundVirtualization;
  if (gConfig.SoundMixing != 0) sound.SoundModeFlags |= kSoundSoftwareMixing;
  return 1;
}

// What the game controller and the reports keep of the settings.
void ApplyGameSettings() {
  if (gConfig.LogfilePresent != 0) {
    CopyName(gLogfile.name, sizeof gLogfile.name, gConfig.Logfile);
    gLogfile.on = 1;
  }
  CopyName(Game.menuMode, sizeof Game.menuMode, gConfig.MainMenu);
  gUseLibraries = gConfig.UseLibraries;
  // These copies take the full size of the target, so each gConfig array must be at least as large
  // as its partner in Game.
  std::memcpy(Game.RecordDirectory, gConfig.RecordDirectory, sizeof Game.RecordDirectory);
  std::memcpy(Game.ProtokollTextureFile, gConfig.ProtokollTextureFile, sizeof Game.ProtokollTextureFile);
  std::memcpy(Game.copyUsedTexturesFromPath, gConfig.copyUsedTexturesFromPath,
              sizeof Game.copyUsedTexturesFromPath);
  std::memcpy(Game.recordPlayerPath, gConfig.recordPlayerPath, sizeof Game.recordPlayerPath);
  Game.DrivingAidMode = gConfig.DrivingAidMode;
  Game.RotatingMapMode = gConfig.RotatingMapMode;
  Game.PlayerCamera = gConfig.PlayerCamera;
}

void ApplyEditorSettings() {
  Game.EditorTrafficCarsActive = gConfig.EditorTrafficCarsActive;
  Game.EditorPhysicsActive = gConfig.EditorPhysicsActive;
  std::memcpy(Game.TempGameResolution, gConfig.TempGameResolution, sizeof Game.TempGameResolution);
  std::memcpy(Game.TempEditorResolution, gConfig.TempEditorResolution, sizeof Game.TempEditorResolution);
}

// Needs the flags from ApplySoundSettings. A failed Init does not stop the program: hardwareOn
// goes to 0 and the start goes on without sound.
void StartSound() {
  cSoundInterface& sound = gSoundInterface;
  if (sound.hardwareOn == 0) return;
  if (!sound.Init()) {
    ErrorBox("Could'nt initialize Direct Sound");
    sound.hardwareOn = 0;
    return;
  }
  int support = sound.Probe3DSupport();
  if ((sound.SoundModeFlags & kSoundMode3D) == 0 || support == -1) return;
  if ((support & kSound3DVirtualization) == 0) {
    ErrorBox("3D virtualization is not supported\nDirect 3D Sound is not available!");
    // Replaces the whole flag word, the chosen virtualization included. The test below then
    // settles software mixing on the new flags.
    sound.SoundModeFlags = kSoundMode2D;
  }
  if ((sound.SoundModeFlags & kSoundSoftwareMixing) == 0 && (support & kSound3DHardware) == 0) {
    sound.SoundModeFlags |= kSoundSoftwareMixing;
  }
}

// The last player's savegame, when its name is one and the file is there.
void LoadLastPlayer() {
  // The name "-" stands for no player. A name falls back to it when its path cannot be built or
  // its file is not there. The path uses gSavegameExtension, so InitOnce must have run.
  CopyName(gLastSelectedPlayer, sizeof gLastSelectedPlayer, gConfig.LastSelectedPlayer);
  CopyName(gLastMPName, sizeof gLastMPName, gConfig.LastMPName);
  if (std::strcmp(gLastSelectedPlayer, "-") != 0) {
    char savegame[kMaxPath];
    if (SavegamePath(savegame, sizeof savegame, gLastSelectedPlayer, gSavegameExtension) &&
        cFile::FileExist(savegame, 0)) {
      gPlayerStatus.Load(gLastSelectedPlayer);
    } else {
      std::strcpy(gLastSelectedPlayer, "-");
    }
  }
}

// What the video screen reaches above media.
void InstallVideoScreenHooks() {
  gVideoScreenHooks.textureLoader = TextureLoadCallback;
  gVideoScreenHooks.loadLevelTextures = LoadLevelTextures;
  gVideoScreenHooks.getText = GetText;
  gVideoScreenHooks.setFrameTimes = [](float seconds) { gFrameTimes[0] = gFrameTimes[1] = gFrameTimes[2] = seconds; };
  gVideoScreenHooks.leaveAttractLoop = &gLeaveAttractLoop;
}

// The title picture's time. DROVANE_TITLE_SECONDS shortens it, so that test
// runs go through the attract loop without waiting for it.
float TitleSeconds() {
  constexpr float kTitleSeconds = 20.0f;
  if (const char* v = std::getenv("DROVANE_TITLE_SECONDS"); v && *v) {
    char* end = nullptr;
    const float s = std::strtof(v, &end);
    // The whole text must be a number from 0 to below 20: "2.5" shortens the title to 2.5 seconds,
    // while "5s", "-1" and "30" leave it at 20.
    if (end != v && *end == '\0' && s >= 0.0f && s < kTitleSeconds) return s;
  }
  return kTitleSeconds;
}

// A movie of the menu loop; 0 when it cannot start.
int PlayMovie(const char* path) {
  if (!gVideoScreen.Start(path, 3)) return 0;
  MessageLoop();
  gVideoScreen.End();
  return 1;
}

// What the menu takes from the shell: the mission folders, the CD list, the
// resolution switch, the screenshot and the step trace.
void InstallMenuHooks() {
  gMenuHooks.missionPath = MissionPath;
  gMenuHooks.internMissionPath = InternMissionPath;
  gMenuHooks.menuMovie = gMenuMovie;
  // The first entry with this name wins, ignoring case; -1 means there is none.
  gMenuHooks.findCDTrack = [](const char* name) -> int {
    for (int i = 0; i < gCDTrackList.count; ++i)
      if (crt::stricmp(gCDTrackList[i].name, name) == 0) return gCDTrackList[i].track;
    return -1;
  };
  gMenuHooks.cdMusicDrive = &gCDMusicDrive;
  gMenuHooks.changeResolution = Engine_Change_Resolution;
  gMenuHooks.saveScreenshot = [] { SavePicture(Game, "Screenshoot saved at '%s'"); };
  gMenuHooks.trace = StartupStep;
}

// A menu page visit; 0 when the page cannot start.
int ShowMenuPage(const char* page) {
  // MessageLoop returns when a page closes as well as when the program is to end, so callers ask
  // win32::QuitRequested afterwards. What was chosen on the page is read from gMenuResult.
  if (!StartMenu(page)) return 0;
  MessageLoop();
  EndMenu();
  return 1;
}

// The status main returns: 0 for a normal quit, 1 when the program ends because of an error.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// Undoes the start in a fixed order: mixer volumes, game services, sound, engine, then the config
// buffer. It also serves a start that stopped early, since the volumes and the engine are touched
// only when their marks are set. The status passes through unchanged, so callers can return the
// call directly.
int Shutdown(int status) {
  StartupStep("WinMain: Shutdown");
  if (gSavedCDVolume != -1) SetMixerVolume(gSavedCDVolume, kMixerLineCD);
  if (gSavedWaveVolume != -1) SetMixerVolume(gSavedWaveVolume, kMixerLineWave);
  Game.Shutdown();
  gSoundInterface.Shutdown();
  if (gEngineOpen != 0) {
    gEngineOpen = 0;
    E3D_exit();
  }
  gConfigIni.FreeBuffer();
  StartupStep("WinMain: Shutdown ok");
  return status;
}

// kFailed: the program ends because something could not start.
enum class Next { kContinue, kShutdown, kFailed };

// Ends a start that stopped part-way, so that shutdown finds no game running.
Next FailedStart() {
  Game.EndGame();
  return Next::kFailed;
}

int ShutdownAfter(Next next) { return Shutdown(next == Next::kFailed ? kExitFailed : kExitOk); }

// Cycles through intro, title and demo game until something ends it. kContinue means go on to the
// menu or direct start, kShutdown that a quit was requested, and kFailed that a screen or game
// could not start.
Next RunAttractLoop() {
  gLeaveAttractLoop = 0;
  enum { kIntro, kTitle, kDemo } screen = kIntro;
  while (true) {
    if (win32::QuitRequested()) return Next::kShutdown;
    switch (screen) {
      case kIntro:
        if (!PlayMovie(gIntroMovie)) return Next::kFailed;
        // In this mode the intro plays once and the program goes on, without title or demo.
        if (crt::stricmp(Game.menuMode, "ADREL_DEMO") == 0) {
          gLeaveAttractLoop = 1;
          return Next::kContinue;
        }
        // Drops a request made during the intro, which would otherwise end the loop after the
        // title.
        gLeaveAttractLoop = 0;
        screen = kTitle;
        break;
      case kTitle:
        if (!gVideoScreen.Start("titlescreen", 12)) return Next::kFailed;
        gVideoScreen.SetTimeout(TitleSeconds());
        MessageLoop();
        gVideoScreen.End();
        // Without a request the title has simply run its time, and the demo follows.
        if (gLeaveAttractLoop != 0) return Next::kContinue;
        screen = kDemo;
        break;
      case kDemo: {
        // The first city never runs here; without a second one there is nothing to show.
        if (gCities.count < 2) {
          StartupStep("WinMain: no city for the attract game");
          return Next::kContinue;
        }
        // Index 0 is left out of the draw, so with two cities the choice is always index 1.
        const char* city = gCities.data[RandomInt(1, gCities.count - 1)].name;
        CopyName(gMenuCity, sizeof gMenuCity, city);
        ShowLoadingScreenFrame(1);
        if (!Game.StartGame(gMenuCity, -1, "Freeflying", kStartAttract)) return FailedStart();
        MessageLoop();
        Game.EndGame();
        // A demo left early goes to the title, where another request ends the loop. A demo that
        // ran out starts again with the intro.
        if (gLeaveAttractLoop != 0) {
          gLeaveAttractLoop = 0;
          screen = kTitle;
        } else {
          screen = kIntro;
        }
        break;
      }
    }
  }
}

void WriteSettingsBack() { WriteAllOptions(); }

// Runs one editor or game session straight from the config settings, without the menu, and then
// ends the program. Options are written back only after a session that really started.
Next RunDirectStart() {
  const char* level = gConfig.Level;
  int started;
  if (crt::stricmp(gConfig.InitMode, "EDITOR") == 0) {
    StartupStep("WinMain: Start Editor");
    started = Game.StartEditor(level);
  } else if (crt::stricmp(gConfig.InitMode, "GAME") == 0) {
    StartupStep("WinMain: Start Game");
    // No menu has run to choose a car, so the car and its extras are set here, before the game
    // starts.
    gMenuCarIndex = FindCarSettings("BViper");
    gExtrasMask = 0x08000380;
    started = Game.StartGame(level, gConfig.Chapter, gConfig.Mission, kStartGame);
  } else {
    // Nothing would run in the loop, and the window cannot be closed.
    ErrorBox("WinMain: unknown InitMode %s", gConfig.InitMode);
    return Next::kFailed;
  }
  if (!started) return FailedStart();
  StartupStep("WinMain: Initialization ok - starting MessageLoop");
  MessageLoop();
  Game.EndGame();
  WriteSettingsBack();
  return Next::kShutdown;
}

// The movies the player status asks for after a game; 0 when one cannot start.
int PlayRequestedMovies() {
  cPlayerStatus& status = gPlayerStatus;
  // The index goes straight into gCutSceneMovies, so only 0 to 5 count as a request; -1 is written
  // back for none.
  if (status.cutSceneIndex >= 0 && status.cutSceneIndex <= 5) {
    if (gConfig.allowVideos != 0 && !PlayMovie(gCutSceneMovies[status.cutSceneIndex])) return 0;
    status.cutSceneIndex = -1;
    status.Save();
  }
  if (status.missionWonRequest != 0) {
    if (gConfig.allowVideos != 0 && !PlayMovie(gMissionWonMovie)) return 0;
    status.missionWonRequest = 0;
    status.Save();
  }
  if (status.championshipResult == 1 || status.championshipResult == 2) {
    const char* movie = status.championshipResult == 1 ? gChampionshipWonMovie : gChampionshipLostMovie;
    if (gConfig.allowVideos != 0 && !PlayMovie(movie)) return 0;
    status.championshipResult = 0;
    status.Save();
  }
  return 1;
}

// One pass is a menu visit, a mission intro if one is asked for, one session, and then its result
// pages and movies. The loop ends only through a return, either for a quit or because a page or
// movie could not start.
Next RunMenuLoop() {
  while (true) {
    StartupStep("WinMain:MainMenu E3D_delete_all_user_textures");
    StartupStep("WinMain:MainMenu gMenu.Init");
    if (!ShowMenuPage(Game.menuMode)) return Next::kFailed;
    if (win32::QuitRequested()) return Next::kShutdown;

    if (gPlayerStatus.missionIntroRequest != 0) {
      if (gConfig.allowVideos != 0 && !PlayMovie(gMissionIntroMovie)) return Next::kFailed;
      // Cleared even when videos are off, so the request does not come back on the next pass.
      gPlayerStatus.missionIntroRequest = 0;
      gPlayerStatus.Save();
      ShowLoadingScreenFrame(1);
    }

    int started;
    switch (gMenuResult) {
      case kMenuResultGame:
      case kMenuResultChampionship:
        StartupStep("WinMain:MainMenu StartGame");
        started = Game.StartGame(gMenuCity, gMenuChapter, gMenuMission, kStartGame);
        break;
      case kMenuResultEditor:
        started = Game.StartEditor(gMenuCity);
        break;
      case kMenuResultBenchmark:
        started = Game.StartGame(gMenuCity, gMenuChapter, gMenuMission, kStartBenchmark);
        break;
      case kMenuResultQuit:
        return Next::kShutdown;
      default:
        // Any other result has no session to start, so the menu opens again.
        continue;
    }
    // Not fatal here, unlike in the attract loop and the direct start: the half-started game is
    // ended and the player gets the menu back.
    if (!started) {
      Game.EndGame();
      continue;
    }
    StartupStep("WinMain:MainMenu game running");
    MessageLoop();
    Game.EndGame();
    if (win32::QuitRequested()) return Next::kShutdown;

    // StartGame clears postGameFlag, so the results must be shown before the next session. Each
    // result bit brings its own page, and one game can show all three in turn.
    if ((Game.postGameFlag & kPostGameShowResults) != 0) {
      if ((Game.resultBits & kResultRanking) != 0 && !ShowMenuPage("RANKING")) return Next::kFailed;
      if ((Game.resultBits & kResultCarWon) != 0 && !ShowMenuPage("CARWON")) return Next::kFailed;
      if ((Game.resultBits & kResultExtraWon) != 0 && !ShowMenuPage("EXTRAWON")) return Next::kFailed;
    }
    if (!PlayRequestedMovies()) return Next::kFailed;
    // gMenuResult held a game, editor or benchmark choice when the session began, so a quit found
    // here was set since then, for example on a result page.
    if (gMenuResult == kMenuResultQuit) return Next::kShutdown;
  }
}

}  // namespace

void StartupStep(const char* text) {
  LogMessage(text);
  // Read on the first call only, so a later change to the variable has no effect. The text is
  // passed through "%s", which keeps a percent sign in it from being taken as a format.
  static const char* trace = std::getenv("DROVANE_STEP_TRACE");
  if (trace != nullptr && trace[0] != '\0') AppendLog(trace, "%s", text);
}

// Failures before the engine start return directly, as there is no engine, mixer volume or game
// service to undo yet. Later ones must return through Shutdown.
int WinMain(win32::HINSTANCE instance, win32::HINSTANCE, char* commandLine, int) {
  // Comes first because config.ini and the other data files are opened by relative names.
  EnterInstallDirectory(commandLine);

  StartupStep("WinMain: Start ");
  StartupStep("WinMain: Register Class");
  win32::WNDCLASS windowClass = {};
  windowClass.style = 0;
  windowClass.lpfnWndProc = WndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = win32::LoadIcon(instance, kIconResource);
  windowClass.hCursor = win32::LoadCursor(nullptr, win32::IDC_ARROW);
  windowClass.hbrBackground = nullptr;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = "Drovane";
  win32::RegisterClass(&windowClass);

  StartupStep("WinMain: Create Window");
  gWindow = win32::CreateWindow("Drovane", "Drovane", win32::WS_CAPTION | win32::WS_MINIMIZEBOX,
                                win32::CW_USEDEFAULT, win32::CW_USEDEFAULT, win32::CW_USEDEFAULT,
                                win32::CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (gWindow == nullptr) {
    ErrorBox("WinMain: Create Window: %s", win32::WindowSystemError().c_str());
    return kExitFailed;
  }
  win32::ShowWindow(gWindow, win32::SW_SHOWMAXIMIZED);
  // Gives gWindowRect its first value; WndProc updates it on later moves.
  win32::GetWindowRect(gWindow, &gWindowRect);

  if (!cFile::FileExist("config.ini", 1)) {
    ErrorBox("config.ini File not found");
    return kExitFailed;
  }
  if (!gConfigIni.ReadFile("config.ini", -1, 1)) return kExitFailed;

  ReadConfigSettings(gConfigIni, gConfig);
  // Must follow the config read and come before InitOnce, which is given the Game.menuMode set
  // here.
  ApplyGameSettings();
  FindCDMusicDrive();
  ReadCDTrackList();

  if (gEngineOpen != 0) {
    gEngineOpen = 0;
    E3D_exit();
  }
  gEngineOpen = 1;
  InstallVisionDecoder();
  if (E3D_init(instance, gWindow) != 0) {
    ErrorBox("Engine_Init: Error");
    return Shutdown(kExitFailed);
  }
  // The fourth argument is the reverse of the setting: Windowed 1 passes 0, and Windowed 0 passes
  // 1.
  if (!Engine_Set_Device_Properties(gConfig.Resolution[0], gConfig.Resolution[1], gConfig.Resolution[2],
                                    gConfig.Windowed != 0 ? 0 : 1, gConfig.gfxHardware)) {
    ErrorBox("Engine_Set_Device_Properties: E3D_set_device_properties Error");
    return Shutdown(kExitFailed);
  }
  UpdateViewDistances();
  gSceneOpen = 0;

  if (!ApplySoundSettings()) return Shutdown(kExitFailed);
  StartSound();

  // InitOnce loads the text table and Zul.ini by language, so the start stops here when none is
  // set.
  if (gConfig.LanguagePresent == 0) {
    ErrorBox("Language not definied in config.ini");
    return Shutdown(kExitFailed);
  }
  ApplyEditorSettings();

  StartupStep("WinMain: Init 2D Stuff");
  g2DStuff.InitCharWidths();
  g2DStuff.ClearElements();

  StartupStep("WinMain: Game.init");
  if (!InitOnce(gWindow, instance, Game.menuMode)) return Shutdown(kExitFailed);
  // The hooks go in before the first movie or menu page can run.
  InstallVideoScreenHooks();
  InstallMenuHooks();
  if (!InitMenuOnce(Game.menuMode)) return Shutdown(kExitFailed);

  LoadLastPlayer();
  if (cFile::FileExist("Highscore.dat", 0)) {
    gScore.Load();
  } else {
    gScore.Reset();
  }

  StartupStep("WinMain:ReadScriptWinStyle Intro");
  StartupStep("WinMain:ReadScriptWinStyle MainMenu");
  if (gConfig.DemoLoop != 0) {
    // Only kContinue goes on to the menu or direct start; the other two results end the program
    // with their own status.
    const Next next = RunAttractLoop();
    if (next != Next::kContinue) return ShutdownAfter(next);
  }
  if (win32::QuitRequested()) return Shutdown(kExitOk);

  // Without a main menu in the config, the level named there starts directly. Neither function
  // returns kContinue, so the status follows from kShutdown or kFailed alone.
  return ShutdownAfter(gConfig.MainMenuPresent != 0 ? RunMenuLoop() : RunDirectStart());
}
