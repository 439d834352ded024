/*
 * Runs three missions played against a clock: driving to destination signs in number order,
 * lasting as long as possible, and stealing a car to bring it to a drop-off. PreLoadData reads the
 * limits, goal and signs and refuses a level that lacks what it needs; Init picks the target sign,
 * Start sets the clock and Run advances the mission by one frame. The first and third count down
 * through the shared StepClock and stop their frame when it returns true, while survival counts
 * up. gTargetSign indexes the signs table and tells the guide arrow where to point.
 */
#include "missions/destination_missions.h"

#include <cstdio>
#include <cstdlib>

#include "base/input.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "media/speech.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "physics/tamotion.h"
#include "vehicles/ai_frame.h"
#include "vehicles/game_camera.h"
#include "vehicles/level_population.h"
#include "vehicles/player_car.h"
#include "world/game.h"

namespace {

constexpr const char* kParams = "MissionParameter";
constexpr std::uint32_t kGreen = 0x00FF00u;
constexpr std::uint32_t kRed = 0xFF0000u;
constexpr float kLastSeconds = 3.0f;
constexpr float kSwapTime = 2.0f;
constexpr int kThiefExplanationText = 1063;
constexpr int kEscapeExplanationText = 619;

cGameCell* PlayerCell() { return Game.level.playerCell; }
cVector PlayerPosition() { return PlayerCell() != nullptr ? PlayerCell()->Position() : cVector{}; }

// Accepts null, so callers can pass a sign lookup straight in without testing it.
void Show(cGameCell* c, bool shown) {
  if (c == nullptr) return;
  if (shown)
    c->flags &= ~kCellHidden;
  else
    c->flags |= kCellHidden;
}

// Keeps only the top byte of the fade colour, so markers fade with the screen: 0x80FFFFFF gives
// 0x80000000, which becomes 0x8000FF00 once kGreen is added.
std::uint32_t HudAlpha() { return Game.fadeColour & 0xFF000000u; }


void RaiseCopAlarm() { SetCopAlarm(PlayerCell()); }

// Text without a leading number converts to 0, which the callers here take as "no text".
int TextNumber(cParseText& reader, const char* key) {
  char value[64];
  reader.ReadScriptWinStyle(kParams, 0, key, 0, "-", value);
  return int(std::strtol(value, nullptr, 10));
}


void Blip(int mode, const cGameCell* c, int x, int y, std::uint32_t rgb) {
  if (c != nullptr) Game.DrawMapBlip(0, mode, c->Position(), float(x), float(y), HudAlpha() | rgb, 5.0f, 1, 1);
}


// While other speech is playing this returns without setting the flag, so a caller that asks every
// frame gets the explanation as soon as there is silence.
void ExplainOnce(std::int32_t& shown, int text) {
  if (shown || IsAnySpeechPlaying()) return;
  shown = 1;
  cBigMessage::Show(GetText(text), 5.0f, 0);
  StopAllSpeech();
  PlaySpeech(text);
}

}  // namespace

// Turns any index into a cell or null, including the negative one a failed FindSign gives.
cGameCell* MissionSignCell(const cMission& m, int sign) {
  return sign >= 0 && sign < m.signs.count ? m.signs.data[sign].cell : nullptr;
}

void HideMissionStartSign(cMission& m) {
  if (cGameCell* start = MissionSignCell(m, m.FindSign(kSignStart, kStartSignNumber))) Show(start, false);
}

// The route is worked out once, from where the player is at this call. The Run methods later move
// only the arrow's target, so call this again whenever the goal changes.
void GuideArrowTo(const cVector& at, std::uint32_t rgb) {
  Game.level.arrows.colour = HudAlpha() | rgb;
  Game.level.arrows.target = at;
  Game.level.navPoints.FindNavRoute(PlayerPosition(), at);
}

// ---- shared by the counting-down types ----

