#pragma once
// The mission base class cMission and the mission-wide state: the current
// mission gMission, the chain of sub-missions of a "TriggerMission" file, the
// mission's cops. One mission object is current at a time; InitMission builds
// it from its file, cMission::Compute runs it (mission_frame.cpp) and
// ExitMission releases it.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"
#include "engine/materials.h"
#include "vehicles/ai_frame.h"  // gTrafficEvade, set while a shield runs
#include "world/level.h"
#include "world/path.h"

class cParseText;
class cCarCell;

// Mission type numbers (the `type` field).
enum MissionType : std::int32_t {
  kMissionFreeFlying = 0,
  kMissionCheckpointRace = 1,
  kMissionReachDestination = 2,
  kMissionDeliver = 3,
  kMissionThief = 4,
  kMissionChasing = 5,
  kMissionDestruction = 6,
  kMissionSurvival = 7,
  kMissionMultiplayerRace = 8,
  kMissionTypeCount = 9,
};
// The `MissionTyp` spelling of a type, and the type of a spelling (-1 none;
// "TriggerMission" is no type but a chain).
const char* MissionTypeName(int type);
int MissionTypeByName(const char* name);

// Sign kinds of cMissionSign.
enum SignKind : std::int32_t {
  kSignStart = 0,
  kSignCheckpoint = 1,
  kSignDestination = 2,
  kSignAlarm = 3,
  kSignCopReplace = 4,
  kSignEdgeArrow = 5,
  kSignTurbo = 6,
  kSignRepair = 7,
  kSignShield = 8,
  kSignAnticop = 9,
};

// Mission flag word.
constexpr std::int32_t kMfRunning = 0x1;
constexpr std::int32_t kMfCheckpointRace = 0x2;
constexpr std::int32_t kMfCountdownShown = 0x8;
constexpr std::int32_t kMfEnded = 0x40;
constexpr std::int32_t kMfTypeActive = 0x80 | 0x400;
constexpr std::int32_t kMfLastSeconds = 0x4000;
constexpr std::int32_t kMfAllInOrder = 0x8000;
constexpr std::int32_t kMfGoalRace = 0x10000;
constexpr std::int32_t kMfLostMissedDoor = 0x100000;
constexpr std::int32_t kMfLostTime = 0x200000;
constexpr std::int32_t kMfLostDamage = 0x400000;
constexpr std::int32_t kMfLostChaseClock = 0x800000;
constexpr std::int32_t kMfLostEnemyFirst = 0x1000000;
constexpr std::int32_t kMfLostCops = 0x2000000;
constexpr std::int32_t kMfLossMask = 0x3f00000;
constexpr std::int32_t kMfByMissionLogic = 0x4000000;
constexpr std::int32_t kMfGoalSurvival = 0x20000000;
constexpr std::int32_t kMfGoalDeactivateAlarm = 0x40000000;

// End values passed to EndMission.
constexpr std::int32_t kEndWon = 0x4000040;
constexpr std::int32_t kEndTimeOut = 0x4200040;
constexpr std::int32_t kEndWrecked = 0x4400040;
constexpr std::int32_t kEndOwnLoss = 0x4800040;
constexpr std::int32_t kEndRaceFinished = 0x40;
constexpr std::int32_t kEndNetworkWreck = 0x400000;
constexpr std::int32_t kEndArrested = 0x2000000;

constexpr float kWreckDamage = 15000.0f;
constexpr int kMaxGlowCells = 64;
constexpr int kMaxSubMissions = 16;
constexpr int kMaxEnemies = 11;  // sections "Enemy1" to "Enemy11"
constexpr int kMaxCollectBoxNumber = 127;
constexpr std::int32_t kStartSignNumber = 32768;

struct cMissionSign {
  std::int32_t rotate = 0;
  std::int32_t state = 0;  // 1 once reached or taken
  std::int32_t kind = 0;   // SignKind
  float value = 0;         // an extra's respawn countdown (s)
  cGameCell* cell = nullptr;
  cGameCell* glow = nullptr;
  char name[32] = {};

