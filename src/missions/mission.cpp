// The mission object's life: finding its file, InitMission with its chains
// of sub-missions, the detail thinning, and ExitMission.
#include "missions/mission.h"

#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/timer.h"
#include "core/utils.h"
#include "media/level_sounds.h"
#include "media/speech.h"
#include "missions/campaign.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "vehicles/steer_tools.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/game_camera.h"
#include "vehicles/level_population.h"
#include "vehicles/player_car.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/level_compute.h"

// Builds a mission from its file and takes it down again, together with the level state tied to
// it. InitMission reads the file, creates one mission object or a chain of them, then runs Init on
// the first and prepares the level around it. The globals below are shared: gMission is the
// current object and, in a chain, also one of gSubMissions. ExitMission must run between two
// successful InitMission calls, because InitMission zeroes the chain counters without freeing
// anything. A failure while objects are built goes through FailStart, which leaves gMission null.
cMission* gMission = nullptr;
cMission* gSubMissions[kMaxSubMissions] = {};
// Zero means a single mission owned through gMission; above zero, gSubMissions owns the objects
// and gMission only points at one of them.
std::int32_t gSubMissionCount = 0;
std::int32_t gSubMissionIndex = 0;
// In a chain this stays the path of the TriggerMission file; the entries' own paths are local to
// LoadChainEntry.
char gMissionFilePath[260] = {};
// In seconds; stays -1 unless a chain file gives a readable TimeLimit.
float gChainTimeLimit = -1.0f;
char gMissionCDTrack[128] = {};
std::int32_t gTargetSign = -1;
std::int32_t gMissionRunningValue = 0;
std::int32_t gAllBoxesCollected = 1;
std::int32_t gCollectBoxCount = 0;
MissionGoalState gGoalState;
std::int32_t gMissionEndRequests[2] = {};

