/*
 * Fills a loaded level with physics bodies and actors. InitLevelPhysicsWorld has to run first,
 * since it starts the motion and AI layers; InitLevelPhysics or the editor's variant then loads
 * paths, adds cars and people, and gives typed cells their bodies. Each car is made the same way:
 * a model is found by type name, copied into the level's car list, and given a body whose handle
 * is kept in the cell. Traffic, transports and pedestrians also get an AI record, whose number
 * goes into the cell's Nr. Paths must be registered before actors, because placement looks for
 * waypoints in the sectors around the focus.
 */
#include "vehicles/level_population.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/crt.h"
#include "core/file.h"
#include "core/library_archive.h"
#include "core/report.h"
#include "core/utils.h"
#include "physics/tamotion.h"
#include "platform/win32/file.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/path.h"

char gPlayerCarName[32] = {};

namespace {

// Traffic draws its first slot from the first 9 focus slots, pedestrians from all 25 that they
// search.
constexpr int kFocusCells = 9;
constexpr int kPeopleFocusCells = 25;
constexpr int kPlaceTries = 24;


void Warn(const char* text, const char* caption) { win32::MessageBox(nullptr, text, caption, 0); }

// The cell list's first free slot must exist before a body points at it: a
// full list is refused first, so no user pointer can dangle.
template <class T>
T* AppendModelCopy(cCellList<T>& list, const T& model, const cMatrix* matrix) {
  // The copy goes into the level's list, so the model it came from stays unchanged for the next
  // car or person. With a null matrix the copy keeps the model's own place and rotation.
  T* cell = list.cells.PushBlank();
  if (cell == nullptr) return nullptr;
  *cell = model;
  if (matrix != nullptr) {
    cell->SetRotation(*matrix);
    cell->startMatrix = *matrix;
    cell->SetPosition(matrix->t.x, matrix->t.y, matrix->t.z);
  }
  return cell;
}

cCarCell* FindCarModel(const char* name) { return Game.level.carModels.CellByTypeName(name); }

const char* TypeNameOf(const cGameCell& c) { return c.TypeName() != nullptr ? c.TypeName() : c.name; }

// An explicit matrix wins; without one, the body is created where the copied cell already stands.
cMatrix CellMatrixOr(const cGameCell& cell, const cMatrix* matrix) {
  if (matrix != nullptr) return *matrix;
  return cell.GetMatrix();
}

// A type of -1 marks an untyped cell; its record pointer is not read then, and callers must expect
// null.
const cObjectTyp* TypeOf(const cGameCell& c) { return c.type != -1 ? c.typeRecord : nullptr; }

// The Misc template of that type name (lower case compared, as the list stores its names).
const cGameCell* FindTemplate(const char* typeName) {
  cGameCellList& templates = Game.level.miscTemplates;
  const std::int32_t i = templates.FindByTypeName(typeName);
  if (i >= 0) return &templates.cells[i];
  // Fallback when the list's own lookup misses: a linear search that ignores case and skips cells
  // without a type name.
  for (int k = 0; k < templates.cells.count; ++k) {
    const char* name = templates.cells[k].TypeName();
    if (name != nullptr && crt::stricmp(name, typeName) == 0) return &templates.cells[k];
  }
  return nullptr;
}

void MoveCellTo(cGameCell& cell, const cMatrix& m) { cell.SetPosition(m.t.x, m.t.y, m.t.z); }

// Pass 1: groups and breakable objects. Pass 2: single bodies.
void PhysicsObjectPasses(float liftY, bool editor, bool machines) {
  cGameCellList& list = Game.level.cells;
  for (int pass = 1; pass <= 2; ++pass) {
    if (pass == 2) LogMessage("InitLevelPhysics:  other Physicobjects no group");
    for (int i = 0; i < list.cells.count; ++i) {
      cGameCell& cell = list.cells[i];
      const cObjectTyp* t = TypeOf(cell);
      // Both passes skip untyped cells and those flagged as having no physics, so these get no
      // body here and keep their damage value.
      if ((cell.flags & kCellNoPhysics) || t == nullptr) continue;
      // Damage starts at the type's price.
      cell.damage = float(t->price);
      cell.reserved = 0;
      cMatrix m;
      GetCellMatrix(cell, m, 0.0f, liftY, 0.0f);
      const int b = t->behaviour;
      if (pass == 1) {
        if (b == kBehaviourPhysikDestroyableA) {
          MoveCellTo(cell, m);
          cell.body = TAMotion_CreateSingleObject(&cell, m, t->name, t->nextMember);
        } else if (b == kBehaviourPhysikDestroyableB) {
          const cGameCell* tpl = FindTemplate(t->name);
          if (tpl == nullptr) continue;
          // The hull list starts with the group's own name, followed by those chained template
          // members that are plain physics objects; other members add no hull.
          std::vector<const char*> names{t->groupName};
          // The guard limits the walk to as many steps as the list has cells, so a chain that
          // loops back on itself still ends.
          int guard = Game.level.miscTemplates.cells.count;
          for (const cGameCell* member = tpl->next; member != nullptr && guard-- > 0; member = member->next) {
            const cObjectTyp* mt = TypeOf(*member);
            if (mt != nullptr && mt->behaviour == kBehaviourPhysikobject) names.push_back(mt->name);
          }
          MoveCellTo(cell, m);
          void* users[1] = {&cell};
          cell.body = TAMotion_CreateGroupObject(users, std::span<const cMatrix>(&m, 1), names);
        } else if (b == kBehaviourPhysikobject && (t->flags & kTypGroupHead)) {
          int guard = list.cells.count;
          // Members of a loose group each get a body of their own. The head gets none in this
          // branch; pass 2 takes it if its type is not chained.
          if (t->flags & kTypLooseGroup) {
            for (cGameCell* member = cell.next; member != nullptr && guard-- > 0; member = member->next) {
              cMatrix mm;
              GetCellMatrix(*member, mm, 0.0f, liftY, 0.0f);
              MoveCellTo(*member, mm);
              member->body = TAMotion_CreateBody(member, mm, TypeNameOf(*member), -1);
            }
            continue;
          }
          // The head is entered twice, once for the group's hull and once for its own. The three
          // vectors run in parallel, so each member must add exactly one entry to all of them.
          std::vector<void*> users{&cell, &cell};
          std::vector<cMatrix> matrices{m, m};
          std::vector<const char*> hulls{t->groupName, t->name};
          std::vector<cGameCell*> members;
          MoveCellTo(cell, m);
          for (cGameCell* member = cell.next; member != nullptr && guard-- > 0; member = member->next) {
            cMatrix mm;
            GetCellMatrix(*member, mm, 0.0f, liftY, 0.0f);
            MoveCellTo(*member, mm);
            if (editor) {
              // The position is set aside and put back, so the transposition changes only the
              // rotation.
              const cVector at = mm.t;
              mm = TransposeMatrix(mm);
              mm.t = at;
            }
            users.push_back(member);
            matrices.push_back(mm);
            hulls.push_back(TypeNameOf(*member));
            members.push_back(member);
          }
          std::vector<std::int32_t> handles;
          cell.body = TAMotion_CreateGroup(users, matrices, hulls, handles);
          // Handles 0 and 1 belong to the head's two entries, so member 0 takes handle 2, member 1
          // handle 3. If fewer handles come back, the remaining members keep the body value they
          // had.
          for (std::size_t k = 0; k < members.size(); ++k)
            if (k + 2 < handles.size()) members[k]->body = handles[k + 2];
        }
      } else if ((b == kBehaviourPhysikobject || b == kBehaviourKIPhysikobject ||
                  b == kBehaviourExternKIPhysikobject) &&
                 !(t->flags & kTypChained)) {
        // Chained types are left out here, since their bodies come from the group they hang on.
        MoveCellTo(cell, m);
        cell.body = TAMotion_CreateBody(&cell, m, t->name, -1);
        if (!machines) continue;
        // The machine flag is set only when the AI accepts the cell, which it shows by a record
        // number of 0 or more. The body is created first because the machine's setup reads it from
        // the cell.
        if (b == kBehaviourKIPhysikobject && KI_AddMachine(&cell, 0) >= 0) cell.flags |= kCellMachine;
        if (b == kBehaviourExternKIPhysikobject && KI_AddMachine(&cell, 39) >= 0) cell.flags |= kCellExternMachine;
      }
    }
  }
}

// One focus cell and its neighbours: sector indices of focus slot g.
void FocusSector(int g, int& x, int& z) { TAMotion_GetFocusSector(g, x, z); }

// Starts at a random slot from 0 to 8 and steps upward until a sector has waypoints of this kind,
// then picks one of them at random. After slot 24 it goes on at 1, so a start at 8 tries 8 to 24
// and then 1 to 7. If none has waypoints, the record stays unplaced.
void PlaceTraffic(int record, int pathKind) {
  int g = crt::rand() % kFocusCells;
  for (int tries = 0; tries < kPlaceTries; ++tries) {
    int x = 0, z = 0;
    FocusSector(g, x, z);
    const int count = KI_GetSectorWaypointCount(x, z, pathKind);
    if (count > 0) {
      KI_PlaceOnWaypoint(record, x, z, pathKind, crt::rand() % count);
      return;
    }
    g = g + 1 > 24 ? 1 : g + 1;
  }
}

// The product is already whole, so the integer division decides the result and drops the
// remainder: 34 percent of 10 is 340 / 100 = 3.
int RoundedShare(int percent, int total) { return int(std::lround(double(percent) * total)) / 100; }

}  // namespace

