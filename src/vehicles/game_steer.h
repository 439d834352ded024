#pragma once
// The game steer: the per-frame driving step of a running game (pause and
// map keys, recovery, the mission's action key, the physics step, the AI
// frame, the camera) and the global keys that the main loop asks before it,
// for the game and for the editor's steer alike.
#include <cstdint>

#include "core/math.h"

class cGameCell;

// The current steer object: the game's cGameSteer or the editor's cMenuSteer.
class cSteer {
 public:
  virtual ~cSteer() = default;
  virtual void Init() {}
  virtual void Compute(float frameTime) = 0;

  // Bit 0: the camera keys are active (cleared while a recovery runs).
  std::int32_t flags = 1;
  // 1 for the game steer, 0 for the editor; fixed at creation. Flares, debug
  // lines, weather sequences and vapour trails run only while it is 1.
  std::int32_t steerKind = 1;
  std::int32_t helpPage = 0;      // 1 while the help key is held
  float recoverCountdown = 0.0f;  // 0 while no recovery runs
};
constexpr std::int32_t kSteerCameraKeys = 0x1;

class cGameSteer : public cSteer {
 public:
  cGameSteer() { steerKind = 1; }
  void Compute(float frameTime) override;  // PhysicSteer
};

// Owned by cGame from a start to its end; none between games.
extern cSteer* steer;

void AskGlobalKeys(cSteer* current, float frameTime);
void PhysicSteer(float frameTime);

// Values of the global-keys handler that every game start resets: the
// driving-aid recording state and the camera-path playback clock (-1: not
// playing; the camera is left to the path while it runs).
extern std::int32_t gGlobalKeysIntValue;  // reset to 0
extern float gGlobalKeysFloatValue;       // reset to -1.0

// What the steer reaches in the layers above the vehicles (the missions,
// their overlays and texts, the main loop). The shell
// installs them; a null member does nothing (or answers 0).
struct cSteerHooks {
  // A radio message, the pause menu or a question box is showing.
  int (*overlayActive)() = nullptr;
  int (*questionBoxShowing)() = nullptr;
  void (*togglePauseMenu)() = nullptr;
  void (*showBigMessage)(const char* text, float displayTime, int style) = nullptr;
  void (*hideBigMessage)() = nullptr;
  const char* (*getText)(int number) = nullptr;
  // The current mission: its action slot, whether one runs, a forced result
  // (1 won, 2 lost) and the fast restart with the same chapter and mission.
  void (*missionAction)() = nullptr;
  int (*missionRunning)() = nullptr;
  void (*requestMissionResult)(int result) = nullptr;
  void (*restartMission)() = nullptr;
  // The main loop's screen-log display.
  void (*toggleScreenLog)() = nullptr;
};
extern cSteerHooks gSteerHooks;

// Developer and cheat keys follow the configuration's switches.
bool DeveloperMode();
bool CheatMode();

// The hidden sequence that opens and closes the tuning panel: its state is
// 0 to 4 while keys come in, 100 after a completed sequence.
extern std::int32_t gTuningSequenceState;
extern const int kTuningSequenceKeys[5];

// The matrix the camera follows: the camera target's (the level's player
// start without one) combined with the camera offset matrix.
cMatrix SteerCameraMatrix();
