// The mission file's loaders: each reads its keys from the mission file's
// reader into the mission object, the level and the player car; 1, or 0
// after its message.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/user_textures.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "missions/campaign.h"
#include "missions/mission.h"
#include "missions/mission_links.h"
#include "missions/missions_state.h"
#include "missions/text_tables.h"
#include "vehicles/car_settings.h"
#include "vehicles/enemy_racers.h"
#include "vehicles/level_population.h"
#include "vehicles/mission_enemies.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/level_ini.h"
#include "world/object_lists_3do.h"
#include "world/object_types.h"

// Reads one mission's settings from its script and turns them into goal objects, signs, cars,
// texts and racer speeds. The goal objects must be loaded first, because signs and start places
// are looked up among them by type name. The player has to come before the opponents, which take
// over the player's start orientation and are given speeds as a share of the player's top speed.
// In the same way LoadDescription picks the text entries that Loadheads then builds portraits for.
// A loader that fails returns 0, and whatever it stored up to then stays in place.
std::int32_t gDebugEnemySpeed = 0;
// While this is nonzero, the running phase of the mission frame does not end the mission over a
// wrecked car.
std::int32_t gCheatNoDamage = 0;

namespace {

// A car scene the mission loads gets its detail levels as the level's own
// cars did; the models already linked keep theirs.
void LoadMissionCarScene(const char* scene) {
  Game.level.InitDriverCars(scene);
  AssignDetailLevel(Game.level.carModels);
}

constexpr const char* kParams = "MissionParameter";
// Indexed by the numbers in gPlayerStatus.racerOrder; a championship car's name is one of these
// words plus a two-digit number.
const char* const kRacerGroups[kChampionshipRacers] = {"Racer", "Gangsta", "Ruskie", "Spaghetti", "Sushi"};

bool IsChampionship() { return gMenuResult == kMenuResultChampionship; }

// Splits text at the separator characters into at most max tokens of 63 characters.
int Split(const char* text, const char* separators, char (*tokens)[64], int max) {
  // Runs of separators count as one, so no empty token comes out: "Start = 0,5" split at " =,"
  // gives "Start", "0" and "5". Text left over after max tokens is ignored. Slots past the
  // returned count are not written, so callers that read tokens by fixed position clear the array
  // first.
  int n = 0;
  const char* p = text;
  while (*p != '\0' && n < max) {
    while (*p != '\0' && std::strchr(separators, *p) != nullptr) ++p;
    // Separators at the end of the text stop here, before another token is opened.
    if (*p == '\0') break;
    int len = 0;
    while (*p != '\0' && std::strchr(separators, *p) == nullptr) {
      // Characters past the 63rd are dropped but still consumed, so an overlong token is cut short
      // instead of running on into the next one.
      if (len < 63) tokens[n][len++] = *p;
      ++p;
    }
    tokens[n][len] = '\0';
    ++n;
  }
  return n;
}

// Time "%f:%f:%f" as minutes, seconds and hundredths.
float ParseClock(const char* text) {
  // Fields the text does not supply stay 0. "1:30:50" gives 60 + 30 + 0.5 = 90.5 seconds, and a
  // bare "2" means two minutes, 120 seconds.
  float m = 0, s = 0, h = 0;
  std::sscanf(text, "%f:%f:%f", &m, &s, &h);
  return m * 60.0f + s + h * 0.01f;
}

// Copies at most size - 1 characters and then terminates, so longer text is cut and size must be
// at least 1. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
void Upper(char* out, std::size_t size, const char* in) {
  std::size_t i = 0;
  for (; in[i] != '\0' && i + 1 < size; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(in[i])));
  out[i] = '\0';
}

// Looks among the level's templates, not the placed goal objects. The name is cut to 31 characters
// before the search.
const cGameCell* FindTemplate(const char* name) {
  char upper[32];
  Upper(upper, sizeof upper, name);
  return Game.level.miscTemplates.CellByTypeName(upper);
}

// Returns the first goal object of the type, or null. A cell without a type name is matched by its
// own name, and case does not matter. The pointer leads into the goal list itself, so it holds
// only as long as that list keeps its storage.
cGameCell* FindGoalCell(cMission& m, const char* typeName) {
  char upper[32];
  Upper(upper, sizeof upper, typeName);
  for (int i = 0; i < m.goalCells.cells.count; ++i) {
    cGameCell& c = m.goalCells.cells[i];
    const char* t = c.TypeName();
    if (crt::stricmp(t != nullptr ? t : c.name, upper) == 0) return &c;
  }
  return nullptr;
}

// Uses the same fallback and case rule as FindGoalCell, for loops that want every matching cell
// and not just the first.
bool SameType(const cGameCell& c, const char* typeName) {
  const char* t = c.TypeName();
  return crt::stricmp(t != nullptr ? t : c.name, typeName) == 0;
}

