// The mission frame: the phases from the intro flight and the countdown to
// the result screen, the end of a mission, the camera flights, the sign tour,
// the start countdown and the picture fade.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fade.h"
#include "base/game_state.h"
#include "base/input.h"
#include "core/crt.h"
#include "core/timer.h"
#include "core/utils.h"
#include "engine/text_font.h"
#include "media/level_sounds.h"
#include "media/speech.h"
#include "missions/campaign.h"
#include "missions/mission.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "physics/tamotion.h"
#include "platform/win32/window.h"
#include "vehicles/steer_tools.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/game_camera.h"
#include "vehicles/player_car.h"
#include "world/effect_lists.h"
#include "world/game.h"

// Drives a mission frame by frame as a state machine: Compute looks at the phase, runs its step
// and moves on when the step is done. A first mission goes from intro flight over message and
// countdown to the running phase, while phases 3 to 5 start one without flight or countdown.
// EndMission leads either to the next mission of a chain or, through a camera flight, to the
// result. The flight, tour and countdown steps share the mission's timers, so each must be started
// by its Start function before it is stepped.
extern std::int32_t gDebugEnemySpeed;
extern std::int32_t gCheatNoDamage;

namespace {

constexpr float kFadeTarget = 240.0f;
// Fraction of the fade done so far, where 1 means finished. It belongs to the file and not to a
// mission, so chained missions share it.
float gMissionFadeProgress = 1.0f;
cFade gResultFade;

cGameCell* PlayerCell() { return Game.level.playerCell; }

// Replaces only the top byte and keeps the colour: alpha 240 gives 0xF0 there. Alpha must lie
// within 0 to 255.
void SetHudAlpha(int alpha) { Game.fadeColour = (Game.fadeColour & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24); }

// Without a valid target sign the arrow keeps its former target.
void AimArrowAtTarget(cMission& m) {
  if (gTargetSign < 0 || gTargetSign >= m.signs.count || m.signs.data[gTargetSign].cell == nullptr) return;
  Game.level.arrows.target = m.signs.data[gTargetSign].cell->Position();
}

void FlashTargetSign(cMission& m) {
  if (gTargetSign < 0 || gTargetSign >= m.signs.count || m.signs.data[gTargetSign].cell == nullptr) return;
  AddRingFlash(reinterpret_cast<const cVector*>(m.signs.data[gTargetSign].cell->GetPosition()),
               m.signs.data[gTargetSign].cell, 0);
}

void BackToPlayerCamera() {
  gCamera.SetType(Game.PlayerCamera);
  if (PlayerCell() != nullptr) gCamera.SetTarget(PlayerCell());
}

// StepCountdown recognises its first step by exactly this pair, count 4 and timer 1.0, and plays
// the opening beep then.
void StartCountdown(cMission& m) {
  m.countdown = 4;
  m.countdownTimer = 1.0f;
  m.countdownStep = 1.0f;
  m.flags |= kMfCountdownShown;
}

bool IsChampionshipRace() { return gMenuResult == kMenuResultChampionship; }

// The campaign record of the mission being played, or null.
const MissionInfo* CurrentMissionInfo() {
  if (Game.currentChapter < 1) return nullptr;
  if (gMenuChapterIndex < 0 || gMenuChapterIndex >= gChapterCount) return nullptr;
  const ChapterRecord& chapter = gChapters[gMenuChapterIndex];
  if (gMenuMissionIndex < 0 || gMenuMissionIndex >= chapter.missions.count) return nullptr;
  return chapter.missions.data[gMenuMissionIndex];
}

// Needs finalPlaces to be filled already; EndMission does that for a race lost through damage or a
// missed door.
void BookChampionship(cMission& m) {
  std::int32_t places[kChampionshipRacers];
  for (int i = 0; i < kChampionshipRacers; ++i) places[i] = m.finalPlaces[i];
  gPlayerStatus.AddChampionshipResult(places);
}

// Books the finished mission and asks the message loop to quit. A win is scored, marked as done
// and saved; a lost championship race is still booked, since its places count, while any other
// loss saves nothing.
void BookOutcome(cMission& m) {
  // alwaysWin overrides the loss bits here, so such a mission is booked as won however it ended.
  const bool won = (m.flags & kMfLossMask) == 0 || m.alwaysWin != 0;
  if (won) {
    if (CurrentMissionInfo() != nullptr &&
        gScore.Book(gMenuChapterIndex, gMenuMissionIndex, gPlayerStatus.difficulty, gPlayerStatus.name, m.clockStart,
                    m.clock, m.type == kMissionSurvival))
      gScore.Save();
    m.SetResult();
    if (IsChampionshipRace()) {
      Game.postGameFlag = kPostGameShowResults;
      BookChampionship(m);
    } else {
      Game.resultBits = 0;
      if (const MissionInfo* info = CurrentMissionInfo()) {
        // A prize is announced only if the player does not own it yet, so repeating a mission does
        // not show it again.
        if (info->goalCar[0] != '\0' && !gPlayerStatus.HasCar(info->goalCar)) {
          Game.resultBits |= kResultCarWon;
          std::snprintf(Game.wonCar, sizeof Game.wonCar, "%.31s", info->goalCar);
        }
        if (info->goalExtra[0] != '\0' && !gPlayerStatus.HasExtra(info->goalExtra)) {
          Game.resultBits |= kResultExtraWon;
          std::snprintf(Game.wonExtra, sizeof Game.wonExtra, "%.31s", info->goalExtra);
        }
      }
      Game.postGameFlag = kPostGameShowResults;
      if (CurrentMissionInfo() != nullptr) gPlayerStatus.SetMissionDone(gMenuChapterIndex, gMenuMissionIndex, 1);
    }
    gPlayerStatus.Save();
  } else if (IsChampionshipRace()) {
    BookChampionship(m);
    gPlayerStatus.Save();
  }
  win32::PostQuitMessage(0);
}

// Waits for the player, but closes by itself once the timer set by Compute, 30 seconds, has run
// out.
void ResultScreen(cMission& m, float dt) {
  if (IsContinuePressed()) {
    // The first press with a message up hides it and leaves one more second; a press without a
    // message ends the screen in this frame. The test must come before Hide, which changes what it
    // asks about.
    m.phaseTimer = cRadioMessage::IsShown() ? 1.0f : 0.0f;
    cRadioMessage::Hide(1);
  }
  gResultFade.Advance(dt);
  if (!cRadioMessage::IsShown()) {
    const float alpha = PingPong(64.0f, 255.0f, 400.0f);
    const std::uint32_t colour = (std::uint32_t(std::lround(alpha)) << 24) | 0xFFFFFFu;
    const char* text = GetText(29);
    // Centres the text at 8 pixels a character: 20 characters start 80 pixels left of the middle.
    E3D_print(gScreenWidth / 2 - int(std::strlen(text)) * 4, gScreenHeight / 2, text, 1.0f, colour);
  }
  m.phaseTimer -= dt;
  if (m.phaseTimer > 0.0f) return;
  // Set before booking, and phase 13 does nothing, so the outcome is booked just once.
  m.phase = 13;
  BookOutcome(m);
}

void EnemySpeedTuning(cMission& m) {
  char line[64];
  std::snprintf(line, sizeof line, "ENEMYSPEED: %3.2f", double(m.enemySpeed));
  E3D_print(200, 12, line, 0.75f, 0xFFFFFFFFu);
  E3D_print(200, 24, "Num+,- = +1,-1", 0.75f, 0xFFFFFFFFu);
  E3D_print(200, 36, "Num6,9 = +0.1,-0.1", 0.75f, 0xFFFFFFFFu);
  E3D_print(200, 48, "Num0 = Reset", 0.75f, 0xFFFFFFFFu);
}

// Closes the finished mission and starts the next one of the chain. Clock and running flag are
// read before Exit, so that whatever Exit resets cannot affect them.
void ChainHandOver(cMission& old) {
  const float clock = old.clock;
  const bool running = (old.flags & kMfRunning) != 0;
  old.Exit();
  if (gSubMissionIndex + 1 >= gSubMissionCount) return;
  ++gSubMissionIndex;
  cMission* next = gSubMissions[gSubMissionIndex];
  gMission = next;
  // Under a time limit for the whole chain the clock runs on from mission to mission; with a
  // negative limit it is not carried over.
  if (gChainTimeLimit >= 0.0f) next->clock = clock;
  next->Init(1);
  if (running) next->flags |= kMfRunning;
}

}  // namespace

