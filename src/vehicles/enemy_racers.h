#pragma once
// Enemy racers: computer-driven cars of the race and chase missions with the
// driving strength of a car-settings row. They follow their path waypoint by
// waypoint, steer through the mission's race gates, slow for the bends they
// see ahead and spin down when wrecked. Speeds of the racer in km/h.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math.h"
#include "vehicles/car_base.h"
#include "vehicles/physics_callbacks.h"

class cGameCell;

// A race gate: the plane of a start or checkpoint sign.
struct KIGate {
  cGameCell* sign = nullptr;
  cVector normal;  // the sign's local Z axis
  float d = 0;     // -(normal . position)
  cVector position;
};
extern std::vector<KIGate> gKIGates;
extern KIGate gKIStartGate;
// The race missions fill the gates from their signs: kind 0 start, 1 checkpoint.
void KI_ClearGates();
void KI_AddGate(cGameCell* sign, int kind);

class cEnemyCar : public cCar {
 public:
  cEnemyCar();
  // 0 after "Car Settings for Typ '%s' not found".
  int Init(int state, cCarCell* cell, int param) override;
  void ApplyForces() override;
  void FindNearestWaypoint(int anyDirection);
  void Wreck();
  // The refresh and state step of the AI frame; the obstacle bits are cleared after.
  void Frame(float dt);
  void StepRacing();
  void StepFinished();
  void StepRemote();
  void StepWrecked(float dt);

  std::int32_t playerId = -1;
  cVector velocityTarget;
  cVector angularVelocityTarget;
  cMatrix remoteMatrix;
  std::int32_t racePlace = -1;
  void* rankingPoint = nullptr;
  float rankingFraction = 0;
  std::int32_t brakeLight = 0;
  float flareValues[2] = {-1.0f, -1.0f};  // the light flares' smoothed screen pair
  std::int32_t wreckSpin = 0;
  cVector velocity;
  cVector angularVelocity;
  float speed = 0;  // horizontal, km/h
  std::int32_t gate = -1;
  std::int32_t lastGate = 0;
  float stateTimer = 0;
  float aUp = 0, tiltUp = 0, upDownDamp = 0, aLeftRight = 0, aTiltLeftRight = 0, leftRightDamp = 0;
  float aForward = 0, vmaxForward = 0, autobrake = 0, aRollbackX = 0, aRollbackZ = 0, rollbackDamp = 0;
  float aTracking = 0;
  std::uint32_t obstacleBits = 0;
};

extern std::vector<std::unique_ptr<cEnemyCar>> gEnemyCars;

// The population's and the missions' seam: a racer for a car cell on the
// paths of a kind; its index, or -1 when its model has no settings row.
int KI_AddEnemyCar(cCarCell* cell, int state, int pathKind);