namespace {

// One reader per chain entry, kept filled until ReleaseMissions or FailStart. A single mission
// uses InitMission's local reader instead.
cParseText gMissionReaders[kMaxSubMissions];
std::int32_t gMissionReaderCount = 0;

// Indexed by MissionType, so the order must match the enum: MissionTypeByName returns the position
// of the match as the type.
const char* const kTypeNames[kMissionTypeCount] = {
    "FreeFlying", "CheckpointRace", "ReachDestination", "Deliver",  "Thief",
    "Chasing",    "Destruction",    "Survival",         "MultiplayerCheckpointRace"};

// Object types the detail thinning never hides.
const char* const kSparedTypes[] = {
    "Werbung01", "Werbung02", "Werbung03", "Werbung04", "Werbung05", "Werbung06", "Werbung07",
    "werbung_rotation", "werbung_china01", "werbung_china02", "tube_mc", "GrWerbung", "china_fgate",
    "eastvillage_streetlight", "china_streetlight", "italy_streetlight", "down_streetlight", "ScheibeA",
    "ScheibeA_fragment", "ScheibeB", "ScheibeB_fragment", "ScheibeC", "ScheibeC_fragment", "ScheibeD",
    "ScheibeD_fragment", "ScheibeE", "ScheibeE_fragment", "ventilator01", "ventilator02", "vent_room",
    "collectBox", "zug01", "zug02", "zug03", "zug04", "zug05", "zug06", "zug01a", "zug02a", "zug03a",
    "zug04a", "zug05a", "zug06a", "HQ"};

// Compares whole names without regard to case, so "ScheibeA" does not cover "ScheibeA_fragment",
// which needs its own entry. A cell without a type name is not spared.
bool IsSparedType(const char* name) {
  if (name == nullptr) return false;
  for (const char* spared : kSparedTypes)
    if (crt::stricmp(spared, name) == 0) return true;
  return false;
}

// In a chain every sub-mission is asked, not just the current one: the thinning runs once at the
// start, and an object that a later link needs must survive it.
bool AnyMissionUses(const cGameCell& cell) {
  if (gSubMissionCount > 0) {
    for (int i = 0; i < gSubMissionCount; ++i)
      if (gSubMissions[i] != nullptr && gSubMissions[i]->UsesLevelObject(cell)) return true;
    return false;
  }
  return gMission != nullptr && gMission->UsesLevelObject(cell) != 0;
}

void HideForDetail(cGameCell& cell) { cell.flags |= kCellHidden | kCellNoPhysics; }

// Detail 0 to 3 thins more the lower it is; any other value leaves the level whole. Detail 0 looks
// at every cell and removes all people, detail 3 looks at every fourth cell and keeps 75 percent.
// Must run after the mission objects are loaded, since AnyMissionUses asks them.
void ThinDetail(int detail) {
  static const int kStep[4] = {1, 2, 3, 4};
  static const int kPeoplePercent[4] = {0, 25, 50, 75};
  if (detail >= 4 || detail < 0) return;
  cLevel& level = Game.level;
  const int n = kStep[detail];
  // Multiplies before dividing to keep integer precision: 30 people at detail 1 give 30 * 25 / 100
  // = 7.
  level.ini.NofPeople = level.ini.NofPeople * kPeoplePercent[detail] / 100;
  for (int i = 0; i < level.cells.cells.count; i += n) {
    cGameCell& cell = level.cells.cells[i];
    if (IsSparedType(cell.TypeName()) || AnyMissionUses(cell)) continue;
    const std::uint32_t typeFlags = cell.typeRecord != nullptr && cell.type != -1 ? cell.typeRecord->flags : 0;
    const bool group = (typeFlags & 0x1) != 0;
    const bool bit1or3 = (typeFlags & 0xA) != 0;
    // The type bits 0x2 and 0x8 act in opposite ways: a group head is hidden when either is set, a
    // lone object when neither is.
    if (group ? bit1or3 : !bit1or3) HideForDetail(cell);
    if (group) {
      // A chain that loops back must not hold the thinning up.
      int guard = level.cells.cells.count;
      for (cGameCell* member = cell.next; member != nullptr && guard-- > 0; member = member->next)
        HideForDetail(*member);
    }
  }
}

// The cells of the level as loading left them; group links that pointed into
// the saved copy are moved to the same places in the live list.
void RestoreLevelCells() {
  cLevel& level = Game.level;
  cCellArray<cGameCell>& live = level.cells.cells;
  const cCellArray<cGameCell>& saved = level.cellsAtStart.cells;
  // Checked before the count is changed, because the live array is not grown here.
  if (saved.count > live.capacity) return;  // the list was never saved (no level)
  live.count = saved.count;
  const cGameCell* savedBegin = saved.data;
  const cGameCell* savedEnd = saved.data + saved.count;
  const cGameCell* liveBegin = live.data;
  const cGameCell* liveEnd = live.data + live.count;
  for (int i = 0; i < saved.count; ++i) {
    // The live link must be read before the next line overwrites it, as it may be needed again
    // below.
    cGameCell* next = live.data[i].next;
    const bool intoLive = next != nullptr && next >= liveBegin && next < liveEnd;
    live.data[i] = saved.data[i];
    cGameCell* savedNext = live.data[i].next;
    // A link to saved cell 12 becomes a link to live cell 12. If the saved link is null or lies
    // outside the copy, the previous live link is kept when it pointed into the live list.
    if (savedNext != nullptr && savedNext >= savedBegin && savedNext < savedEnd)
      live.data[i].next = live.data + (savedNext - savedBegin);
    else if (intoLive)
      live.data[i].next = next;
  }
}

// One sub-mission of a chain: its file read into the next reader, its type checked.
int LoadChainEntry(int chapter, const char* entryName, int first) {
  // The entry name is appended to the folder as written, so it must carry its own extension,
  // unlike the name given to ReadMissionFile.
  char folder[260];
  if (!MissionFolder(chapter, folder, sizeof folder)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' not found", gMissionFilePath, entryName);
    return 0;
  }
  char path[260];
  if (std::snprintf(path, sizeof path, "%s%s", folder, entryName) >= int(sizeof path)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' not found", gMissionFilePath, entryName);
    return 0;
  }
  if (gMissionReaderCount >= kMaxSubMissions) {
    ErrorDialog("InitMission:  TriggerMission %s -> more than %ld LoadMission entries", gMissionFilePath,
                long(kMaxSubMissions));
    return 0;
  }
  cParseText& reader = gMissionReaders[gMissionReaderCount];
  if (!cFile::FileExist(path, 1) || !reader.ReadFile(path, -1, 1)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' not found", gMissionFilePath, path);
    return 0;
  }
  // Counted only once the file is read, so a failed read leaves the slot unclaimed; later failures
  // leave it counted and FailStart frees its buffer.
  ++gMissionReaderCount;
  char typeName[64];
  const int found = reader.ReadScriptWinStyle("MissionParameter", 0, "MissionTyp", 0, "FreeFlying", typeName);
  if (found != 1) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' -> Couldnt find [MissionParameter] missionTyp (%ld)",
                gMissionFilePath, path, long(found));
    return 0;
  }
  const int type = MissionTypeByName(typeName);
  // Free flying, both checkpoint races and survival cannot be part of a chain.
  const bool supported = type == kMissionReachDestination || type == kMissionDeliver || type == kMissionThief ||
                         type == kMissionChasing || type == kMissionDestruction;
  cMission* mission = supported ? CreateMission(type) : nullptr;
  if (mission == nullptr) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' -> Missiontype %s not supported",
                gMissionFilePath, path, typeName);
    return 0;
  }
  // Stored before anything is loaded into it, so that FailStart finds and deletes the object if a
  // later step fails.
  gSubMissions[gSubMissionCount++] = mission;
  gMission = mission;
  if (!mission->LoadDescription(reader)) {
    ErrorDialog("InitMission: LoadDescription Error ");
    return 0;
  }
  if (!mission->Loadheads()) {
    ErrorDialog("InitMission: LoadHeads Error ");
    return 0;
  }
  if (!mission->LoadGoals3DOFile(reader)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' LoadGoals3DOFile error", gMissionFilePath, path);
    return 0;
  }
  // Only the first entry sets up the player and the cops; later entries inherit both. Cop-replace
  // cars, in contrast, are added for every entry.
  if (first && !mission->LoadPlayer(reader)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' LoadPlayer error", gMissionFilePath, path);
    return 0;
  }
  if (!mission->PreLoadData(reader)) {
    ErrorDialog("InitMission:  TriggerMission %s -> Missionfile '%s' Couldnt preload", gMissionFilePath, path);
    return 0;
  }
  if (first && !LoadCops(reader)) {
    ErrorDialog("InitMission: LoadCops Error ");
    return 0;
  }
  AddCopReplaceCars(*mission);
  return 1;
}