// Makes the display fully transparent; StepMissionFade brings it back over the following frames.
void cMission::ResetMissionFade() {
  gMissionFadeProgress = 0.0f;
  SetHudAlpha(0);
}

// Returns 1 while fading, including the step that completes it, and 0 afterwards. Four steps of
// 0.25 seconds give alpha 60, 120, 180 and 240.
int cMission::StepMissionFade(float dt) {
  if (gMissionFadeProgress >= 1.0f) {
    SetHudAlpha(int(kFadeTarget));
    return 0;
  }
  // The step's time counts before the alpha is taken: one second of frames
  // ends the fade whatever their length.
  gMissionFadeProgress += dt;
  if (gMissionFadeProgress >= 1.0f) {
    gMissionFadeProgress = 1.0f;
    SetHudAlpha(int(kFadeTarget));
  } else {
    SetHudAlpha(int(std::lround(kFadeTarget * gMissionFadeProgress)));
  }
  return 1;
}

// Prepares a flight from far behind, above and to the left of the car to the usual place of the
// following camera. The car is held in the recovering state until the countdown sets it driving.
void cMission::StartIntroFlight() {
  phaseTimer = 0.0f;
  flightDuration = 2.5f;
  cGameCell* player = PlayerCell();
  if (player == nullptr) return;
  const cMatrix r = player->GetRotation();
  // The car's axes are the columns of its rotation matrix, hence the steps of three.
  const cVector right{r.m[0], r.m[3], r.m[6]}, up{r.m[1], r.m[4], r.m[7]}, forward{r.m[2], r.m[5], r.m[8]};
  const cVector p = player->Position();
  flightFrom = p.Minus(forward.Times(50000.0f)).Plus(up.Times(8000.0f)).Minus(right.Times(4000.0f));
  // Uses the camera's normal distance and height, so it must come before distance is overwritten
  // below.
  flightTo = p.Minus(forward.Times(gCamera.distance)).Plus(up.Times(gCamera.height));
  gCamera.ResetTargetCache();
  gCamera.SetType(kCameraFixed);
  gCamera.distance = 9500.0f;
  gCamera.SetTarget(player);
  gCamera.SetFixedPosition(flightFrom);
  gPlayerCar.state = kCarRecovering;
}