void GetCellMatrix(const cGameCell& cell, cMatrix& out, float offsetX, float offsetY, float offsetZ) {
  out = cell.GetRotation();
  out.t = {cell.node.centre[0] + offsetX, cell.node.centre[1] + offsetY, cell.node.centre[2] + offsetZ};
}

// Since every share is cut down, the counts can add up to less than the total: 33, 33 and 34
// percent of 10 give 3 + 3 + 3 = 9 cars, although the percentages sum to 100.
int SpreadCounts(const std::int32_t* percents, int records, int total, std::int32_t* counts) {
  int sum = 0;
  for (int i = 0; i < records; ++i) {
    sum += percents[i];
    counts[i] = RoundedShare(percents[i], total);
  }
  return sum;
}

void InitLevelPhysicsWorld() {
  LogMessage("InitLevelPhysics");
  cLevel& level = Game.level;
  char folder[260] = {};
  win32::GetCurrentDirectory(sizeof folder, folder);
  TAMotion_Init(folder, "xxx", level.sectorSize, level.levelSizeX, level.levelSizeZ);
  // Bodies are created by hull name, so the folders are registered here, ahead of any body.
  for (int i = 0; i < Game.hullFolders.count; ++i) TAMotion_AddHullPath(Game.hullFolders[i].path);
  TAMotion_GetSectorCounts(level.sectorCountX, level.sectorCountZ);
  KI_Init();
  KI_DeleteActors(kActorEnemy);
  KI_DeleteActors(kActorTraffic);
  KI_DeleteActors(kActorPedestrian);
}

