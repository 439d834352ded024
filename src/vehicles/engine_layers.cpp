/*
 * Connects the level sounds to the vehicles, the camera and the level without the sound code
 * having to know them. InstallVehicleSoundHooks fills the hook tables once with addresses of
 * globals and with small functions that look up their data at each call, so level and car changes
 * need no new installation. The engine start and stop functions serve view changes and keep the
 * player's layer table in step with the running layers.
 */
#include "vehicles/engine_layers.h"

#include "base/mapper.h"
#include "media/level_sounds.h"
#include "physics/tamotion.h"
#include "vehicles/car_settings.h"
#include "vehicles/engine_sound.h"
#include "vehicles/game_camera.h"
#include "vehicles/level_population.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/player_car.h"
#include "vehicles/police_push.h"
#include "vehicles/vehicle_services.h"
#include "world/game.h"
#include "world/level.h"

static_assert(int(kEngineLayerCount) == kPlayerEngineLayers, "the engine sound drives every loaded layer");

void StopCarEngineSounds() { StopEngineLayers(); }

// The layers are copied after the start, so that gPlayerEngineLayers refers to the ones now
// running.
void StartPlayerEngineSounds() {
  StartEngineLayers();
  for (int layer = 0; layer < kEngineLayerCount; ++layer)
    gPlayerEngineLayers[layer] = CurrentEngineLayer(layer);
}

namespace {

// Gives null when neither the bound car nor the chosen model has a settings row.
const char* PlayerEngineGroup() {
  int row = gPlayerCar.carIndex;
  // Before the car is bound, the model the mission chose names the row.
  if (CarSettingsAt(row) == nullptr) row = FindCarSettings(gPlayerCarName);
  const CarSettings* settings = CarSettingsAt(row);
  return settings != nullptr ? settings->group : nullptr;
}

// On 0 the outputs are left untouched, so the caller must check the result. A cell without a
// physics body reports zero velocity, as a parked source would.
int Placement(int kind, int index, cVector* position, cVector* velocity) {
  const cGameCell* cell = KI_ActorCell(kind, index);
  if (cell == nullptr) return 0;
  *position = cell->Position();
  *velocity = {};
  if (cell->body >= 0) TAMotion_GetVelocity(cell->body, *velocity);
  return 1;
}

// Both lookups read gLevel at each call and give null without a level, which the hooks below turn
// into a count of 0 or a neutral answer.
cObjectTypList* Types() { return gLevel != nullptr ? &gLevel->objectTyps : nullptr; }
cCellArray<cGameCell>* Cells() { return gLevel != nullptr ? &gLevel->cells.cells : nullptr; }

}  // namespace

void InstallVehicleSoundHooks() {
  LevelSoundHooks& h = gLevelSoundHooks;
  h.camera = &gCameraMatrix;
  h.chapter = &Game.currentChapter;
  h.cameraType = &gCamera.type;
  h.playerEngineGroup = PlayerEngineGroup;
  h.startPlayerEngine = StartPlayerEngineSounds;
  h.objectTypeCount = [] { return Types() != nullptr ? Types()->count : 0; };
  // The range is written only for a valid type; with null returned it keeps the caller's value.
  h.objectTypeSound = [](int type, float* range) -> const char* {
    cObjectTypList* types = Types();
    if (types == nullptr || type < 0 || type >= types->count) return nullptr;
    *range = (*types)[type].soundRadiusFactor;
    return (*types)[type].soundEffect;
  };
  h.cellCount = [] { return Cells() != nullptr ? Cells()->count : 0; };
  h.cellType = [](int cell) {
    cCellArray<cGameCell>* cells = Cells();
    return cells != nullptr && cell >= 0 && cell < cells->count ? (*cells)[cell].type : -1;
  };
  // An index out of range gives the zero vector, which looks like a real position; cellType
  // answers -1 for the same index and can tell them apart.
  h.cellPosition = [](int cell) {
    cCellArray<cGameCell>* cells = Cells();
    return cells != nullptr && cell >= 0 && cell < cells->count ? (*cells)[cell].Position() : cVector{};
  };
  h.enemyCount = [] { return KI_ActorCount(kActorEnemy); };
  h.enemyPlacement = [](int k, cVector* p, cVector* v) { return Placement(kActorEnemy, k, p, v); };
  h.trafficCount = [] { return KI_ActorCount(kActorTraffic); };
  h.trafficPlacement = [](int k, cVector* p, cVector* v) { return Placement(kActorTraffic, k, p, v); };
  h.turboHeld = [] { return gMapper.GetValue(cMapper::TURBO) > 0 ? 1 : 0; };
  h.turboFuel = [] { return gPlayerCar.turboFuel; };

  // These hold addresses of the sound variables, not their values, so a sound assigned later is
  // found without installing again.
  gImpactSounds.hitGroup = &gGroupHitSound;
  gImpactSounds.glassBreak = &gGlassSounds;
  gImpactSounds.hit[0] = &gHitSounds[0];
  gImpactSounds.hit[1] = &gHitSounds[1];
  gImpactSounds.scrape = &gScrapeSound;
  gPolicePushSound = &gElectricSounds[0];
}
