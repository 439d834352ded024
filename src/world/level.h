#pragma once
// The level: every placed object of the loaded city as a cell in one of
// thirteen cell lists, the object types, the loaded scenes, the animation,
// scrolling and weather tables, the path slots, the NavPoint graph and the
// guidance state. `cGame` embeds the one level; `gLevel` points at it once
// LoadAllLevels has run.
//
// Positions and sizes are millimetres. A cMatrix is a rotation by rows and a
// translation; the engine node inside a cell keeps the rotation by columns.
//
// Storage that is pointed into (group chains, arrows, animation cells, the
// carried cell, scene handles the engine lists) never moves: those lists get
// their capacity fixed before they are filled, and an append past it is
// refused instead of growing the block.
#include <cstdint>
#include <cstring>

#include "core/containers.h"
#include "core/math.h"
#include "engine/scene_3di.h"
#include "world/animation_ini.h"
#include "world/guidance.h"
#include "world/level_ini.h"
#include "world/material_ini.h"
#include "world/nav_points.h"
#include "world/path.h"
#include "world/street_lights.h"

// Capacities.
constexpr std::int32_t kMaxLevelCells = 2000;
constexpr std::int32_t kMaxObjectTyps = 1024;
constexpr std::int32_t kTypeHashEntries = 768;
constexpr std::int32_t kTypeHashBuckets = 1024;
constexpr std::int32_t kMaxMiscScenes = 100;
constexpr std::int32_t kMaxCarScenes = 100;
constexpr std::int32_t kMaxLevelPaths = 512;
constexpr std::int32_t kDisplayListCells = 1000;
constexpr std::int32_t kDisplayListCellsWithPaths = 65536;
constexpr std::int32_t kDebrisCells = 1000;
constexpr std::int32_t kPlacedCars = 1000;
constexpr std::int32_t kPlacedPeople = 800;
constexpr std::int32_t kCarModels = 100;
constexpr std::int32_t kArrowCells = 10;
constexpr std::int32_t kMaxTypeNameLength = 28;  // for lookups; stored names keep 31
constexpr std::int32_t kMaxAnimationFrames = 10;
constexpr float kFarViewDistance = 500000.0f;

// Cell flags.
constexpr std::uint32_t kCellDetail1 = 0x1;
constexpr std::uint32_t kCellDetail2 = 0x2;
constexpr std::uint32_t kCellGroupHead = 0x4;
constexpr std::uint32_t kCellGroupMember = 0x8;
constexpr std::uint32_t kCellFrom3DO = 0x10;
constexpr std::uint32_t kCellHidden = 0x80;
constexpr std::uint32_t kCellUnlimitedView = 0x200;
constexpr std::uint32_t kCellHoldLastFrame = 0x1000;
constexpr std::uint32_t kCellPathAnimated = 0x2000;
constexpr std::uint32_t kCellAnimated = 0x400000;
constexpr std::uint32_t kCellDetailModel = 0x1000000;
constexpr std::uint32_t kCellDoveFlying = 0x4000000;

// Object type flags.
constexpr std::uint32_t kTypGroupHead = 0x1;
constexpr std::uint32_t kTypChained = 0x2;
constexpr std::uint32_t kTypScheibe = 0x4;
constexpr std::uint32_t kTypLooseGroup = 0x8;

// Level flags.
constexpr std::uint32_t kLevelSceneLoaded = 0x1;
constexpr std::uint32_t kLevelComplete = 0x2;
constexpr std::uint32_t kLevelPedestriansLoaded = 0x10;
constexpr std::uint32_t kLevelOccludersLoaded = 0x20;
constexpr std::uint32_t kLevelVisibleOccludersLoaded = 0x40;

// Behaviour indices, in the order of kBehaviourNames.
enum Behaviour : std::int32_t {
  kBehaviourNone = -1,
  kBehaviourDummy = 0,
  kBehaviourDetectSphereVisible,
  kBehaviourDetectSphereInvisible,
  kBehaviourDetectSphereAntiCopArea,
  kBehaviourMissionSign,
  kBehaviourCollectBox,
  kBehaviourCar,
  kBehaviourMan,
  kBehaviourPhysikobject,
  kBehaviourKIPhysikobject,
  kBehaviourExternKIPhysikobject,
  kBehaviourPhysikDestroyableA,
  kBehaviourPhysikDestroyableB,
  kBehaviourSkyBox,
  kBehaviourSkyBoxClouds,
  kBehaviourUnlimitedView,
  kBehaviourParticle,
  kBehaviourGlow,
  kBehaviourLight,
  kBehaviourInvisible,
  kBehaviourInvisibleInGame,
  kBehaviourCount
};
inline constexpr const char* kBehaviourNames[kBehaviourCount] = {
    "dummy",          "DetectSphereVisible",  "DetectSphereInvisible", "DetectSphereAntiCopArea",
    "MissionSign",    "CollectBox",           "Car",                   "Man",
    "Physikobject",   "KIPhysikobject",       "ExternKIPhysikobject",  "PhysikDestroyableA",
    "PhysikDestroyableB", "SkyBox",           "SkyBoxClouds",          "UnlimitedView",
    "Particle",       "Glow",                 "Light",                 "Invisible",
    "InvisibleInGame"};

