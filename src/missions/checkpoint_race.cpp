/*
 * Runs a lap race through numbered gates against enemy racers. Loading and Init build the gate
 * planes and the ranking path, and Start notes each racer's progress at the off. UpdateRace then
 * watches the gates and the start line, counts laps and ranks the racers; Run turns its result
 * into the next target sign or the end of the mission. In the arrays per racer, slot 0 is the
 * player and slot i belongs to gEnemyCars[i - 1]. The gates run parallel to the signs, and the
 * signs shown by ShowNextSigns decide which gates UpdateRace tests.
 */
#include "missions/checkpoint_race.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/config.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/speech.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "physics/tamotion.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/mission_enemies.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/player_car.h"
#include "vehicles/steer_tools.h"
#include "world/effect_lists.h"
#include "world/game.h"
#include "world/path.h"

namespace {

constexpr int kAllowedMisses = 2;
constexpr float kLineSearch = 200000.0f;
constexpr float kPointUnits = 100.0f;       // ranking units per path point
// The scales are stacked so that a lap outweighs the points. Lap 1, point 12 and half of the way
// to the next point give 500000 + 1200 + 0.5, plus the bonus.
constexpr float kLapUnits = 500000.0f;      // ranking units per lap
// Bridges the drop in the point number when the path wraps. From point 39 to point 0 a racer would
// lose 3900 units before the start line counts the lap; the bonus outweighs this as long as the
// path has fewer than 500 points.
constexpr float kWrapBonus = 50000.0f;
// The square of 50000, so each step along the aid list counts like 50 m of distance, squared.
constexpr float kAidDistanceWeight = 2.5e9f;
// The square of 40000, which is 40 m.
constexpr float kWrongWayReach = 1.6e9f;   // mm squared
constexpr int kAidLookAhead = 12;
constexpr int kNoSign = 1000;              // a number no sign bears
constexpr std::int32_t kRaceFlags = kMfCheckpointRace | kMfTypeActive;
constexpr std::int32_t kMfLostMissedGates = kMfLostMissedDoor | kMfByMissionLogic;

cGameCell* PlayerCell() { return Game.level.playerCell; }
cVector PlayerPosition() { return PlayerCell() != nullptr ? PlayerCell()->Position() : cVector{}; }

float Horizontal(const cVector& a, const cVector& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

bool Hidden(const cGameCell* c) { return c == nullptr || (c->flags & kCellHidden) != 0; }
void Show(cGameCell* c, bool shown) {
  if (c == nullptr) return;
  if (shown)
    c->flags &= ~kCellHidden;
  else
    c->flags |= kCellHidden;
}

// Detect spheres keep their radius squared since the goals list was loaded.
float RadiusSquared(const cGameCell& c) {
  // Callers compare the result with a squared distance. A cell without a type record counts as an
  // ordinary one, so its radius of 5000 becomes 25000000.
  const int kind = c.type != -1 && c.typeRecord != nullptr ? c.typeRecord->behaviour : -1;
  if (kind >= kBehaviourDetectSphereVisible && kind <= kBehaviourDetectSphereAntiCopArea) return c.radius;
  return c.radius * c.radius;
}

std::uint32_t HudAlpha() { return Game.fadeColour & 0xFF000000u; }
void ArrowColour(std::uint32_t rgb) { Game.level.arrows.colour = HudAlpha() | rgb; }
void AimArrow(const cVector& at) { Game.level.arrows.target = at; }

void RingFlash(cMission& m, int sign) {
  // The index may be negative, since FindSign can come back without a sign and Run sets the target
  // to -1 after the last gate.
  if (sign < 0 || sign >= m.signs.count || m.signs.data[sign].cell == nullptr) return;
  cGameCell* c = m.signs.data[sign].cell;
  AddRingFlash(reinterpret_cast<const cVector*>(c->GetPosition()), c, 0);
}

// An empty list gives -1, which Taunts takes as nothing to say.
int RandomOf(const EnemyNumberList& list) {
  if (list.count <= 0) return -1;
  return list.numbers[RandomInt(0, list.count - 1)];
}

// The progress of a racer along the ranking path from its current point:
// the point advances while the next one is near, or is searched again when
// the racer is far from it.
float Advance(cPathPoint*& q, const cVector& at, std::int32_t laps, float& bonus, float* fraction) {
  if (q == nullptr) return 0;
  cPathPoint* next = q->next;
  if (next != nullptr) {
    const float d = Horizontal(at, next->position);
    // At most one point is taken per call on the near path. Between kGateReach and kLineSearch the
    // point stays where it is.
    if (d < kGateReach) {
      q = next;
      if (q->number == 0) bonus = float(laps + 1) * kWrapBonus;
    } else if (d > kLineSearch) {
      cPathPoint* p = next;
      // Bounded by the number of points, because a closed path would otherwise be followed for
      // ever when no point is near.
      for (int i = 0; i < q->owner->control.count && p != nullptr; ++i, p = p->next) {
        if (Horizontal(at, p->position) < kGateReach) {
          q = p;
          if (q->number != 0) bonus += kWrapBonus;
          break;
        }
      }
    }
  }
  const float lengthSquared = LengthSquared(q->toNext);
  // The racer's place projected on the segment: 5000 along one of 20000 gives 0.25. It is not
  // clamped and goes negative while the racer is still short of its point, which orders racers
  // that share a point.
  const float t = lengthSquared > 0 ? DotProduct(at.Minus(q->position), q->toNext) / lengthSquared : 0.0f;
  if (fraction != nullptr) *fraction = t;
  return t + kPointUnits * float(q->number) + kLapUnits * float(laps) + bonus;
}

}  // namespace

cCheckpointMission::cCheckpointMission() { type = kMissionCheckpointRace; }

int cCheckpointMission::PreLoadData(cParseText& reader) {
  type = kMissionCheckpointRace;
  if (!LoadKI(reader) || !LoadEnemies(reader)) return 0;
  if (enemyCount > kMaxRaceEnemies) {
    ErrorDialog("To many Enemycars in Mission Maximum is %ld(%ld)", long(kMaxRaceEnemies), long(enemyCount));
    return 0;
  }
  if (!LoadGoal(reader) || !LoadCheckpointConquer(reader) || !LoadLaps(reader) || !LoadSigns(reader) ||
      !LoadDrivingPath(reader))
    return 0;
  // The gates are built from the signs, so this has to come after LoadSigns.
  KI_ClearGates();
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kSignStart || signs.data[i].kind == kSignCheckpoint)
      KI_AddGate(signs.data[i].cell, signs.data[i].kind);
  for (int e = 0; e < kMaxRaceEnemies; ++e) {
    // Stays -1 for a slot without a record or a car without a definition; Taunts then keeps that
    // racer silent.
    enemyDefinition[e] = -1;
    if (e >= gEnemyRecords.count) continue;
    for (int d = 0; d < gTextTable.enemyDefinitions.count; ++d)
      if (crt::stricmp(gTextTable.enemyDefinitions.data[d].name, gEnemyRecords.data[e].carName) == 0) {
        enemyDefinition[e] = d;
        break;
      }
  }
  char value[32];
  reader.ReadScriptWinStyle("MissionParameter", 0, "EnemySpeech", 0, "1", value);
  enemySpeech = std::int32_t(std::atoi(value));
  wrongWay = wrongWaySpoken = 0;
  return 1;
}

