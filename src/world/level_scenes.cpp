// Scene files into cell lists: the level scene with its occluders
// (cLevel::Init), the Misc templates (InitMisc), the car models
// (LoadLevelCarModels, InitDriverCars) and the pedestrian models
// (InitPedestrianModels). Results are 0 or kLevelFail as the scene loaders give.
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/game_state.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/report.h"
#include "core/utils.h"
#include "engine/e3d.h"
#include "world/animation_ini.h"
#include "world/game.h"
#include "world/level.h"
#include "world/level_services.h"
#include "world/object_lists_3do.h"
#include "world/object_types.h"

// Its members start as null or zero. With nothing installed, Init hands null to the four body
// callbacks and IgnoreEvent to the contact and impulse ones.
cLevelHooks gLevelHooks;

namespace {

void IgnoreEvent(void*) {}

// The mark may stand anywhere in the property text. A null node counts as unmarked, so callers
// that must tell the two apart test for null first.
bool HasTypeMark(const E3D_node* node) {
  return node != nullptr && node->properties != nullptr && std::strchr(node->properties, '#') != nullptr;
}

// The occluder of a scene: "_ocl" before the extension of its file name.
void OccluderPath(char (&out)[kPathSize], const char* scenePath) {
  // The path is taken apart so that the suffix lands before the extension: "levels\city.3di" gives
  // the name "city" and comes back as "levels\city_ocl.3di".
  char drive[crt::MAX_FNAME_SIZE], dir[crt::MAX_FNAME_SIZE], name[crt::MAX_FNAME_SIZE], ext[crt::MAX_EXT_SIZE];
  crt::splitpath(scenePath, drive, dir, name, ext);
  char withSuffix[crt::MAX_FNAME_SIZE + 8];
  std::snprintf(withSuffix, sizeof withSuffix, "%s_ocl", name);
  crt::makepath(out, sizeof out, drive, dir, withSuffix, ext);
}

// Refills the list with copies of the scene's nodes. A null node is skipped, so a list index need
// not equal the object's index in the scene.
void CopyNodes(const E3D_3di_handle& scene, cGrowArray<E3D_node>& nodes) {
  nodes.count = 0;
  const int n = E3D_get_object_count(&scene);
  for (int i = 0; i < n; ++i) {
    if (const E3D_node* node = E3D_get_object(&scene, i)) nodes.Push(*node);
  }
}

// The file of an objecttyploadpath entry: a path naming a folder (ending in
// a separator, or an existing directory without a file of that name) means
// the Object.Typ inside it.
void ObjectTypPath(char (&out)[kPathSize], const char* entry) {
  CopyPath(out, entry);
  const std::size_t n = std::strlen(out);
  // A trailing separator settles that the entry is a folder, without a look at the disk.
  // "Data\Types\" becomes "Data\Types\Object.Typ"; "Data\Types" gets the extra separator, and only
  // if no file of that name exists.
  const bool folder = n > 0 && (out[n - 1] == '\\' || out[n - 1] == '/');
  if (!folder && cFile::FileExist(out, 1)) return;
  char inside[kPathSize + 16];
  std::snprintf(inside, sizeof inside, "%s%sObject.Typ", out, folder || n == 0 ? "" : "\\");
  // When neither the entry nor an Object.Typ inside it exists, the path stays as entered and the
  // parser is given that one.
  if (folder || cFile::FileExist(inside, 1)) CopyPath(out, inside);
}

// Appends a scene handle; null when the fixed array is full (the engine
// lists loaded handles by address, so the array never grows).
E3D_3di_handle* NewMiscHandle(cLevel& level, const char* path, std::int32_t limit) {
  // The limit comes from the caller and is compared with the scenes of all sources together, since
  // they share one array.
  if (level.miscScenes.count >= limit) {
    ErrorDialog("InitMisc: to many Misc scenes, maximum is %ld (%s not loaded)", static_cast<long>(kMaxMiscScenes),
                path);
    return nullptr;
  }
  E3D_3di_handle* handle = level.miscScenes.PushBlank();
  return handle;
}

// Tells LoadMiscScene which message to show and whether a scene that can't be loaded ends
// InitMisc: it does for kMisc and kIntern, not for kFixed.
enum class MiscSource { kMisc, kIntern, kFixed };

// Loads one Misc scene and makes a template of each object with '#'.
int LoadMiscScene(cLevel& level, const char* folder, const char* name, MiscSource source, std::int32_t limit) {
  // Returns 1 to go on with the next scene and 0 to give up; InitMisc turns the 0 into kLevelFail.
  // A full scene array gives 1, a template that can't be set up gives 0 whatever the source.
  char path[kPathSize];
  CopyPath(path, folder);
  ReplaceFileName(path, name);
  E3D_3di_handle* handle = NewMiscHandle(level, path, limit);
  if (handle == nullptr) return 1;  // reported; the scenes that fit stay loaded
  const int result = E3D_load_3di(path, handle);
  if (result != 0) {
    level.miscScenes.count--;  // the slot was not taken
    *handle = E3D_3di_handle{};
    ErrorDialog(source == MiscSource::kIntern ? "InitMisc: Couldn't load levelIntern <%s> Error '%s'"
                                              : "InitMisc: Couldn't load level <%s> Error '%s'",
                path, Get3DIErrorText(result));
    // A fixed scene that is missing leaves its templates out; what needs one
    // of them reports it by name.
    return source == MiscSource::kFixed ? 1 : 0;
  }
  cGameCellList& list = level.miscTemplates;
  const int n = E3D_get_object_count(handle);
  for (int i = 0; i < n; ++i) {
    const E3D_node* node = E3D_get_object(handle, i);
    // A null node is let through on purpose of the test: it reaches Init with its index, while an
    // unmarked node is passed over quietly.
    if (node != nullptr && !HasTypeMark(node)) continue;
    cGameCell* cell = list.cells.PushBlank();
    if (cell == nullptr) {
      ErrorDialog("InitMisc: Couldn\xB4t init Misc %s", path);
      return 0;
    }
    if (!cell->Init(handle, i)) {
      // Takes back the blank cell just pushed, so the list ends with the last template that was
      // set up. The templates before it and the scene handle stay.
      list.cells.count--;
      ErrorDialog(source == MiscSource::kIntern ? "InitMisc: Couldn\xB4t init MiscIntern %s"
                                                : "InitMisc: Couldn\xB4t init Misc %s",
                  path);
      return 0;
    }
    // Set before the lookup, so that a type still at -1 afterwards means none was assigned. Such a
    // template stays in the list but is not entered in the hash.
    cell->type = -1;
    const std::int32_t index = list.cells.count - 1;
    if (AssignObjectTypNr(list, level.objectTyps, index) && cell->type != -1) BuildObjTypHashTable(list, index);
  }
  return 1;
}

}  // namespace