void cCountdownMission::StartIntro(int followUp) {
  // A follow-up mission skips the fade and the intro flight and goes straight to phase 3.
  if (followUp) {
    phase = 3;
    return;
  }
  ResetMissionFade();
  StartIntroFlight();
  phase = 0;
  Game.level.arrows.shown = 0;
}

void cCountdownMission::Start(int fromChain) {
  // A chain limit of 0 or more replaces the mission's own. With timeLimit 60 and a chain limit of
  // 90, a fresh start gets 90 and a chained start keeps the clock it already has; with a chain
  // limit of -1 both get 60.
  if (!fromChain) {
    clock = clockStart = gChainTimeLimit >= 0.0f ? gChainTimeLimit : timeLimit;
  } else if (gChainTimeLimit < 0.0f) {
    clock = clockStart = timeLimit;
  }
}

void cCountdownMission::SetResult() {
  Game.resultBits = kResultTimed;
  // The cast drops the fraction, so 12.9 left on the clock scores 12.
  Game.resultValue = std::int32_t(clock);
}

// Returns true when the caller must leave its frame at once. With survivalWins set, running out of
// time is a win instead of a time-out.
bool cCountdownMission::StepClock(float dt, bool survivalWins) {
  clock -= dt;
  RaiseCopAlarm();
  if (clock <= kLastSeconds) flags |= kMfLastSeconds;
  if (clock <= 0.0f) {
    clock = 0.0f;
    if (!survivalWins) {
      EndMission(kEndTimeOut);
      return true;
    }
    EndMission(kEndWon);
  }
  // Both requests are cleared together so neither carries over to a later frame, and a win takes
  // precedence if both are set. A loss also zeroes the clock, which makes the timed result 0.
  if (gMissionEndRequests[0] != 0 || gMissionEndRequests[1] != 0) {
    const bool won = gMissionEndRequests[0] != 0;
    gMissionEndRequests[0] = gMissionEndRequests[1] = 0;
    if (!won) clock = 0.0f;
    EndMission(won ? kEndWon : kEndTimeOut);
    return true;
  }
  return false;
}

// ---- reach the destinations ----

int cReachDestinationMission::PreLoadData(cParseText& reader) {
  type = kMissionReachDestination;
  if (!LoadTimeLimit(reader) || !LoadGoal(reader) || !LoadSigns(reader) || !LoadDrivingPath(reader)) return 0;
  HideMissionStartSign(*this);
  destinationCount = 0;
  // Counting has to follow LoadSigns, which fills the table.
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kSignDestination) ++destinationCount;
  // The texts are read for as many destinations as the table holds; more
  // signs still count as destinations, without a text of their own.
  descriptionCount = destinationCount < kMaxDestinationTexts ? destinationCount : kMaxDestinationTexts;
  for (int i = 0; i < descriptionCount; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Description%d", i);
    descriptions[i] = TextNumber(reader, key);
  }
  missedDoorText = TextNumber(reader, "DescriptionMissedDoor");
  if (destinationCount == 0) {
    ErrorDialog("ReachDestMission: No Destinationsign in 3DO Level %s", goalsFileName);
    return 0;
  }
  currentNumber = 0;
  return 1;
}

int cReachDestinationMission::Init(int followUp) {
  StartIntro(followUp);
  flags |= kMfTypeActive;
  // A lone destination is found by kind, so its number does not matter. Several are looked up by
  // number, starting at 0.
  gTargetSign = destinationCount == 1 ? FindSignOfKind(kSignDestination) : FindSign(kSignDestination, currentNumber);
  // An alarm goal replaces the destination as target, and the destination signs are hidden so they
  // don't mislead the player.
  if (flags & kMfGoalDeactivateAlarm) {
    gTargetSign = FindSignOfKind(kSignAlarm);
    for (int i = 0; i < signs.count; ++i)
      if (signs.data[i].kind == kSignDestination) Show(signs.data[i].cell, false);
  }
  if (cGameCell* target = MissionSignCell(*this, gTargetSign)) GuideArrowTo(target->Position(), kGreen);
  SetCopAlarm(nullptr);
  return 1;
}