// Returns 1 while the flight lasts. Mission types other than the two races skip it and go straight
// to the player's camera.
int cMission::StepIntroFlight(float dt) {
  if (type == kMissionCheckpointRace || type == kMissionMultiplayerRace) {
    phaseTimer += dt;
    if (phaseTimer < flightDuration) {
      cVector at;
      at.Lerp(flightFrom, flightTo, phaseTimer / flightDuration);
      gCamera.SetFixedPosition(at);
      return 1;
    }
  }
  gCamera.SetType(Game.PlayerCamera);
  return 0;
}

// Starts at the camera's present position, so the view does not jump, and rises 12000 units along
// the car's own up axis. A tilted car therefore gives a slanted flight.
void cMission::StartEndFlight() {
  phaseTimer = 0.0f;
  flightDuration = 2.5f;
  flightFrom = gCameraMatrix.t;
  cGameCell* player = PlayerCell();
  cVector up{0.0f, 1.0f, 0.0f};
  if (player != nullptr) {
    const cMatrix r = player->GetRotation();
    up.Set(r.m[1], r.m[4], r.m[7]);
  }
  flightTo = flightFrom.Plus(up.Times(12000.0f));
  gCamera.ResetTargetCache();
  gCamera.SetType(kCameraFixed);
  if (player != nullptr) gCamera.SetTarget(player);
  gCamera.SetFixedPosition(flightFrom);
}