void InitLevelPhysics(int flags) {
  cLevel& level = Game.level;
  // Without a steer, or with the editor's, nothing is populated; the closing log line is still
  // written.
  if (steer == nullptr || steer->steerKind != 1) {
    LogMessage("InitLevelPhysics:  OK");
    return;
  }
  LogMessage("InitLevelPhysics:  TAMotion_InitParticleSystem");
  LogMessage("InitLevelPhysics:  Add Player Car");
  cLevelIniLists& ini = level.ini;
  const int records = ini.TrafficCar.count;
  // Paths come before cars: PlaceTraffic finds a spot only in sectors where waypoints are already
  // registered.
  if ((flags & 1) && records > 0)
    for (int i = 0; i < ini.TrafficPath.count; ++i) LoadPathsByPrefix(level, ini.TrafficPath[i].name, kPathKindTraffic);
  if ((flags & 1) && records > 0) {
    std::vector<std::int32_t> percents(static_cast<std::size_t>(records)), counts(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) percents[std::size_t(i)] = ini.TrafficCar[i].percent;
    // A wrong sum only warns; the cars are still handed out by the counts as computed.
    if (SpreadCounts(percents.data(), records, ini.NofTrafficCars, counts.data()) != 100)
      Warn("Summe traffic spread percent ist nicht 100%!", "FEHLER");
    for (int i = 0; i < records; ++i) ini.TrafficCar[i].count = counts[std::size_t(i)];
    // One car per record and round until a round adds none: counts of 3 and 1 give the order A, B,
    // A, A. The count drops even when AddTrafficCars refuses the car, which keeps the loop finite.
    for (bool added = true; added;) {
      added = false;
      for (int i = 0; i < records; ++i) {
        if (ini.TrafficCar[i].count <= 0) continue;
        AddTrafficCars(ini.TrafficCar[i].carName, &gIdentityMatrix, kPathKindTraffic);
        --ini.TrafficCar[i].count;
        added = true;
      }
    }
  }
  LogMessage("InitLevelPhysics:  AddTransport");
  for (int k = 0; k < ini.TransportCar.count; ++k) {
    // Each transport gets a path kind of its own: k = 0 to 6 maps to 9 to 15, and k = 7 would be
    // 16 and is refused.
    const int kind = kPathKindFirstTransport + k;
    if (kind > kPathKindLast) {
      // The AI keeps 16 path kinds: one more would index past its table.
      Warn("Zu viele Transportcars!", "KI Fehler");
      continue;
    }
    const int body = AddTransportCar(ini.TransportCar[k].carName, &gIdentityMatrix, ini.TransportCar[k].pathName, kind);
    if (body >= 0) TAMotion_SetLinearDamping(body, 4000.0f);
  }
  LogMessage("InitLevelPhysics:  AddMan");
  if (flags & 2) {
    for (int i = 0; i < ini.PeoplePath.count; ++i) LoadPathsByPrefix(level, ini.PeoplePath[i].name, kPathKindPeople);
    for (int i = 0; i < ini.NofPeople; ++i)
      AddPeople(RandomInt(0, 1) == 1 ? "woman1_walk1_detail1" : "man1_walk1_detail1", &gIdentityMatrix, 0);
  }
  LogMessage("InitLevelPhysics:  other Physicobjects");
  PhysicsObjectPasses(30.0f, false, true);
  LogMessage("InitLevelPhysics:  TAMotion_ResetPhysics");
  // The reset comes last, once the bodies of cars and objects all exist.
  TAMotion_ResetPhysics();
  LogMessage("InitLevelPhysics:  OK");
}

