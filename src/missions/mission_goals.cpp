// What every mission type shares while it runs: alarm signs, collect boxes
// and their bonus packets, the extras, the shield and anticop timers, the
// warning speech and the cop detector; and the mission's cop cars.
#include <cmath>
#include <cstdio>

#include "base/input.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/timer.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/speech.h"
#include "missions/campaign.h"
#include "missions/mission.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "physics/tamotion.h"
#include "platform/win32/messagebox.h"
#include "vehicles/cops.h"
#include "vehicles/level_population.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/effect_lists.h"
#include "world/game.h"

// AddCopCar appends here. An entry keeps the address of its cell in the level's car pool, so that
// cell must stay where it is, and its record may be negative, which has to be checked before any
// KI call.
cGrowArray<cMissionCop> gCopCars;
// The number of an entry is its percentage share of gNofCopCars, and the shares should add up to
// 100.
cGrowArray<CopCarName> gCopCarNames;
std::int32_t gNofCopCars = 0;
std::int32_t gMaxActiveCops = 0;
float gCopSpeed = 1.0f;

namespace {

// AddCopCar gives this state to cars with path kind -1, and the cop detector marks cops in this
// state only.
constexpr std::int32_t kCopStateParked = 33;
constexpr std::int32_t kCopStatePatrol = 10;
constexpr int kFocusSectors = 25;

cGameCell* PlayerCell() { return Game.level.playerCell; }

float PlayerDamage() { return PlayerCell() != nullptr ? PlayerCell()->damage : 0.0f; }

cVector PlayerPosition() { return PlayerCell() != nullptr ? PlayerCell()->Position() : cVector{}; }

// Compares squares to save the root. With radius 10 and factor 2, a point 19 away is inside and
// one exactly 20 away is not.
bool Within(const cVector& a, const cGameCell& cell, float factor) {
  const float r = cell.radius * factor;
  return LengthSquared(a.Minus(cell.Position())) < r * r;
}

int ObjectKind(const cGameCell& c) { return c.typeRecord != nullptr && c.type != -1 ? c.typeRecord->behaviour : -1; }

// An index outside the definition table means silence. Any kind other than turbo, repair or shield
// gets the anticop text.
void ExtraMessage(const cMission& m, int kind) {
  if (m.extraIndex < 0 || m.extraIndex >= kMaxExtraDefinitions) return;
  const ExtraDefinition& e = gTextTable.extraDefinitions[m.extraIndex];
  const std::int32_t text = kind == kSignTurbo    ? e.turboText
                            : kind == kSignRepair ? e.repairText
                            : kind == kSignShield ? e.shieldText
                                                  : e.anticopText;
  if (m.extraHeadPtr != nullptr)
    cRadioMessage::Show(text, m.extraHeadPtr, 1);
  else
    PlaySpeech(text);
}

void ShowCells(cMissionSign& s, bool shown) {
  for (cGameCell* c : {s.cell, s.glow}) {
    if (c == nullptr) continue;
    if (shown)
      c->flags &= ~kCellHidden;
    else
      c->flags |= kCellHidden;
  }
}

// A hidden glow means the alarm is still on. Driving within twice the sign's radius swaps the two
// cells, which is the same condition CheckAlarms tests later.
void Alarms(cMission& m) {
  const cVector player = PlayerPosition();
  for (int i = 0; i < m.signs.count; ++i) {
    cMissionSign& s = m.signs.data[i];
    if (s.kind != kSignAlarm || s.glow == nullptr || (s.glow->flags & kCellHidden) == 0) continue;
    cColor colour;
    colour.Set(255, 160, 0, std::uint8_t(PingPong(128.0f, 255.0f, 180.0f)));
    cVector at = s.cell->Position();
    at.y += 470.0f;
    g2DStuff.AddZoomSprite(9, at, 2500.0f, 2500.0f, colour, 0, 0);
    if (Within(player, *s.cell, 2.0f)) {
      s.glow->flags &= ~kCellHidden;
      s.cell->flags |= kCellHidden;
      gSignalSounds[kAlarmDeactivate].Play(0, 0);
    }
  }
}

// The boxes found in the packet's two cities.
int BoxesFoundIn(const BonusPacketRecord& packet) {
  int n = 0;
  for (int b = 0; b < kCollectorBoxes; ++b) {
    const int city = gPlayerStatus.collectorBoxes[b];
    // A box stores the number of the city it was found in, 0 while unfound and -1 if the city was
    // unknown, so only positive values count.
    if (city > 0 && (city == packet.city1 || city == packet.city2)) ++n;
  }
  return n;
}

// Runs each frame until gAllBoxesCollected is set. The savegame, not the cell's hidden flag,
// decides whether a box is still open.
void CollectBoxes() {
  if (gAllBoxesCollected != 0) return;
  cLevel& level = Game.level;
  const cVector player = PlayerPosition();
  bool paid = false;
  bool anyLeft = false;
  for (int i = 0; i < level.cells.cells.count; ++i) {
    cGameCell& cell = level.cells.cells[i];
    // Nr indexes the savegame's box table, hence the range check before any access.
    if (ObjectKind(cell) != kBehaviourCollectBox || cell.Nr < 0 || cell.Nr >= kCollectorBoxes) continue;
    if (gPlayerStatus.collectorBoxes[cell.Nr] != 0) continue;
    if (!Within(player, cell, 1.0f)) {
      anyLeft = true;
      continue;
    }
    cell.flags |= kCellHidden;
    gSignalSounds[kExtraCollect].Play(0, 0);
    AddBoxMarker(cell.node.centre[0], cell.node.centre[1], cell.node.centre[2], cell.node.half_extents[0],
                 cell.node.half_extents[1], cell.node.half_extents[2], 1.0f);
    int city = FindCityNumber(Game.currentCity);
    if (city == 0) {
      ErrorDialog("BonusBox: wrong City");
      // Storing 0 would leave the box collectable again. -1 marks it as taken while keeping it out
      // of every packet count.
      city = -1;
    }
    gPlayerStatus.collectorBoxes[cell.Nr] = std::int8_t(city);
    gPlayerStatus.Save();
    for (int p = 0; p < gLevelBonusPackets.count; ++p) {
      const BonusPacketRecord& packet = gLevelBonusPackets.data[p];
      if (city <= 0 || (packet.city1 != city && packet.city2 != city)) continue;
      // The count must match exactly, so a packet pays once: with a packetNumber of 10 the tenth
      // box pays, and an eleventh makes 11 and does not.
      if (BoxesFoundIn(packet) != packet.packetNumber || packet.goalKind != kGoalCar) continue;
      StopAllSpeech();
      cBigMessage::Show(GetText(9025), 5.0f, 0);
      PlaySpeech(9025);
      if (const CarSettings* car = CarSettingsAt(packet.goalIndex)) gPlayerStatus.AddCar(car->id, 0);
      paid = true;
    }
    if (!paid) PlaySpeech(604);
    // One box a frame: the city message waits for the next.
    return;
  }
  // Reached only when no box was picked up in this pass. A level without open boxes therefore
  // counts as complete at once.
  if (anyLeft) return;
  gAllBoxesCollected = 1;
  if (!paid) {
    StopAllSpeech();
    cBigMessage::Show(GetText(9024), 5.0f, 0);
    PlaySpeech(9024);
  }
  gPlayerStatus.SetCityComplete(Game.currentCity);
  gPlayerStatus.Save();
}

// State 1 means taken: value then counts down the seconds until the extra shows again. Signs in
// any other state can be picked up.
void Extras(cMission& m, float dt) {
  const cVector player = PlayerPosition();
  for (int i = 0; i < m.extraSigns.count; ++i) {
    cMissionSign& s = m.extraSigns.data[i];
    if (s.glow != nullptr) {
      cMatrix r = s.glow->GetRotation();
      r.RotateY(dt);
      s.glow->SetRotation(r);
    }
    if (s.state == 1) {
      // With a respawn time of 0 the countdown never starts, so the extra stays hidden once taken.
      if (s.value > 0.0f) {
        s.value -= dt;
        if (s.value <= 0.0f) {
          s.value = 0.0f;
          s.state = 0;
          ShowCells(s, true);
        }
      }
      continue;
    }
    if (s.cell == nullptr || !Within(player, *s.cell, 1.0f)) continue;
    switch (s.kind) {
      case kSignTurbo:
        // This continue belongs to the for loop, so a full tank leaves the extra lying there, with
        // no sound and no respawn wait. Repair does the same for an undamaged car.
        if (gPlayerCar.turboFuel >= 100.0f) continue;
        gPlayerCar.turboFuel = gPlayerCar.turboFuel + 100.0f > 100.0f ? 100.0f : gPlayerCar.turboFuel + 100.0f;
        // Clearing the latches lets WarningSpeech speak again when the refilled tank runs low.
        gGoalState.saidFuelEmpty = gGoalState.saidFuelLow = 0;
        break;
      case kSignRepair:
        if (PlayerCell() == nullptr || PlayerCell()->damage == 0.0f) continue;
        PlayerCell()->damage = 0.0f;
        gGoalState.saidDamage = 0;
        break;
      case kSignShield:
        // The time is set, not added: a second shield taken with 4 seconds left gives 15, not 19.
        gGoalState.shieldTimer = 15.0f;
        gGoalState.saidShieldEnding = gGoalState.saidShieldEnded = 0;
        break;
      case kSignAnticop:
        gGoalState.anticopTimer = 15.0f;
        break;
      default:
        continue;
    }
    gSignalSounds[kExtraCollect].Play(0, 0);
    ExtraMessage(m, s.kind);
    s.state = 1;
    s.value = m.extraRespawn;
    ShowCells(s, false);
  }
}

// The fuel latches keep each warning to one playing per tank, until Extras clears them after a
// turbo pickup.
void WarningSpeech() {
  const float fuel = gPlayerCar.turboFuel;
  if (fuel == 0.0f && !gGoalState.saidFuelEmpty) {
    PlaySpeech(605);
    gGoalState.saidFuelEmpty = 1;
  }
  if (fuel < 20.0f && !gGoalState.saidFuelLow) {
    PlaySpeech(606);
    gGoalState.saidFuelLow = 1;
  }
  const float damage = PlayerDamage();
  // Reacts to a single hard hit on an already battered car: going from 11000 to 11800 speaks, from
  // 10000 to 11000 does not.
  if (damage - gGoalState.lastDamage > 750.0f && !cRadioMessage::IsBusy() && damage > 11250.0f) PlaySpeech(609);
  // Updated on every call, so slow wear never adds up to a jump.
  gGoalState.lastDamage = damage;
  if (!gGoalState.saidDamage) {
    gGoalState.saidDamage = 1;
    if (damage / kWreckDamage > 0.9f) PlaySpeech(610);
  }
}

// Scans once a second rather than every frame, and only with bit 0x200 set in gExtrasMask. The two
// race types are left out.
void CopDetector(cMission& m, float dt) {
  if (m.type == kMissionCheckpointRace || m.type == kMissionMultiplayerRace) return;
  if ((gExtrasMask & 0x200) == 0) return;
  gGoalState.copDetectorTimer += dt;
  if (gGoalState.copDetectorTimer < 1.0f) return;
  gGoalState.copDetectorTimer = 0.0f;
  const cVector player = PlayerPosition();
  for (int i = 0; i < gCopCars.count; ++i) {
    cMissionCop& cop = gCopCars.data[i];
    // The KI record holds the live state. The stored copy serves only cops that have no record.
    const int state = cop.record >= 0 ? KI_CopState(cop.record) : cop.state;
    if (state != kCopStateParked || cop.cell == nullptr) continue;
    // 4e10 is 200000 squared, so cops closer than 200000 units are marked.
    if (LengthSquared(cop.cell->Position().Minus(player)) < 4e10f)
      AddRingFlash(reinterpret_cast<const cVector*>(cop.cell->GetPosition()), cop.cell, 1);
  }
}

}  // namespace