int BuildChain(int chapter, cParseText& chainReader) {
  char value[64];
  if (chainReader.ReadScriptWinStyle("MissionParameter", 0, "TimeLimit", 0, "1", value) == 1) {
    float m = 0, s = 0, h = 0;
    // Minutes, seconds and hundredths, where missing parts count as 0: "2:30:50" gives 120 + 30 +
    // 0.5 = 150.5 s, and a lone "2" gives 120 s.
    if (std::sscanf(value, "%f:%f:%f", &m, &s, &h) >= 1) gChainTimeLimit = m * 60.0f + s + h * 0.01f;
  }
  // Takes the LoadMission entries in file order and stops at the first index not found. Sixteen
  // entries fit; a seventeenth fails the whole start.
  for (int k = 0;; ++k) {
    char entry[64];
    if (chainReader.ReadScriptWinStyle("MissionParameter", 0, "LoadMission", k, "", entry) != 1) break;
    if (k >= kMaxSubMissions) {
      ErrorDialog("InitMission:  TriggerMission %s -> more than %ld LoadMission entries", gMissionFilePath,
                  long(kMaxSubMissions));
      return 0;
    }
    if (!LoadChainEntry(chapter, entry, k == 0)) return 0;
  }
  if (gSubMissionCount == 0) {
    ErrorDialog("InitMission:  TriggerMission %s -> no LoadMission entry", gMissionFilePath);
    return 0;
  }
  // Loading left gMission on the last entry; the chain begins with the first.
  gSubMissionIndex = 0;
  gMission = gSubMissions[0];
  return 1;
}