  int IsNear(const cVector& pos, float factor) const;
};

class cMission {
 public:
  cMission();
  virtual ~cMission();
  cMission(const cMission&) = delete;
  cMission& operator=(const cMission&) = delete;

  virtual int PreLoadData(cParseText& reader) = 0;
  virtual int Init(int followUp) = 0;
  virtual void Exit() = 0;
  virtual int IsReadyToStart() { return 1; }
  virtual void Start(int fromChain) { (void)fromChain; }
  virtual void Run(float dt) { (void)dt; }
  virtual void ComputeAlways(float dt) { (void)dt; }
  virtual void SetResult() {}
  virtual void OnAction() {}
  virtual void Draw2D(std::uint32_t colour) { (void)colour; }
  virtual void DrawMapMarkers(int flag, int x, int y) {
    (void)flag;
    (void)x;
    (void)y;
  }
  virtual int UsesLevelObject(const cGameCell& cell) {
    (void)cell;
    return 0;
  }

  int FindSign(int kind, int number) const;
  int FindSignOfKind(int kind) const;

  // Loaders over the mission file (mission_file.cpp): 1, or 0 after a message.
  int LoadDescription(cParseText& reader);
  int Loadheads();
  int LoadGoals3DOFile(cParseText& reader);
  int LoadGoal(cParseText& reader);
  int LoadCheckpointConquer(cParseText& reader);
  int LoadLaps(cParseText& reader);
  int LoadDrivingPath(cParseText& reader);
  int LoadTimeLimit(cParseText& reader);
  int LoadSigns(cParseText& reader);
  int LoadKI(cParseText& reader);
  int LoadPlayer(cParseText& reader);
  int LoadEnemies(cParseText& reader);

  // The frame (mission_frame.cpp).
  void Compute(float dt);
  int EndMission(std::int32_t reasons);
  void StartIntroFlight();
  int StepIntroFlight(float dt);
  void StartEndFlight();
  void StartSignTour();
  int NextTourSign();
  void StepSignTour(float dt);
  int StepCountdown(float dt);
  void ResetMissionFade();
  int StepMissionFade(float dt);

  // Shared goals (mission_goals.cpp).
  void StepTimers(float dt);
  void SharedGoals(float dt);
  int CheckAlarms();
  int CheckAntiCopArea();
  cGameCell* FindGoalCellNear(const cVector& pos, int kind);

  char goalsFileName[260] = {};
  cPath drivingAidPath;
  std::int32_t hasDrivingAidPath = 0;
  cPath cameraPath;
  std::int32_t alwaysWin = 0;
  std::int32_t type = kMissionFreeFlying;
  float clockStart = -1.0f;
  float clock = 0;
  std::int32_t enemyCount = 0;
  std::int32_t livePlaces[7] = {};
  std::int32_t finalPlaces[7] = {-1, -1, -1, -1, -1, -1, -1};
  std::int32_t flags = 0;
  std::int32_t laps = 1;
  float timeLimit = 0;
  float extraRespawn = 0;
  float turboFuel = 100.0f;
  float startDamage = 0;
  std::int32_t checkpointCount = 0;
  std::int32_t highestCheckpoint = -1;
  // The race's live state, written by the race types and read by the HUD;
  // racer 0 is the player, 1 to 6 the enemy racers.
  std::int32_t racerLaps[7] = {};
  float racerProgress[7] = {};
  std::int32_t gatesPassedInLap = 0;
  std::int32_t missedGates = 0;
  std::int32_t allowedMisses = 2;
  std::int32_t wrongWay = 0;        // 1 while the player faces the wrong way
  std::int32_t wrongWaySpoken = 0;  // the HUD's: its warning was spoken
  std::int32_t phase = 0;
  cVector flightFrom, flightTo;
  std::int32_t countdown = 0;
  float countdownTimer = 0, countdownStep = 0;
  float phaseTimer = 0;
  float flightDuration = 2.5f;
  float tourTimer = 0, tourStep = 2.0f;
  std::int32_t tourFirst = 0, tourIndex = -1;
  std::int32_t descriptionText = 0;
  std::int32_t winLooseIndex = 0;
  E3D_material descriptionHead{}, wonHead{}, lostHead{};
  std::int32_t extraIndex = -1;
  E3D_material extraHead{};
  E3D_material* extraHeadPtr = nullptr;
  E3D_material enemyHeads[kMaxEnemies + 1]{};
  std::int32_t alarmText = 0;
  std::int32_t antiCopText = 0;
  float enemySpeed = 100.0f;
  cGrowArray<cMissionSign> signs;
  cGrowArray<cMissionSign> extraSigns;
  cGameCellList goalCells;
  cGameCellList glowCells;
  cGameCellList drivingAidCells, drivingAidGlowCells;
  // The KI key's text: stored, not otherwise used.
  char kiName[32] = {};
};

