#pragma once
// The front-end menu object: its modes, the page records with their back
// stacks, the timed page changes and the result it hands to the shell.
#include <cstdint>

#include "base/fade.h"
#include "base/font.h"
#include "core/containers.h"
#include "core/math.h"
#include "engine/materials.h"
#include "engine/scene_3di.h"
#include "media/movie_player.h"
#include "menu/menu_dialogs.h"
#include "menu/menu_items.h"
#include "menu/menu_scroll_list.h"
#include "world/level.h"

// Results a menu visit hands to the start-up loop (0 while the menu runs).
constexpr std::int32_t kMenuResultNone = 0;
constexpr std::int32_t kMenuResultGame = 1;
constexpr std::int32_t kMenuResultEditor = 2;
constexpr std::int32_t kMenuResultBenchmark = 3;
constexpr std::int32_t kMenuResultChampionship = 4;
constexpr std::int32_t kMenuResultQuit = 5;
constexpr std::int32_t kMenuResultAfterReward = 6;

// Menu modes, in table order.
enum MenuMode : std::int32_t {
  kModeStandard,
  kModeStandardTest,
  kModeBenchmarkEdition,
  kModeDemo,
  kModeRanking,
  kModeCarWon,
  kModeExtraWon,
  kModeMissionSelect,
  kModeMissionSelectEditor,
  kMenuModeCount
};

struct MenuModeInfo {
  const char* name;
  std::int32_t startPage;  // -1: the mode keeps its page
  float fadeTime;          // seconds
};
extern const MenuModeInfo kMenuModes[kMenuModeCount];
// Case-insensitive; -1 for a name outside the table.
int FindMenuMode(const char* name);

// Page types served by the page functions; 5 and 23 are unused.
constexpr std::int32_t kPageDevStart = 0;
constexpr std::int32_t kPageDevLevelFly = 1;
constexpr std::int32_t kPageDevLevelEditor = 2;
constexpr std::int32_t kPageDevChapter = 3;
constexpr std::int32_t kPageDevMission = 4;
constexpr std::int32_t kPageEditionTitle = 6;
constexpr std::int32_t kPageEditionCity = 7;
constexpr std::int32_t kPageDemoMain = 8;
constexpr std::int32_t kPageMain = 9;
constexpr std::int32_t kPagePlayer = 10;
constexpr std::int32_t kPageFreeFlyCity = 11;
constexpr std::int32_t kPageChapter = 12;
constexpr std::int32_t kPageMissions = 13;
constexpr std::int32_t kPageChampionshipRunning = 14;
constexpr std::int32_t kPageChampionshipStart = 15;
constexpr std::int32_t kPageChampionshipStandings = 16;
constexpr std::int32_t kPageMultiplayerFirst = 17;
constexpr std::int32_t kPageMultiplayerLast = 19;
constexpr std::int32_t kPageHighScores = 20;
constexpr std::int32_t kPageCredits = 21;
constexpr std::int32_t kPageOptions = 22;
constexpr std::int32_t kPageGraphics = 24;
constexpr std::int32_t kPageView = 25;
constexpr std::int32_t kPageSound = 26;
constexpr std::int32_t kPageKeys = 27;
constexpr std::int32_t kPageGameplay = 28;
constexpr std::int32_t kPageJoystick = 29;
constexpr std::int32_t kPageCarSelect = 30;
constexpr std::int32_t kPageGarage = 31;
constexpr std::int32_t kPageTypeCount = 32;

// 1 for a type that some page function serves.
int IsMenuPageType(std::int32_t type);
// 1 for the pages that run the background movie.
int PageWantsMovie(std::int32_t type);
// 1 for the pages whose entry also fades the logo in.
int PageShowsLogo(std::int32_t type);

struct MenuPageRecord {
  std::int32_t currentPage = 0;
  cGrowArray<std::int32_t> backStack;
  char lastCity[32] = {};
  std::int32_t chapterEntry = 0;  // the campaign entry whose missions page 13 lists
};

// Menu flags.
constexpr std::int32_t kMenuLayer1 = 0x1;
constexpr std::int32_t kMenuLayer2 = 0x2;
constexpr std::int32_t kMenuLayer3 = 0x4;
constexpr std::int32_t kMenuMovieRunning = 0x8;
constexpr std::int32_t kMenuShowCar = 0x10;
constexpr std::int32_t kMenuShowExtra = 0x20;
constexpr std::int32_t kMenuShowTrophy = 0x40;

// The three menu sounds.
enum MenuSoundId : int { kMenuBeep, kMenuSlider, kMenuOk };

// Where the page machine's sounds and movie requests go; the menu frame
// plugs in the sound layer and the movie player, tests a recorder.
class cMenuOutlet {
 public:
  virtual ~cMenuOutlet() = default;
  // The menu sounds (menu_sounds.h), silent until they are loaded.
  virtual int SoundPlaying(MenuSoundId id);
  virtual void PlaySound(MenuSoundId id);
  // The background movie of the menu's player (menu_movie.cpp).
  virtual void StartMovie();
  virtual void StopMovie();
  // The savegame writers and configuration write-back of a page being left.
  virtual void LeavePageHook(std::int32_t) {}
};