// Shows the course behind the opening message. A checkpoint race flies along the driving-aid path;
// other missions jump from sign to sign, and multiplayer has no tour.
void cMission::StartSignTour() {
  if (type == kMissionMultiplayerRace) return;
  if (type == kMissionCheckpointRace) {
    if (!hasDrivingAidPath) return;
    tourTimer = 0.0f;
    gCamera.SetType(kCameraUntouched);
    cameraPath.Reset();
    // Taking every fourth control point gives the camera a coarser curve than the arrows follow.
    for (int i = 0; i < drivingAidPath.control.count; i += 4) cameraPath.AddControlPoint(*drivingAidPath.control.At(i));
    cameraPath.flags = 71;
    cameraPath.Compute();
    return;
  }
  bool anyVisible = false;
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].cell != nullptr && (signs.data[i].cell->flags & kCellHidden) == 0) anyVisible = true;
  if (!anyVisible) {
    // -1 means that no sign tour is running, and StepSignTour then does nothing.
    tourIndex = -1;
    return;
  }
  tourTimer = 0.0f;
  tourStep = 2.0f;
  gCamera.SetType(kCameraFreeView);
  gCamera.distance = 22500.0f;
  gCamera.height = 22500.0f;
  tourIndex = 0;
  tourFirst = 1;
  NextTourSign();
}

// Moves to the next sign that is visible and has a free viewpoint. If none is left, the player's
// camera returns and the tour is over.
int cMission::NextTourSign() {
  if (tourIndex == -1) return 1;
  // The present sign is not chosen again, except on the first call, where -100 matches no index. A
  // tour with a single visible sign thus ends at its second step.
  const int skip = tourFirst ? -100 : tourIndex;
  tourFirst = 0;
  for (int tries = 0; tries < signs.count + 1 && signs.count > 0; ++tries) {
    tourIndex = (tourIndex + 1) % signs.count;
    cGameCell* cell = signs.data[tourIndex].cell;
    if (cell == nullptr || (cell->flags & kCellHidden) != 0 || tourIndex == skip) continue;
    gCamera.SetTarget(cell);
    if (gCamera.FindFreeViewPoint(cell->GetMatrix(), nullptr, nullptr)) return 1;
  }
  BackToPlayerCamera();
  tourIndex = -1;
  tourFirst = 0;
  return 0;
}

void cMission::StepSignTour(float dt) {
  if (type == kMissionMultiplayerRace) return;
  if (type != kMissionCheckpointRace) {
    if (tourIndex == -1) return;
    tourTimer += dt;
    if (tourTimer >= tourStep) {
      tourTimer = 0.0f;
      NextTourSign();
    }
    return;
  }
  if (!hasDrivingAidPath || cameraPath.length <= 0.0f) return;
  // In a checkpoint race this is a place on the path and not a time: it advances 100000 units a
  // second, 1600 in a frame of 16 milliseconds.
  tourTimer += dt * 100000.0f;
  cVector position;
  cMatrix rotation = gIdentityMatrix;
  const int atEnd = cameraPath.GetTransformAt(tourTimer, &position, &rotation);
  // Repeats the smoothing once for every 16 milliseconds begun, so the camera follows about
  // equally fast at any frame rate: 40 milliseconds give three rounds.
  for (float left = dt; left > 0.0f; left -= 0.016f) {
    cMatrix view = gCameraMatrix;
    view.SetInterpolated(gCameraMatrix, rotation, 0.1f);
    // Puts the old position back after the rotation was blended, so that MoveToward alone moves
    // the camera.
    view.t = gCameraMatrix.t;
    view.t.MoveToward(position, 0.1f);
    gCameraMatrix = view;
  }
  if (atEnd) tourTimer = 0.0f;
}

// Counts 4, 3, 2 at one second each and returns 0 on reaching 1, the start signal. The running
// phase keeps calling it, so the signal stays up for another 1.5 seconds until the count reaches 0
// and the display flag is cleared.
int cMission::StepCountdown(float dt) {
  if (countdown <= 0) return 0;
  if (countdown == 4 && countdownTimer == 1.0f) {
    gSignalSounds[kStart1Beep].Play(0, 0);
    PlaySpeech(600);
  }
  countdownTimer -= dt;
  if (countdownTimer >= 0.0f) return 1;
  --countdown;
  if (countdown == 3 || countdown == 2) {
    gSignalSounds[kStart1Beep].Play(0, 0);
    PlaySpeech(countdown == 3 ? 601 : 602);
  } else if (countdown == 1) {
    gSignalSounds[kStart2Beep].Play(0, 0);
    PlaySpeech(603);
  }
  countdownStep = countdown == 1 ? 1.5f : 1.0f;
  countdownTimer = countdownStep;
  if (countdown == 1) return 0;
  if (countdown == 0) flags &= ~kMfCountdownShown;
  return 1;
}

