#pragma once
// One game frame, its timing, its display switches and its two debug text outputs.
#include <cstdint>

class cGame;

// skipSteer 1: the steer's Compute is not called (modal screens inside a game). Returns 0.
int MainRenderLoop(cGame& game, int skipSteer);

// The last three frame times in seconds, newest first.
extern float gFrameTimes[3];

// Longest step the game takes after a stall, and the fixed step of recording.
constexpr float kFrameTimeClamp = 0.055555556f;  // 1/18 s
constexpr float kRecordFrameTime = 0.033333335f;  // 1/30 s
constexpr float kFrameLimiterTick = 1.0f / 180.0f;

// Waits until kFrameLimiterTick has passed since the timer's last tick: it
// sleeps through the whole milliseconds that are left and polls only the rest.
void WaitForFrameTick();
// The limiter, the timer tick, the clamp (or the recording step) and the
// three-frame mean: the frame time everything of this frame uses. The raw
// time goes into the game.
float ComputeFrameTime(cGame& game);

struct cDisplaySwitches {
  std::int32_t sunFlareOff = 0;
  std::int32_t triSpritesOff = 0;
  std::int32_t zoomSpritesOff = 0;
  std::int32_t elements2DOff = 0;
};
extern cDisplaySwitches gDisplaySwitches;

// The benchmark's overlay and mode state.
struct cBenchmarkState {
  float autoSwitchTimer = 20.0f;
  float frameRate = 0.0f;          // refreshed every 0.5 s
  float frameDuration = 0.0f;      // end of one presentation to the start of the next
  float rateRefreshTimer = 0.0f;
  std::int32_t sequencePosition[2] = {};
  std::int32_t lastPolygons = 0;
  double lastPresentEnd = -1.0;
};
extern cBenchmarkState gBenchmark;
// The two hidden texts: 13 letters and an underscore each (T&L, frame rate).
extern const char* const kBenchmarkSequences[2];

// Advances the benchmark mode (SSE, FPU, T&L) and applies its vertex path and view distances.
void SwitchBenchmarkMode(cGame& game);
// The view distances of the benchmark, with the derived squares and the projection.
void ApplyBenchmarkViewDistances();
// One frame of the two hidden key sequences (on the plain key counters).
void CheckBenchmarkSequences();

struct cInfoText {
  char text[512] = {};
  float timer = 0.0f;
};
extern cInfoText gInfoText;

constexpr int kScreenLogLines = 40;
constexpr int kScreenLogWidth = 120;
struct cScreenLog {
  char lines[kScreenLogLines][kScreenLogWidth] = {};  // newest first
  std::int32_t used = 0;
  std::int32_t shown = 0;
};
extern cScreenLog gScreenLog;

void ShowInfoText(const char* format, ...);
void ScreenLog(const char* format, ...);

// The picture name pattern for RecordDirectory: the folder (its '%' kept as
// they are) with "frame_%04d.bmp". False when it would not fit a path.
bool RecordPicturePattern(const char* directory, char (&pattern)[260]);
// Saves the back buffer as the next numbered picture of the game's record
// folder and shows message (with the folder) in the info line.
void SavePicture(cGame& game, const char* message);
