#pragma once
// The game controller: one global object `Game` that holds the per-run
// settings, the media paths of Zul.ini, the last mission's result and the
// switches of the frame step, and embeds the level. Every layer from the world
// up reads it. Its running operations (StartGame, StartEditor, EndGame,
// PumpMessage, Shutdown) belong to the shell and DrawHeadup to the missions:
// they are declared here and defined there, and nothing below them calls them.
#include <cstdint>

#include "base/game_state.h"
#include "core/containers.h"
#include "core/math.h"
#include "platform/win32/types.h"
#include "world/level.h"

// Kinds of cGame::StartGame.
constexpr int kStartGame = 0;
constexpr int kStartAttract = 1;
constexpr int kStartBenchmark = 2;

// Post-game flag and result bits written by the mission.
constexpr std::int32_t kPostGameShowResults = 0x01;
constexpr std::int32_t kResultRanking = 0x01;
constexpr std::int32_t kResultTimed = 0x02;  // the result value is the mission clock
constexpr std::int32_t kResultCarWon = 0x08;
constexpr std::int32_t kResultExtraWon = 0x10;

constexpr std::uint32_t kMissionFadeColour = 0xF03DFF81u;

struct PathEntry {
  char path[260] = {};
};

struct LevelSceneRecord {
  char city[32] = {};
  char sceneFolder[260] = {};  // drive and directory of sceneFile
  char sceneFile[260] = {};
};

class cGame {
 public:
  cGame();
  ~cGame();

  // Releases what InitOnce created: replay, texts, libraries, input devices.
  void Shutdown();
  // Screen size, 2D aspect width, projection and 2D scale for a client rectangle.
  void SetViewport(const win32::RECT& client, float aspect);

  // Running a game (their own unit).
  int StartGame(const char* city, int chapter, const char* mission, int kind);
  int StartEditor(const char* city);
  void EndGame();
  int PumpMessage(int drawFlag, int clearFlag);
  // The demo camera of the attract game, the benchmark and the debug demo mode.
  void PickDemoCamera();
  void UpdateDemoCamera(float frameTime);
  // HUD of the missions.
  void DrawHeadup(float frameTime);
  // The moving map's blips: mode 0 the small map around the player (x, y its
  // place in map units), 1 the big map.
  void DrawMovingMap(int mode, float x, float y);
  // One blip of a kind (MapBlipKind) at a world position; the map origin is
  // the small map's centre in map units.
  void DrawMapBlip(int kind, int mode, const cVector& position, float originX, float originY,
                   std::uint32_t colour, float size, int clampToEdge, int heightFade);

  win32::HWND window = nullptr;
  win32::HINSTANCE instance = nullptr;
  float attractTimeLeft = 40.0f;
  float demoShotTimeLeft = 0.0f;
  float rawFrameTime = 0.0f;
  std::int32_t headupTextSpeechMode = 0;
  std::int32_t postGameFlag = 0;
  std::int32_t EditorTrafficCarsActive = 0;
  std::int32_t EditorPhysicsActive = 0;
  std::int32_t resultBits = 0;
  std::int32_t resultValue = 0;
  char wonCar[32] = {};
  char wonExtra[32] = {};
  char TempGameResolution[128] = "-";
  char TempEditorResolution[128] = "-";
  char menuMode[36] = {};
  std::int32_t DrivingAidMode = 1;
  std::int32_t RotatingMapMode = 1;
  std::int32_t PlayerCamera = 0;
  std::int32_t benchmarkMode = 0;  // 0 SSE, 1 FPU, 2 hardware T&L
  std::int32_t missionValue1 = 0;
  std::int32_t missionValue2 = 0;
  cLevel level;
  std::int32_t hudOn = 0;
  std::int32_t debugDisplayOn = 0;
  std::int32_t debugTextColumn = 0;
  std::int32_t debugTextLine = 0;
  std::int32_t profilingOn = 0;
  std::int32_t drawDynamicObjects = 0;
  std::int32_t recordingOn = 0;
  std::int32_t screenshotRequest = 0;
  std::uint32_t fadeColour = 0;  // ARGB; the missions animate its alpha
  char RecordDirectory[260] = {};
  char ProtokollTextureFile[260] = {};
  char copyUsedTexturesFromPath[260] = {};
  char recordPlayerPath[260] = {};
  std::int32_t drawLandscape = 0;
  std::int32_t rotatingMapState = 0;
  std::int32_t frameCounter = 0;
  char currentCity[32] = {};
  std::int32_t currentChapter = 0;
  char currentMission[32] = {};
  cGrowArray<PathEntry> hullFolders;
  cGrowArray<LevelSceneRecord> levelScenes;
  // The nine media paths, in this order.
  char materialIniFile[260] = {};
  char levelScenePath[260] = {};
  char DRIVERsceneloadpath[260] = {};
  char EXTRAsceneloadpath[260] = {};
  char ANIMATIONsceneloadpath[260] = {};
  char soundloadpath[260] = {};
  char speechloadpath[260] = {};
  char moviePath[260] = {};
  char weatherloadpath[260] = {};
  cGrowArray<PathEntry> objectTypeFolders;
  char LevelMISCsceneloadpath[260] = {};
  char MAINMENUsceneloadpath[260] = {};
  char InternMISCsceneloadpath[260] = {};
};

extern cGame Game;

// Filled by InitOnce.
extern char gSavegameExtension[8];
// The player (and the multiplayer name) of config.ini, "-" when none; a
// savegame that fails to load clears the player.
extern char gLastSelectedPlayer[32];
extern char gLastMPName[32];
extern cGrowArray<PathEntry> gTextureFolders;
extern cMatrix gCameraMatrix;
extern cVector gCameraPosition;