// Collision sound set of a type; the sound layer defines it (media/level_sounds.h).
class cMultiSound;

// One object type of Object.Typ. Names are upper-case, NUL-terminated.
struct cObjectTyp {
  std::uint32_t flags = 0;
  char name[32] = {};
  char groupName[32] = {};
  std::int32_t behaviour = kBehaviourNone;
  cMultiSound* sound = nullptr;
  char detailLevel1[32] = {};
  char detailLevel2[32] = {};
  char nextAnimFrame[32] = {};
  char nextMember[32] = {};
  char effectName[32] = {};
  char soundEffect[32] = {};
  float soundRadiusFactor = 1.0f;
  std::int32_t animSpeed = -1;
  float cloudTextureSize = 0;  // wrap size / 10
  float cloudSpeedX = 0;
  float cloudSpeedZ = 0;
  cVector frontLights;
  cVector backLights;
  std::int32_t price = 0;
};

// One placed object. The node is the engine's copy that gets drawn: its
// centre is the cell's position, its rotation the cell's rotation stored by
// columns (element row r, column c at index 3c + r).
class cGameCell {
 public:
  std::uint32_t flags = 0;
  char name[32] = {};
  std::intptr_t slotValue = -1;  // a display copy keeps its caller's pointer here
  std::int32_t displayValue = 0;
  std::int32_t body = -1;  // physics body; -1 none, -1234 released by the population
  std::int32_t effectSlot = -1;
  std::int32_t Nr = -1;
  float radius = -1.0f;
  std::int32_t reserved = 0;
  float damage = 0;
  E3D_node node;
  cGameCell* next = nullptr;  // next member of the group chain
  cVector groupOffset;        // from the group head, in the head's frame
  std::int32_t type = -1;     // index into the type list; -1 none
  cObjectTyp* typeRecord = nullptr;
  void* aiRecord = nullptr;
  cMatrix startMatrix;

  void SetPosition(float x, float y, float z) {
    node.centre[0] = x;
    node.centre[1] = y;
    node.centre[2] = z;
  }
  float* GetPosition() { return node.centre; }
  cVector Position() const { return {node.centre[0], node.centre[1], node.centre[2]}; }
  void SetRotation(const cMatrix& rotation);
  cMatrix GetRotation() const;
  void SetMatrix(const cMatrix& matrix);
  cMatrix GetMatrix() const;
  // A group head moves its members along: same rotation, head position + R x offset.
  void SetMatrixWithMembers(const cMatrix& matrix);
  void Copy(const cGameCell& other) { *this = other; }
  // From object n of a loaded scene; 0 with "cGameCell::Init no valid Cell"
  // when there is none. The type is left to the caller.
  int Init(const E3D_3di_handle* scene, int n);
  // The same without the message, for loaders that report their own way.
  bool InitFromScene(const E3D_3di_handle* scene, int n);

  // The type's name, or null for a cell without a type.
  const char* TypeName() const { return type != -1 && typeRecord != nullptr ? typeRecord->name : nullptr; }
};

class cCarCell : public cGameCell {
 public:
  E3D_node detail1;  // valid with kCellDetail1
  E3D_node detail2;  // valid with kCellDetail2
};

class cManCell : public cGameCell {
 public:
  std::int32_t frameCount256 = 0;  // frames x 256
  E3D_node* frames[kMaxAnimationFrames] = {};
  std::int32_t framePosition256 = 0;
};

// The growable array of one element type with the level's extra operations.
// A capacity set by SetCapacity or Reserve is a limit: Push and PushBlank
// refuse at it instead of moving the block, because pointers into such a
// list are handed out.
template <class T>
class cCellArray : public cGrowArray<T> {
 public:
  using Base = cGrowArray<T>;
  bool fixed = false;

