#pragma once
// The base of the computer-driven cars, and the path driving that traffic
// and cruising cops share: placing a car on a waypoint near the player, the
// active area, parking far away, the pull along the path by the traffic step
// clock, smoke and falling after damage, and the dodge of a car the player
// rushes at head-on. Lengths mm, speeds mm/s; the nose is local -Z.
#include <cstdint>

#include "core/math.h"

class cCarCell;
class cPath;
struct cPathPoint;

// Car states of every kind, one numbering.
enum CarState : std::int32_t {
  kStateEnemyRemoteRace = 4,  // a network player's car in the race
  kStatePathDriving = 10,
  kStatePathSmoking = 11,
  kStatePathDamaged = 12,
  kStatePathParked = 13,
  kStatePathFalling = 14,
  kStateEnemyRacing = 15,
  kStateEnemyFinished = 16,
  kStateEnemyWrecked = 17,
  kStateEnemyRemote = 18,
  kStateEnemyRemoteLeft = 19,
  kStatePedestrianInactive = 20,
  kStatePedestrianWalking = 21,
  kStatePedestrianWatching = 24,
  kStatePedestrianReacting = 25,
  kStatePedestrianJumping = 26,
  kStatePedestrianUpWalk = 28,
  kStatePedestrianUpWatch = 29,
  kStateCopChasing = 30,
  kStateCopLost = 32,
  kStateCopGuard = 33,
  kStateCopGiveUp = 34,
  kStateCopShotDown = 35,
  kStateTransportDriving = 36,
  kStateTransportHalted = 37,
  kStateMachineMoving = 38,
  kStateMachinePassive = 39,
};

// Where a parked car waits: far outside every level.
constexpr float kParkedCoordinate = -999999.0f;
constexpr std::uint32_t kCellHiddenFlag = 0x80;

class cCar {
 public:
  virtual ~cCar() = default;
  virtual int Init(int state, cCarCell* cell, int param) = 0;
  virtual void ApplyForces() = 0;

  // 1 placed (state 10), 0 parked.
  int PlaceOnWaypoint(cPathPoint* w);
  // 1 inside the active area; otherwise parks the car (state 13) and gives 0.
  int IsActive();
  // The state-13 step: parked far away, tries to come back near the player.
  void Park();
  cPathPoint* ChooseSpawnWaypoint(cPathPoint* w);
  // The path-following forces of states 10 and 11.
  void DriveOnPath();
  void StepDriving();
  void StepSmoking();
  void StepDamaged();
  void StepFalling(float dt);
  // Rotation, forward and right from the body.
  void RefreshAxes();
  // Moves the running smoke effect along, or starts the named one while fewer
  // than the limit run; EndSmoke ends it.
  void StartSmoke(const char* name);
  void FollowSmoke();
  void EndSmoke();

  std::int32_t state = 0;
  std::int32_t body = -1;
  cCarCell* cell = nullptr;
  cPathPoint* waypoint = nullptr;
  cMatrix rotation;
  cVector target;
  cVector position;
  cVector offset;
  cVector forward;
  cVector right;
  std::int32_t effectSlot = -1;
  cPath* path = nullptr;
  std::int32_t pathKind = -1;
  std::int32_t sectorX = 0, sectorZ = 0;
  float fallTimer = 0;

 protected:
  void Hide();
  void Show();
  void MoveToParkingPlace();
  void BeginFall();
};

// The speed class of a waypoint's path, 0..2 (1 without a path).
int WaypointClass(const cPathPoint* w);
// The horizontal test of the active area for a point.
bool InsideFarDistance(const cVector& p);
