/*
 * Runs a mission won by damaging enough of the level's physics objects before the clock runs out.
 * PreLoadData collects the targets around the goal cells, Init points the guide arrow at the
 * destination sign, and Start frees targets stuck in the ground, which also settles how many there
 * are. Run then derives the hit share from the cells' damage and turns it into the display bar and
 * the win. Exit empties the lists that loading filled.
 */
#include "missions/destruction_mission.h"

#include <cstdio>
#include <cstdlib>

#include "core/parse_text.h"
#include "core/report.h"
#include "media/speech.h"
#include "missions/headup.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "world/game.h"

namespace {

constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr float kLastSeconds = 3.0f;
constexpr float kExplainReach = 50000.0f;
constexpr int kExplanationText = 1065;
constexpr float kLiftStep = 30.0f;
constexpr float kMostLift = 1500.0f;

std::uint32_t HudAlpha() { return Game.fadeColour & 0xFF000000u; }

cVector PlayerPosition() {
  return Game.level.playerCell != nullptr ? Game.level.playerCell->Position() : cVector{};
}

bool IsPhysicsObject(const cGameCell& c) {
  if (c.type == -1 || c.typeRecord == nullptr) return false;
  const int b = c.typeRecord->behaviour;
  return b == kBehaviourPhysikobject || b == kBehaviourPhysikDestroyableA ||
         b == kBehaviourPhysikDestroyableB;
}

bool HasBody(const cGameCell& c) { return c.body >= 0; }

}  // namespace

int cDestructionMission::PreLoadData(cParseText& reader) {
  type = kMissionDestruction;
  if (!LoadTimeLimit(reader) || !LoadGoal(reader) || !LoadSigns(reader) || !LoadDrivingPath(reader)) return 0;
  char value[64];
  if (reader.ReadScriptWinStyle("MissionParameter", 0, "MaxDamage", 0, "1", value) != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] MaxDamage");
    return 0;
  }
  // A share outside 0..100 % would win at once (below 0) or never be
  // reachable in a way the bar could show (above 100).
  float percent = float(std::strtod(value, nullptr));
  // The negated test also catches NaN, which strtod can return for the text "nan"; a plain percent
  // < 0 would let it through.
  if (!(percent >= 0.0f)) percent = 0.0f;
  if (percent > 100.0f) percent = 100.0f;
  requiredShare = percent * 0.01f;
  HideMissionStartSign(*this);
  targets.count = 0;
  // The goal cells must be loaded by now, since a target is a physics object near one of them. The
  // list keeps addresses into the level's cells, so it holds only while those stay in place.
  for (cGameCell& c : Game.level.cells.cells)
    if (IsPhysicsObject(c) && FindGoalCellNear(c.Position(), kBehaviourDetectSphereInvisible) != nullptr)
      targets.Push(&c);
  return 1;
}

int cDestructionMission::Init(int followUp) {
  StartIntro(followUp);
  flags |= kMfTypeActive;
  gTargetSign = FindSignOfKind(kSignDestination);
  if (cGameCell* sign = MissionSignCell(*this, gTargetSign)) GuideArrowTo(sign->Position(), kGreen);
  gMissionDisplay.barValue = 0;
  return 1;
}

void cDestructionMission::Exit() {
  flags &= ~kMfTypeActive;
  goalCells.cells.count = 0;
  glowCells.cells.count = 0;
  signs.Free();
  targets.Free();
}