// Fade in and out durations of the run; modes 7 and 8 shorten them for good.
extern float gMenuFadeIn;
extern float gMenuFadeOut;

class cMenu {
 public:
  std::int32_t flags = 0;
  float frameTimes[3] = {1.0f / 30, 1.0f / 30, 1.0f / 30};
  float frameTime = 1.0f / 30;
  MenuPageRecord pageRecords[kMenuModeCount];
  std::int32_t modeIndex = 0;
  std::int32_t carPageSlot = 0;
  std::int32_t pageEntered = 0;
  std::int32_t inputEnabled = 1;
  std::int32_t focusFrameReset = 1;
  std::int32_t frameCounter = 0;
  std::int32_t movieAllowed = 0;
  std::int32_t cursorX = 320, cursorY = 240;  // virtual cursor, 640 x 480

  cFade pageFade, logoFade, backgroundFade, rewardFade, movieFade, backTimer, forwardTimer;
  std::int32_t requestedPage = 0;
  std::int32_t pushFlag = 0;
  std::int32_t rewardState = 0;
  std::int32_t focusId = -1;
  float textScale = 1.0f;

  cMenuItemList items;  // the page's entries this frame
  cMenuScrollList scrollList;  // used by the list pages

  // The 3D menu scene: the menu level's cells and the turntable objects.
  std::int32_t resourcesPresent = 0;
  std::int32_t levelLoaded = 0, extraLoaded = 0, carLoaded = 0;
  cMatrix cameraRotation = gIdentityMatrix;
  cVector cameraPosition{0.0f, 0.0f, -100000.0f};
  E3D_3di_handle levelScene, carScene, extraScene;
  cGrowArray<cGameCell> cells;
  cGameCell carCell, secondCarCell, platformCell, trophyCell, extraCell;

  // Materials of cMenu::Start.
  E3D_material logoMat, titleMat;
  E3D_material elementMats[4];  // mmElements: frames and bars, mainmenuea, mainmenueam, mainmenuef (lines)
  E3D_material patternMats[3];  // mclayer1-3
  E3D_material cursorMat;
  E3D_material editionLogoMats[3];
  E3D_material chapterMat;  // the chapter picture asked for, when one was
  std::int32_t chapterPicture = -1;
  cFont normalFont, smallFont;
  cColor greyColour, whiteColour, yellowColour;

  // Background animation, persistent for the run.
  float swirlAngle = 0.0f;
  float layer1U = 0.0f, layer1V = 0.0f, layer2V = 0.0f, layer3U = 0.0f, layer3V = 0.0f;
  std::int32_t lastCursorX = -1, lastCursorY = -1;
  std::int32_t quitPosted = 0;
  std::int32_t debugKeysActive = 0;  // switched by the main frame's key sequence  // the result's WM_QUIT went out

  cMenuQuestionBox questions[16];  // 0: the main frame's quit question
  cMenuTextEntry textEntries[4];
  cMenuFocusFrame focusFrame;

  cMenuOutlet* outlet = &soundOutlet;

  // The background movie, or a city's preview movie in its place.
  cVisionFMV movie;
  std::int32_t previewMovie = 0;  // the player shows a city's preview
  // The ranking screen's trophy and the extra-won screen's text.
  cFade screenFade;

  // Single-player pages' own state, reset on a page's first frame.
  std::int32_t shownCity = -1;  // the city whose preview is up, -1 none
  float scrollTime = 0.0f;      // the mission description's and the credits' roll
  std::int32_t shownDifficulty = 0, shownEntry = 0;  // the high-score page
  std::int32_t listSelected = -1;  // the scrolling list's selection last frame
  // Car pages.
  std::int32_t extraLevel = 0;  // the garage's extras level
  std::int32_t hoveredCar = -1;
  std::int32_t carSelectionChanged = 0;  // read by the multiplayer pages
  cFade infoFade;  // the hovered car's line

  MenuPageRecord& Record() { return pageRecords[modeIndex]; }
  std::int32_t CurrentPage() { return Record().currentPage; }

  // Empties every back stack and chapter entry, and sets the start pages.
  void ResetPageRecords();
  // The page machine's part of a menu start: mode, flags, fades, the first
  // page. 0 (after a box) for a mode outside the table.
  int InitPages(const char* modeName);

  void RequestPage(std::int32_t type, std::int32_t push);
  void GoBack();
  void FadeOutPage();
  void LeavePage(std::int32_t type);
  void UpdatePageVideo(std::int32_t type);
  // Advances the page, logo, background, reward and movie fades.
  void AdvanceFades(float dt);
  // Advances the back and forward timers and completes a change whose timer
  // ends; 1 when the page changed.
  int AdvancePageChange(float dt);
  // Sleeps until `period` seconds have passed since the timer's last tick,
  // then ticks it: the frame cap.
  static void PaceFrame(float period);
  // Shifts the frame-time history; returns the smoothed step.
  float SmoothFrameTime(float seconds);
  // 1 when the menu may end: a result is set and no fade runs.
  int ResultReady() const;