// Loads the level scene and its occluders, fills the cells, installs the physics callbacks and
// reads the object types. It must run before InitMisc and the car and pedestrian loaders, which
// look their types up in objectTyps.
int cLevel::Init(const char* scenePath) {
  int result = E3D_load_3di(scenePath, &levelScene);
  if (result != 0) {
    ErrorDialog("cLevel::Init: Couldn't load level <%s> Error '%s'", scenePath, Get3DIErrorText(result));
    return kLevelFail;
  }
  // The level scene is loaded from here on: a failure below still unloads it at Exit.
  flags |= kLevelSceneLoaded;
  occluderNodes.count = 0;
  if (gConfig.useOccluders) {
    char occluder[kPathSize];
    OccluderPath(occluder, scenePath);
    if (cFile::FileExist(occluder, 1)) {
      result = E3D_load_3di(occluder, &occluderScene);
      if (result != 0) {
        ErrorDialog("cLevel::Init: Couldn't load Occluder level <%s> Error '%s'", occluder, Get3DIErrorText(result));
        return kLevelFail;
      }
      // Comes before CopyNodes because the list holds copies: a flag set on the scene afterwards
      // would not reach them.
      E3D_set_object_flags(&occluderScene, kNodeSpecialCull);
      E3D_set_occlusion_factor(0.9375f);
      CopyNodes(occluderScene, occluderNodes);
      flags |= kLevelOccludersLoaded;
      // Bit value 2 asks for occluders that can be seen. The file is loaded a second time into a
      // handle of its own, which does not get the special cull flag set above.
      if (gConfig.showOccluders & 2) {
        result = E3D_load_3di(occluder, &visibleOccluderScene);
        if (result != 0) {
          ErrorDialog("cLevel::Init: Couldn't load Occluder level <%s> Error '%s'", occluder,
                      Get3DIErrorText(result));
          return kLevelFail;
        }
        CopyNodes(visibleOccluderScene, visibleOccluderNodes);
        flags |= kLevelVisibleOccludersLoaded;
      }
    }
  }

  const int objects = E3D_get_object_count(&levelScene);
  // Room is made for the maximum rather than for this scene's count. Exactly kMaxLevelCells
  // objects still fit; one more, or a failed allocation, ends in the same message.
  if (objects > kMaxLevelCells || !cells.cells.SetCapacity(kMaxLevelCells)) {
    ErrorDialog("LoadAllLevels: to much Enviroment Objects maximum is %ld", static_cast<long>(kMaxLevelCells));
    return kLevelFail;
  }
  // The cells are about to be replaced, so a hash built over the earlier ones has to go first.
  cells.DropHash();
  cells.cells.count = objects;
  for (int i = 0; i < objects; ++i) {
    // The slot may hold a cell of an earlier level, so it goes back to its defaults before Init
    // fills it.
    cells.cells[i] = cGameCell{};
    if (!cells.cells[i].Init(&levelScene, i)) {
      // Cuts the list to the cells that were set up: if cell 5 fails, the count becomes 5 and
      // cells 0 to 4 remain.
      cells.cells.count = i;
      return kLevelFail;
    }
  }

  TAMotion_SetMoveCallback(gLevelHooks.onBodyMoved);
  TAMotion_SetFragmentCallback(gLevelHooks.onBodyBroken);
  TAMotion_SetUnlockCallback(gLevelHooks.onBodyUnlocked);
  TAMotion_SetWorldQueryCallback(gLevelHooks.queryWorldTriangles);
  // The state is read once, here. Contact callbacks chosen for another state stay in place until
  // they are set again.
  const bool game = gGameState == kGameStateGame;
  TAMotion_SetWorldContactCallback(game && gLevelHooks.onWorldContact ? gLevelHooks.onWorldContact : IgnoreEvent);
  TAMotion_SetObjectContactCallback(game && gLevelHooks.onObjectContact ? gLevelHooks.onObjectContact : IgnoreEvent);
  TAMotion_SetImpulseCallback(game && gLevelHooks.onContactImpulse ? gLevelHooks.onContactImpulse : IgnoreEvent);

  objectTyps.Reserve(kMaxObjectTyps);
  // The files add to one table in the order of the entries, and one that fails does not stop the
  // rest or the level.
  for (const PathEntry& entry : Game.objectTypeFolders) {
    char path[kPathSize];
    ObjectTypPath(path, entry.path);
    ParseObjectTypFile(objectTyps, path);  // a failed file has shown its message
  }

  // Cars and people get their room here but no cells yet.
  cars.cells.SetCapacity(kPlacedCars);
  people.cells.SetCapacity(kPlacedPeople);
  if (gLevelHooks.resetDebugLook) gLevelHooks.resetDebugLook();
  return 0;
}

