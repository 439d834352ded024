#pragma once
// The checkpoint race: the player against up to six enemy racers over a
// number of laps, through numbered gates taken in order and then over the
// start line. Racer 0 is the player, 1 to 6 the enemy racers in their order.
// The live state the HUD reads (laps, places, gate counts, wrong way) sits
// in cMission; what only the race needs sits here.
#include <cstdint>
#include <vector>

#include "missions/mission.h"

struct cPathPoint;

constexpr int kMaxRaceEnemies = 6;
// Horizontal reach of the gate and line tests (mm).
constexpr float kGateReach = 100000.0f;

// What UpdateRace answers.
enum RaceEvent : int { kRaceNothing = 0, kRaceLapDone = 1, kRaceGateTaken = 2, kRaceOver = 3 };

class cCheckpointMission : public cMission {
 public:
  cCheckpointMission();
  int PreLoadData(cParseText& reader) override;
  int Init(int followUp) override;
  void Exit() override;
  void Start(int fromChain) override;
  void Run(float dt) override;
  void ComputeAlways(float dt) override;
  void SetResult() override;
  void DrawMapMarkers(int mode, int x, int y) override;

  // 1, or 0 after its message (no first checkpoint, no start sign).
  int InitCheckRankAndLap();
  int UpdateRace();
  void ShowNextSigns(float dt, int start, int nextTarget);
  // Numbers the ranking path from the point nearest the player; that point.
  cPathPoint* NumberPathFromStart();

  // The gate plane of each sign (by sign index) and the side the player was
  // on in the last frame (0: none yet).
  struct Gate {
    cVector normal;
    float offset = 0;
    cVector position;
    std::int32_t lastSide = 0;
  };
  std::vector<Gate> gates;
  std::int32_t previousPlaces[7] = {-1, -1, -1, -1, -1, -1, -1};
  std::int32_t enemyDefinition[kMaxRaceEnemies] = {-1, -1, -1, -1, -1, -1};
  std::int32_t lineSide[7] = {};  // side of the start plane per racer
  float progressBonus[7] = {};
  float startProgress[7] = {};  // each racer's ranking value when the race started
  cPathPoint* rankingPoint[7] = {};
  std::int32_t lapComplete = 0;
  std::int32_t lastPassedGate = -1;
  std::int32_t startSign = -1;
  cVector startPosition;
  cPath* rankingPath = nullptr;
  std::int32_t aidCell = 0;
  std::int32_t enemySpeech = 1;

 private:
  void RankProgress();
  void Places();
  void Taunts();
  void CountLap(int& result);
};