// A copy of a template at a goal cell's matrix into the glow list; null when
// the list is full.
cGameCell* AddGlow(cMission& m, const cGameCell& templ, const cGameCell& at, std::uint32_t setFlags,
                   bool hidden) {
  // The limit is tested before pushing so that the list never grows past the storage LoadSigns
  // reserved; growth could move cells that signs already point to.
  if (m.glowCells.cells.count >= kMaxGlowCells) return nullptr;
  cGameCell* g = m.glowCells.cells.PushBlank();
  if (g == nullptr) return nullptr;
  *g = templ;
  // The assignment above also copied the template's link, which would tie the new cell into the
  // template's chain.
  g->next = nullptr;
  g->SetMatrix(at.GetMatrix());
  g->startMatrix = at.startMatrix;
  // The template's own flags survive and setFlags is added to them; the hidden bit alone is forced
  // either way, whatever the template had.
  g->flags |= setFlags;
  if (hidden)
    g->flags |= kCellHidden;
  else
    g->flags &= ~kCellHidden;
  return g;
}

// Portrait textures carry a "k" before the name, so "Boss" looks for "kBoss". A result of 0 means
// the material could not be made.
int CreateHead(E3D_material* material, const char* name) {
  char texture[64];
  std::snprintf(texture, sizeof texture, "k%s", name);
  return CreateMat(material, texture, texture, 4);
}

// Position from a StartPos value: absolute "%f,%f,%f", or a goal object's
// type and an offset in its own frame.
int ReadStartPosition(cMission& m, const char* value, cVector& out, const char* objectMessage) {
  // In ASCII this range holds '-', '.', '/' and the digits, so "-500,0,20" is read as coordinates
  // while a value starting with a letter is taken for an object type. An object type that starts
  // with a digit could not be used here.
  if (value[0] >= '-' && value[0] <= '9') {
    float x = 0, y = 0, z = 0;
    std::sscanf(value, "%f,%f,%f", &x, &y, &z);
    out.Set(x, y, z);
    return 1;
  }
  // Cleared tokens make missing offsets read as 0, so a type name alone means the object's exact
  // position.
  char tokens[4][64] = {};
  Split(value, " =,", tokens, 4);
  const cGameCell* cell = FindGoalCell(m, tokens[0]);
  if (cell == nullptr) {
    // A caller that passes no message has its own way to go on: LoadEnemies then falls back to the
    // identity matrix.
    if (objectMessage != nullptr) ErrorDialog(objectMessage, tokens[0]);
    return 0;
  }
  // The offset is turned by the object's rotation before it is added, so it moves along with the
  // object when that is rotated in the level.
  const cMatrix r = cell->GetRotation();
  out = cell->Position().Plus(r.TransformVector(float(std::atof(tokens[1])), float(std::atof(tokens[2])),
                                                float(std::atof(tokens[3]))));
  return 1;
}

// Pi / 180, from degrees to radians: 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453292f;

}  // namespace

// Picks the mission's texts. Win and loss texts are required and must name an entry of the text
// table; the extra definition may be absent, but if given it must exist. Description, alarm and
// anti-cop texts are optional numbers, with 0 standing for none.
int cMission::LoadDescription(cParseText& reader) {
  char value[128];
  // Zero makes the mission frame skip the opening message and the sign tour, which is what happens
  // in a championship, where the key is not even read.
  descriptionText = 0;
  if (!IsChampionship() && reader.ReadScriptWinStyle(kParams, 0, "Description", 0, "", value) == 1)
    descriptionText = std::int32_t(std::strtol(value, nullptr, 10));
  static const char* const kObsolete[] = {"DescriptionFinishFailed", "DescriptionFinishSuccess",
                                          "DescriptionExtraTurbo",   "DescriptionExtraShield",
                                          "DescriptionExtraRepair",  "DescriptionAnticop"};
  // An outdated key is reported but does not stop the load.
  for (const char* key : kObsolete)
    if (reader.ReadScriptWinStyle(kParams, 0, key, 0, "", value) == 1) ErrorDialog("%s not longer supported", key);
  if (reader.ReadScriptWinStyle(kParams, 0, "WinLooseDefinition", 0, "-", value) != 1) {
    ErrorDialog("WinLooseDefinition is missing");
    return 0;
  }
  // -1 marks "not found" during the search. The loop is bounded by the filled count and by the
  // array's capacity, whichever is smaller.
  winLooseIndex = -1;
  for (int i = 0; i < gTextTable.winLooseCount && i < kMaxWinLooseDefinitions; ++i)
    if (crt::stricmp(gTextTable.winLooseDefinitions[i].name, value) == 0) {
      winLooseIndex = i;
      break;
    }
  if (winLooseIndex < 0) {
    // The index is put back to a valid entry even though the load fails, so it is not left at -1.
    winLooseIndex = 0;
    ErrorDialog("WinLooseDefinition %s not found in text_mission.ini", value);
    return 0;
  }
  // Stays -1 when the mission names no extra definition, and Loadheads then makes no extra
  // portrait.
  extraIndex = -1;
  if (reader.ReadScriptWinStyle(kParams, 0, "ExtraDefinition", 0, "-", value) == 1) {
    for (int i = 0; i < gTextTable.extraCount && i < kMaxExtraDefinitions; ++i)
      if (crt::stricmp(gTextTable.extraDefinitions[i].name, value) == 0) {
        extraIndex = i;
        break;
      }
    if (extraIndex < 0) {
      ErrorDialog("extraDefinition %s not found in text_mission.ini", value);
      return 0;
    }
  }
  alarmText = 0;
  antiCopText = 0;
  if (reader.ReadScriptWinStyle(kParams, 0, "AlarmDescription", 0, "", value) == 1)
    alarmText = std::int32_t(std::strtol(value, nullptr, 10));
  if (reader.ReadScriptWinStyle(kParams, 0, "AntiCopAreaDescription", 0, "", value) == 1)
    antiCopText = std::int32_t(std::strtol(value, nullptr, 10));
  return 1;
}