int cCheckpointMission::Init(int) {
  ResetMissionFade();
  StartIntroFlight();
  phase = 0;
  Game.level.arrows.shown = 0;
  wrongWay = wrongWaySpoken = 0;
  aidCell = 0;
  // A hit left over from before would otherwise set off a bump taunt in this race.
  gLastHitCar = nullptr;
  flags |= kRaceFlags;
  if (!InitCheckRankAndLap()) {
    ErrorDialog("cCheckpointMission::Init Error");
    return 0;
  }
  return 1;
}

void cCheckpointMission::Exit() {
  goalCells.cells.count = 0;
  glowCells.cells.count = 0;
  flags &= ~kRaceFlags;
  signs.Free();
  gates.clear();
}

void cCheckpointMission::Start(int) {
  for (auto& racer : gEnemyCars) racer->state = kStateEnemyRacing;
  // UpdateRace has already ranked the racers during the early phases through ComputeAlways. An
  // enemy's lap counts only when its progress has grown enough beyond this value.
  for (int r = 0; r < 7; ++r) startProgress[r] = racerProgress[r];
  clock = 0;
  clockStart = -1.0f;
  StartDrivingAidRecording();
}

int cCheckpointMission::InitCheckRankAndLap() {
  lastPassedGate = -1;
  gTargetSign = FindSign(kSignCheckpoint, 0);
  if (gTargetSign < 0) {
    ErrorDialog("cCheckpointMission:InitCheckRankAndLap Checkpoint not found");
    return 0;
  }
  startSign = FindSign(kSignStart, kStartSignNumber);
  if (startSign < 0) {
    ErrorDialog("cCheckpointMission:InitCheckRankAndLap StartGate not found");
    return 0;
  }
  ArrowColour(0xFFFF00u);
  gatesPassedInLap = lapComplete = missedGates = 0;
  allowedMisses = kAllowedMisses;
  // One gate per sign, at the same index. Signs without a cell keep an empty gate so that the
  // indices still match.
  gates.assign(std::size_t(signs.count), Gate{});
  for (int i = 0; i < signs.count; ++i) {
    cMissionSign& s = signs.data[i];
    s.state = 0;
    if (s.cell == nullptr) continue;
    Gate& g = gates[std::size_t(i)];
    // The gate's plane stands across the local z axis of the sign; the sign of a distance along
    // this normal tells on which side the player is.
    g.normal = s.cell->GetRotation().TransformVector(0, 0, 1);
    g.position = s.cell->Position();
    g.offset = -DotProduct(g.normal, g.position);
  }
  gPlayerCar.state = kCarRecovering;
  for (auto& racer : gEnemyCars) racer->state = 0;
  rankingPath = nullptr;
  for (cPathPoint*& p : rankingPoint) p = nullptr;
  if (enemyCount > 0 && !gEnemyCars.empty() && gEnemyCars[0]->path != nullptr) {
    // All racers are ranked along the first enemy's path. Without enemies there is no path, the
    // progress stays 0 and the player holds place 1.
    rankingPath = gEnemyCars[0]->path;
    cPathPoint* first = NumberPathFromStart();
    for (int r = 0; r <= enemyCount && r < 7; ++r) rankingPoint[r] = first;
  }
  for (int r = 0; r < 7; ++r) {
    livePlaces[r] = r + 1;
    // In finalPlaces -1 means not yet decided; in previousPlaces it keeps Taunts quiet until a
    // first ranking has been made.
    finalPlaces[r] = previousPlaces[r] = -1;
    racerLaps[r] = lineSide[r] = 0;
    progressBonus[r] = 0;
    racerProgress[r] = startProgress[r] = 0;
  }
  startPosition = signs.data[startSign].cell->Position();
  ShowNextSigns(0, startSign, gTargetSign);
  return 1;
}