void AddLevelPhysicsObjects() { PhysicsObjectPasses(0.0f, true, false); }

void PopulateEditorTraffic() {
  cLevel& level = Game.level;
  InitLevelPhysicsWorld();
  char scene[260];
  std::snprintf(scene, sizeof scene, "%sracer01.3DI", Game.DRIVERsceneloadpath);
  // The driver scene is loaded before AddPlayerCar, which looks for the model racer01 among the
  // car models and gives up with an error if it is not there.
  level.InitDriverCars(scene);
  level.playerStart = gIdentityMatrix;
  std::snprintf(gPlayerCarName, sizeof gPlayerCarName, "racer01");
  AddPlayerCar();
  cLevelIniLists& ini = level.ini;
  const int records = ini.TrafficCar.count;
  if (records > 0) {
    for (int i = 0; i < ini.TrafficPath.count; ++i) LoadPathsByPrefix(level, ini.TrafficPath[i].name, kPathKindTraffic);
    std::vector<std::int32_t> percents(static_cast<std::size_t>(records)), counts(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) percents[std::size_t(i)] = ini.TrafficCar[i].percent;
    if (SpreadCounts(percents.data(), records, ini.NofTrafficCars, counts.data()) != 100)
      Warn("Summe traffic spread percent ist nicht 100%!", "FEHLER");
    for (int i = 0; i < records; ++i)
      for (int n = 0; n < counts[std::size_t(i)]; ++n)
        AddTrafficCars(ini.TrafficCar[i].carName, &gIdentityMatrix, kPathKindTraffic);
  }
  for (int i = 0; i < ini.PeoplePath.count; ++i) LoadPathsByPrefix(level, ini.PeoplePath[i].name, kPathKindPeople);
  for (int i = 0; i < ini.NofPeople; ++i)
    AddPeople(RandomInt(0, 1) == 0 ? "man1_walk1_detail1" : "woman1_walk1_detail1", &gIdentityMatrix, 0);
  TAMotion_ResetPhysics();
  // The editor needs the player's car as an actor but does not show it. The pointer stays null if
  // AddPlayerCar failed on a level without one.
  if (level.playerCell != nullptr) level.playerCell->flags |= kCellHidden;
}