// gTrafficEvade follows the shield timer. On the call where the timer runs out it is still 1, and
// the next call clears it.
void cMission::StepTimers(float dt) {
  MissionGoalState& g = gGoalState;
  if (g.shieldTimer <= 0.0f) gTrafficEvade = 0;
  if (g.shieldTimer > 0.0f) {
    gTrafficEvade = 1;
    g.shieldTimer -= dt;
    if (g.shieldTimer < 5.0f && !g.saidShieldEnding) {
      PlaySpeech(608);
      g.saidShieldEnding = 1;
    }
    if (g.shieldTimer <= 0.0f) {
      g.shieldTimer = 0.0f;
      if (!g.saidShieldEnded) {
        PlaySpeech(607);
        g.saidShieldEnded = 1;
      }
    }
  }
  // Clamped at 0, because CheckAntiCopArea takes any positive value as protection.
  if (g.anticopTimer > 0.0f) {
    g.anticopTimer -= dt;
    if (g.anticopTimer < 0.0f) g.anticopTimer = 0.0f;
  }
}

// Extras runs before WarningSpeech, so the warnings see the tank and damage as they are after a
// pickup.
void cMission::SharedGoals(float dt) {
  Alarms(*this);
  CollectBoxes();
  Extras(*this, dt);
  WarningSpeech();
  if (cRadioMessage::IsShown() && IsActionPressed()) cRadioMessage::Hide(0);
  CopDetector(*this, dt);
}