void cReachDestinationMission::Exit() {
  flags &= ~kMfTypeActive;
  goalCells.cells.count = 0;
  glowCells.cells.count = 0;
  signs.Free();
}

void cReachDestinationMission::Run(float dt) {
  const bool survival = (flags & kMfGoalSurvival) != 0;
  if (StepClock(dt, survival)) return;
  const cVector player = PlayerPosition();
  const bool alarmGoal = (flags & kMfGoalDeactivateAlarm) != 0;
  const bool targetValid = gTargetSign >= 0 && gTargetSign < signs.count;
  // An alarm goal needs no nearness to the target sign; CheckAlarms decides it. Other goals need
  // the player at the current target as well.
  if (!survival && CheckAntiCopArea() == 1 && (alarmGoal || (targetValid && signs.data[gTargetSign].IsNear(player, 1.0f))) &&
      CheckAlarms() == 1) {
    cGameCell* reached = targetValid ? signs.data[gTargetSign].cell : nullptr;
    if (destinationCount == 1 || alarmGoal) {
      Show(reached, false);
      EndMission(kEndWon);
      return;
    }
    Show(reached, false);
    // The old number picks the text and the new one the next sign. With signs 0, 1 and 2, reaching
    // 0 shows text 0 and targets 1; reaching 2 finds no sign 3 and wins before any text is shown.
    const int reachedNumber = currentNumber++;
    gTargetSign = FindSign(kSignDestination, currentNumber);
    if (gTargetSign < 0) {
      EndMission(kEndWon);
      return;
    }
    GuideArrowTo(signs.data[gTargetSign].cell->Position(), kGreen);
    if (reachedNumber < descriptionCount && descriptions[reachedNumber] != 0)
      cRadioMessage::Show(descriptions[reachedNumber], &descriptionHead, 1);
  }
  if (destinationCount > 1 && missedDoorText != 0) {
    for (int i = 0; i < signs.count; ++i) {
      const cMissionSign& s = signs.data[i];
      // Signs already reached are hidden, so passing them again doesn't bring up the missed-door
      // message; only visible ones out of turn do.
      if (i == gTargetSign || s.kind != kSignDestination || s.cell == nullptr || (s.cell->flags & kCellHidden)) continue;
      if (s.IsNear(player, 1.0f)) cRadioMessage::Show(missedDoorText, &descriptionHead, 0);
    }
  }
  if (survival)
    for (int i = 0; i < signs.count; ++i)
      if (signs.data[i].kind == kSignDestination) Show(signs.data[i].cell, false);
  if (cRadioMessage::IsShown() && IsActionPressed()) cRadioMessage::Hide(0);
  if (gTargetSign >= 0 && gTargetSign < signs.count) {
    cMissionSign& target = signs.data[gTargetSign];
    if (target.rotate && target.cell != nullptr) {
      cMatrix m = target.cell->GetMatrix();
      // The position is saved and put back so that the sign turns on the spot, whatever the
      // rotation does to the translation.
      const cVector at = m.t;
      m.RotateY(0.5f * dt);
      m.t = at;
      target.cell->SetMatrix(m);
    }
    if (target.cell != nullptr) Game.level.arrows.target = target.cell->Position();
  }
  if (survival) Game.level.arrows.shown = 0;
}

void cReachDestinationMission::DrawMapMarkers(int mode, int x, int y) {
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kSignDestination) Blip(mode, signs.data[i].cell, x, y, kGreen);
}

// ---- survival ----

int cSurvivalMission::PreLoadData(cParseText& reader) {
  type = kMissionSurvival;
  if (!LoadTimeLimit(reader) || !LoadGoal(reader) || !LoadSigns(reader) || !LoadDrivingPath(reader)) return 0;
  HideMissionStartSign(*this);
  return 1;
}

