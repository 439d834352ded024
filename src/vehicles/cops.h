#pragma once
// Cop cars: they cruise the traffic paths or stand guard, and while the cop
// alarm is raised up to the mission's maximum of them chase the player along
// the trail of its position samples, fly in a ring round it, ram, fire a
// lightning bolt that damages and pins the player's car, and arrest a player
// who stands still beside them. Damage shoots them down; they fall out of the
// level. Lengths mm, speeds mm/s, times s.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math.h"
#include "vehicles/car_base.h"

class cCarCell;
struct PositionSample;

// What the cops reach above the vehicles: the current mission. The shell
// installs them; a null member does nothing (or answers 0, the type -1).
struct cCopHooks {
  int (*missionRunning)() = nullptr;
  int (*missionType)() = nullptr;
  // The mission's anticop timer runs: every chase pauses.
  int (*anticopRunning)() = nullptr;
  int (*maxActiveCops)() = nullptr;
  void (*endMission)(std::int32_t reasons) = nullptr;
  // Every cop of the mission's list gets the state (the mission keeps a copy).
  void (*setCopState)(int state) = nullptr;
};
extern cCopHooks gCopHooks;

constexpr std::uint32_t kCellCop = 0x10000;
constexpr std::int32_t kMissionEndArrested = 0x2000000;
constexpr float kCopArrestTime = 8.0f;  // seconds of standing still beside a cop

class cCopCar : public cCar {
 public:
  // param: the top speed in percent of [Cops] vmax_forward.
  int Init(int state, cCarCell* cell, int param) override;
  int Init(int state, cCarCell* cell, float speedFactor);
  void ApplyForces() override;

  void StartChase();
  // The position sample the cop follows: the nearest one within 75 m that
  // lies toward the player. 1 when there is one.
  int FindTrailSample();
  // The ring places of every chasing cop, in list order.
  static void ArrangeChase();

  // One cop of the cop stage: refresh, siren, then its state.
  void Frame(float dt);
  // horizontal: the x-z distance (a guard), else the 3D one.
  void Watch(bool horizontal);
  void Chase(float dt);
  void Bolt(float dt);
  void Hold();
  void Lost();
  void GiveUp();
  void DamageStep();
  void Falling(float dt);
  void SirenStep(float dt);
  void StartSiren();
  void StopSiren();
  // Out of the chase without the lost state's own steps (the counter and the ring).
  void LeaveChase();
  // Sets the state, keeping the count of chasing cops.
  void SetState(int newState);

  std::int32_t lightKind = 1;  // 1 "traffic_cop1", 0 "traffic_cop2" (rams)
  cVector lightOffset;
  cVector gunOffset;
  float flashTimers[2] = {-2.0f, -2.0f};  // -2: lights off
  PositionSample* trail = nullptr;
  cVector velocity;
  cVector angularVelocity;
  float speed = 0;
  float aForward = 0;
  float vmax = 0;
  float aTiltLeftRight = 0;
  float leftRightDamp = 0;
  float aRollbackX = 0;
  float aRollbackZ = 0;
  float tiltDamping = 0;
  cVector formation;
  std::uint32_t trailId = 0;
  cVector boltEnd;
  float ramTimer = -1;
  float ramPause = 0;
  float shotTimer = -1;
  float reloadTimer = 0;
  std::int32_t sirenVoice = -1;
  float sirenTimer = 0;
};

// The mission's cops in the order the mission added them.
extern std::vector<std::unique_ptr<cCopCar>> gKICopCars;

// Frame values of the cop stage; the player car reads the close flag and the
// control lock through gPlayerCarWorld (copNear, controlLock).
extern std::int32_t gCopPursuit;   // a cop ran its chase step in this frame
extern std::int32_t gBoltHit;      // a bolt struck the player in this frame
extern std::int32_t gBoltOverlay;  // the bolt overlay was queued in this frame
extern float gCopChatterTimer;
extern std::int32_t gChasingCops;
extern std::int32_t gCopsDown;

// The cop globals of a level start.
void KI_ResetCops();
// The records go (the mission's end): their sirens stop and nobody chases.
void KI_ForgetCops();
// Stage 6 of the AI frame: the frame flags, the timers, then every cop while
// a mission runs.
void KI_SimulateCops(float dt);
// The flash lights of every cop whose lights are on (while a mission runs).
void KI_DrawCopFlashLights(float dt);
// Every cop gets the state (the arrest, the wrecked player): through the
// mission's list when its hook is installed, else the AI's records.
void KI_SetAllCopStates(int state);
// The alarm counts as raised while both the AI's and the player car's values are set.
bool CopAlarmRaised();

// The missions' seams. KI_AddCopCar makes the AI record of a cop car cell
// (its index; -1 without a cell); pathKind -1 stands guard.
int KI_AddCopCar(cCarCell* cell, int state, float speed, int pathKind);
void KI_SetCopState(int record, int state);
// The state of a record; -1 for none.
int KI_CopState(int record);
// Puts a cruising cop on waypoint i of the kind in the sector cell; 1 when placed.
int KI_PlaceCopOnWaypoint(int record, int sectorX, int sectorZ, int pathKind, int waypoint);