// Needs the indices chosen by LoadDescription. Portraits with an empty name are skipped, and the
// first texture that cannot be made ends the load.
int cMission::Loadheads() {
  if (winLooseIndex < 0 || winLooseIndex >= kMaxWinLooseDefinitions) return 0;
  const WinLooseDefinition& w = gTextTable.winLooseDefinitions[winLooseIndex];
  struct {
    const char* name;
    E3D_material* material;
    const char* message;
  } heads[3] = {{w.descriptionHead, &descriptionHead, "Loadheads:: descriptionHead Couldn't create Material with Texture %s"},
                {w.wonHead, &wonHead, "Loadheads:: wonHead Couldn't create Material with Texture %s"},
                {w.lostHead, &lostHead, "Loadheads:: lostHead Couldn't create Material with Texture %s"}};
  for (auto& h : heads) {
    if (h.name[0] == '\0') continue;
    if (!CreateHead(h.material, h.name)) {
      ErrorDialog(h.message, h.name);
      return 0;
    }
  }
  // Cleared first and set only after the material exists, so a non-null pointer means a usable
  // extra portrait. No definition, or a head named "ignore", leaves it null and still counts as
  // success.
  extraHeadPtr = nullptr;
  if (extraIndex < 0 || extraIndex >= kMaxExtraDefinitions) return 1;
  char head[32];
  std::snprintf(head, sizeof head, "%.31s", gTextTable.extraDefinitions[extraIndex].head);
  if (crt::stricmp(head, "ignore") == 0) return 1;
  if (!CreateHead(&extraHead, head)) {
    ErrorDialog("Loadheads:: Couldn't create Material with Texture %s", head);
    return 0;
  }
  extraHeadPtr = &extraHead;
  return 1;
}

// Fills the goal list from the mission's object file, then applies the mission's changes to the
// level: fewer traffic cars, other weather. It also reads alwaysWin, which LoadEnemies needs for
// the portraits.
int cMission::LoadGoals3DOFile(cParseText& reader) {
  char value[260];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "Goals3DOFile", 0, "-", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] Goals3DOFile (%ld)", long(found));
    return 0;
  }
  // The list is refilled from the start, so the lookup built over its former cells has to go as
  // well.
  goalCells.cells.count = 0;
  goalCells.DropHash();
  char path[260];
  // A path that did not fit its buffer is treated like a missing file, so a cut-off name is never
  // opened.
  if (std::snprintf(path, sizeof path, "%sMission\\%s", Game.level.levelFolder, value) >= int(sizeof path) ||
      !cFile::FileExist(path, 1) || !Load3DOObjects(goalCells, Game.level.miscTemplates, path, 1)) {
    ErrorDialog("InitMission: [MissionParameter] Goals3DOFile File not found %s", value);
    return 0;
  }
  std::snprintf(goalsFileName, sizeof goalsFileName, "%s", value);
  for (int i = 0; i < goalCells.cells.count; ++i) {
    cGameCell& c = goalCells.cells[i];
    // -1 stands for a cell with no usable type record and matches none of the behaviours tested
    // below.
    const int kind = c.typeRecord != nullptr && c.type != -1 ? c.typeRecord->behaviour : -1;
    if (kind == kBehaviourDetectSphereInvisible || kind == kBehaviourDetectSphereAntiCopArea) c.flags |= kCellHidden;
    // From here on the radius field of these cells holds the square: 300 becomes 90000. The step
    // must run just once per loaded cell, and code that reads the radius has to know which form it
    // gets.
    if (kind >= kBehaviourDetectSphereVisible && kind <= kBehaviourDetectSphereAntiCopArea) c.radius *= c.radius;
    c.flags |= 0x200;
  }
  if (reader.ReadScriptWinStyle(kParams, 0, "NofTrafficCars", 0, "0", value) == 1) {
    const long wanted = std::strtol(value, nullptr, 10);
    cLevelIniLists& ini = Game.level.ini;
    // A mission can lower the level's number but not raise it. With 20 in the level, "8" gives 8,
    // "30" gives 20 and "-5" gives 0.
    ini.NofTrafficCars = std::int32_t(wanted < 0 ? 0 : wanted < ini.NofTrafficCars ? wanted : ini.NofTrafficCars);
  }
  // Without this key the level keeps the weather it already has.
  if (reader.ReadScriptWinStyle(kParams, 0, "weather", 0, "0", value) == 1) {
    char weatherPath[260];
    cParseText weather;
    if (std::snprintf(weatherPath, sizeof weatherPath, "%s%s.ini", Game.weatherloadpath, value) >=
            int(sizeof weatherPath) ||
        !cFile::FileExist(weatherPath, 1) || !weather.ReadFile(weatherPath, -1, 1)) {
      ErrorDialog("InitMission: weather File %s not found", weatherPath);
      return 0;
    }
    LoadWeather(Game.level.weather, weather);
  }
  // The result is not tested; an absent key relies on the default "0", which means no forced win.
  reader.ReadScriptWinStyle(kParams, 0, "AlwaysWin", 0, "0", value);
  alwaysWin = std::int32_t(std::strtol(value, nullptr, 10));
  return 1;
}