// Returns 1 once no alarm is on. The first one still on settles the result as 0, whether or not
// the message can be shown.
int cMission::CheckAlarms() {
  for (int i = 0; i < signs.count; ++i) {
    const cMissionSign& s = signs.data[i];
    if (s.kind != kSignAlarm || s.glow == nullptr || (s.glow->flags & kCellHidden) == 0) continue;
    if ((flags & kMfGoalDeactivateAlarm) == 0 && !cRadioMessage::IsShown())
      cRadioMessage::Show(alarmText, &descriptionHead, 0);
    return 0;
  }
  return 1;
}

// Returns 0 only while the player is inside an area with the cop alarm raised and no anticop time
// left. The first area that contains the player decides.
int cMission::CheckAntiCopArea() {
  const cVector player = PlayerPosition();
  for (int i = 0; i < goalCells.cells.count; ++i) {
    const cGameCell& c = goalCells.cells[i];
    if (ObjectKind(c) != kBehaviourDetectSphereAntiCopArea) continue;
    // Trigger radii of goal cells are stored squared.
    if (LengthSquared(player.Minus(c.Position())) >= c.radius) continue;
    if (gGoalState.anticopTimer > 0.0f || gPlayerCarWorld.copAlarm == 0) return 1;
    if (cRadioMessage::IsShown()) return 0;
    cRadioMessage::Show(antiCopText, &descriptionHead, 0);
    return 0;
  }
  return 1;
}

