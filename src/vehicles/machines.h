#pragma once
// Machines (level objects with a body that spin about a fixed axis or swing
// back home after a knock, or follow their animated cell) and pedestrians
// (walking the people paths near the player, jumping or ducking when the
// player rushes at them, watching when the player comes close slowly).
#include <cstdint>

#include "core/math.h"

class cGameCell;
class cManCell;
struct cPathPoint;

constexpr std::int32_t kPathKindPedestrians = 8;
constexpr std::uint32_t kCellStanding = 0x1000;

class cMachine {
 public:
  // 1, or 0 after "Machine Typ (%s) nicht in KI.ini definiert!".
  int Init(int initialState, cGameCell* machineCell);
  void Frame();

  cGameCell* cell = nullptr;
  std::int32_t machineType = 0;
  std::int32_t state = 0;
  cVector position;
  cVector velocity;
  cVector angularVelocity;
  cVector home;
  std::int32_t body = -1;
  float aRollbackX = 0;
  float aRollbackZ = 0;
  float rollbackDamp = 0;
  cVector rotation;
  float rotationDamp = 0;
};

// What a pedestrian makes of the player: 0 nothing, 1 near (slow), 2 rush.
enum PedestrianReaction { kReactNone = 0, kReactNear = 1, kReactRush = 2 };

class cPedestrian {
 public:
  // Returns the random number drawn for the reaction factor.
  int Init(int initialState, cManCell* manCell);
  void StartWalk(cPathPoint* p);
  int Reaction() const;
  void Frame(float dt);

  cManCell* cell = nullptr;
  std::int32_t state = 0;
  std::int32_t woman = 0;
  cPathPoint* waypoint = nullptr;
  cVector target;
  cVector position;
  cVector drawnPosition;
  cVector velocity;
  cVector heading;
  float timer = 0;
  float reactionFactor = 0;

 private:
  void FaceHeading();
  void SetAnimation(const char* woman, const char* man);
  float GroundOffset() const;
};

// Puts a knocked machine cell's record into its moving state.
void WakeMachine(cGameCell* cell);