// Turns the goal word into mission flags. TimeLimit sets no flag of its own and is simply
// accepted, while an unknown word fails the load.
int cMission::LoadGoal(cParseText& reader) {
  char value[64];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "Goal", 0, "-", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] Goal (%ld)", long(found));
    return 0;
  }
  if (crt::stricmp(value, "Race") == 0) {
    flags |= kMfGoalRace;
    LogMessage("Mission: MissionGoal is RACE");
    return 1;
  }
  if (crt::stricmp(value, "Survival") == 0)
    flags |= kMfGoalSurvival;
  else if (crt::stricmp(value, "DeactivateAlarm") == 0)
    flags |= kMfGoalDeactivateAlarm;
  else if (crt::stricmp(value, "TimeLimit") != 0) {
    ErrorDialog("InitMission: unknown command '%s' in [MissionParameter] Goal", value);
    return 0;
  }
  LogMessage("Mission: MissionGoal is TIMELIMIT");
  return 1;
}

// The key is required although "AllInOrder" is the one value accepted.
int cMission::LoadCheckpointConquer(cParseText& reader) {
  char value[64];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "CheckpointConquer", 0, "-", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] CheckpointConquer (%ld)", long(found));
    return 0;
  }
  if (crt::stricmp(value, "AllInOrder") != 0) {
    ErrorDialog("InitMission: unknown command '%s' in [MissionParameter] CheckpointConquer", value);
    return 0;
  }
  flags |= kMfAllInOrder;
  LogMessage("Mission: StartSign 'AllInOrder' successfully parsed");
  return 1;
}

int cMission::LoadLaps(cParseText& reader) {
  char value[64];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "Laps", 0, "1", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] Laps (%ld)", long(found));
    return 0;
  }
  laps = std::int32_t(std::strtol(value, nullptr, 10));
  // With enemy speed tuning on, the script's lap count is replaced so that the race goes on long
  // enough to try out speeds.
  if (gDebugEnemySpeed != 0) laps = 99;
  return 1;
}

// The limit is written as a clock, so "2:30:00" gives 150 seconds, whereas ExtraRespawn is a plain
// number.
int cMission::LoadTimeLimit(cParseText& reader) {
  char value[64];
  const int found = reader.ReadScriptWinStyle(kParams, 0, "TimeLimit", 0, "1", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] TimeLimit (%ld)", long(found));
    return 0;
  }
  timeLimit = ParseClock(value);
  reader.ReadScriptWinStyle(kParams, 0, "ExtraRespawn", 0, "0", value);
  extraRespawn = float(std::atof(value));
  return 1;
}

int cMission::LoadKI(cParseText& reader) {
  const int found = reader.ReadScriptWinStyle(kParams, 0, "KI", 0, "-", kiName);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [MissionParameter] KI (%ld)", long(found));
    return 0;
  }
  return 1;
}

// Builds the row of driving-aid arrows, with a glow for each, along an optional path file. A
// missing key is no error, but a named file that cannot be loaded is.
int cMission::LoadDrivingPath(cParseText& reader) {
  char value[128];
  reader.ReadScriptWinStyle(kParams, 0, "DrivingAidPath", 0, "", value);
  if (value[0] != '\0') {
    char path[260];
    if (std::snprintf(path, sizeof path, "%sMission\\%s.pth", Game.level.levelFolder, value) >= int(sizeof path) ||
        !drivingAidPath.LoadPath(path)) {
      ErrorDialog("Driving Aid Path %s not found", path);
      return 0;
    }
    hasDrivingAidPath = 1;
  }
  // Both lists are emptied before the early return, so a mission without a path does not keep
  // arrows from an earlier load.
  drivingAidCells.cells.count = 0;
  drivingAidGlowCells.cells.count = 0;
  if (!hasDrivingAidPath) return 1;
  const cGameCell* aid = FindTemplate("DrivingAid");
  if (aid == nullptr) {
    ErrorDialog("LoadDrivingPath: DrivingAid not in Goals File");
    return 0;
  }
  const cGameCell* aidGlow = FindTemplate("DrivingAidGlow");
  if (aidGlow == nullptr) {
    ErrorDialog("LoadDrivingPath: DrivingAidGlow not in Goals File");
    return 0;
  }
  // Every second control point gets an arrow: 9 points give arrows at 0, 2, 4, 6 and 8. Both lists
  // receive a cell per point, so the same index means the same place in each.
  for (int i = 0; i < drivingAidPath.control.count; i += 2) {
    const cPathPoint& p = *drivingAidPath.control.At(i);
    cMatrix m;
    m.SetFromQuaternion(p.orientation);
    // Shrinks the arrow to three quarters by scaling the rotation part; the position is written
    // afterwards and keeps its full value.
    for (float& v : m.m) v *= 0.75f;
    m.t = p.position;
    for (auto [list, templ] : {std::pair{&drivingAidCells, aid}, std::pair{&drivingAidGlowCells, aidGlow}}) {
      cGameCell* c = list->cells.PushBlank();
      // When no further cell can be had, the arrows made so far are kept and the load succeeds,
      // but the marking of straight stretches below is skipped.
      if (c == nullptr) return 1;
      *c = *templ;
      c->next = nullptr;
      c->flags &= ~kCellHidden;
      c->SetMatrix(m);
    }
  }
  const int n = drivingAidCells.cells.count;
  // Direction from one arrow to another. The path is treated as a closed loop: with n = 10, index
  // -2 becomes 8 and 11 becomes 1. Adding n is needed because % keeps the minus sign. Two arrows
  // at the same spot give a zero vector, not a division by zero.
  auto unitTo = [&](int from, int to) {
    cVector d = drivingAidCells.cells[to].Position().Minus(drivingAidCells.cells[((from % n) + n) % n].Position());
    if (LengthSquared(d) > 0) d.Normalize();
    return d;
  };
  for (int i = 0; i < n; ++i) {
    // On a straight line the directions from the arrow before and the arrow after oppose each
    // other, so each dot product is near -1 and their product near 1. Two values of -0.99 give
    // 0.98 and the arrow is marked; two of -0.98 give 0.96 and it is not. A right-angled bend
    // gives 0.
    const float d1 = DotProduct(unitTo(i - 1, i), unitTo(i + 1, i));
    const float d2 = DotProduct(unitTo(i - 2, i), unitTo(i + 2, i));
    if (std::fabs(d1 * d2) > 0.965f) drivingAidCells.cells[i].flags |= 0x2000000;
  }
  return 1;
}