void ClearLevelActors() {
  for (int kind = 0; kind < kActorKinds; ++kind) {
    // Cells lose their body handle while the AI's records can still name them; only then are the
    // records forgotten.
    for (int i = 0; i < KI_ActorCount(kind); ++i)
      if (cGameCell* cell = KI_ActorCell(kind, i)) cell->body = TAMOTION_NO_BODY;
    KI_ForgetActors(kind);
  }
}

int AddTrafficCars(const char* model, const cMatrix* matrix, int pathKind) {
  const cCarCell* found = FindCarModel(model);
  if (found == nullptr) return -1;
  cCarCellList& cars = Game.level.cars;
  // Refused before the copy: the 1000th car cell gets no traffic car.
  if (cars.cells.count + 1 >= kMaxCarCellsForTraffic) {
    ErrorDialog("Warning Maximum of %ld Cars reached", long(kMaxCarCellsForTraffic));
    return -1;
  }
  cCarCell* cell = AppendModelCopy(cars, *found, matrix);
  if (cell == nullptr) return -1;
  // The body must start where the cell stands, so both use the same matrix.
  const cMatrix m = CellMatrixOr(*cell, matrix);
  const int body = TAMotion_CreateBody(cell, m, TypeNameOf(*found), -1);
  cell->body = body;  // the AI's record takes its body from the cell
  const int record = KI_AddTrafficCar(cell, kTrafficCarState, pathKind);
  cell->flags |= kCellHasBody;
  cell->Nr = record;
  PlaceTraffic(record, pathKind);
  cell->flags &= ~kCellHidden;
  TAMotion_SetFlags(body, 0x1);
  TAMotion_ClearFlags(body, 0x20);
  TAMotion_ClearFlags(body, 0x40);
  TAMotion_ClearFlags(body, 0x80);
  return body;
}

int AddTransportCar(const char* model, const cMatrix* matrix, const char* pathName, int pathKind) {
  const cCarCell* found = FindCarModel(model);
  if (found == nullptr) return -1;
  // The path is looked up before the cell is appended, so a missing path leaves no car without a
  // route in the list.
  cPath* path = Game.level.FindPath(pathName, 0);
  if (path == nullptr) {
    ErrorDialog("AddTransportCar: Path '%s' not found", pathName);
    return -1;
  }
  cCarCell* cell = AppendModelCopy(Game.level.cars, *found, matrix);
  if (cell == nullptr) return -1;
  const cMatrix m = CellMatrixOr(*cell, matrix);
  const int body = TAMotion_CreateBody(cell, m, TypeNameOf(*found), -1);
  cell->body = body;
  const int record = KI_AddTransportCar(cell, kTransportCarState, path, pathKind);
  cell->flags |= kCellHasBody;
  cell->Nr = record;
  KI_AddPathToSectors(path, pathKind);
  // A random control point spreads the transports along their paths; the count test also keeps the
  // remainder from dividing by zero.
  if (path->control.count > 0) KI_PlaceOnPath(record, crt::rand() % path->control.count);
  for (std::uint32_t bit : {0x20u, 0x40u, 0x80u, 0x100u}) TAMotion_ClearFlags(body, bit);
  return body;
}

