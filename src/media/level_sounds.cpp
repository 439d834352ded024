// The level's sounds: the globals and their table of files, loading, the
// start of the loops, the per-frame placement (listener, traffic slots,
// random ambient, object sounds, low-turbo beep) and the stop at a mission's
// end. The player's engine layers are at the end.
#include "media/level_sounds.h"

#include <cmath>
#include <cstring>

#include "base/game_state.h"
#include "core/crt.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/sound_interface.h"
#include "media/speech.h"
#include "platform/dsound8/dsound8.h"

// Links to the game's state and callbacks. The code here tests a hook before using it; a missing
// one gives a default value, a built-in step or a skipped step.
LevelSoundHooks gLevelSoundHooks;

cMultiSound gTreeSounds;
cMultiSound gPlasticSounds;
cMultiSound gWoodSounds;
cMultiSound gMetalSounds;

cSound gEnemyEngineSounds[kMaxEnemyEngineSounds];
// Counts the enemies, not the files that loaded, so an entry below this count may hold an unloaded
// sound.
std::int32_t gEnemyEngineCount = 0;
cMultiSound gTrafficEngineSounds;
cSound gHornSounds[kHornSounds];
cSound gHitSounds[2];
cSound gScrapeSound;
cSound gGroupHitSound;
cSound gShootSound;
cSound gRefillSound;
cMultiSound gGlassSounds;
cSound gAmbientSounds[2];
cSound gSirenSounds[2];
cSound gElectricSounds[2];
cMultiSound gEnvSounds;
cSound gSignalSounds[kSignalSoundCount];
ObjectSoundEntry gObjectSounds[kMaxObjectSounds];
std::int32_t gObjectSoundCount = 0;
// Entry k is the index of the car voiced through channel k of gTrafficEngineSounds; -1 marks a
// free slot.
std::int32_t gTrafficEngineSlots[kTrafficEngineSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

// The second index is the sound group: 1 holds the files with the "i" prefix, used with camera
// type 0, and 0 holds the others.
cSound gPlayerEngineLayerSounds[kPlayerEngineLayers][kEngineSoundGroups];
// While this is -1, CurrentEngineLayer returns null for every layer and StartEngineLayers starts
// nothing.
std::int32_t gEngineSoundGroup = -1;

namespace {

constexpr std::int32_t kTutorialChapter = 7;
constexpr std::int32_t kMissionTypeRace = 1;
constexpr std::int32_t kMissionTypeDeliver = 3;
constexpr float kRolloffInside = 0.8f;
constexpr float kRolloffOutside = 0.4f;
// Lies far beyond the 100000 maximum distance of the traffic engines, so a loop can keep running
// there without belonging to a car.
const cVector kParked = {1e10f, 1e10f, 1e10f};
const cVector kZero = {0.0f, 0.0f, 0.0f};

// Traffic engines are handed to cars nearer than 60 m and less than 10 m
// above or below the camera.
constexpr float kTrafficRangeSquared = 3.6e9f;
constexpr float kTrafficHeightRange = 10000.0f;
constexpr float kTurboBeepInterval = 0.75f;
constexpr float kTurboLowFuel = 20.0f;
constexpr float kEnvMinInterval = 0.3f;

// What the per-frame update carries from frame to frame.
struct FrameState {
  cVector lastListenerPosition;
  // Starts at zero, so the first beep comes with the first update that takes time off it, not
  // after a full interval.
  float turboBeepCountdown = 0.0f;
  std::vector<std::uint8_t> trafficVoiced;  // per traffic car: a slot voices it
};
FrameState gFrame;

// The suffix is added to the car's engine group name. Both "_roaring" rows load the same file and
// differ only in pan and in the quality they need.
struct LayerFile {
  const char* suffix;
  bool right;  // loaded only above Soundquality 1
  float pan;   // -1 left .. 1 right, at Soundquality 2 or more
};
constexpr LayerFile kLayerFiles[kPlayerEngineLayers] = {
    {"_turbine_l", false, -1.0f}, {"_turbine_r", true, 1.0f},    {"_fan_l", false, -0.5f},
    {"_fan_r", true, 0.5f},       {"_jet_reso_l", false, -1.0f}, {"_jet_reso_r", true, 1.0f},
    {"_roaring", false, -0.25f},  {"_roaring", true, 0.25f}};

cSoundInterface& S() { return gSoundInterface; }

std::int32_t Chapter() { return gLevelSoundHooks.chapter ? *gLevelSoundHooks.chapter : 0; }
std::int32_t CameraType() { return gLevelSoundHooks.cameraType ? *gLevelSoundHooks.cameraType : 0; }
// Without a hook the answer is -1, and a negative type makes Update3DSounds do nothing.
std::int32_t MissionType() { return gLevelSoundHooks.missionType ? gLevelSoundHooks.missionType() : -1; }
float RolloffForCamera() { return CameraType() == 0 ? kRolloffInside : kRolloffOutside; }
bool RightLayers() { return S().Soundquality > 1; }

cMatrix Camera() {
  if (gLevelSoundHooks.camera) return *gLevelSoundHooks.camera;
  cMatrix m;
  m.SetIdentity();
  return m;
}

void SetDistancesNow(cSound& s, float minimum, float maximum) {
  for (int c = 0; c < s.channelCount; ++c) s.SetDistances(c, minimum, maximum, 1);
}

// A cSound of the table; 1 when it loaded.
int Load(cSound& s, const char* name, int channels, std::int32_t* category, std::int32_t flags, float minimum,
         float maximum) {
  if (!S().LoadSoundFile(name, &s, channels, category, flags, 0)) return 0;
  // A maximum of 0 marks a sound without 3D distances, as the ambient pair passes it.
  if (maximum > 0.0f) SetDistancesNow(s, minimum, maximum);
  return 1;
}

int LoadMulti(cMultiSound& m, const char* name, int effects, int channels, std::int32_t* category,
              std::int32_t flags, float minimum, float maximum) {
  if (!m.Init(name, effects, channels, minimum, maximum, category, flags)) return 0;
  for (int e = 0; e < m.effectCount; ++e) SetDistancesNow(m.effects[e], minimum, maximum);
  return 1;
}

int Fail(const char* message) {
  // The message goes through "%s" so that a percent sign in it is not read as a format. The zero
  // returned by Fail lets a loader report and give up in one statement.
  ErrorDialog("%s", message);
  return 0;
}

// Moves the voices away and frees their slots, but neither starts nor stops a loop.
void ParkTrafficChannels() {
  for (int k = 0; k < kTrafficEngineSlots; ++k) {
    gTrafficEngineSounds.SetChannelPosition(k, kParked, kZero, 1);
    gTrafficEngineSlots[k] = -1;
  }
}

// Channel k of the multi-sound stands for one channel of one of its effects, and the action gets
// that pair. Channels that are not set up are skipped silently, so this may be called before
// anything is loaded.
void ForTrafficChannel(int k, void (*action)(cSound&, int)) {
  if (k >= gTrafficEngineSounds.channels.count) return;
  const cMultiSound::Channel ch = gTrafficEngineSounds.channels.data[k];
  if (ch.effect < 0 || ch.effect >= gTrafficEngineSounds.effectCount) return;
  action(gTrafficEngineSounds.effects[ch.effect], ch.channel);
}

// Works in two passes. The first loads one entry for each distinct sound name among the object
// types; the second gives each entry the list of cells whose type uses that name.
int LoadObjectSounds(std::int32_t mode) {
  const LevelSoundHooks& h = gLevelSoundHooks;
  const int types = h.objectTypeCount && h.objectTypeSound ? h.objectTypeCount() : 0;
  for (int t = 0; t < types; ++t) {
    float range = 1.0f;
    const char* name = h.objectTypeSound(t, &range);
    if (name == nullptr || name[0] == '\0') continue;
    bool known = false;
    // Types may share a file. It is loaded once, ignoring case, and the range of the first type
    // that names it sets the distances for all.
    for (int e = 0; e < gObjectSoundCount && !known; ++e)
      known = crt::stricmp(gObjectSounds[e].name, name) == 0;
    if (known) continue;
    if (gObjectSoundCount >= kMaxObjectSounds) return Fail("LoadSoundFile:: To much EnviromentSoundeffects");
    ObjectSoundEntry& entry = gObjectSounds[gObjectSoundCount];
    crt::snprintf(entry.name, sizeof entry.name, "%s", name);
    // A range of 0.5 gives distances of 8000 and 225000 in place of 16000 and 450000.
    if (!Load(entry.sound, entry.name, 1, &S().EnviromentSound, mode, range * 16000.0f, range * 450000.0f)) {
      ErrorDialog("LoadSoundFile::Init Couldn't load Soundeffect '%s'", entry.name);
      return 0;
    }
    // Counted only after a successful load, so the loops over gObjectSoundCount never meet a
    // half-built entry.
    ++gObjectSoundCount;
  }
  const int cells = h.cellCount && h.cellType ? h.cellCount() : 0;
  for (int e = 0; e < gObjectSoundCount; ++e) {
    ObjectSoundEntry& entry = gObjectSounds[e];
    entry.cells.clear();
    entry.currentCell = -1;
    for (int c = 0; c < cells; ++c) {
      const int type = h.cellType(c);
      if (type < 0 || type >= types) continue;
      float range = 1.0f;
      const char* name = h.objectTypeSound(type, &range);
      if (name != nullptr && crt::stricmp(name, entry.name) == 0) entry.cells.push_back(c);
    }
  }
  return 1;
}

int LoadSignalSounds() {
  static const struct {
    const char* name;
    float factor;
  } kSignals[kSignalSoundCount] = {{"TurboWarnBeep", 0.9f},  {"CheckBeep", 0.95f}, {"ExtraCollect", 0.95f},
                                   {"Start1Beep", 1.0f},     {"Start2Beep", 1.0f}, {"Message", 1.0f},
                                   {"AlarmDeactivate", 1.0f}};
  for (int k = 0; k < kSignalSoundCount; ++k) {
    // Row k of the table loads into gSignalSounds[k], and signals are played by index, so
    // reordering the rows changes which beep is heard.
    cSound& s = gSignalSounds[k];
    if (!S().LoadSoundFile(kSignals[k].name, &s, 1, &S().SignalSound, kSoundLoadVolume, 0)) {
      ErrorDialog("cMultiSound::Init Couldnt load Player sound %s", kSignals[k].name);
      return 0;
    }
    s.SetVolumeFactor(0, kSignals[k].factor);
  }
  return 1;
}

// The listener follows the camera. Its velocity is what the 3D layer and the
// standing-still test expect: mm/s, not the distance of one frame.
void PlaceListener(float dt) {
  const cMatrix m = Camera();
  const cVector position = m.t;
  const cVector front = {m.m[2], m.m[5], m.m[8]};
  const cVector top = {m.m[1], m.m[4], m.m[7]};
  // On the first frame there is no earlier position. Using the current one gives a velocity of
  // zero instead of a jump from the origin.
  if (S().firstFrame) gFrame.lastListenerPosition = position;
  // Moving 500 mm in 0.02 s gives 25000 mm/s. A frame with no elapsed time yields zero and avoids
  // the division.
  const cVector velocity = dt > 0.0f ? position.Minus(gFrame.lastListenerPosition).Times(1.0f / dt) : kZero;
  S().SetListener(position, velocity, front, top);
  gFrame.lastListenerPosition = position;
}

// First measures each car against the camera, then hands free slots to cars in range, and finally
// moves or frees the slots in use. The voiced flags keep two slots from taking the same car.
void UpdateTrafficEngines(const cVector& camera, bool first) {
  const LevelSoundHooks& h = gLevelSoundHooks;
  const int cars = h.trafficCount && h.trafficPlacement ? h.trafficCount() : 0;
  if (cars < 0) return;
  std::vector<std::uint8_t>& voiced = gFrame.trafficVoiced;
  if (first) voiced.assign(std::size_t(cars), 0);
  // The list only grows here, so cars that appear later start out unvoiced and existing flags are
  // kept.
  if (voiced.size() < std::size_t(cars)) voiced.resize(std::size_t(cars), 0);

  struct Car {
    cVector position, velocity;
    bool present, inRange;
  };
  std::vector<Car> placed(static_cast<std::size_t>(cars));
  for (int i = 0; i < cars; ++i) {
    Car& c = placed[std::size_t(i)];
    c.present = h.trafficPlacement(i, &c.position, &c.velocity) != 0;
    const cVector d = c.position.Minus(camera);
    // Both tests must hold: a car 50 m away passes the squared range with 2.5e9, but is still
    // refused if it is 12 m above the camera.
    c.inRange = c.present && d.x * d.x + d.y * d.y + d.z * d.z < kTrafficRangeSquared &&
                std::fabs(d.y) < kTrafficHeightRange;
  }
  for (int k = 0; k < kTrafficEngineSlots; ++k) {
    if (gTrafficEngineSlots[k] >= cars) gTrafficEngineSlots[k] = -1;  // the car list shrank
    if (gTrafficEngineSlots[k] != -1) continue;
    // Takes the highest-numbered free car in range, not the nearest. A slot keeps its car until
    // that car leaves the range or the list.
    for (int i = cars - 1; i >= 0; --i) {
      if (voiced[std::size_t(i)] || !placed[std::size_t(i)].inRange) continue;
      voiced[std::size_t(i)] = 1;
      gTrafficEngineSlots[k] = i;
      break;
    }
  }
  // The first frame only assigns slots. The channels stay where they were parked and follow their
  // cars from the next update on.
  if (first) return;
  for (int k = 0; k < kTrafficEngineSlots; ++k) {
    const int i = gTrafficEngineSlots[k];
    if (i < 0) continue;
    const Car& c = placed[std::size_t(i)];
    if (!c.inRange) {
      // Its channel stays where it was placed last.
      voiced[std::size_t(i)] = 0;
      // Freed after the assignment pass, so another car can take this slot in the next frame at
      // the earliest.
      gTrafficEngineSlots[k] = -1;
      continue;
    }
    gTrafficEngineSounds.SetChannelPosition(k, c.position, c.velocity, 1);
  }
}

void PlayRandomAmbient(const cVector& camera, float dt) {
  float& countdown = S().ambientCountdown;
  countdown -= dt;
  if (countdown >= 0.0f) return;
  // Draws the next wait in tenths of a second, from 0.1 to 3.0 s. It restarts before the chance
  // test, so a silent draw also costs a full wait.
  countdown = float(RandomInt(1, 30)) * 0.1f;
  // Roughly half the draws end here without a sound.
  if (RandomInt(0, 40) > 20) return;
  // The split ranges on x and z keep the sound at least 1 m from the camera along both axes, while
  // the height varies by at most 1 m.
  const cVector offset = {float(RandomIntTwoRanges(-30000, -1000, 1000, 30000)),
                          float(RandomInt(-1000, 1000)),
                          float(RandomIntTwoRanges(-30000, -1000, 1000, 30000))};
  gEnvSounds.PlayEffectAt(0, camera.Plus(offset), 1.0f);
}

// Each entry has a single voice for all its objects, and it is placed at the one nearest to the
// camera.
void UpdateObjectSounds(const cVector& camera) {
  const LevelSoundHooks& h = gLevelSoundHooks;
  if (!h.cellPosition) return;
  for (int e = 0; e < gObjectSoundCount; ++e) {
    ObjectSoundEntry& entry = gObjectSounds[e];
    int nearest = -1;
    float best = 0.0f;
    cVector at;
    for (std::int32_t cell : entry.cells) {
      const cVector p = h.cellPosition(cell);
      const cVector d = p.Minus(camera);
      const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
      // The first cell is taken unconditionally, as best holds no distance yet. On equal distances
      // the earlier cell stays.
      if (nearest == -1 || sq < best) {
        nearest = cell;
        best = sq;
        at = p;
      }
    }
    if (nearest == -1) continue;
    if (nearest == entry.currentCell) {
      // The loop keeps running and only its position is refreshed, so staying near one object does
      // not restart the sound.
      entry.sound.SetPosition(0, at, kZero, 1);
      continue;
    }
    // Moving to another object starts the loop there; a sound that only
    // stopped at the switch would stay silent for the rest of the level.
    entry.sound.Stop(0);
    entry.sound.SetPosition(0, at, kZero, 1);
    entry.sound.Play(0, 1);
    entry.currentCell = nearest;
  }
}

void UpdateTurboBeep(float dt) {
  const LevelSoundHooks& h = gLevelSoundHooks;
  if (!h.turboHeld || !h.turboFuel || !h.turboHeld()) return;
  const float fuel = h.turboFuel();
  // An empty tank is silent, as is a level of 20 or more. Written as a negation, the test also
  // turns away a NaN.
  if (!(fuel > 0.0f && fuel < kTurboLowFuel)) return;
  // Runs only while turbo is held and the fuel is low; otherwise the countdown stands still and
  // resumes from the same value.
  gFrame.turboBeepCountdown -= dt;
  if (gFrame.turboBeepCountdown >= 0.0f) return;
  gFrame.turboBeepCountdown = kTurboBeepInterval;
  gSignalSounds[kTurboWarnBeep].Play(0, 0);
}

}  // namespace

// Loads a level's whole set of sounds. Failures of enemy engines and of the player's engine layers
// are only reported, while other failed loads end the method with 0. With the sound hardware off
// it answers 1, so a silent game does not count as a failure.
int cSoundInterface::LoadLevelSounds() {
  if (hardwareOn == 0) return 1;
  ReleaseAllSounds();
  // The last level's entries, counts and slots go with its sounds.
  ResetLevelSounds();
  if ((SoundModeFlags & kSoundMode3D) && listener != nullptr) {
    listener->SetDopplerFactor(1.0f, dsound8::DS3D_IMMEDIATE);
    SetRolloff(RolloffForCamera());
  }
  LoadCarEngineSounds(&PlayerCarSound);

  const std::int32_t mode = SoundModeFlags;
  const bool tutorial = Chapter() == kTutorialChapter;
  const LevelSoundHooks& h = gLevelSoundHooks;
  int enemies = h.enemyCount ? h.enemyCount() : 0;
  if (enemies < 0) enemies = 0;
  // Keeps the loops over gEnemyEngineCount inside gEnemyEngineSounds. Enemies beyond the limit get
  // no engine sound.
  if (enemies > kMaxEnemyEngineSounds) enemies = kMaxEnemyEngineSounds;
  gEnemyEngineCount = enemies;
  for (int k = 0; k < enemies; ++k) {
    char name[16];
    // Each enemy draws one of three files, so several may sound alike.
    crt::snprintf(name, sizeof name, "engine%d", int(RandomInt(0, 2)));
    if (!Load(gEnemyEngineSounds[k], name, 1, &EnemyCarSound, mode, 18000.0f, 280000.0f))
      ErrorDialog("LoadSoundFile:: Couldnt load enemy sound");
  }
  if (!LoadMulti(gTrafficEngineSounds, "engine", 3, 3, &TrafficCarSound, mode, 20000.0f, 100000.0f)) return 0;
  ParkTrafficChannels();
  for (int k = 0; k < kHornSounds; ++k) {
    char name[16];
    crt::snprintf(name, sizeof name, "horn%d", k);
    if (!Load(gHornSounds[k], name, 1, &TrafficHornSound, mode, 60000.0f, 450000.0f)) return 0;
  }
  const char* hitNames[2] = {tutorial ? "pinball" : "hit0", tutorial ? "pinball" : "hit1"};
  for (int k = 0; k < 2; ++k)
    if (!Load(gHitSounds[k], hitNames[k], 1, &HitSound, mode, 60000.0f, 450000.0f))
      return Fail("LoadSoundFile:: Couldnt load Objecthit sound");
  if (!Load(gScrapeSound, "schleifen0", 1, &HitSound, mode, 60000.0f, 450000.0f) ||
      !LoadMulti(gMetalSounds, "hit_metal", 1, 3, &HitSound, mode, 12000.0f, 450000.0f) ||
      !LoadMulti(gWoodSounds, "hit_wood", 1, 3, &HitSound, mode, 12000.0f, 450000.0f) ||
      !LoadMulti(gPlasticSounds, "hit_plastic", 1, 3, &HitSound, mode, 12000.0f, 450000.0f) ||
      !Load(gGroupHitSound, "hit_group0", 1, &HitSound, mode, 16000.0f, 450000.0f) ||
      !LoadMulti(gTreeSounds, "hit_tree", 1, 1, &HitSound, mode, 16000.0f, 450000.0f))
    return Fail("LoadSoundFile:: Couldnt load Objecthit sound");
  // Only this mission type loads the two sounds. Elsewhere they stay released, as ResetLevelSounds
  // left them.
  if (MissionType() == kMissionTypeDeliver &&
      (!Load(gShootSound, "Shoot", 2, &HitSound, mode, 16000.0f, 450000.0f) ||
       !Load(gRefillSound, "Refill", 1, &HitSound, mode, 16000.0f, 450000.0f)))
    return Fail("LoadSoundFile::Init Couldnt load sound Shoot");
  if (!LoadMulti(gGlassSounds, "Glas_brk", 3, 3, &HitSound, mode, 30000.0f, 450000.0f))
    return Fail("LoadSoundFile:: Couldnt load Objecthit sound");
  if (Soundquality >= 1) {
    // The tutorial uses one file for both sides. At Soundquality 0 neither side is loaded, and the
    // start and stop code tests the same setting.
    const char* left = tutorial ? "tutor1" : "ambient_l8";
    const char* right = tutorial ? "tutor1" : "ambient_r8";
    if (!Load(gAmbientSounds[0], left, 1, &EnviromentSound, kSoundMode2D, 0.0f, 0.0f) ||
        !Load(gAmbientSounds[1], right, 1, &EnviromentSound, kSoundMode2D, 0.0f, 0.0f))
      return Fail("cMultiSound::Init Couldnt load atmo03_lofi_mono");
  }
  cSound* cops[4] = {&gSirenSounds[0], &gSirenSounds[1], &gElectricSounds[0], &gElectricSounds[1]};
  const char* copNames[4] = {"sirene_a", "sirene_b", "electric1", "electric2"};
  for (int k = 0; k < 4; ++k) {
    if (!Load(*cops[k], copNames[k], 6, &CopSound, mode, 18000.0f, 180000.0f)) {
      ErrorDialog("LoadSoundFile:: Couldnt load cop sound %s", copNames[k]);
      return 0;
    }
  }
  if (!LoadMulti(gEnvSounds, "Env", 4, 2, &EnviromentSound, mode, 6500.0f, 90000.0f))
    return Fail("LoadSoundFile:: Couldnt load Enviroment sound");
  gEnvSounds.minInterval = kEnvMinInterval;
  if (!LoadObjectSounds(mode)) return 0;
  if (!LoadSignalSounds()) return 0;

  // The hook replaces the built-in choice by mission type; it does not add to it. Zero from either
  // one fails the load.
  const int speech =
      h.preloadMissionSpeech ? h.preloadMissionSpeech() : PreloadMissionTypeSpeech(MissionType());
  if (!speech) return 0;
  for (std::int32_t n : {603, 605, 606, 607, 608, 609, 610})
    if (!PreLoadSpeech(n, 1.0f)) return 0;
  gStreamedSpeechNumber = -1;
  for (std::int32_t n : {8279, 8280, 8281})
    if (!PreLoadSpeech(n, 1.0f)) return 0;
  // Makes the first update start with a listener at rest and fresh traffic flags.
  firstFrame = 1;
  ambientCountdown = 0.0f;
  gFrame = FrameState{};
  if (AudioLog != 0) LogCapabilities("---- AUDIO Capabilites Begin After loading---");
  return 1;
}

void cSoundInterface::StartLevelSounds() {
  if (!EffectsActive()) return;
  // Has to be set before the engine layers start, since CurrentEngineLayer uses it to pick the
  // file for each layer.
  gEngineSoundGroup = CameraType() == 0 ? 1 : 0;
  if (EnemyCarSound > 0) StartEnemyEngineSounds();
  if (Soundquality >= 1) {
    for (int k = 0; k < 2; ++k) {
      cSound& s = gAmbientSounds[k];
      if (!s.Loaded()) continue;
      if (EnviromentSound > 0) {
        s.SetPan(0, k == 0 ? 1.0f : -1.0f);
        s.SetVolumeFactor(0, 1.0f);
        s.Play(0, 1);
      } else {
        s.Stop(0);
      }
    }
  }
  if (gTrafficEngineSounds.channels.count > 0) {
    for (int k = 0; k < kTrafficEngineSlots; ++k) {
      if (TrafficCarSound > 0) {
        // Parked before it starts, so no engine is placed in the scene until a car is assigned.
        // From then on only the position changes; the loops are not restarted for each car.
        gTrafficEngineSounds.SetChannelPosition(k, kParked, kZero, 1);
        ForTrafficChannel(k, [](cSound& s, int c) { s.Play(c, 1); });
      } else {
        ForTrafficChannel(k, [](cSound& s, int c) { s.Stop(c); });
      }
    }
  }
  // Set again here because the camera type may have changed since loading.
  SetRolloff(RolloffForCamera());
  if (gLevelSoundHooks.startPlayerEngine)
    gLevelSoundHooks.startPlayerEngine();
  else
    StartEngineLayers();
}

void cSoundInterface::Update3DSounds(float dt) {
  if (!EffectsActive()) return;
  if (gGameState != kGameStateGame && gGameState != kGameStateAttract && gGameState != kGameStateBenchmark)
    return;
  if (MissionType() < 0) return;
  const bool first = firstFrame != 0;
  PlaceListener(dt);
  // Read after PlaceListener, so the steps below measure from this frame's camera and not from the
  // last one.
  const cVector camera = listenerPosition;
  // The tutorial goes without traffic engines and random ambient sounds; object sounds and the
  // turbo beep still run.
  if (Chapter() != kTutorialChapter) {
    UpdateTrafficEngines(camera, first);
    PlayRandomAmbient(camera, dt);
  }
  UpdateObjectSounds(camera);
  UpdateTurboBeep(dt);
  // Cleared last, since PlaceListener reads the flag itself and the traffic step needs the value
  // saved above.
  firstFrame = 0;
}

void PlaceEnemyEngineSound(int enemy, const cVector& position, const cVector& velocity) {
  // An index outside the loaded enemies is ignored, so callers may pass those beyond the limit set
  // at loading.
  if (enemy < 0 || enemy >= gEnemyEngineCount) return;
  gEnemyEngineSounds[enemy].SetPosition(0, position, velocity, 0);
}

void StartEnemyEngineSounds() {
  const LevelSoundHooks& h = gLevelSoundHooks;
  for (int k = 0; k < gEnemyEngineCount; ++k) {
    cSound& s = gEnemyEngineSounds[k];
    if (!s.Loaded()) continue;
    cVector position, velocity;
    // If the hook is missing or reports no placement, the loop still starts, at the position the
    // sound already has.
    if (h.enemyPlacement && h.enemyPlacement(k, &position, &velocity))
      s.SetPosition(0, position, velocity, 1);
    s.Play(0, 1);
  }
}

// Mission types other than these two need no extra speech and count as success. The first line
// that cannot be loaded ends the preload with 0.
int PreloadMissionTypeSpeech(std::int32_t missionType) {
  if (missionType == kMissionTypeRace) {
    for (std::int32_t n : {600, 601, 602, 612, 613, 614, 615, 616, 619, 620})
      if (!PreLoadSpeech(n, 1.0f)) return 0;
  } else if (missionType == kMissionTypeDeliver) {
    if (!PreLoadSpeech(623, 1.0f)) return 0;
  }
  return 1;
}

void StopAllGameSounds() {
  if (!gSoundInterface.EffectsActive()) return;
  StopAllSpeech();
  StopEngineLayers();
  for (int k = 0; k < gEnemyEngineCount; ++k) gEnemyEngineSounds[k].Stop(0);
  if (gSoundInterface.Soundquality > 0)
    for (cSound& s : gAmbientSounds) s.Stop(0);
  for (int k = 0; k < kTrafficEngineSlots; ++k) {
    ForTrafficChannel(k, [](cSound& s, int c) { s.Stop(c); });
    gTrafficEngineSlots[k] = -1;
  }
  // Covers the signals up to and including kMessageBeep; one numbered after it is left to play
  // out.
  for (int k = kTurboWarnBeep; k <= kMessageBeep; ++k) gSignalSounds[k].Stop(0);
  for (int e = 0; e < gObjectSoundCount; ++e) {
    gObjectSounds[e].sound.Stop(0);
    // With no current cell, the next UpdateObjectSounds treats the nearest object as new and
    // starts the loop again.
    gObjectSounds[e].currentCell = -1;
  }
}

// Puts sounds, counts, slots and per-frame state back to their empty values. LoadLevelSounds
// relies on this, as it skips some sounds depending on mission and quality, and those must not
// keep the last level's contents.
void ResetLevelSounds() {
  for (cSound& s : gEnemyEngineSounds) s.Release();
  gEnemyEngineCount = 0;
  for (cSound& s : gHornSounds) s.Release();
  for (cSound& s : gHitSounds) s.Release();
  for (cSound* s : {&gScrapeSound, &gGroupHitSound, &gShootSound, &gRefillSound}) s->Release();
  for (cSound& s : gAmbientSounds) s.Release();
  for (cSound& s : gSirenSounds) s.Release();
  for (cSound& s : gElectricSounds) s.Release();
  for (cSound& s : gSignalSounds) s.Release();
  for (cMultiSound* m : {&gTrafficEngineSounds, &gGlassSounds, &gEnvSounds, &gTreeSounds, &gPlasticSounds,
                         &gWoodSounds, &gMetalSounds}) {
    // Visits every effect, not just the first effectCount of them.
    for (cSound& e : m->effects) e.Release();
    m->effectCount = 0;
    m->channels.count = 0;
    m->lastPlayTime = 0.0f;
  }
  for (ObjectSoundEntry& e : gObjectSounds) {
    e.sound.Release();
    e.cells.clear();
    e.currentCell = -1;
    e.name[0] = '\0';
  }
  gObjectSoundCount = 0;
  for (std::int32_t& slot : gTrafficEngineSlots) slot = -1;
  for (auto& layer : gPlayerEngineLayerSounds)
    for (cSound& s : layer) s.Release();
  gEngineSoundGroup = -1;
  gFrame = FrameState{};
}

// ---- the player's engine layers

void LoadCarEngineSounds(std::int32_t* category) {
  const char* group = gLevelSoundHooks.playerEngineGroup ? gLevelSoundHooks.playerEngineGroup() : nullptr;
  // Without a group name the layers stay unloaded, and CurrentEngineLayer then returns null for
  // them.
  if (group == nullptr || group[0] == '\0') return;
  const bool right = RightLayers();
  for (int layer = 0; layer < kPlayerEngineLayers; ++layer) {
    const LayerFile& f = kLayerFiles[layer];
    if (f.right && !right) continue;
    for (int g = 0; g < kEngineSoundGroups; ++g) {
      char name[64];
      // For a group named "car", the first layer loads "car_turbine_l" for group 0 and
      // "icar_turbine_l" for group 1.
      crt::snprintf(name, sizeof name, "%s%s%s", g == 1 ? "i" : "", group, f.suffix);
      cSound& s = gPlayerEngineLayerSounds[layer][g];
      if (!gSoundInterface.LoadSoundFile(name, &s, 1, category, kSoundMode2D | kSoundLoadFrequency, 1)) {
        ErrorDialog("cMultiSound::Init Couldnt load Player sound fan_hi");
        // A layer that fails to load is left out, and the remaining ones are still tried.
        continue;
      }
      // When the right layers are absent, the remaining ones are centred so that the engine does
      // not sound from one side.
      s.SetPan(0, right ? f.pan : 0.0f);
    }
  }
}

void StopEngineLayers() {
  const bool right = RightLayers();
  for (int layer = 0; layer < kPlayerEngineLayers; ++layer) {
    if (kLayerFiles[layer].right && !right) continue;
    // Stops both groups, not only the current one, so a loop left over from the other camera view
    // ends as well.
    for (cSound& s : gPlayerEngineLayerSounds[layer]) s.Stop(0);
  }
}

void StartEngineLayers() {
  for (int layer = 0; layer < kPlayerEngineLayers; ++layer) {
    cSound* s = CurrentEngineLayer(layer);
    if (s == nullptr) continue;
    // The loops start at volume factor zero and stay unheard until something raises it.
    s->SetVolumeFactor(0, 0.0f);
    s->Play(0, 1);
  }
}

// Gives the sound of a layer for the current group, or null if the index, the group, the quality
// setting or a failed load rules it out. Callers must test for null.
cSound* CurrentEngineLayer(int layer) {
  if (layer < 0 || layer >= kPlayerEngineLayers || gEngineSoundGroup < 0 ||
      gEngineSoundGroup >= kEngineSoundGroups)
    return nullptr;
  if (kLayerFiles[layer].right && !RightLayers()) return nullptr;
  cSound& s = gPlayerEngineLayerSounds[layer][gEngineSoundGroup];
  return s.Loaded() ? &s : nullptr;
}