int LoadSingle(cParseText& reader, int type, const char* typeName) {
  cMission* mission = CreateMission(type);
  if (mission == nullptr) {
    ErrorDialog("unknown MissionType %s", typeName);
    return 0;
  }
  gMission = mission;
  if (!mission->LoadDescription(reader)) {
    ErrorDialog("InitMission: LoadDescription Error ");
    return 0;
  }
  if (!mission->Loadheads()) {
    ErrorDialog("InitMission: LoadHeads Error ");
    return 0;
  }
  // Free flying has no goals, so it needs no goals file.
  if (type != kMissionFreeFlying && !mission->LoadGoals3DOFile(reader)) {
    ErrorDialog("InitMission: LoadGoals3DOFile Error ");
    return 0;
  }
  if (!mission->LoadPlayer(reader)) return 0;
  if (!mission->PreLoadData(reader)) {
    ErrorDialog("InitMission: PreLoadData Error");
    return 0;
  }
  if (type != kMissionMultiplayerRace) {
    LoadCops(reader);
    AddCopReplaceCars(*mission);
  } else {
    // A multiplayer race runs without cops: the lists and limits are emptied so that nothing from
    // an earlier mission remains.
    gCopCars.count = 0;
    gCopCarNames.count = 0;
    gNofCopCars = 0;
    gMaxActiveCops = 0;
  }
  return 1;
}

// Frees the mission objects and readers; gMission becomes null.
void ReleaseMissions() {
  // In a chain gMission is one of the sub-missions, so deleting it as well would free it twice.
  // Each object gets Exit before its delete.
  if (gSubMissionCount > 0) {
    for (int i = 0; i < gSubMissionCount; ++i) {
      if (gSubMissions[i] == nullptr) continue;
      gSubMissions[i]->Exit();
      delete gSubMissions[i];
      gSubMissions[i] = nullptr;
    }
    gSubMissionCount = 0;
  } else if (gMission != nullptr) {
    gMission->Exit();
    delete gMission;
  }
  for (int i = 0; i < gMissionReaderCount; ++i) gMissionReaders[i].FreeBuffer();
  gMissionReaderCount = 0;
  gSubMissionIndex = 0;
  gMission = nullptr;
}

// A failed start leaves no mission: what was built is released at once.
int FailStart() {
  // Deletes without calling Exit, unlike ReleaseMissions. Objects are freed through the chain or
  // through gMission, never both.
  for (int i = 0; i < gSubMissionCount; ++i) {
    delete gSubMissions[i];
    gSubMissions[i] = nullptr;
  }
  if (gSubMissionCount == 0) delete gMission;
  gSubMissionCount = 0;
  for (int i = 0; i < gMissionReaderCount; ++i) gMissionReaders[i].FreeBuffer();
  gMissionReaderCount = 0;
  gMission = nullptr;
  // The level frame points at lists inside the mission object, so these pointers must not outlive
  // it.
  gLevelFrame.missionCells[0] = gLevelFrame.missionCells[1] = nullptr;
  gLevelFrame.missionMarkers = nullptr;
  return 0;
}

// Clears the whole goal state, so InitMission sets gGoalState.lastDamage only after this call.
void ResetPerGameValues() {
  Game.postGameFlag = 0;
  gGoalState = MissionGoalState{};
  gTrafficEvade = 0;
  gMissionEndRequests[0] = gMissionEndRequests[1] = 0;
  Game.rotatingMapState = gConfig.RotatingMapMode;
  Game.DrivingAidMode = gConfig.DrivingAidMode;
}

// Hides boxes the player already has and counts all of them. The flag starts at 1 and one
// uncollected box clears it, so a level without boxes counts as complete. Box numbers index the
// player's collectorBoxes and must be 0 to 127; another number fails the start.
int CountCollectBoxes() {
  cLevel& level = Game.level;
  gAllBoxesCollected = 1;
  gCollectBoxCount = 0;
  for (int i = 0; i < level.cells.cells.count; ++i) {
    cGameCell& cell = level.cells.cells[i];
    if (cell.typeRecord == nullptr || cell.type == -1 || cell.typeRecord->behaviour != kBehaviourCollectBox) continue;
    ++gCollectBoxCount;
    if (cell.Nr < 0 || cell.Nr > kMaxCollectBoxNumber) {
      ErrorDialog("Collect Box has illegal Number");
      return 0;
    }
    if (gPlayerStatus.collectorBoxes[cell.Nr] != 0)
      cell.flags |= kCellHidden;
    else
      gAllBoxesCollected = 0;
  }
  return 1;
}

}  // namespace