// Builds the templates from three groups of scenes: the level's own, the intern ones and the fixed
// ones. A failure leaves the templates made so far in the list.
int cLevel::InitMisc() {
  miscTemplates.cells.count = 0;
  miscTemplates.ClearHash();
  // The full capacity is set before the first load, because handles must keep their addresses once
  // the engine knows them.
  miscScenes.SetCapacity(kMaxMiscScenes);
  // The three fixed scenes always find their place.
  constexpr std::int32_t kFixedScenes = 3;
  // This loop and the next stop three slots below the maximum, counted together, so many level
  // scenes leave fewer places for the intern ones.
  for (const cLevelName& name : ini.miscScenes) {
    if (!LoadMiscScene(*this, Game.LevelMISCsceneloadpath, name.name, MiscSource::kMisc,
                       kMaxMiscScenes - kFixedScenes)) {
      return kLevelFail;
    }
  }
  for (const cLevelName& name : ini.miscInternScenes) {
    if (!LoadMiscScene(*this, Game.InternMISCsceneloadpath, name.name, MiscSource::kIntern,
                       kMaxMiscScenes - kFixedScenes)) {
      return kLevelFail;
    }
  }
  // Loaded last and with the full limit, which opens the three slots held back above.
  for (const char* name : {"Smoke.3di", "Editor.3di", "Goals.3di"}) {
    if (!LoadMiscScene(*this, Game.InternMISCsceneloadpath, name, MiscSource::kFixed, kMaxMiscScenes)) {
      return kLevelFail;
    }
  }
  return 0;
}

