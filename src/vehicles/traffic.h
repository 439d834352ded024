#pragma once
// Traffic cars, pulled along the paths of their kind by the traffic step
// clock and recycled near the player, and transports, which drive one named
// path at a constant pull and halt at its halt points.
#include <cstdint>

#include "vehicles/car_base.h"

class cTrafficCar : public cCar {
 public:
  int Init(int state, cCarCell* cell, int param) override;
  // The righting torques; transports use them as well.
  void ApplyForces() override;
  // One AI frame of a traffic car, by its state.
  void Frame(float dt);
};

constexpr std::int32_t kTransportHaltFrames = 200;

class cTransportCar : public cCar {
 public:
  cTransportCar() { target = {}; }
  int Init(int state, cCarCell* cell, int param) override;
  void ApplyForces() override;
  int PlaceOnPath(cPathPoint* w);
  void StepDriving();
  void StepHalted();
  void Frame(float dt);

  std::int32_t haltCountdown = -1;  // frames
};