const char* MissionTypeName(int type) { return type >= 0 && type < kMissionTypeCount ? kTypeNames[type] : ""; }

int MissionTypeByName(const char* name) {
  if (name == nullptr) return -1;
  for (int t = 0; t < kMissionTypeCount; ++t)
    if (crt::stricmp(kTypeNames[t], name) == 0) return t;
  return -1;
}

// Compares squared distances, which avoids a square root. The limit itself is outside: radius 10
// with factor 1.5 gives 225, and a point exactly 15 away is not near. A sign without a cell is
// never near.
int cMissionSign::IsNear(const cVector& pos, float factor) const {
  if (cell == nullptr) return 0;
  const float radius = cell->radius * factor;
  return LengthSquared(pos.Minus(cell->Position())) < radius * radius ? 1 : 0;
}

cMission::cMission() {
  drivingAidPath.Reset();
  cameraPath.Reset();
}

// gLevelFrame may still point at goalCells, glowCells and drivingAidCells; whoever deletes the
// mission clears those pointers.
cMission::~cMission() {
  signs.Free();
  extraSigns.Free();
  goalCells.cells.Free();
  glowCells.cells.Free();
  drivingAidCells.cells.Free();
  drivingAidGlowCells.cells.Free();
  drivingAidPath.Free();
  cameraPath.Free();
}

// Returns the index of the first match, or -1. Signs without a cell are skipped, since the number
// is read from the cell.
int cMission::FindSign(int kind, int number) const {
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kind && signs.data[i].cell != nullptr && signs.data[i].cell->Nr == number) return i;
  return -1;
}

// Does not look at the cell, so the sign found may have none.
int cMission::FindSignOfKind(int kind) const {
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kind) return i;
  return -1;
}

int MissionFolder(int chapter, char* out, std::size_t size) {
  int n;
  if (chapter == -1)
    n = std::snprintf(out, size, "%sMission\\", Game.level.levelFolder);
  else if (chapter == 0)
    n = std::snprintf(out, size, "%s", InternMissionPath);
  else
    n = std::snprintf(out, size, "%sChapter%ld\\", MissionPath, long(chapter));
  // snprintf returns the length it wanted without the terminator, so a result equal to size was
  // already cut and counts as not fitting.
  return n >= 0 && std::size_t(n) < size ? 1 : 0;
}

int ReadMissionFile(cParseText& reader, int chapter, const char* name) {
  if (name == nullptr) name = "";
  char folder[260];
  int fits = MissionFolder(chapter, folder, sizeof folder);
  // A redirect replaces the chapter's folder entirely, and its own length check replaces the
  // earlier one.
  if (const RedirectRecord* r = FindMissionRedirect(name))
    fits = std::snprintf(folder, sizeof folder, "%s%s\\", MissionPath, r->to) < int(sizeof folder);
  char path[260];
  fits = fits && std::snprintf(path, sizeof path, "%s%s.scr", folder, name) < int(sizeof path);
  if (!fits) {
    ErrorDialog("InitMission: Missionfile path too long '%.200s'", name);
    return 0;
  }
  if (!cFile::FileExist(path, 1)) {
    // Tried only when no .scr file exists. The extension is equally long, so the length check
    // above covers it too.
    std::snprintf(path, sizeof path, "%s%s.scm", folder, name);
    if (!cFile::FileExist(path, 1)) {
      ErrorDialog("InitMission: Missionfile '%s' not found", path);
      return 0;
    }
  }
  // Set before reading, so the path is known even if the read fails.
  std::snprintf(gMissionFilePath, sizeof gMissionFilePath, "%s", path);
  if (!reader.ReadFile(path, -1, 1)) {
    ErrorDialog("InitMission: Readfile Error '%s'", path);
    return 0;
  }
  return 1;
}

