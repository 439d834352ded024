// Stand-in: the mission types besides free flying and the checkpoint race
// are not built yet. Each reads its signs and driving-aid path, flies the
// intro, counts its clock and never ends by itself.
#include "missions/checkpoint_race.h"
#include "missions/destination_missions.h"
#include "missions/destruction_mission.h"
#include "missions/free_flying.h"
#include "missions/mission.h"

namespace {

class cPendingMission : public cMission {
 public:
  explicit cPendingMission(int t) { type = t; }
  int PreLoadData(cParseText& reader) override { return LoadSigns(reader) && LoadDrivingPath(reader); }
  int Init(int followUp) override {
    flags |= kMfTypeActive;
    if (followUp) {
      phase = 3;
      return 1;
    }
    ResetMissionFade();
    StartIntroFlight();
    phase = 0;
    gTargetSign = FindSignOfKind(kSignStart);
    return 1;
  }
  void Exit() override { flags &= ~kMfTypeActive; }
  void Run(float dt) override {
    clock += dt;
    StepMissionFade(dt);
  }
};

}  // namespace

cMission* CreateMission(int type) {
  if (type == kMissionFreeFlying) return new cFreeFlying;
  if (type == kMissionCheckpointRace) return new cCheckpointMission;
  if (type == kMissionReachDestination) return new cReachDestinationMission;
  if (type == kMissionThief) return new cThief;
  if (type == kMissionSurvival) return new cSurvivalMission;
  if (type == kMissionDestruction) return new cDestructionMission;
  if (type > kMissionFreeFlying && type < kMissionTypeCount) return new cPendingMission(type);
  return nullptr;
}