  // One menu frame; posts WM_QUIT when a result is chosen.
  void RenderLoop();
  // The whole start of a menu run; 0 for an unknown mode or a failed load.
  int Init(const char* modeName);
  // (Re)loads the menu scene and its materials; -1: no car, extra or picture.
  int Start(std::int32_t carRow, std::int32_t extraRow, std::int32_t chapterPicture);
  // Unloads the scenes that are loaded and clears the resources flag.
  void UnloadScenes();
  // Turns the torus, the turntable and the trophy by the frame time.
  void AnimateScene(float dt);
  // The frame that runs before the pages of the front-end modes, and the main page.
  void MainFrame(float dt);
  void MainPage(float dt);
  // The title, main, free-flying, chapter, mission, championship, high-score
  // and credits pages (pages_single.cpp); each acts only on its own types.
  void SinglePlayerPages(float dt);
  // The missions of the page record's chapter entry into the scrolling list;
  // the default selection or -1.
  std::int32_t BuildMissionList(int x, int y);
  void BuildCityList(int x, int y);
  // The city's index in the city table, -1 when absent; its preview picture.
  std::int32_t FindCityPicture(const char* city, std::int32_t* picture);
  // The preview of a city (movie or picture) in its box; a picture that
  // cannot be loaded goes back. 0 when it went back.
  int CityPreview(std::int32_t city, int offset, int y);
  // Car selection and the garage (pages_car.cpp).
  void CarPages(float dt);
  void BuildCarList();
  void BuildExtraList();
  void PlaceCar(const cVector& position);
  void PlaceExtra(const cVector& position);
  void SetStudioLights();
  // The ranking, car-won and extra-won screens (screens_result.cpp).
  void RankingScreen(float dt);
  void CarWonScreen(float dt);
  void DrawExtraWonText(float dt);
  // Focus from the cursor and the arrow keys; clears the frame's rectangles.
  void UpdateFocus();

  // Drawing (menu_draw.cpp), all on the 640 x 480 virtual screen.
  void DrawBackground(float dt);
  void DrawHeader(float dt);
  void DrawPlayerInfo();
  void DrawBox(int x, int y, int w, int h, cColor colour, int flags, int layer);
  void DrawFrame(int x, int y, int w, int h, cColor colour, int flags, int layer);
  void DrawHBar(int x, int y, int length, cColor colour, int layer);
  void DrawVBar(int x, int y, int length, cColor colour, int layer);
  void PrintText(int x, int y, const char* text, int alpha, int flags, int layer);
  void PrintTextColour(int x, int y, const char* text, cColor colour, int flags, int layer);
  // The answer chosen this frame, or -1.
  int DrawQuestionBox(int w, int h, const char* text, int fade, int kind);
  // The mouse pointer in full screen.
  void DrawCursor();

  // The options pages (22, 24-29), the player page (10) and the developer
  // pages (0-4); each acts only on its own page types.
  void OptionsPages(float dt);
  void PlayerPage(float dt);
  void DeveloperPages(float dt);
  // One row of the keys page: the action's name and its bindings.
  void DrawBindingRow(int x, int y, const char* text, int alpha, std::int32_t id, int action);
  // The saturation, dead-zone and position sliders of every axis of a joystick.
  void BuildJoystickSliders(int joystick);
  // The savegames on disk into the scrolling list, the loaded player selected.
  void BuildPlayerList(int x, int y);

  // Option writers: each sets its keys in the config buffer (SetConfigValue)
  // and shows a dialog for a key it does not find.
  void WriteGraphicsConfig();
  void WriteViewConfig();
  void WriteSoundConfig();
  void WriteControlsConfig();
  void WriteGameplayConfig();
  // LastSelectedPlayer in config.ini; 1, or 0 after its message.
  int WriteLastPlayer(const char* name);

 private:
  void StartChangeFades();
  void EnterPage(std::int32_t type);
  void PlaySliderOnce();
  void MovieFor(std::int32_t type);
  cMenuOutlet soundOutlet;
};
extern cMenu gMenu;

// The write-back of config.ini: read it, run the writers, write it through a
// temporary file. 1 when written; 0 after the one message that says why
// (the file is then left as it was).
int WriteAllOptions();
// The writer of an options page being left (graphics, view, sound, keys,
// gameplay); 1 for any other page.
int WritePageOptions(std::int32_t page);

struct PlayerStatusRecord;
// The player's completion in percent, 0 to 100.
float CompletionPercentage(const PlayerStatusRecord& player);

// The top speed the car pages show for a car-settings row, with the speed
// extras mounted on the owned car (-1: none).
float MenuCarTopSpeed(std::int32_t row, std::int32_t ownedCar);

// The selection the menu hands to the shell.
extern char gMenuCity[32];
extern std::int32_t gMenuChapter;   // -1 free flying and benchmark
extern char gMenuMission[32];       // "Freeflying" for free flying
extern std::int32_t gMenuCarIndex;  // row of the car-settings table
extern std::int32_t gMenuReplay;
extern std::int32_t gMenuChapterIndex;
extern std::int32_t gMenuMissionIndex;

extern std::int32_t gMenuResult;
extern std::int32_t gFrontEndSelection;