  // Count n; a buffer smaller than n is replaced by one of exactly n (contents not kept).
  bool SetSize(std::int32_t n) {
    if (n < 0) return false;
    if (n > this->capacity && !Replace(n)) return false;
    this->count = n;
    return true;
  }
  // Count 0; the buffer is kept when its capacity equals n, else replaced by one of exactly n.
  bool SetCapacity(std::int32_t n) {
    this->count = 0;
    if (n != this->capacity && !Replace(n)) return false;
    fixed = true;
    return true;
  }
  // Count 0; grows the buffer to n when smaller (contents not kept).
  bool Reserve(std::int32_t n) {
    this->count = 0;
    if (n > this->capacity && !Replace(n)) return false;
    fixed = true;
    return true;
  }
  // Appends an element with default contents; null when a fixed list is full.
  T* PushBlank() {
    if (fixed && this->count >= this->capacity) return nullptr;
    const std::int32_t before = this->count;
    if (Base::Push(T{}) == before) return nullptr;
    return &this->data[before];
  }
  // The new count; unchanged when refused.
  std::int32_t Push(const T& element) {
    if (fixed && this->count >= this->capacity) return this->count;
    return Base::Push(element);
  }
  T* Last() { return this->count > 0 ? &this->data[this->count - 1] : nullptr; }
  bool Full() const { return fixed && this->count >= this->capacity; }
  // Removes element i: the last one takes its place and i is kept just past
  // the end; the order of the others changes.
  void RemoveSwap(std::int32_t i) {
    T saved = this->data[i];
    this->data[i] = this->data[this->count - 1];
    this->data[this->count - 1] = saved;
    --this->count;
  }
  // Same capacity, count and contents as the other (fixed when it is).
  bool CopyFrom(const cCellArray& other) {
    if (other.capacity != this->capacity && !Replace(other.capacity)) return false;
    if (other.count > 0) std::memcpy(static_cast<void*>(this->data), other.data, sizeof(T) * other.count);
    this->count = other.count;
    fixed = other.fixed;
    return true;
  }

 private:
  bool Replace(std::int32_t n) {
    Base::Free();
    if (n == 0) return true;
    return Base::AllocateExactly(n);
  }
};

// One name of a list's type hash. Links are entry indices (-1 ends a chain)
// so that a copy of the whole hash block stays valid in its new place.
struct cTypeHashEntry {
  std::int32_t next = -1;
  std::int32_t cellIndex = -1;
  char name[32] = {};
};

// Why a name did not go into a type hash.
enum class TypeHashResult {
  kStored,
  kStoredNowFull,  // stored as the 768th entry; the list's hash takes no more
  kTooShort,       // fewer than 2 characters
  kIllegalChar,    // first not 'A'..'Z' or second below 'A'
  kBadKey,         // key above 1023
  kFull,           // 768 entries already
};

// The key of a name's first two characters (upper-cased): (c0 - 'A') |
// ((c1 - 'A') << 5), or -1 when it lies outside 0..1023.
std::int32_t TypeHashKey(const char* name);

// A cell list with its type-name hash. Element T is cGameCell, cCarCell or
// cManCell (the type list uses cCellArray<cObjectTyp> alone).
template <class T>
class cCellList {
 public:
  cCellArray<T> cells;
  cTypeHashEntry entries[kTypeHashEntries];
  std::int32_t entryCount = -1;  // -1: not built
  std::int32_t buckets[kTypeHashBuckets];

  cCellList() { ClearBuckets(); }
  cCellList(const cCellList&) = delete;
  cCellList& operator=(const cCellList&) = delete;

  // Entry count 0 and every bucket empty: the hash counts as built.
  void ClearHash() {
    entryCount = 0;
    ClearBuckets();
  }
  // Not built: lookups pass over the cells.
  void DropHash() {
    entryCount = -1;
    ClearBuckets();
  }
  // Appends cell i under the name at the end of its bucket's chain. The
  // caller reports a result other than kStored.
  TypeHashResult InsertTypeName(std::int32_t cellIndex, const char* name);
  // Index of the first cell inserted (through the hash when built, else in
  // list order) whose type name equals the name, without regard to case and
  // copied to 31 characters; -1 when absent or when the name has no key.
  std::int32_t FindByTypeName(const char* name) const;
  T* CellByTypeName(const char* name) {
    const std::int32_t i = FindByTypeName(name);
    return i < 0 ? nullptr : &cells[i];
  }
  // The cells, count, capacity and the whole hash block of the other list.
  bool CopyFrom(const cCellList& other);

 private:
  void ClearBuckets() {
    for (std::int32_t& b : buckets) b = -1;
  }
};

using cGameCellList = cCellList<cGameCell>;
using cCarCellList = cCellList<cCarCell>;
using cManCellList = cCellList<cManCell>;
using cObjectTypList = cCellArray<cObjectTyp>;

struct cScenePath {
  char path[260];
};