int AddManCell(const char* model, const cMatrix* matrix) {
  cLevel& level = Game.level;
  const cManCell* found = level.pedestrianModels.CellByTypeName(model);
  if (found == nullptr) return -1;
  if (level.people.cells.count + 1 >= kMaxPedestrianCells) {
    ErrorDialog("Warning Maximum of %ld People reached", long(kMaxPedestrianCells));
    return -1;
  }
  cManCell* cell = AppendModelCopy(level.people, *found, matrix);
  if (cell == nullptr) return -1;
  // A random start frame keeps people from moving in step. With a frame count value of 2048 the
  // position falls between 0 and 1792; at 256 or less there is nothing to choose.
  if (cell->frameCount256 > 256) cell->framePosition256 = RandomInt(0, cell->frameCount256 - 256);
  const int record = KI_AddPedestrian(cell, 0, 0);
  if (record < 0) return -1;
  // The cell's position is its centre, so it is raised by half its height to put the feet at the
  // given point.
  cell->node.centre[1] += found->node.half_extents[1];
  cell->Nr = record;
  // The field holds the person's index in the people list instead, so it must not be passed to
  // physics calls as a body.
  cell->body = level.people.cells.count - 1;  // pedestrians have no physics body
  return record;
}

int AddPeople(const char* model, const cMatrix* matrix, int kind) {
  const int record = AddManCell(model, matrix);
  if (record < 0) return -1;
  (void)kind;
  // Tries every one of the 25 slots once, wrapping at the end: a start at 23 goes 23, 24, 0, 1 and
  // so on. If none has a people waypoint, the person stays in the list and 0 is returned.
  const int b = crt::rand() % kPeopleFocusCells;
  for (int tries = 0; tries < kPeopleFocusCells; ++tries) {
    int x = 0, z = 0;
    FocusSector((b + tries) % kPeopleFocusCells, x, z);
    const int count = KI_GetSectorWaypointCount(x, z, kPathKindPeople);
    if (count > 0) return KI_StartWalk(record, x, z, crt::rand() % count);
  }
  return 0;
}

void AddPlayerCar() {
  cLevel& level = Game.level;
  const cMatrix& start = level.playerStart;
  gPlayerCarState.position = start.t;
  const cCarCell* found = FindCarModel(gPlayerCarName);
  if (found == nullptr) {
    ErrorDialog("Player Car %s not found", gPlayerCarName);
    return;
  }
  // Traffic already stops at 999 cells, which leaves one slot for the player when the traffic
  // comes first.
  if (level.cars.cells.count >= kMaxCarCellsForTraffic) {
    ErrorDialog("Warning Maximum of %ld Cars reached", long(kMaxCarCellsForTraffic));
    return;
  }
  cCarCell* cell = AppendModelCopy(level.cars, *found, &start);
  if (cell == nullptr) return;
  level.playerCell = cell;
  cell->flags |= kCellHasBody | kCellPlayerCar;
  const int body = TAMotion_CreateBody(cell, start, TypeNameOf(*found), -1);
  cPlayerCarState& s = gPlayerCarState;
  s.bodyMatrix = start;
  s.rotation = start;
  s.rotation.t = {};
  s.position = start.t;
  // Forward is the negated third column and right the first; an identity start gives forward (0,
  // 0, -1) and right (1, 0, 0).
  s.forward = {-start.m[2], -start.m[5], -start.m[8]};
  s.right = {start.m[0], start.m[3], start.m[6]};
  // The cell gets its body before Init, the AI and the camera receive the cell.
  cell->body = body;
  gPlayerCar.Init(kCarDriving, cell, 0);
  KI_SetPlayerCar(cell);
  TAMotion_ScaleInertia(body, 0.2f);
  gCamera.SetTarget(cell);
}