cPathPoint* cCheckpointMission::NumberPathFromStart() {
  if (rankingPath == nullptr || rankingPath->control.count == 0) return nullptr;
  const int n = rankingPath->control.count;
  if (n < 5) ErrorDialog("CheckpointMission: Enemypath needs At least 5 Pathpoints !!!");
  const cVector player = PlayerPosition();
  // Numbering begins at the point nearest to the player at this moment, so number 0 lies by the
  // starting grid wherever the path's own list begins.
  cPathPoint* nearest = rankingPath->control.At(0);
  float best = Horizontal(player, nearest->position);
  for (int i = 1; i < n; ++i) {
    cPathPoint* p = rankingPath->control.At(i);
    const float d = Horizontal(player, p->position);
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  cPathPoint* p = nearest;
  for (int i = 0; i < n && p != nullptr; ++i, p = p->next) {
    p->number = i;
    // Advance reads the point count through the owner, so it must not stay null.
    if (p->owner == nullptr) p->owner = rankingPath;
  }
  return nearest;
}

// Called when the player crosses the start line forwards. Gates left out at the end of the lap
// count as missed: with 8 gates, numbered 0 to 7, a last gate 7 completes the lap, 5 adds two
// misses and 4 adds three. A new lap does not reset missedGates, so the allowance covers the whole
// race.
void cCheckpointMission::CountLap(int& result) {
  const int p = lastPassedGate >= 0 ? signs.data[lastPassedGate].cell->Nr : -1;
  const int c = checkpointCount;
  if (p + 1 == c) {
    lapComplete = 1;
  } else if (c - p - 1 > 0) {
    PlaySpeech(621);
    missedGates += c - p - 1;
    if (missedGates <= allowedMisses) {
      lapComplete = 1;
    } else {
      flags |= kMfLostMissedGates;
      result = kRaceOver;
    }
  } else {
    flags |= kMfLostMissedGates;
    result = kRaceOver;
  }
}

int cCheckpointMission::UpdateRace() {
  int result = kRaceNothing;
  const cVector player = PlayerPosition();
  if (gates.size() != std::size_t(signs.count)) gates.resize(std::size_t(signs.count));
  // Gates: a plane crossed outside its sign is a gate passed by.
  int inside = -1;
  for (int i = 0; i < signs.count; ++i) {
    cMissionSign& s = signs.data[i];
    // Hidden signs are skipped, and ShowNextSigns leaves only the target and its neighbours
    // visible. Gates further along the track can be neither taken nor missed.
    if (s.kind != kSignCheckpoint || Hidden(s.cell)) continue;
    Gate& g = gates[std::size_t(i)];
    const cVector d = player.Minus(g.position);
    const float distanceSquared = LengthSquared(d);
    if (distanceSquared >= kGateReach * kGateReach) continue;
    if (distanceSquared < RadiusSquared(*s.cell)) inside = i;
    // Rounded to a whole number, so a player within half a unit of the plane is on neither side.
    const int side = int(std::lround(DotProduct(d, g.normal)));
    // A gate already taken or passed by is not missed again.
    if (((side > 0 && g.lastSide < 0) || (side < 0 && g.lastSide > 0)) && inside == -1 && i != lastPassedGate &&
        s.state == 0) {
      PlaySpeech(621);
      ++missedGates;
      if (missedGates > allowedMisses) {
        result = kRaceOver;
        flags |= kMfLostMissedGates;
      } else {
        // A gate passed by within the allowance still moves the race on: it becomes the last
        // passed gate, and Run picks the one after it as target.
        result = kRaceGateTaken;
      }
      s.state = 1;
      lastPassedGate = i;
    }
    g.lastSide = side;
  }
  // Taking a gate.
  if (inside >= 0 && lapComplete == 0 && signs.data[inside].state == 0 &&
      signs.data[inside].cell->Nr != kStartSignNumber) {
    cMissionSign& s = signs.data[inside];
    // Arms the start line again. It stays locked after a lap until a gate has been reached, so
    // driving to and fro over it counts nothing.
    signs.data[startSign].state = 0;
    if (flags & kMfAllInOrder) {
      const int p = lastPassedGate >= 0 ? signs.data[lastPassedGate].cell->Nr : -1;
      const int n = s.cell->Nr;
      if (n == p + 1) {
        result = kRaceGateTaken;
        s.state = 1;
        lastPassedGate = inside;
        PlaySpeech(620);
      } else if (n > p + 1) {
        // Jumping ahead costs the gates between: from gate 2 to gate 4 is one miss. A gate with a
        // lower number than expected matches neither branch and is ignored.
        missedGates += n - p - 1;
        PlaySpeech(621);
        if (missedGates > allowedMisses) {
          flags |= kMfLostMissedGates;
          result = kRaceOver;
        } else {
          result = kRaceGateTaken;
        }
        s.state = 1;
        lastPassedGate = inside;
      }
    }
  }
  // The start line.
  cMissionSign& start = signs.data[startSign];
  const cVector toStart = player.Minus(startPosition);
  if (LengthSquared(toStart) >= kGateReach * kGateReach || Hidden(start.cell)) {
    // Forgetting the side out of reach means a crossing is counted only when the player was seen
    // behind the line nearby first.
    lineSide[0] = 0;
  } else {
    const int s = int(std::lround(DotProduct(toStart, gKIStartGate.normal)));
    // Only the way from the negative to the positive side counts: -300 in one frame and 250 in a
    // later one is a crossing, the reverse is merely stored.
    if (s < 1 || lineSide[0] >= 0) {
      lineSide[0] = s;
    } else if (lapComplete == 0 && start.state == 0 && lastPassedGate != -1) {
      CountLap(result);
    }
  }
  if (lapComplete == 1) {
    start.state = 1;
    for (int i = 0; i < signs.count; ++i) {
      signs.data[i].state = 0;
      if (std::size_t(i) < gates.size()) gates[std::size_t(i)].lastSide = 0;
    }
    // Set again because the loop above has cleared the state of the start sign along with the
    // others.
    start.state = 1;
    lastPassedGate = -1;
    // Adds a full tank and cuts it at 100, so a tank that held 30 ends at 100, not 130.
    gPlayerCar.turboFuel = std::fmin(gPlayerCar.turboFuel + 100.0f, 100.0f);
    gGoalState.saidFuelEmpty = gGoalState.saidFuelLow = 0;
    for (int i = 0; i < extraSigns.count; ++i) {
      cMissionSign& x = extraSigns.data[i];
      x.state = 0;
      x.value = extraRespawn;
      Show(x.cell, true);
      Show(x.glow, true);
    }
    // Laps finished before this one. In a race of 3 laps, 0 announces lap 2, 1 announces the last
    // lap, and 2 shows nothing because the race ends below.
    const int done = racerLaps[0];
    char text[128] = {};
    if (done < laps - 2) {
      std::snprintf(text, sizeof text, "%s %ld", GetText(kTextLap), long(done + 2));
      if (done + 1 < 6) PlaySpeech(613 + done);
    } else if (done == laps - 2) {
      std::snprintf(text, sizeof text, "%s", GetText(kTextLastLap));
      PlaySpeech(617);
    }
    if (text[0] != '\0') cBigMessage::Show(text, 1.0f, 1);
    // The search for the nearest aid does not wrap round the end of its list, so at the line it
    // has to be set back to the beginning.
    aidCell = 0;
    lapComplete = 0;
    ++racerLaps[0];
    if (racerLaps[0] == laps) {
      flags |= kMfByMissionLogic;
      result = kRaceOver;
    } else {
      result = kRaceLapDone;
    }
    lineSide[0] = 0;
  }
  // The enemies' laps.
  for (int i = 1; i <= enemyCount && i < 7 && std::size_t(i - 1) < gEnemyCars.size(); ++i) {
    cEnemyCar& racer = *gEnemyCars[std::size_t(i - 1)];
    if (racer.cell == nullptr) continue;
    const cVector e = racer.cell->Position().Minus(startPosition);
    if (LengthSquared(e) >= kGateReach * kGateReach) {
      lineSide[i] = 0;
      continue;
    }
    const int s = int(std::lround(DotProduct(e, gKIStartGate.normal)));
    // The ranking point runs up to 100 m ahead of its racer, five points of a
    // path as dense as 20 m: the start's own value is not yet a lap's way.
    if (s > 0 && lineSide[i] < 0 && racerProgress[i] - startProgress[i] > 500.0f) {
      ++racerLaps[i];
      racer.lastGate = 0;
      if (racerLaps[i] == laps) racer.state = kStateEnemyFinished;
      lineSide[i] = 0;
    } else {
      lineSide[i] = s;
    }
  }
  // The order matters: progress needs the new lap counts, the places need the progress, and the
  // final places are copied from the live ones.
  RankProgress();
  // A player who has lost falls behind the racers with positive progress. Too many missed gates
  // are covered as well, since kMfLostMissedGates contains the kMfLostMissedDoor bit.
  if (result == kRaceOver && (flags & (kMfLostMissedDoor | kMfLostDamage | kMfLostCops))) racerProgress[0] = 0;
  Places();
  // Fixed once; the calls that go on after the race no longer change it.
  if ((flags & kMfByMissionLogic) && finalPlaces[0] == -1) finalPlaces[0] = livePlaces[0];
  for (int i = 1; i <= enemyCount && i < 7 && std::size_t(i - 1) < gEnemyCars.size(); ++i) {
    if (gEnemyCars[std::size_t(i - 1)]->state != kStateEnemyFinished || finalPlaces[i] != -1) continue;
    finalPlaces[i] = livePlaces[i];
    if (finalPlaces[i] == 1) flags |= kMfLostEnemyFirst;
  }
  Taunts();
  // Copied after Taunts, which compares the two arrays to see who has overtaken whom.
  for (int r = 0; r < 7; ++r) previousPlaces[r] = livePlaces[r];
  return result;
}

void cCheckpointMission::RankProgress() {
  if (rankingPath == nullptr) return;
  const cVector player = PlayerPosition();
  cPathPoint*& q = rankingPoint[0];
  racerProgress[0] = Advance(q, player, racerLaps[0], progressBonus[0], nullptr);
  // A player away from his ranking point and nearer to the one before it than to the one after
  // ranks one point lower, 1100.5 instead of 1200.5. The progress is worked out anew each time, so
  // the deduction does not add up.
  if (q != nullptr && Horizontal(player, q->position) > kGateReach && q->previous != nullptr && q->next != nullptr &&
      Horizontal(player, q->previous->position) < Horizontal(player, q->next->position))
    racerProgress[0] -= kPointUnits;
  for (int i = 1; i <= enemyCount && i < 7 && std::size_t(i - 1) < gEnemyCars.size(); ++i) {
    cEnemyCar& racer = *gEnemyCars[std::size_t(i - 1)];
    if (racer.cell == nullptr) continue;
    racerProgress[i] =
        Advance(rankingPoint[i], racer.cell->Position(), racerLaps[i], progressBonus[i], &racer.rankingFraction);
    racer.rankingPoint = rankingPoint[i];
  }
}

void cCheckpointMission::Places() {
  const int racers = std::min(enemyCount, kMaxRaceEnemies) + 1;
  bool placed[7] = {};
  for (int place = 1; place <= racers; ++place) {
    int best = -1;
    for (int r = 0; r < racers; ++r) {
      // A racer at -10000 or less gets no new place and keeps the old value.
      if (placed[r] || racerProgress[r] <= -10000.0f) continue;
      // Strictly greater, so equal progress goes to the lower slot and the player wins a tie.
      if (best == -1 || racerProgress[r] > racerProgress[best]) best = r;
    }
    if (best == -1) break;
    placed[best] = true;
    livePlaces[best] = place;
    if (best > 0 && std::size_t(best - 1) < gEnemyCars.size()) gEnemyCars[std::size_t(best - 1)]->racePlace = place;
  }
}

void cCheckpointMission::Taunts() {
  if (cRadioMessage::IsShown() || gConfig.enemySpeech == 0 || enemySpeech == 0 || phase != 6) return;
  // Only a roll above 70 goes on. A change of place is seen in a single update and is lost when
  // the roll fails, while a bump waits in gLastHitCar for a later one.
  if (RandomInt(0, 100) <= 70 || previousPlaces[0] == -1) return;
  if (livePlaces[0] != previousPlaces[0]) {
    for (int i = 1; i <= enemyCount && i <= kMaxRaceEnemies; ++i) {
      // Looks for the racer who now holds the player's former place. If the player moves from 3 to
      // 2, the racer now third complains of being overtaken; from 2 to 3, the racer now second
      // boasts.
      if (livePlaces[i] != previousPlaces[0]) continue;
      const int d = enemyDefinition[i - 1];
      if (d >= 0 && d < gTextTable.enemyDefinitions.count) {
        const EnemyDefinition& def = gTextTable.enemyDefinitions.data[d];
        const int number = RandomOf(livePlaces[0] < previousPlaces[0] ? def.isOvertaken : def.hasOvertaken);
        if (number >= 0) cRadioMessage::Show(number, &enemyHeads[i], 0);
      }
      break;
    }
  }
  if (gLastHitCar == nullptr) return;
  for (int i = 1; i <= enemyCount && i <= kMaxRaceEnemies && std::size_t(i - 1) < gEnemyCars.size(); ++i) {
    if (reinterpret_cast<cGameCell*>(gEnemyCars[std::size_t(i - 1)]->cell) != gLastHitCar) continue;
    const int d = enemyDefinition[i - 1];
    if (d < 0 || d >= gTextTable.enemyDefinitions.count) continue;
    const int number = RandomOf(gTextTable.enemyDefinitions.data[d].bump);
    if (number >= 0) cRadioMessage::Show(number, &enemyHeads[i], 0);
    // Cleared even when the definition has no bump line, so that one hit is answered at most once.
    gLastHitCar = nullptr;
    return;
  }
}

void cCheckpointMission::ShowNextSigns(float, int start, int nextTarget) {
  for (int i = 0; i < signs.count; ++i) {
    cMissionSign& s = signs.data[i];
    if (s.kind != kSignStart && s.kind != kSignCheckpoint) continue;
    // All race signs are hidden first; the end of the method shows just those that matter for the
    // current target.
    Show(s.cell, false);
    Show(s.glow, false);
  }
  wrongWay = 0;
  const int aids = drivingAidCells.cells.count;
  if (hasDrivingAidPath && aids > 0) {
    const cVector view = gCameraMatrix.t;
    int best = -1;
    float bestScore = 0;
    for (int i = 0; i < aids; ++i) {
      const cGameCell& c = drivingAidCells.cells[i];
      if (Hidden(&c)) continue;
      // Distance alone could jump to another stretch where the track passes close to itself, so
      // aids far along the list from the last one are penalised: ten steps add 2.5e10, as much as
      // 158 m of distance.
      const float score = LengthSquared(c.Position().Minus(view)) + kAidDistanceWeight * float(std::abs(i - aidCell));
      if (best == -1 || score < bestScore) {
        best = i;
        bestScore = score;
      }
    }
    if (best >= 0) {
      aidCell = best;
      // The arrow aims ahead of the car and wraps round the end of the list: of 100 aids, number
      // 95 leads to number 7.
      const cVector aimed = drivingAidCells.cells[(best + kAidLookAhead) % aids].Position();
      AimArrow(aimed);
      if (phase == 6 && LengthSquared(drivingAidCells.cells[best].Position().Minus(view)) < kWrongWayReach &&
          PlayerCell() != nullptr) {
        cVector to = aimed.Minus(PlayerPosition());
        if (LengthSquared(to) > 0) to.Normalize();
        const cMatrix r = PlayerCell()->GetRotation();
        const cVector heading{-r.m[2], -r.m[5], -r.m[8]};
        // Both vectors have length 1, so this means the car points more than about 134 degrees
        // away from the aimed aid. If that aid lies exactly at the player the product is 0 and
        // nothing is reported.
        if (DotProduct(to, heading) < -0.7f) wrongWay = 1;
      }
    }
  }
  int numbers[3];
  if (nextTarget < 0 || nextTarget >= signs.count) {
    ArrowColour(0xFFFF00u);
    if (start >= 0 && start < signs.count) {
      if (!hasDrivingAidPath && signs.data[start].cell != nullptr) AimArrow(signs.data[start].cell->Position());
      Show(signs.data[start].glow, true);
    }
    numbers[0] = highestCheckpoint;
    numbers[1] = kStartSignNumber;
    // On the last lap no gate follows the start line, so a number that matches no sign takes the
    // place of gate 0.
    numbers[2] = racerLaps[0] == laps - 1 ? 0 : kNoSign;
  } else {
    cMissionSign& target = signs.data[nextTarget];
    ArrowColour(0x00FF00u);
    if (!hasDrivingAidPath && target.cell != nullptr) AimArrow(target.cell->Position());
    Show(target.glow, true);
    const int n = target.cell != nullptr ? target.cell->Nr : 0;
    // The start sign closes the ring at both ends. With 7 as the highest number, target 0 shows
    // the start, 0 and 1, and target 7 shows 6, 7 and the start.
    numbers[0] = n - 1 < 0 ? kStartSignNumber : n - 1;
    numbers[1] = n;
    numbers[2] = n + 1 > highestCheckpoint ? kStartSignNumber : n + 1;
  }
  for (int i = 0; i < signs.count; ++i) {
    cMissionSign& s = signs.data[i];
    if ((s.kind != kSignStart && s.kind != kSignCheckpoint) || s.cell == nullptr) continue;
    for (int k : numbers)
      if (s.cell->Nr == k) Show(s.cell, true);
  }
}

void cCheckpointMission::Run(float dt) {
  clock += dt;
  const int r = UpdateRace();
  if (r == kRaceLapDone) {
    gatesPassedInLap = 0;
    gTargetSign = FindSign(kSignCheckpoint, 0);
    RingFlash(*this, gTargetSign);
    EndDrivingAidRecording();
  } else if (r == kRaceGateTaken) {
    gSignalSounds[kCheckBeep].Play(0, 0);
    ++gatesPassedInLap;
    const int last = lastPassedGate >= 0 ? signs.data[lastPassedGate].cell->Nr : -1;
    gTargetSign = FindSign(kSignCheckpoint, last + 1);
    if (gatesPassedInLap == checkpointCount) {
      // With all gates of the lap taken there is no target, which makes ShowNextSigns point to the
      // start line.
      gTargetSign = -1;
      RingFlash(*this, startSign);
    } else {
      RingFlash(*this, gTargetSign);
    }
  } else if (r == kRaceOver) {
    EndMission(kEndRaceFinished);
    return;
  }
  // A request ends the race at once with a set place: entry 0 gives the player first place, entry
  // 1 second. It is cleared as it is served.
  for (int k = 0; k < 2; ++k) {
    if (gMissionEndRequests[k] == 0) continue;
    gMissionEndRequests[k] = 0;
    livePlaces[0] = finalPlaces[0] = k + 1;
    EndMission(kEndRaceFinished);
    return;
  }
  ShowNextSigns(dt, startSign, gTargetSign);
}

void cCheckpointMission::ComputeAlways(float) {
  if (phase >= 0 && phase <= 2) {
    // The result is dropped, so these calls keep places and sides current but cannot end the
    // mission. Before the start the enemies' bodies are then held still.
    UpdateRace();
    for (auto& racer : gEnemyCars)
      if (racer->body >= 0) TAMotion_StopBody(racer->body);
  } else if (phase == 9 || phase == 10) {
    UpdateRace();
  }
}

// Only a real podium place counts: -1 is a racer not yet ranked.
void cCheckpointMission::SetResult() {
  if (finalPlaces[0] < 1 || finalPlaces[0] > 3) return;
  Game.resultValue = 0;
  // RankingScreen looks for this bit to decide whether the trophy is shown.
  if (gMenuResult == kMenuResultChampionship) Game.resultBits = kResultRanking;
}

void cCheckpointMission::DrawMapMarkers(int mode, int x, int y) {
  const std::uint32_t alpha = Game.fadeColour & 0xFF000000u;
  const float ox = float(x), oy = float(y);
  if (hasDrivingAidPath)
    for (int i = 0; i < drivingAidCells.cells.count; i += 2) {
      const cGameCell& c = drivingAidCells.cells[i];
      if (!Hidden(&c)) Game.DrawMapBlip(0, mode, c.Position(), ox, oy, alpha | 0x00E000u, 3.0f, 0, 1);
    }
  for (auto& racer : gEnemyCars)
    if (racer->cell != nullptr) Game.DrawMapBlip(0, mode, racer->cell->Position(), ox, oy, alpha | 0xFF0000u, 6.0f, 0, 1);
  for (int i = 0; i < signs.count; ++i) {
    const cMissionSign& s = signs.data[i];
    if (s.cell == nullptr) continue;
    if (s.kind == kSignCheckpoint)
      Game.DrawMapBlip(0, mode, s.cell->Position(), ox, oy, alpha | 0x00FF00u, 5.0f, 0, 1);
    else if (s.kind == kSignStart)
      Game.DrawMapBlip(0, mode, s.cell->Position(), ox, oy, alpha | 0xFFFF00u, 7.0f, 0, 1);
  }
}