// Result of cLevel::Init and the scene loaders on failure (E_FAIL).
constexpr int kLevelFail = static_cast<int>(0x80004005u);

// LoadAllLevels flags: a game passes kLoadObjectLists, the editor 0x2A.
constexpr int kLoadPaths = 0x2;
constexpr int kLoadObjectLists = 0x4;
constexpr int kLoadKeepMarkersVisible = 0x8;
constexpr int kLoadNoModels = 0x10;
constexpr int kLoadHudMaterials = 0x20;
constexpr int kLoadEditor = kLoadPaths | kLoadKeepMarkersVisible | kLoadHudMaterials;

class cLevel {
 public:
  cLevel();
  ~cLevel();
  cLevel(const cLevel&) = delete;
  cLevel& operator=(const cLevel&) = delete;

  // The whole level by its catalogue name; 1, or 0 after the failing step's
  // message (what was loaded stays until Exit).
  int LoadAllLevels(const char* levelName, int loadFlags);
  // Unloads what the flags and handle counts say is loaded.
  void Exit();
  // Scene loading: 0, or kLevelFail after the message.
  int Init(const char* scenePath);
  int InitMisc();
  int LoadLevelCarModels(const char* driverPath);  // always 0
  int InitDriverCars(const char* carScenePath);
  int InitPedestrianModels(const char* pedestrianScenePath);
  // Every "*.pth" of the level folder and of its "Mission\" folder.
  void LoadPaths();
  // The path slot of that name, read from the level folder (or its
  // "Mission\" folder) when not loaded yet; null when there is none.
  cPath* FindPath(const char* name, int loadFlag);

  // The frame's motion without physics (level_compute.cpp); the rain's result.
  int compute(float dt);
  // Queues the visible dynamic cells; the display copies go after it.
  void RenderDynamicObjects(float dt);
  void AddDisplayObject(const cGameCell& cell, std::intptr_t pointer, std::int32_t value, const cMatrix& matrix);
  // Display and debris lists, particles, sparks, trails, ring flashes and box markers.
  void ResetDynamicObjects();

  // The level as the catalogue gives it; the loaders read them.
  char levelName[32] = {};
  char levelFolder[260] = {};  // ends with a backslash
  char sceneFile[260] = {};

  std::uint32_t flags = 0;
  cGameCell* carriedCell = nullptr;
  cVector carriedOffset;

  cObjectTypList objectTyps;          // list 0
  cGameCellList cells;                // list 1: the level cells
  cGameCellList cellsAtStart;         // list 2: list 1 as loading left it
  cGameCellList displayList;          // list 3: drawn once next frame
  cGameCellList debris;               // list 4
  cCarCellList cars;                  // list 5
  cManCellList people;                // list 6
  cGameCellList landscape;            // list 7: element 0 is the collision landscape
  cGameCell skyBox;                   // typeRecord null when the level has none
  cGameCellList clouds;               // list 8
  cGameCellList miscTemplates;        // list 9
  cCarCellList carModels;             // list 10
  cManCellList pedestrianModels;      // list 11
  cGameCellList arrowCells;           // list 12

  cMissionArrows arrows;

  cMaterialTables materials;     // Material.ini: texture animations and scrollings
  cLevelAnimations animations;   // Animation.ini

  cLevelWeather weather;
  cLevelIniLists ini;  // max and min height, traffic and people counts, the Level.ini lists
  float heightScale = 0;

  E3D_3di_handle levelScene;
  E3D_3di_handle occluderScene;
  cGrowArray<E3D_node> occluderNodes;
  E3D_3di_handle visibleOccluderScene;
  cGrowArray<E3D_node> visibleOccluderNodes;
  cCellArray<E3D_3di_handle> miscScenes;  // fixed at kMaxMiscScenes: the engine lists the handles
  E3D_3di_handle pedestrianScene;
  cCellArray<E3D_3di_handle> carScenes;  // fixed at kMaxCarScenes
  cGrowArray<cScenePath> carScenePaths;

  cGameCell* playerCell = nullptr;
  float levelSizeX = 0, levelSizeZ = 0;
  std::int32_t sectorCountX = 0, sectorCountZ = 0;
  float sectorSize = 0;
  cMatrix playerStart;
  cPtrArray population[2];
  std::int32_t carLights = 1;

  cPath paths[kMaxLevelPaths];
  std::int32_t pathCount = 0;

  cNavPoints navPoints;
  cMovingMap map;
  cStreetLights streetLights;
};

// Set by LoadAllLevels.
extern cLevel* gLevel;

// Words for a scene loader result.
const char* Get3DIErrorText(int code);