// ---- mission-wide state ----

extern cMission* gMission;
extern cMission* gSubMissions[kMaxSubMissions];
extern std::int32_t gSubMissionCount;
extern std::int32_t gSubMissionIndex;
extern char gMissionFilePath[260];
extern float gChainTimeLimit;
extern char gMissionCDTrack[128];
extern std::int32_t gTargetSign;
// The level's mission-running value: 1 from the start to the end of a mission.
extern std::int32_t gMissionRunningValue;
// The level's collect boxes: all collected (or none), and their count.
extern std::int32_t gAllBoxesCollected;
extern std::int32_t gCollectBoxCount;

// One line "CopCar name number" of the Cops section.
struct CopCarName {
  char name[32];
  std::int32_t number;
};
static_assert(sizeof(CopCarName) == 36);

// A cop car of the mission: the car cell, its body and the AI's record.
struct cMissionCop {
  cCarCell* cell = nullptr;
  std::int32_t body = -1;
  std::int32_t record = -1;   // the AI's cop record, -1 none
  std::int32_t pathKind = -1;
  std::int32_t state = 0;
};
extern cGrowArray<cMissionCop> gCopCars;
extern cGrowArray<CopCarName> gCopCarNames;
extern std::int32_t gNofCopCars;
extern std::int32_t gMaxActiveCops;
extern float gCopSpeed;

// The shared goals' timers and speech flags (reset by InitMission).
struct MissionGoalState {
  float shieldTimer = 0;
  float anticopTimer = 0;
  float copDetectorTimer = 0;
  float lastDamage = 0;
  std::int32_t saidFuelEmpty = 0, saidFuelLow = 0, saidShieldEnding = 0, saidShieldEnded = 0;
  std::int32_t saidDamage = 0;
};
extern MissionGoalState gGoalState;
// The two mission-end requests the global keys raise.
extern std::int32_t gMissionEndRequests[2];

// ---- entry points ----

// chapter -1: the level's own "Mission\" folder; 0 the internal folder; n >= 1 chapter n.
int InitMission(int chapter, const char* name);
void ExitMission();
int ReadMissionFile(cParseText& reader, int chapter, const char* name);
// The folder of a chapter's mission files, without redirects; 0 when it does not fit.
int MissionFolder(int chapter, char* out, std::size_t size);

// Creates the object of a type (never for "TriggerMission"); null for a type
// with no class.
cMission* CreateMission(int type);

int LoadCops(cParseText& reader);
// A cop car of the model at the matrix (null: the model's own); pathKind -1:
// parked, waiting for the alarm. The body, or -1.
int AddCopCar(const char* model, const cMatrix* matrix, int pathKind);
// The cops of the mission's Cops section on the traffic paths, spread over
// the CopCar entries by their percentages of NofCopCars (only in a level with
// traffic); the number made.
int AddMissionCops();
void SetCopState(int state);
// The cop cars of the mission's cop-replace signs.
void AddCopReplaceCars(cMission& mission);