// Matches the goal objects against the types named in the script and lists them as signs, most
// with a second cell from a template at the same place. Signs hold pointers into the goal list and
// the glow list, so neither may be rebuilt without running this again.
int cMission::LoadSigns(cParseText& reader) {
  const cGameCell* startGlow = FindTemplate("StartGlow");
  if (startGlow == nullptr) {
    ErrorDialog("LoadSigns: StartGlow not in Goals File");
    return 0;
  }
  const cGameCell* checkGlow = FindTemplate("CheckPointGlow");
  if (checkGlow == nullptr) {
    ErrorDialog("LoadSigns: CheckPointGlow not in Goals File");
    return 0;
  }
  // The glow list never moves: the signs point into it.
  glowCells.cells.Reserve(kMaxGlowCells);
  glowCells.DropHash();
  signs.count = 0;
  // Returns 0 so that callers can report the overflow and fail the load in one statement.
  auto tooMany = [] {
    ErrorDialog("LoadSigns: to many gGoalGlowCell Cells max is %ld", long(kMaxGlowCells));
    return 0;
  };
  auto addSign = [&](cGrowArray<cMissionSign>& list, int kind, cGameCell* cell, cGameCell* glow, int rotate) {
    cMissionSign s;
    s.kind = kind;
    s.cell = cell;
    s.glow = glow;
    s.rotate = rotate;
    list.Push(s);
  };
  char value[128], upper[64];
  if (reader.ReadScriptWinStyle("MissionSigns", 0, "StartSign", 0, "-", value) == 1) {
    if (cGameCell* cell = FindGoalCell(*this, value)) {
      // Glows of start, checkpoint and alarm signs begin hidden, unlike the inner parts of the
      // extras further down.
      cGameCell* g = AddGlow(*this, *startGlow, *cell, 0x200, true);
      if (g == nullptr) return tooMany();
      addSign(signs, kSignStart, cell, g, 0);
      // Overwrites the number from the goal file, so the start object carries a fixed number of
      // its own.
      cell->Nr = kStartSignNumber;
    }
  }
  checkpointCount = 0;
  if (reader.ReadScriptWinStyle("MissionSigns", 0, "CheckpointSign", 0, "-", value) == 1) {
    Upper(upper, sizeof upper, value);
    // One script line names a type, and every goal object of that type becomes a checkpoint.
    for (int i = 0; i < goalCells.cells.count; ++i) {
      cGameCell& cell = goalCells.cells[i];
      if (!SameType(cell, upper)) continue;
      cGameCell* g = AddGlow(*this, *checkGlow, cell, 0x200, true);
      if (g == nullptr) return tooMany();
      addSign(signs, kSignCheckpoint, &cell, g, 0);
      ++checkpointCount;
    }
  }
  // The key may occur several times; k asks for the next occurrence until one is not found.
  for (int k = 0; reader.ReadScriptWinStyle("MissionSigns", 0, "DestinationSign", k, "-", value) == 1; ++k) {
    char tokens[2][64] = {};
    Split(value, " ,", tokens, 2);
    Upper(upper, sizeof upper, tokens[0]);
    // Rotation is the default: "Flag" turns and "Flag,NoRotate" does not, since the cleared second
    // token is empty when the word is absent.
    const int rotate = crt::stricmp(tokens[1], "NoRotate") == 0 ? 0 : 1;
    for (int i = 0; i < goalCells.cells.count; ++i)
      if (SameType(goalCells.cells[i], upper)) addSign(signs, kSignDestination, &goalCells.cells[i], nullptr, rotate);
  }
  for (int k = 0; reader.ReadScriptWinStyle("MissionSigns", 0, "AlarmSign", k, "-", value) == 1; ++k) {
    Upper(upper, sizeof upper, value);
    char offName[80];
    std::snprintf(offName, sizeof offName, "%sOff", value);
    for (int i = 0; i < goalCells.cells.count; ++i) {
      cGameCell& cell = goalCells.cells[i];
      if (!SameType(cell, upper)) continue;
      // Looked up only once a matching sign exists, so an alarm type that is not placed in the
      // level needs no "Off" template.
      const cGameCell* off = FindTemplate(offName);
      if (off == nullptr) {
        ErrorDialog("LoadSigns: %s not in Goals File", offName);
        return 0;
      }
      cGameCell* g = AddGlow(*this, *off, cell, 0x200, true);
      if (g == nullptr) return tooMany();
      addSign(signs, kSignAlarm, &cell, g, 0);
    }
  }
  // These two types are recognised by fixed names and need no entry in the script.
  for (int i = 0; i < goalCells.cells.count; ++i) {
    cGameCell& cell = goalCells.cells[i];
    if (SameType(cell, "EDGEARROW")) {
      addSign(signs, kSignEdgeArrow, &cell, nullptr, 0);
      cell.flags &= ~kCellHidden;
    } else if (SameType(cell, "COPREPLACESIGN")) {
      addSign(signs, kSignCopReplace, &cell, nullptr, 0);
    }
  }
  extraSigns.count = 0;
  static const char* const kExtras[4] = {"Turbo", "Repair", "Shield", "Anticop"};
  // The sign kind is kSignTurbo + e, so kExtras must keep the order of the sign kinds: "Shield" at
  // index 2 becomes kSignTurbo + 2. The types come from the names as well, as in "Turbosign" with
  // the inner part "Turbosign_innen".
  for (int e = 0; e < 4; ++e) {
    char signType[64], inner[64];
    std::snprintf(signType, sizeof signType, "%ssign", kExtras[e]);
    std::snprintf(inner, sizeof inner, "%ssign_innen", kExtras[e]);
    Upper(upper, sizeof upper, signType);
    for (int i = 0; i < goalCells.cells.count; ++i) {
      cGameCell& cell = goalCells.cells[i];
      if (!SameType(cell, upper)) continue;
      const cGameCell* innerTemplate = FindTemplate(inner);
      if (innerTemplate == nullptr) {
        ErrorDialog("LoadSigns: %s not in Goals File", inner);
        return 0;
      }
      // Extras start visible, both the inner part and the sign itself, and go into a list of their
      // own.
      cGameCell* g = AddGlow(*this, *innerTemplate, cell, 0x200, false);
      if (g == nullptr) return tooMany();
      addSign(extraSigns, kSignTurbo + e, &cell, g, 0);
      cell.flags &= ~kCellHidden;
    }
  }
  // A list filled exactly to the limit is refused too, so a mission can use at most kMaxGlowCells
  // - 1 glows.
  if (glowCells.cells.count >= kMaxGlowCells) return tooMany();
  // Stays -1 when there are no checkpoints. Only checkpoint signs count, so the number given to
  // the start sign has no effect here.
  highestCheckpoint = -1;
  for (int i = 0; i < signs.count; ++i)
    if (signs.data[i].kind == kSignCheckpoint && signs.data[i].cell->Nr > highestCheckpoint)
      highestCheckpoint = signs.data[i].cell->Nr;
  return 1;
}