// Gives the first match in list order, not the nearest, or null. The pointer leads into goalCells,
// which keeps ownership.
cGameCell* cMission::FindGoalCellNear(const cVector& pos, int kind) {
  for (int i = 0; i < goalCells.cells.count; ++i) {
    cGameCell& c = goalCells.cells[i];
    if (ObjectKind(c) == kind && LengthSquared(pos.Minus(c.Position())) < c.radius) return &c;
  }
  return nullptr;
}

int AddMissionCops() {
  if (Game.level.ini.TrafficCar.count == 0 || gCopCarNames.count == 0) return 0;
  int sum = 0;
  for (int i = 0; i < gCopCarNames.count; ++i) sum += gCopCarNames.data[i].number;
  // Only a notice: the cars are still placed with the shares as given.
  if (sum != 100) win32::MessageBox(nullptr, "Summe cop spread percent ist nicht 100%!", "FEHLER", 0);
  int made = 0;
  for (int i = 0; i < gCopCarNames.count; ++i) {
    const CopCarName entry = gCopCarNames.data[i];
    // The division drops the remainder for each entry: two entries of 50 with 5 cars give 250 /
    // 100 = 2 each, so 4 cars in all.
    const long n = std::lround(double(entry.number) * double(gNofCopCars)) / 100;
    for (long k = 0; k < n; ++k)
      if (AddCopCar(entry.name, &gIdentityMatrix, kPathKindTraffic) >= 0) ++made;
  }
  return made;
}

