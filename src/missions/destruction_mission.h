#pragma once
// The destruction mission: physics objects of the level that stand inside
// the goals list's invisible detection spheres must be hit; more than the
// required share of them hit wins, the clock running out loses.
#include <cstdint>

#include "core/containers.h"
#include "missions/destination_missions.h"

class cDestructionMission : public cCountdownMission {
 public:
  cDestructionMission() { type = kMissionDestruction; }
  ~cDestructionMission() override { targets.Free(); }
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Start(int fromChain) override;
  void Run(float dt) override;
  void DrawMapMarkers(int mode, int x, int y) override;
  int UsesLevelObject(const cGameCell& cell) override;

  // The share of targets hit so far, 0 without targets.
  float HitShare() const;

  float requiredShare = 0.01f;  // 0..1
  cGrowArray<cGameCell*> targets;
};