// Chooses the player's car, loads its scene and places it. The Car key is required even when the
// championship or the menu decides on another car.
int cMission::LoadPlayer(cParseText& reader) {
  char value[128];
  reader.ReadScriptWinStyle(kParams, 0, "usePlayerScriptCar", 0, "0", value);
  const long useScriptCar = std::strtol(value, nullptr, 10);
  char car[64];
  int found = reader.ReadScriptWinStyle("Player", 0, "Car", 0, "-", car);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [Player] Car (%ld)", long(found));
    return 0;
  }
  char name[32];
  // The championship comes first, then the menu's choice, then the script. Racer group 0 in
  // chapter 10 gives "Racer01"; an index outside the group table falls back to group 0.
  if (IsChampionship()) {
    const int group = gPlayerStatus.racerOrder[0];
    std::snprintf(name, sizeof name, "%s%02ld", kRacerGroups[group >= 0 && group < kChampionshipRacers ? group : 0],
                  long(gPlayerStatus.championshipChapter - 9));
  } else if (useScriptCar == 0) {
    const CarSettings* row = CarSettingsAt(gMenuCarIndex);
    // The script's car steps in when the menu's index leads to no row.
    std::snprintf(name, sizeof name, "%.31s", row != nullptr ? row->id : car);
  } else {
    std::snprintf(name, sizeof name, "%.31s", car);
  }
  std::snprintf(gPlayerCarName, sizeof gPlayerCarName, "%s", name);
  char scene[260];
  std::snprintf(scene, sizeof scene, "%s%s.3DI", Game.DRIVERsceneloadpath, name);
  LoadMissionCarScene(scene);
  LogMessage("Mission: [Player] Car successfully parsed");
  if (useScriptCar == 1) {
    // A scripted car brings its own extras: the mask is rebuilt from nothing, so what was chosen
    // before is lost. Names without a settings row add no bits.
    gExtrasMask = 0;
    reader.ReadScriptWinStyle("Player", 0, "Extras", 0, "-", value);
    char tokens[16][64] = {};
    const int n = Split(value, " ,", tokens, 16);
    for (int i = 0; i < n; ++i)
      if (const ExtraSettings* extra = ExtraSettingsAt(FindExtraSettings(tokens[i]))) gExtrasMask |= extra->bits;
  }
  found = reader.ReadScriptWinStyle("Player", 0, "StartPos", 0, "-", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [Player] StartPos (%ld)", long(found));
    return 0;
  }
  cVector position;
  if (!ReadStartPosition(*this, value, position, "InitMission: Couldnt find [Player] StartPos Object '%s'")) return 0;
  found = reader.ReadScriptWinStyle("Player", 0, "StartRot", 0, "-", value);
  if (found != 1) {
    ErrorDialog("InitMission: Couldnt find [Player] StartRot (%ld)", long(found));
    return 0;
  }
  cMatrix rotation;
  // The same choice as for StartPos: angles in degrees such as "0,90,0", or an object's type
  // followed by angles relative to that object.
  if (value[0] >= '-' && value[0] <= '9') {
    float a = 0, b = 0, c = 0;
    std::sscanf(value, "%f,%f,%f", &a, &b, &c);
    rotation.SetRotationXYZ(a * kDegrees, b * kDegrees, c * kDegrees);
  } else {
    char tokens[4][64] = {};
    Split(value, " =,", tokens, 4);
    const cGameCell* cell = FindGoalCell(*this, tokens[0]);
    if (cell == nullptr) {
      ErrorDialog("InitMission: Couldnt find [Player] StartRot Object '%s'", tokens[0]);
      return 0;
    }
    cMatrix angles;
    angles.SetRotationXYZ(float(std::atof(tokens[1])) * kDegrees, float(std::atof(tokens[2])) * kDegrees,
                          float(std::atof(tokens[3])) * kDegrees);
    rotation.SetProduct(angles, cell->GetRotation());
  }
  rotation.t = position;
  // The start matrix has to be complete before the car is added, and LoadEnemies copies its
  // orientation later.
  Game.level.playerStart = rotation;
  AddPlayerCar();
  reader.ReadScriptWinStyle(kParams, 0, "TurboFuel", 0, "100", value);
  turboFuel = float(std::atof(value));
  reader.ReadScriptWinStyle(kParams, 0, "Damage", 0, "0", value);
  startDamage = float(std::atof(value));
  return 1;
}