// Does nothing while the pause menu is open, so clocks and phases stand still. Otherwise the
// shared work and the timers run once, ahead of the phase loop, however many phases follow in the
// frame.
void cMission::Compute(float dt) {
  if (IsPauseMenuOpen()) return;
  ComputeAlways(dt);
  StepTimers(dt);
  // A phase that hands on within the frame loops; the others end the frame.
  for (int pass = 0; pass < 16; ++pass) {
    switch (phase) {
      case 0:
        if (StepIntroFlight(dt)) return;
        if (descriptionText != 0) {
          cRadioMessage::Show(descriptionText, &descriptionHead, 15);
          StartSignTour();
          phase = 1;
        } else {
          StartCountdown(*this);
          phase = 2;
        }
        gMissionRunningValue = 0;
        continue;
      case 1: {
        if (IsActionPressed()) cRadioMessage::Hide(0);
        bool countdownSet = false;
        if (IsOverlayActive()) {
          StepSignTour(dt);
        } else {
          BackToPlayerCamera();
          StartCountdown(*this);
          phase = 2;
          if (type != kMissionCheckpointRace) {
            // Only checkpoint races get the full countdown. With count 2 and an empty timer the
            // next step drops straight to the start signal.
            countdown = 2;
            countdownTimer = 0.0f;
          }
          countdownSet = true;
        }
        StepMissionFade(dt);
        if (countdownSet) continue;
        return;
      }
      case 2: {
        // Holds the countdown, the arrow and the fade until everything is ready.
        if (!IsReadyToStart()) return;
        const int counting = StepCountdown(dt);
        if (counting == 0) {
          Start(0);
          gPlayerCar.state = kCarDriving;
          phase = 6;
          // A negative body number means there is no physics body to set flags on.
          if (PlayerCell() != nullptr && PlayerCell()->body >= 0) {
            TAMotion_SetFlags(PlayerCell()->body, 0x1);
            TAMotion_ClearFlags(PlayerCell()->body, 1024);
          }
          for (auto& racer : gEnemyCars)
            if (racer->body >= 0) TAMotion_SetFlags(racer->body, 0x1);
          flags |= kMfRunning;
          gMissionRunningValue = 1;
          FlashTargetSign(*this);
        }
        AimArrowAtTarget(*this);
        StepMissionFade(dt);
        if (counting == 0) continue;
        return;
      }
      case 3:
        if (descriptionText != 0) {
          cRadioMessage::Show(descriptionText, &descriptionHead, 1);
          phase = 4;
        } else {
          phase = 5;
        }
        // Ends the frame here, so phase 4 first asks about the overlay in the next one.
        return;
      case 4:
        if (IsActionPressed()) cRadioMessage::Hide(0);
        if (IsOverlayActive()) return;
        phase = 5;
        continue;
      case 5:
        Start(1);
        phase = 6;
        flags |= kMfRunning;
        FlashTargetSign(*this);
        StartDrivingAidRecording();
        AimArrowAtTarget(*this);
        continue;
      case 6: {
        StepMissionFade(dt);
        StepCountdown(dt);
        Run(dt);
        // Run may have ended the mission or put another in its place; the checks below must then
        // not run on it.
        if (gMission != this || phase != 6) return;
        if (type != kMissionMultiplayerRace && PlayerCell() != nullptr && PlayerCell()->damage / kWreckDamage >= 1.0f &&
            gCheatNoDamage == 0) {
          EndMission(kEndWrecked);
          return;
        }
        if (gDebugEnemySpeed != 0) EnemySpeedTuning(*this);
        SharedGoals(dt);
        return;
      }
      case 8:
        // The change of mission happens here, a frame after EndMission asked for it, and not in
        // the middle of Run.
        ChainHandOver(*this);
        return;
      case 9:
      case 11:
        if (IsActionPressed()) cRadioMessage::Hide(1);
        phaseTimer += dt;
        {
          cVector at;
          at.Lerp(flightFrom, flightTo, flightDuration > 0.0f ? phaseTimer / flightDuration : 1.0f);
          gCamera.SetFixedPosition(at);
        }
        if (phaseTimer >= flightDuration) {
          // Phase 9 leads to the result screen with its 30 seconds; phase 11, the multiplayer
          // ending, goes to a wait of one second.
          if (phase == 9) {
            phase = 10;
            phaseTimer = 30.0f;
            TAMotion_SetFocusPoint(gCameraMatrix.t);
            gResultFade.FadeIn(1.0f, 0);
          } else {
            phase = 12;
            phaseTimer = 1.0f;
          }
        }
        return;
      case 10:
        ResultScreen(*this, dt);
        return;
      case 12:
        phaseTimer -= dt;
        if (phaseTimer <= 0.0f) {
          phase = 13;
          if ((flags & kMfLossMask) == 0) {
            Game.postGameFlag = 0;
            SetResult();
          }
        }
        if (IsContinuePressed()) win32::PostQuitMessage(0);
        return;
      default:  // 7 and 13
        return;
    }
  }
}