int InitMission(int chapter, const char* name) {
  InitLevelPhysicsWorld();
  Game.level.carriedCell = nullptr;
  cParseText reader;
  if (!ReadMissionFile(reader, chapter, name)) return 0;
  char typeName[64];
  const int found = reader.ReadScriptWinStyle("MissionParameter", 0, "MissionTyp", 0, "FreeFlying", typeName);
  // The key is required: any result but 1 stops the start, despite the "FreeFlying" default.
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] missionTyp (%ld)", long(found));
    return 0;
  }
  reader.ReadScriptWinStyle("MissionParameter", 0, "CDAudioTrack", 0, "", gMissionCDTrack);
  gSubMissionIndex = 0;
  gSubMissionCount = 0;
  gMissionReaderCount = 0;
  gChainTimeLimit = -1.0f;
  gTargetSign = -1;
  gCopCars.count = 0;
  int loaded;
  if (crt::stricmp(typeName, "TriggerMission") == 0) {
    loaded = BuildChain(chapter, reader);
  } else {
    const int type = MissionTypeByName(typeName);
    if (type < 0) {
      ErrorDialog("unknown MissionType %s", typeName);
      return 0;
    }
    loaded = LoadSingle(reader, type, typeName);
  }
  // The loaders are done with the text here, and FailStart does not free this local reader.
  reader.FreeBuffer();
  if (!loaded) return FailStart();
  gPlayerCar.turboFuel = gMission->turboFuel;
  for (auto& racer : gEnemyCars) racer->stateTimer = 100.0f;
  gCamera.ResetTargetCache();
  IdleDrivingAidRecording();
  // For a chain these are the lists of its first sub-mission.
  gLevelFrame.missionCells[0] = &gMission->goalCells;
  gLevelFrame.missionCells[1] = &gMission->glowCells;
  gLevelFrame.missionMarkers = &gMission->drivingAidCells;
  if (!gMission->Init(0)) {
    FailStart();
    ErrorDialog("Couldnt Start Mission");
    return 0;
  }
  // Follows Init and precedes InitLevelPhysics, so hidden objects already carry kCellNoPhysics
  // when the level's physics is set up.
  ThinDetail(gConfig.EnviromentDetail);
  InitLevelPhysics(3);
  AddMissionCops();
  ResetPerGameValues();
  // startDamage is a percentage of kWreckDamage: 50 gives 50 * 150 = 7500 of 15000. lastDamage
  // starts at the same value.
  if (Game.level.playerCell != nullptr) Game.level.playerCell->damage = gMission->startDamage * 150.0f;
  gGoalState.lastDamage = gMission->startDamage * 150.0f;
  gPositionRingLength = gMission->type == kMissionSurvival ? 48 : 6;
  if (!CountCollectBoxes()) {
    // Init has succeeded by now and the level is changed, so the full ExitMission is needed
    // instead of FailStart.
    ExitMission();
    return 0;
  }
  timer.Reset();
  ResetOverlays();
  return 1;
}

void ExitMission() {
  StopAllGameSounds();
  // Runs while the level's cells and actors still exist, as each mission's Exit is called in here.
  ReleaseMissions();
  gLevelFrame.missionCells[0] = gLevelFrame.missionCells[1] = nullptr;
  gLevelFrame.missionMarkers = nullptr;
  gCopCars.count = 0;
  gTargetSign = -1;
  gMissionRunningValue = 0;
  ClearLevelActors();
  if (gPlayerCar.effectSlot != -1) {
    gEffects.EffectFree(gPlayerCar.effectSlot);
    // -1 marks the slot as free, so a second ExitMission does not free the effect again.
    gPlayerCar.effectSlot = -1;
  }
  cLevel& level = Game.level;
  level.ResetDynamicObjects();
  level.cars.cells.count = 0;
  level.people.cells.count = 0;
  level.playerCell = nullptr;
  // Undoes the hidden and no-physics flags that the thinning and the collect boxes set on the
  // cells.
  RestoreLevelCells();
}