// Reads the sections Enemy1, Enemy2 and so on into records, creates the cars from them and then
// hands out the top speeds. It relies on playerStart and the player car's parameters from
// LoadPlayer.
int cMission::LoadEnemies(cParseText& reader) {
  gEnemyRecords.count = 0;
  for (int n = 1;; ++n) {
    char section[16], car[64], value[128];
    std::snprintf(section, sizeof section, "Enemy%d", n);
    const int found = reader.ReadScriptWinStyle(section, 0, "Car", 0, "-", car);
    // Result -2 ends the numbering, while other failures only skip this number, so a section
    // without a car does not hide those after it.
    if (found == -2) break;
    // A championship has five racers with the player among them, which leaves four opponents.
    if (IsChampionship() && n > 4) break;
    if (found != 1) continue;
    if (n > kMaxEnemies) {
      ErrorDialog("InitMission: [%s] more than %ld enemies", section, long(kMaxEnemies));
      return 0;
    }
    if (IsChampionship()) {
      // Entry 0 of the order is the player's group, so opponent n takes entry n.
      const int group = gPlayerStatus.racerOrder[n];
      std::snprintf(car, sizeof car, "%s%02ld", kRacerGroups[group >= 0 && group < kChampionshipRacers ? group : 0],
                    long(gPlayerStatus.championshipChapter - 9));
    }
    // A mission that is always won shows "Boss" for each opponent. Otherwise the portrait carries
    // the car's name, except for the first opponent in menu chapter 6.
    const char* portrait = car;
    if (alwaysWin != 0)
      portrait = "Boss";
    else if (n == 1 && gMenuChapterIndex == 6)
      portrait = "TutorialCar1";
    if (!CreateHead(&enemyHeads[n], portrait)) {
      ErrorDialog("LoadEnemies enemyHeadName: Couldn't create Material with Texture %s", car);
      return 0;
    }
    cEnemyRecord record;
    std::snprintf(record.carName, sizeof record.carName, "%.31s", car);
    char scene[260];
    std::snprintf(scene, sizeof scene, "%s%s.3DI", Game.DRIVERsceneloadpath, record.carName);
    LoadMissionCarScene(scene);
    LogMessage("Mission: [Enemy] Car successfully parsed");
    int got = reader.ReadScriptWinStyle(section, 0, "StartPos", 0, "-", value);
    if (got != 1) {
      ErrorDialog("InitMission: Couldnt find [%s] StartPos (%ld)", section, long(got));
      return 0;
    }
    cVector position;
    if (ReadStartPosition(*this, value, position, nullptr)) {
      // The opponent faces the same way as the player and only the position is its own.
      record.start = Game.level.playerStart;
      record.start.t = position;
    } else {
      record.start = gIdentityMatrix;
    }
    got = reader.ReadScriptWinStyle(section, 0, "Path", 0, "-", record.pathName);
    if (got != 1) {
      ErrorDialog("InitMission: Couldnt find [%s] Path (%ld)", section, long(got));
      return 0;
    }
    got = reader.ReadScriptWinStyle(section, 0, "Speed", 0, "-", value);
    if (got != 1) {
      ErrorDialog("InitMission: Couldnt find [%s] Speed (%ld)", section, long(got));
      return 0;
    }
    // One value serves all opponents, so the speed of the last section read is the one that
    // counts.
    enemySpeed = float(std::atof(value));
    gEnemyRecords.Push(record);
  }
  // The cars are made from the complete record list, so this has to wait until the loop has ended.
  enemyCount = AddEnemyCar(0);
  if (IsChampionship()) {
    static const float kScale[5] = {0.9f, 0.92f, 0.94f, 0.96f, 0.98f};
    const int c = gMenuChapterIndex - kChampionshipFirstChapter;
    // Opponents get faster as the championship goes on, from 90 percent of the set speed in its
    // first chapter to 98 percent in the fifth.
    if (c >= 0 && c < 5) enemySpeed *= kScale[c];
  }
  float factors[8] = {0.95f, 0.92f, 1.0f, 0.99f, 0.995f, 0.97f, 0.96f, 0.93f};
  // Shuffles the factors by random swaps. Swapping loses no value, so up to eight opponents get
  // eight different factors; a ninth would share the first one's.
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 8; ++k)
      if (j != k && RandomInt(0, 100) > 50) {
        const float t = factors[j];
        factors[j] = factors[k];
        factors[k] = t;
      }
  const float vmax = gPlayerCar.parameters[kPcVmaxForward];
  // The script's speed is a percentage of the player's top speed. With speed 90, vmax 50000 and
  // factor 1.0 the result is 0.9 * 50000 * 0.0036 = 162.
  for (int k = 0; k < gEnemyRecords.count; ++k)
    gEnemyRecords.data[k].topSpeed = enemySpeed * 0.01f * vmax * factors[k % 8] * 0.0036f;
  // The cars were created before the speeds were worked out, so they receive them here; car k is
  // paired with record k.
  for (int k = 0; k < enemyCount && k < int(gEnemyCars.size()); ++k) {
    cEnemyCar& racer = *gEnemyCars[std::size_t(k)];
    racer.vmaxForward = gEnemyRecords.data[k].topSpeed;
    racer.FindNearestWaypoint(0);
  }
  return 1;
}