// Restarts the car lists and loads the scene of each transport and traffic car. The result is 0
// even when a car fails: InitDriverCars has shown the message, and the other cars are still
// wanted.
int cLevel::LoadLevelCarModels(const char* driverPath) {
  carModels.cells.count = 0;
  carModels.ClearHash();
  carModels.cells.Reserve(kCarModels);
  if (carScenes.capacity < kMaxCarScenes) carScenes.SetCapacity(kMaxCarScenes);
  carScenes.fixed = true;
  // Scenes and paths restart together, since the path list decides what InitDriverCars regards as
  // loaded.
  carScenes.count = 0;
  carScenePaths.count = 0;
  auto load = [&](const char* carName) {
    char path[kPathSize];
    CopyPath(path, driverPath);
    SetFileNameAndExt(path, carName, "3DI");
    InitDriverCars(path);
  };
  for (const cTransportCarEntry& car : ini.TransportCar) load(car.carName);
  for (const cTrafficCarEntry& car : ini.TrafficCar) load(car.carName);
  return 0;
}

// Loads one car scene and makes a model of each of its objects, with no '#' needed, unlike the
// Misc and pedestrian scenes.
int cLevel::InitDriverCars(const char* path) {
  // The comparison ignores case, so a car named in both the transport and the traffic list is
  // loaded once. A path that failed earlier also returns 0 here.
  for (const cScenePath& loaded : carScenePaths) {
    if (crt::stricmp(loaded.path, path) == 0) return 0;
  }
  cScenePath entry{};
  std::snprintf(entry.path, sizeof entry.path, "%s", path);
  // Recorded before the limit check and the load, so a car that fails either one shows its message
  // a single time.
  carScenePaths.Push(entry);
  if (carScenes.count >= kMaxCarScenes - 1) {
    ErrorDialog("InitDriverCars: to many CarHandles");
    return kLevelFail;
  }
  E3D_3di_handle* handle = carScenes.PushBlank();
  const int result = E3D_load_3di(path, handle);
  if (result != 0) {
    // The handle stays counted (unloading an empty handle does nothing), so
    // the path is not tried again.
    ErrorDialog("InitDriverCars: Couldn't load Car <%s> Error '%s'", path, Get3DIErrorText(result));
    return kLevelFail;
  }
  const int n = E3D_get_object_count(handle);
  for (int i = 0; i < n; ++i) {
    cCarCell* model = carModels.cells.PushBlank();
    if (model == nullptr || !model->Init(handle, i)) {
      // Only a cell that was really pushed is taken back. Models made earlier from the same scene
      // stay usable.
      if (model != nullptr) carModels.cells.count--;
      ErrorDialog("InitDriverCars: Couldn't init Car <%s>", path);
      return kLevelFail;
    }
    if (gConfig.DynamicLighting != 0) model->node.flags |= kNodePointLights;
    const std::int32_t index = carModels.cells.count - 1;
    if (AssignObjectTypNr(carModels, objectTyps, index) && model->type != -1) BuildObjTypHashTable(carModels, index);
  }
  return 0;
}

// Makes pedestrian models from the '#' objects of one scene, typed and hashed in the same way as
// the Misc templates.
int cLevel::InitPedestrianModels(const char* path) {
  const int result = E3D_load_3di(path, &pedestrianScene);
  if (result != 0) {
    ErrorDialog("cLevel::Init: Couldn't load level <%s> Error '%s'", path, Get3DIErrorText(result));
    return kLevelFail;
  }
  // Set as soon as the scene is loaded, so a model failing below still leaves the scene marked as
  // loaded.
  flags |= kLevelPedestriansLoaded;
  const int n = E3D_get_object_count(&pedestrianScene);
  // The object count is an upper bound, because unmarked objects are passed over.
  pedestrianModels.cells.Reserve(n);
  pedestrianModels.ClearHash();
  for (int i = 0; i < n; ++i) {
    const E3D_node* node = E3D_get_object(&pedestrianScene, i);
    if (node != nullptr && !HasTypeMark(node)) continue;
    cManCell* model = pedestrianModels.cells.PushBlank();
    if (model == nullptr || !model->Init(&pedestrianScene, i)) {
      if (model != nullptr) pedestrianModels.cells.count--;
      return kLevelFail;
    }
    model->type = -1;
    const std::int32_t index = pedestrianModels.cells.count - 1;
    if (AssignObjectTypNr(pedestrianModels, objectTyps, index) && model->type != -1) {
      BuildObjTypHashTable(pedestrianModels, index);
    }
  }
  return 0;
}