// Path kind -1 parks the cop at the given matrix. Any other kind makes it a patrol car, which is
// moved to a random waypoint of that kind if one is found. Returns the physics body, or -1 when no
// car could be added.
int AddCopCar(const char* model, const cMatrix* matrix, int pathKind) {
  cLevel& level = Game.level;
  const cCarCell* found = level.carModels.CellByTypeName(model);
  if (found == nullptr) return -1;
  if (level.cars.cells.count + 1 >= kMaxCarCellsForTraffic) {
    ErrorDialog("Warning Maximum of %ld Cars reached", long(kMaxCarCellsForTraffic));
    return -1;
  }
  cCarCell* cell = level.cars.cells.PushBlank();
  if (cell == nullptr) return -1;
  *cell = *found;
  // The copy brought along the model's link, which would tie this car into the model's list.
  cell->next = nullptr;
  if (matrix != nullptr) cell->SetMatrix(*matrix);
  // Read after the optional SetMatrix, so the body starts where the cell stands.
  const cMatrix m = cell->GetMatrix();
  const int body = TAMotion_CreateBody(cell, m, found->TypeName() != nullptr ? found->TypeName() : found->name, -1);
  cMissionCop cop;
  cop.cell = cell;
  cop.body = body;
  cop.pathKind = pathKind;
  cell->body = body;
  cell->flags |= kCellHasBody;
  if (pathKind == -1) {
    cop.state = kCopStateParked;
    cop.record = KI_AddCopCar(cell, kCopStateParked, gCopSpeed, -1);
    cell->flags &= ~kCellHidden;
    if (body >= 0) {
      // Parked and patrolling cars get exactly opposite settings of these three body flags.
      TAMotion_ClearFlags(body, 0x1);
      TAMotion_SetFlags(body, 0x20 | 0x40);
    }
  } else {
    cop.state = kCopStatePatrol;
    cop.record = KI_AddCopCar(cell, kCopStatePatrol, gCopSpeed, pathKind);
    // A random waypoint of the kind in the first of the focus sectors that has one.
    int g = crt::rand() % 9;
    for (int tries = 0; tries < kFocusSectors - 1; ++tries) {
      int x = 0, z = 0;
      TAMotion_GetFocusSector(g, x, z);
      const int count = KI_GetSectorWaypointCount(x, z, pathKind);
      // Besides skipping empty sectors, this keeps the modulo below from dividing by zero.
      if (count > 0) {
        if (cop.record >= 0) KI_PlaceCopOnWaypoint(cop.record, x, z, pathKind, crt::rand() % count);
        break;
      }
      g = g >= kFocusSectors - 1 ? 1 : g + 1;
    }
    cell->flags &= ~kCellHidden;
    if (body >= 0) {
      TAMotion_SetFlags(body, 0x1);
      TAMotion_ClearFlags(body, 0x20 | 0x40);
    }
  }
  // Links the cell back to its KI record.
  cell->Nr = cop.record;
  if (body >= 0) TAMotion_ClearFlags(body, 0x80);
  gCopCars.Push(cop);
  return body;
}

// Writes both copies of the state, since the cop detector prefers the KI record and falls back on
// the stored one.
void SetCopState(int state) {
  for (int i = 0; i < gCopCars.count; ++i) {
    gCopCars.data[i].state = state;
    if (gCopCars.data[i].record >= 0) KI_SetCopState(gCopCars.data[i].record, state);
  }
}

void AddCopReplaceCars(cMission& mission) {
  for (int i = 0; i < mission.signs.count; ++i) {
    const cMissionSign& s = mission.signs.data[i];
    if (s.kind != kSignCopReplace || s.cell == nullptr) continue;
    const cMatrix m = s.cell->GetMatrix();
    // Path kind -1 parks the car exactly where the sign stands, and the model is an even draw
    // between two.
    AddCopCar(crt::rand() % 2 == 0 ? "traffic_cop2" : "traffic_cop1", &m, -1);
  }
}