cCarCell* AddMissionCar(const char* model, const cMatrix* matrix) {
  // A model not yet in the level is loaded from its own scene file, then searched again; null
  // means that did not supply it either. The car gets a body but no AI record here.
  if (FindCarModel(model) == nullptr) {
    char scene[260];
    std::snprintf(scene, sizeof scene, "%s%s.3DI", Game.DRIVERsceneloadpath, model);
    Game.level.InitDriverCars(scene);
  }
  const cCarCell* found = FindCarModel(model);
  if (found == nullptr) return nullptr;
  cCarCell* cell = AppendModelCopy(Game.level.cars, *found, matrix);
  if (cell == nullptr) return nullptr;
  cell->body = TAMotion_CreateBody(cell, CellMatrixOr(*cell, matrix), TypeNameOf(*found), -1);
  cell->flags |= kCellHasBody;
  return cell;
}

int SwapCarModel(cCarCell& cell, int flag) {
  char wanted[160];
  // Flag 0 selects the model with the suffix _nf, any other value the plain name. The cell's own
  // name is never changed, so swapping back works.
  std::snprintf(wanted, sizeof wanted, "%.127s%s", cell.name, flag == 0 ? "_nf" : "");
  cCarCellList& models = Game.level.carModels;
  for (int i = 0; i < models.cells.count; ++i) {
    if (crt::stricmp(models.cells[i].name, wanted) != 0) continue;
    // The node carries the position too, so the matrix is saved before the node is replaced and
    // written back afterwards. Without this the car would jump to the model's place.
    const cMatrix m = cell.GetMatrix();
    cell.node = models.cells[i].node;
    cell.SetMatrix(m);
    return 1;
  }
  return 0;
}

void LoadPathsByPrefix(cLevel& level, const char* prefix, int pathKind) {
  const std::size_t n = std::strlen(prefix);
  // Shared by both sources: accepts a name only if it starts with the prefix and ends in .pth,
  // ignoring case in both tests.
  auto take = [&](const char* fileName, bool library) {
    char name[260];
    CopyPath(name, GetFileName(fileName));
    if (crt::strnicmp(name, prefix, n) != 0) return;
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr || crt::stricmp(dot, ".pth") != 0) return;
    cPath* path = level.FindPath(name, 1);
    if (path == nullptr) {
      // One bad file costs its own path only, not the program.
      ErrorDialog(library ? "Library: Fehler beim Path '%s' laden!" : "Fehler beim Path '%s' laden!", fileName);
      return;
    }
    KI_AddPathToSectors(path, pathKind);
  };
  if (gUseLibraries) {
    for (int i = 0; i < gLibraryCount; ++i) {
      // The first open library for the level's folder replaces the disk search completely; loose
      // files are read only when no library matches.
      if (!gLibraries[i].IsOpen() || crt::stricmp(gLibraries[i].folder, level.levelFolder) != 0) continue;
      for (const cLibraryEntry& e : gLibraries[i].directory) take(e.name, true);
      return;
    }
  }
  char pattern[300];
  std::snprintf(pattern, sizeof pattern, "%s*.pth", level.levelFolder);
  win32::WIN32_FIND_DATA found;
  win32::HANDLE search = win32::FindFirstFile(pattern, &found);
  if (search == win32::INVALID_HANDLE_VALUE) return;
  do take(found.cFileName, false);
  while (win32::FindNextFile(search, &found));
  if (!win32::FindClose(search)) ErrorDialog("Couldnt close Search Handle %s", pattern);
}