// Reads the Cops section line by line, with the key in the first token, so keys may come in any
// order and CopCar may repeat. Counts and lists are reset first, but gCopSpeed keeps its former
// value if no speed line is given. Unknown keys are passed over.
int LoadCops(cParseText& reader) {
  gCopCars.count = 0;
  gCopCarNames.count = 0;
  gNofCopCars = 0;
  gMaxActiveCops = 0;
  for (int i = 0;; ++i) {
    char line[256];
    if (reader.ReadLineScriptWinStyle("Cops", 0, line, i) != 1) break;
    char tokens[3][64] = {};
    const int n = Split(line, " =,\t", tokens, 3);
    if (n == 0) continue;
    if (crt::stricmp(tokens[0], "NofCopCars") == 0) {
      gNofCopCars = std::int32_t(std::strtol(tokens[1], nullptr, 10));
    } else if (crt::stricmp(tokens[0], "CopCar") == 0) {
      CopCarName entry{};
      std::snprintf(entry.name, sizeof entry.name, "%.31s", tokens[1]);
      entry.number = std::int32_t(std::strtol(tokens[2], nullptr, 10));
      gCopCarNames.Push(entry);
    } else if (crt::stricmp(tokens[0], "MaxActive") == 0) {
      gMaxActiveCops = std::int32_t(std::strtol(tokens[1], nullptr, 10));
      // More than six is reported and cut to six, and the load goes on.
      if (gMaxActiveCops > 6) {
        gMaxActiveCops = 6;
        ErrorDialog("MaxActive cops nicht mehr als %ld!", 6L);
      }
    } else if (crt::stricmp(tokens[0], "Speed") == 0 || crt::stricmp(tokens[0], "MaxSpeed") == 0) {
      // A whole percentage becomes a factor: 85 gives 0.85, and decimals in the text are dropped.
      gCopSpeed = float(std::strtol(tokens[1], nullptr, 10)) * 0.01f;
    }
  }
  for (const char* model : {"traffic_cop1", "traffic_cop2"}) {
    char scene[260];
    std::snprintf(scene, sizeof scene, "%s%s.3di", Game.DRIVERsceneloadpath, model);
    // Car scenes are opened from disk, never from a library.
    if (cFile::FileExist(scene, 0)) LoadMissionCarScene(scene);
  }
  return 1;
}