void cDestructionMission::Start(int fromChain) {
  cCountdownMission::Start(fromChain);
  // A target resting in the ground would be shoved out of it by the solver
  // and count as hit at once: it is lifted clear, or dropped when that takes
  // too far. A dropped target goes back, cell and body, where it stood.
  int i = 0;
  // The index advances only for a target that stays, because removing one moves the next into slot
  // i. A target without a body cannot be tested; it stays and counts in HitShare's divisor.
  while (i < targets.count) {
    cGameCell& c = *targets.data[i];
    if (!HasBody(c)) {
      ErrorDialog("illegal Desctruction Object");
      ++i;
      continue;
    }
    const cVector at = c.Position();
    float lift = 0;
    bool clear = true;
    while (TAMotion_TouchesWorld(c.body)) {
      // The lift ends at 1500, after 50 steps of 30; a body still touching there is given up. Cell
      // and body move together, as the test looks at the body.
      if (lift + kLiftStep > kMostLift) {
        clear = false;
        break;
      }
      lift += kLiftStep;
      const cVector up{at.x, at.y + lift, at.z};
      c.SetPosition(up.x, up.y, up.z);
      TAMotion_SetPosition(c.body, up);
    }
    if (clear) {
      ++i;
      continue;
    }
    c.SetPosition(at.x, at.y, at.z);
    TAMotion_SetPosition(c.body, at);
    for (int k = i + 1; k < targets.count; ++k) targets.data[k - 1] = targets.data[k];
    --targets.count;
  }
}

// Any damage other than 0 counts as a full hit: three of four targets damaged give 0.75.
float cDestructionMission::HitShare() const {
  if (targets.count == 0) return 0.0f;
  int hit = 0;
  for (const cGameCell* c : targets)
    if (c->damage != 0.0f) ++hit;
  return float(hit) / float(targets.count);
}

void cDestructionMission::Run(float dt) {
  clock -= dt;
  if (clock <= kLastSeconds) flags |= kMfLastSeconds;
  // The timeout is tested before the share, so a winning hit in the frame where the clock reaches
  // 0 still loses.
  if (clock <= 0.0f) {
    clock = 0.0f;
    EndMission(kEndTimeOut);
    return;
  }
  if (gMissionEndRequests[0] != 0 || gMissionEndRequests[1] != 0) {
    const bool won = gMissionEndRequests[0] != 0;
    gMissionEndRequests[0] = gMissionEndRequests[1] = 0;
    if (!won) clock = 0.0f;
    EndMission(won ? kEndWon : kEndTimeOut);
    return;
  }
  // The count test must precede data[0]. Nearness is measured to the first target alone.
  if (!gPlayerStatus.destructionExplained && targets.count > 0 && !IsAnySpeechPlaying() &&
      LengthSquared(PlayerPosition().Minus(targets.data[0]->Position())) < kExplainReach * kExplainReach) {
    gPlayerStatus.destructionExplained = 1;
    cBigMessage::Show(GetText(kExplanationText), 5.0f, 0);
    StopAllSpeech();
    PlaySpeech(kExplanationText);
  }
  const float share = HitShare();
  cGameCell* sign = MissionSignCell(*this, gTargetSign);
  if (share != 0.0f) {
    if (sign != nullptr) sign->flags |= kCellHidden;
    SetCopAlarm(Game.level.playerCell);
  }
  // Nothing required: the first hit fills the bar.
  const float bar = requiredShare > 0.0f ? share / requiredShare : (share > 0.0f ? 1.0f : 0.0f);
  gMissionDisplay.barValue = bar < 1.0f ? bar : 1.0f;
  // With half of four targets required, two hits fill the bar (0.5 / 0.5) but do not win; the
  // third does, at 0.75.
  if (targets.count > 0 && share > requiredShare) {
    EndMission(kEndWon);
    return;
  }
  if (sign != nullptr) Game.level.arrows.target = sign->Position();
}

void cDestructionMission::DrawMapMarkers(int mode, int x, int y) {
  for (const cGameCell* c : targets)
    Game.DrawMapBlip(0, mode, c->Position(), float(x), float(y), HudAlpha() | kGreen, 2.0f, 1, 1);
}

// Compared by address; targets that Start dropped no longer match.
int cDestructionMission::UsesLevelObject(const cGameCell& cell) {
  for (const cGameCell* c : targets)
    if (c == &cell) return 1;
  return 0;
}