// Ignores the follow-up argument, so the intro is played in either case.
int cSurvivalMission::Init(int) {
  ResetMissionFade();
  StartIntroFlight();
  phase = 0;
  Game.level.arrows.shown = 0;
  flags |= kMfTypeActive;
  SetCopAlarm(nullptr);
  // Survival has no sign to reach, hence no target index.
  gTargetSign = -1;
  return 1;
}

void cSurvivalMission::Exit() {
  flags &= ~kMfTypeActive;
  goalCells.cells.count = 0;
  glowCells.cells.count = 0;
  signs.Free();
}

void cSurvivalMission::Start(int) {
  // The clock starts at 0 and counts up, so there is no starting limit to record.
  clockStart = -1.0f;
  clock = 0;
}

void cSurvivalMission::Run(float dt) {
  // StepClock is not used here: no time runs out, and the result is the whole seconds survived.
  clock += dt;
  RaiseCopAlarm();
}

void cSurvivalMission::SetResult() {
  Game.resultBits = kResultTimed;
  Game.resultValue = std::int32_t(clock);
}

// ---- the thief ----

int cThief::PreLoadData(cParseText& reader) {
  type = kMissionThief;
  if (!LoadTimeLimit(reader) || !LoadGoal(reader) || !LoadSigns(reader) || !LoadDrivingPath(reader)) return 0;
  pickUpSign = FindSign(kSignDestination, 0);
  carSign = FindSign(kSignDestination, 1);
  dropOffSign = FindSign(kSignDestination, 2);
  const int wanted[3] = {pickUpSign, carSign, dropOffSign};
  // Run indexes the signs table with these numbers unchecked, so all three must be found here or
  // loading fails.
  for (int i = 0; i < 3; ++i)
    if (wanted[i] < 0 || MissionSignCell(*this, wanted[i]) == nullptr) {
      ErrorDialog("cThief::Init Couldn't find DestinationSign with Nr %d in 3DO File", i);
      return 0;
    }
  cGameCell* start = MissionSignCell(*this, FindSign(kSignStart, kStartSignNumber));
  if (start == nullptr) {
    ErrorDialog("cThief::Init Couldn't find StartGate in 3DO File");
    return 0;
  }
  Show(start, false);
  pickUpCell = MissionSignCell(*this, pickUpSign);
  char model[64];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "StealCar", 0, "-", model);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] StealCar (%ld)", long(found));
    return 0;
  }
  arrivalText = -1;
  char value[64];
  if (reader.ReadScriptWinStyle(kParams, 0, "Description0", 0, "-", value) == 1)
    arrivalText = std::int32_t(std::strtol(value, nullptr, 10));
  const cMatrix at = MissionSignCell(*this, carSign)->GetMatrix();
  stolenCar = AddMissionCar(model, &at);
  if (stolenCar == nullptr) {
    ErrorDialog("cThief::Init Couldn't create StealCar %s", model);
    return 0;
  }
  Show(stolenCar, false);
  // Until the theft the car is parked: hidden, and with gravity, collisions and activity switched
  // off for its body.
  if (stolenCar->body >= 0) {
    TAMotion_ClearFlags(stolenCar->body, kBodyGravity | kBodyObjectCollision | kBodyWorldCollision | kBodyActive);
    TAMotion_SetFlags(stolenCar->body, kBodyDeactivation | 0x400);
  }
  stage = 0;
  if (!SwapCarModel(*stolenCar, 0)) ErrorDialog("No _nf Model in stolen %s", stolenCar->name);
  return 1;
}

int cThief::Init(int followUp) {
  StartIntro(followUp);
  flags |= kMfTypeActive;
  gTargetSign = pickUpSign;
  if (pickUpCell != nullptr) GuideArrowTo(pickUpCell->Position(), kRed);
  if (stolenCar != nullptr) {
    // Object collision returns now that the car is visible; the active flag waits until the player
    // takes it over.
    if (stolenCar->body >= 0) TAMotion_SetFlags(stolenCar->body, kBodyObjectCollision | 0x20 | 0x40);
    Show(stolenCar, true);
  }
  stage = 0;
  return 1;
}

