#pragma once
// The mission types that send the player to places: reach the destinations
// in order before the clock runs out (or survive it, or switch off every
// alarm), survive as long as possible, and steal a parked car and bring it
// to the drop-off point.
#include <cstdint>

#include "missions/mission.h"

constexpr int kMaxDestinationTexts = 128;

// What the place-bound types share: a sign's cell (null for an index
// outside the list), the start gate hidden, the level's arrow and a route
// to a place.
cGameCell* MissionSignCell(const cMission& m, int sign);
void HideMissionStartSign(cMission& m);
void GuideArrowTo(const cVector& at, std::uint32_t rgb);

// The clock and the debug ends shared by the counting-down types.
class cCountdownMission : public cMission {
 public:
  void Start(int fromChain) override;
  void SetResult() override;

 protected:
  // Counts the clock down; true when the frame ended the mission.
  bool StepClock(float dt, bool survivalWins);
  // A chain's follow-up goes straight to phase 3; a first start flies the
  // intro with the arrow hidden.
  void StartIntro(int followUp);
};

class cReachDestinationMission : public cCountdownMission {
 public:
  cReachDestinationMission() { type = kMissionReachDestination; }
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Run(float dt) override;
  void DrawMapMarkers(int mode, int x, int y) override;

  std::int32_t destinationCount = 0;
  std::int32_t currentNumber = 0;
  std::int32_t descriptions[kMaxDestinationTexts] = {};
  std::int32_t descriptionCount = 0;
  std::int32_t missedDoorText = 0;
};

class cSurvivalMission : public cMission {
 public:
  cSurvivalMission() { type = kMissionSurvival; }
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Start(int fromChain) override;
  void Run(float dt) override;
  void SetResult() override;
};

class cThief : public cCountdownMission {
 public:
  cThief() { type = kMissionThief; }
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Run(float dt) override;
  void DrawMapMarkers(int mode, int x, int y) override;

  std::int32_t pickUpSign = -1, carSign = -1, dropOffSign = -1;
  cGameCell* pickUpCell = nullptr;
  cCarCell* stolenCar = nullptr;
  cGameCell* oldCar = nullptr;
  std::int32_t stage = 0;  // 0 to the pick-up point, 1 taking over, 2 to the drop-off point
  std::int32_t arrivalText = -1;
  float swapTimer = 0;
};
