#pragma once
// The developer tools of the game steer that work on paths: the recorder
// that turns the player's driving line in a checkpoint race into a path
// file, and the camera path recorder and player.
#include <cstdint>

#include "core/math.h"
#include "widgets/param_panel.h"
#include "world/path.h"

// Recording states (the game steer's gGlobalKeysIntValue).
enum : std::int32_t {
  kAidPathIdle = 0,
  kAidPathStart = 1,
  kAidPathRecording = 2,
  kAidPathSave = 3,
  kAidPathSaved = 4,
};

constexpr int kAidPathNameSize = 32;
constexpr float kAidPathPointSpacing = 10000.0f;

struct cDrivingAidRecorder {
  cPath path;
  // Empty: nothing is recorded. The configuration's recordPlayerPath at each
  // game start; the developer key edits it.
  char name[kAidPathNameSize + 1] = {};
  char folder[260] = {};  // the level folder, taken on the first frame with a name
  char fileName[260] = {};
  cVector last;
};
extern cDrivingAidRecorder gDrivingAidRecorder;

// The name from the configuration and the state back to idle (game start).
void ResetDrivingAidRecorder(const char* configuredName);
// A name made only of letters, digits, '_', '-' and '.' (no folder, no
// "..") that fits; the developer's entry is refused otherwise.
bool IsDrivingAidPathName(const char* name);
// The developer key: asks for the name ("DrivingAidPath" to start with).
void EditDrivingAidPathName();
// The race and the mission frame move the recording on; nothing happens
// while no name is set. Start (state 1) from any state; end (state 3) only
// while recording.
void StartDrivingAidRecording();
void EndDrivingAidRecording();
// Back to idle at a mission's start.
void IdleDrivingAidRecording();
// One frame of the recorder (game steer only): records, saves and prints.
void StepDrivingAidRecorder(const cVector& playerPosition, const cMatrix& playerMatrix);

// The camera path recorder and player. The playback clock is the game
// steer's gGlobalKeysFloatValue (-1 while nothing plays).
struct cCameraPathTool {
  cPath path;
  std::int32_t initialised = 0;
  std::int32_t panelShown = 0;
  float speed = 50.0f;
  float align = 0.0f;
  cParamPanel panel;
};
extern cCameraPathTool gCameraPathTool;

void InitCameraPathRecording();
void AddCameraPathPoint(const cMatrix& camera);
// The path's file name comes from the path dialog; ".PTH" is added to a name
// without an extension. 0 (with a message) when nothing was saved or loaded.
int SaveCameraPath();
int LoadCameraPath();
void ToggleCameraPathPlayback();
// One frame: the panel's rows read back and the path drawn, or the camera
// moved along the path while it plays.
void StepCameraPathTool(float frameTime, cMatrix& camera);
// Playback stopped, panel closed, path emptied (game end).
void ResetCameraPathTool();