void cThief::Exit() {
  flags &= ~kMfTypeActive;
  goalCells.cells.count = 0;
  glowCells.cells.count = 0;
}

void cThief::Run(float dt) {
  if (StepClock(dt, false)) return;
  const cVector player = PlayerPosition();
  if (stage == 0) {
    // Stage 0 waits for the pick-up, stage 1 for the swap timer, and stage 2 for the drop-off.
    if (CheckAntiCopArea() == 1 &&
        (signs.data[pickUpSign].IsNear(player, 1.0f) || (flags & kMfGoalDeactivateAlarm)) && CheckAlarms() == 1) {
      swapTimer = kSwapTime;
      stage = 1;
      gPlayerCar.state = kCarHandedOver;
      if (arrivalText != -1) cRadioMessage::Show(arrivalText, &descriptionHead, 0);
    }
    if (stage == 0 && signs.data[pickUpSign].IsNear(player, 5.0f))
      ExplainOnce(gPlayerStatus.thiefExplained, kThiefExplanationText);
  } else if (stage == 1) {
    swapTimer -= dt;
    // The timer is first reduced in the frame after the pick-up and must fall below 0. With dt 0.5
    // it goes 1.5, 1.0, 0.5, 0, -0.5, so the swap comes in the fifth frame.
    if (swapTimer < 0.0f && stolenCar != nullptr) {
      // Must be read before playerCell is reassigned below, or the old car could no longer be
      // reached to stop it and drop its player flag.
      oldCar = PlayerCell();
      if (oldCar != nullptr) {
        Show(oldCar, true);
        oldCar->flags &= ~kCellPlayerCar;
        if (oldCar->body >= 0) {
          TAMotion_StopBody(oldCar->body);
          TAMotion_SetFlags(oldCar->body, 0x400);
        }
        if (!SwapCarModel(static_cast<cCarCell&>(*oldCar), 0)) ErrorDialog("No _nf Model in obsolet %s", oldCar->name);
      }
      gPlayerCar.SetObject(stolenCar);
      Game.level.playerCell = stolenCar;
      stolenCar->flags |= kCellPlayerCar;
      gPlayerCar.SetCar(stolenCar);
      if (stolenCar->body >= 0) {
        TAMotion_ScaleInertia(stolenCar->body, 0.2f);
        TAMotion_ClearFlags(stolenCar->body, 0x400 | kBodyDeactivation);
        TAMotion_SetFlags(stolenCar->body, kBodyActive);
      }
      gCamera.SetTarget(stolenCar);
      SwapCarModel(*stolenCar, 1);
      gTargetSign = dropOffSign;
      stage = 2;
      gPlayerCar.turboFuel = 100.0f;
      gPlayerCar.state = kCarDriving;
      // Takes over the new car's damage, so the stored value no longer belongs to the car left
      // behind.
      gGoalState.lastDamage = stolenCar->damage;
      GuideArrowTo(MissionSignCell(*this, dropOffSign)->Position(), kGreen);
    }
  } else {
    ExplainOnce(gPlayerStatus.escapeExplained, kEscapeExplanationText);
    RaiseCopAlarm();
    if (CheckAntiCopArea() == 1 && signs.data[dropOffSign].IsNear(player, 1.0f)) {
      EndMission(kEndWon);
      return;
    }
  }
  if (cGameCell* target = MissionSignCell(*this, gTargetSign)) Game.level.arrows.target = target->Position();
}

void cThief::DrawMapMarkers(int mode, int x, int y) {
  // The pick-up marker disappears once the player has the stolen car; the drop-off is marked
  // throughout.
  if (stage <= 1) Blip(mode, MissionSignCell(*this, pickUpSign), x, y, kRed);
  Blip(mode, MissionSignCell(*this, dropOffSign), x, y, kGreen);
}
