#pragma once
// Free flying: the player flies through the city without goal, clock,
// countdown or end. Outside a normal game it idles in phase 7.
#include "missions/mission.h"

class cFreeFlying : public cMission {
 public:
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Run(float dt) override;
};
