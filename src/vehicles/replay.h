#pragma once
// The in-memory recording of the last mission: the matrices of the enemy
// racers and the player's car, 7.5 samples a second, played back by placing
// the cars on interpolated samples. One fixed block made at start-up; nothing
// is allocated while recording or playing.
#include <cstdint>

#include "core/math.h"

class cGameCell;

constexpr std::int32_t kReplaySlots = 100000;
constexpr float kReplayInterval = 0.13333334f;  // 2/15 s between samples
constexpr int kReplayMaxCells = 64;             // racers + the player's car per sample

// A recorded matrix; after the conversion for playback the first seven
// floats are the quaternion (x, y, z, w) and the position.
struct ReplaySlot {
  float value[12];
};
static_assert(sizeof(ReplaySlot) == 48);

class cReplay {
 public:
  // car: the menu's selected car row, kept with the recording.
  void StartRecording(const char* city, int chapter, const char* mission, int car = -1);
  void StartPlayback();
  // The service forms: the cells are the enemy racers, then the player's car (ReplayCells).
  void RecordFrame(float frameTime);
  int PlayFrame(float frameTime);  // 1 at the end of the recording
  void RecordCells(float frameTime, cGameCell* const* cells, int cellCount);
  int PlayCells(float frameTime, cGameCell* const* cells, int cellCount);

  ReplaySlot samples[kReplaySlots];
  std::int32_t limit = 0;  // kReplaySlots while recording, 0 idle
  char levelName[128] = {};
  std::int32_t chapter = 0;
  char missionName[128] = {};
  std::int32_t car = -1;
  std::int32_t extras = 0;
  std::int32_t recording = 0;
  std::int32_t converted = 0;
  float timer = 0;
  std::int32_t count = 0;
  std::int32_t readPosition = 0;
  std::int32_t cursor = 0;
  std::int32_t stride = 1;
  // Cells per recorded sample, fixed by the first sample; playback uses it so
  // a level with another number of racers cannot read across samples.
  std::int32_t recordedStride = 0;
  // 1 once a sample no longer fitted: the recording stopped there.
  std::int32_t full = 0;
};

extern cReplay* gReplay;
extern std::int32_t gReplayMode;  // 0 record, 1 play
// With allowReplay on, the one recorder (limit 0, not recording); else none.
void CreateReplay();
void DeleteReplay();

// The cells a sample holds, in order: the enemy racers, then the player's car.
int ReplayCells(cGameCell** cells, int capacity);