// Ends the mission for the given reason bits, or passes to the next one of a chain. Damage is
// tested before cops, and both before the chain, so a lost part never leads on to the next.
int cMission::EndMission(std::int32_t reasons) {
  bool ended = true;
  if (type == kMissionMultiplayerRace) {
    if (reasons & kMfLostDamage) {
      gPlayerCar.Wreck();
    } else {
      gPlayerCar.state = kCarCoasting;
      // A wreck in multiplayer leaves the phase as it is; other endings move on to the flight.
      phase = 11;
    }
    StartEndFlight();
  } else if (reasons & kMfLostDamage) {
    StartEndFlight();
    gPlayerCar.Wreck();
    phase = 9;
  } else if (reasons & kMfLostCops) {
    StartEndFlight();
    // With three missions in the chain, index 0 and 1 pass on and index 2 ends normally. The
    // reasons are not stored when passing on.
    phase = 9;
  } else if (gSubMissionCount > 0 && gSubMissionIndex + 1 < gSubMissionCount && (reasons & kMfLossMask) == 0) {
    phase = 8;
    ended = false;
  } else {
    StartEndFlight();
    phase = 9;
    gPlayerCar.state = kCarCoasting;
  }
  if (ended) {
    gMissionRunningValue = 0;
    flags |= reasons;
    SetCopState(34);
    gPlayerCarWorld.copAlarm = 0;
  }
  if (type == kMissionMultiplayerRace) return 1;
  // A survival mission counts as won once it has lasted more than 30 seconds, whatever ended it.
  // This must follow the storing of the reasons and precede the choice of text.
  if (type == kMissionSurvival && clock > 30.0f) flags &= ~kMfLossMask;
  int record = winLooseIndex;
  if (IsChampionshipRace() && (flags & (kMfLostMissedDoor | kMfLostDamage)) != 0) {
    // The race is broken off, so the present order becomes the final one for BookChampionship.
    // Entry 0 to enemyCount covers the player and the opponents: four opponents give five places.
    for (int i = 0; i <= enemyCount && i < 7; ++i) finalPlaces[i] = livePlaces[i];
    record = 0;
  }
  if (!ended || record < 0 || record >= kMaxWinLooseDefinitions) return 1;
  const WinLooseDefinition& w = gTextTable.winLooseDefinitions[record];
  const bool won = (flags & kMfLossMask) == 0;
  const cGrowArray<std::int32_t>* list;
  // If several loss reasons are set, cops win over damage and damage over a missed door. Missions
  // that are no race have no text of their own for the missed door.
  if (type == kMissionCheckpointRace)
    list = won                        ? &w.wonRace
           : (flags & kMfLostCops)    ? &w.lostRaceCops
           : (flags & kMfLostDamage)  ? &w.lostRaceDamage
           : (flags & kMfLostMissedDoor) ? &w.lostRaceMissedDoor
                                      : &w.lostRace;
  else
    list = won                       ? &w.wonMission
           : (flags & kMfLostCops)   ? &w.lostMissionCops
           : (flags & kMfLostDamage) ? &w.lostMissionDamage
                                     : &w.lostMission;
  // Picks a text at random. The count is tested first because an empty list would mean a division
  // by zero, and no message is shown then.
  if (list->count > 0) cRadioMessage::Show(list->data[crt::rand() % list->count], won ? &wonHead : &lostHead, 0);
  return 1;
}
