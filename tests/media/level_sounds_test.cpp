// The level's sounds on the loopback device: what a level loads and refuses,
// a traffic car heard passing from left to right, the nine traffic slots,
// the object sounds following the nearest object, the listener's velocity
// and the player's engine layers by sound quality.
#include "media/level_sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "base/game_state.h"
#include "media/sound_device.h"
#include "platform/dsound8/dsound8.h"
#include "sound_rig.h"

namespace {

using namespace sound_test;

// Every effect a level loads (the engine layers aside).
const char* const kLevelFiles[] = {
    "engine0",   "engine1",      "engine2",    "horn0",      "horn1",       "horn2",          "hit0",
    "hit1",      "schleifen0",   "hit_metal",  "hit_wood",   "hit_plastic", "hit_group0",     "hit_tree",
    "Glas_brk0", "Glas_brk1",    "Glas_brk2",  "ambient_l8", "ambient_r8",  "sirene_a",       "sirene_b",
    "electric1", "electric2",    "Env0",       "Env1",       "Env2",        "Env3",           "TurboWarnBeep",
    "CheckBeep", "ExtraCollect", "Start1Beep", "Start2Beep", "Message",     "AlarmDeactivate"};
const char* const kLayerSuffixes[] = {"_turbine_l",  "_turbine_r",  "_fan_l",  "_fan_r",
                                      "_jet_reso_l", "_jet_reso_r", "_roaring"};

std::vector<std::int16_t> Sine(std::size_t n, double hz, double amplitude = 12000) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = std::int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / kRate)));
  return s;
}

double Energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += double(x) * x;
  return e;
}

// The world the level's sounds read, under the test's hand.
struct FakeWorld {
  cMatrix camera;
  std::int32_t chapter = 1;
  std::int32_t cameraType = 2;
  const char* group = nullptr;
  std::vector<cVector> traffic;
  std::vector<std::string> typeSounds;  // per object type
  std::vector<int> cellTypes;
  std::vector<cVector> cellPositions;
};
FakeWorld* gWorld = nullptr;

class LevelSoundsRig : public SoundRig {
 protected:
  void SetUp() override {
    SoundRig::SetUp();
    world.camera.SetIdentity();  // at the origin, looking along +Z: +X is on the right
    gWorld = &world;
    LevelSoundHooks& h = gLevelSoundHooks;
    h.camera = &world.camera;
    h.chapter = &world.chapter;
    h.cameraType = &world.cameraType;
    h.missionType = [] { return std::int32_t(0); };
    h.playerEngineGroup = [] { return gWorld->group; };
    h.trafficCount = [] { return int(gWorld->traffic.size()); };
    h.trafficPlacement = [](int k, cVector* p, cVector* v) {
      *p = gWorld->traffic[std::size_t(k)];
      *v = {};
      return 1;
    };
    h.objectTypeCount = [] { return int(gWorld->typeSounds.size()); };
    h.objectTypeSound = [](int t, float* range) {
      *range = 1.0f;
      return gWorld->typeSounds[std::size_t(t)].c_str();
    };
    h.cellCount = [] { return int(gWorld->cellTypes.size()); };
    h.cellType = [](int c) { return gWorld->cellTypes[std::size_t(c)]; };
    h.cellPosition = [](int c) { return gWorld->cellPositions[std::size_t(c)]; };
    gGameState = kGameStateGame;
  }
  void TearDown() override {
    ResetLevelSounds();
    gLevelSoundHooks = LevelSoundHooks{};
    gGameState = kGameStateIdle;
    gWorld = nullptr;
    SoundRig::TearDown();
  }

  // Every file silent, except those given.
  void WriteLevelFiles(const std::map<std::string, std::vector<std::int16_t>>& heard = {}) {
    const std::vector<std::int16_t> silence = Constant(4410, 0);
    for (const char* name : kLevelFiles) {
      auto it = heard.find(name);
      Wav(std::string("Sound/") + name + ".wav", it != heard.end() ? it->second : silence);
    }
  }
  void WriteLayers(const std::string& group) {
    folder.MakeFolder("Sound/cars");
    for (const char* suffix : kLayerSuffixes)
      for (const char* inside : {"", "i"})
        Wav("Sound/cars/" + std::string(inside) + group + suffix + ".wav", Constant(4410, 0));
  }

  // One game frame of the level: update, commit, then the frame's sound.
  Rendered Frame(float dt) {
    gSoundInterface.Update3DSounds(dt);
    gSoundInterface.CommitDeferredSettings();
    return Render(int(std::lround(dt * kRate)));
  }

  FakeWorld world;
};

class LevelSoundsPass : public LevelSoundsRig, public testing::WithParamInterface<std::int32_t> {
  std::int32_t Mode() const override { return GetParam(); }
};

TEST_P(LevelSoundsPass, ATrafficCarPassingFromLeftToRightIsHeardLeftThenRight) {
  const std::vector<std::int16_t> engine = Sine(kRate, 220.0);
  WriteLevelFiles({{"engine0", engine}, {"engine1", engine}, {"engine2", engine}});
  world.traffic = {{-30000, 0, 15000}};
  ASSERT_EQ(gSoundInterface.LoadLevelSounds(), 1) << AllDialogs();
  gSoundInterface.StartLevelSounds();
  EXPECT_TRUE(Dialogs().empty()) << AllDialogs();

  // 40 m in 2 s at 30 frames a second, 15 m in front of the listener.
  const int frames = 60;
  std::vector<double> balance;  // right minus left energy per frame, over both
  for (int f = 0; f < frames; ++f) {
    world.traffic[0].x = -30000.0f + 60000.0f * float(f) / float(frames - 1);
    const Rendered r = Frame(1.0f / 30.0f);
    const double left = Energy(r.left), right = Energy(r.right);
    balance.push_back(left + right > 0 ? (right - left) / (left + right) : 0.0);
  }
  EXPECT_EQ(gTrafficEngineSlots[0], 0);
  // Heard on the left first, on the right last, crossing once near the middle.
  EXPECT_LT(balance[5], -0.3);
  EXPECT_GT(balance[frames - 5], 0.3);
  int crossing = -1;
  for (int f = 1; f < frames; ++f)
    if (balance[std::size_t(f - 1)] < 0 && balance[std::size_t(f)] >= 0) {
      EXPECT_EQ(crossing, -1) << "crossed twice";
      crossing = f;
    }
  EXPECT_NEAR(crossing, frames / 2, 6);
}

INSTANTIATE_TEST_SUITE_P(Modes, LevelSoundsPass,
                         testing::Values(kSoundMode2D,
                                         kSoundMode3D | kSoundVirtualizationNone | kSoundSoftwareMixing),
                         [](const auto& info) {
                           return info.param == kSoundMode2D ? "Pan2D" : "Positional3D";
                         });

class LevelSounds2D : public LevelSoundsRig {};

TEST_F(LevelSounds2D, NineSlotsVoiceTheCarsInRangeAndATenthTakesOverWhenOneLeaves) {
  WriteLevelFiles();
  // Ten cars 20 m ahead, spread sideways; one 10 m above, one 60 m away.
  for (int k = 0; k < 10; ++k) world.traffic.push_back({float(k) * 1000.0f, 0, 20000});
  world.traffic.push_back({0, 10000, 5000});
  world.traffic.push_back({0, 0, 60000});
  ASSERT_EQ(gSoundInterface.LoadLevelSounds(), 1) << AllDialogs();
  gSoundInterface.StartLevelSounds();
  auto voiced = [] {
    std::vector<int> cars;
    for (int slot : gTrafficEngineSlots) cars.push_back(slot);
    std::sort(cars.begin(), cars.end());
    return cars;
  };
  Frame(0.02f);
  // Scanned from the last car: the two out of range are passed over, car 0 finds no slot.
  EXPECT_EQ(voiced(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  world.traffic[4].z = 70000;
  Frame(0.02f);  // car 4 leaves its slot
  EXPECT_EQ(voiced(), (std::vector<int>{-1, 1, 2, 3, 5, 6, 7, 8, 9}));
  Frame(0.02f);  // and car 0 takes it
  EXPECT_EQ(voiced(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
  world.traffic[4].z = 20000;
  Frame(0.02f);  // every slot is taken: car 4 waits
  EXPECT_EQ(voiced(), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8, 9}));
}

TEST_F(LevelSounds2D, AnObjectSoundFollowsTheNearestObjectAndKeepsPlayingWhileItStays) {
  WriteLevelFiles();
  Wav("Sound/fire.wav", Sine(kRate * 2, 300.0));
  world.typeSounds = {"", "fire", "", "FIRE"};  // one sound, named by two types
  world.cellTypes = {0, 1, 3, -1};
  world.cellPositions = {{0, 0, 1000}, {-5000, 0, 0}, {40000, 0, 0}, {1, 0, 0}};
  ASSERT_EQ(gSoundInterface.LoadLevelSounds(), 1) << AllDialogs();
  ASSERT_EQ(gObjectSoundCount, 1);
  EXPECT_EQ(gObjectSounds[0].cells, (std::vector<std::int32_t>{1, 2}));
  gSoundInterface.StartLevelSounds();
  cSound& fire = gObjectSounds[0].sound;
  auto cursor = [&] {
    dsound8::DWORD play = 0, write = 0;
    fire.buffers->GetBuffer(0)->GetCurrentPosition(&play, &write);
    return play;
  };

  Rendered r = Frame(0.1f);
  EXPECT_EQ(gObjectSounds[0].currentCell, 1);
  EXPECT_EQ(fire.IsPlaying(0), 1);
  EXPECT_GT(Energy(r.left), 4.0 * Energy(r.right));  // the object on the left
  const dsound8::DWORD before = cursor();
  world.cellPositions[1].x = -6000;  // it moves: the loop goes on
  Frame(0.1f);
  EXPECT_GT(cursor(), before);

  world.camera.t = {36000, 0, 0};  // the other object is nearer now, on the right
  Frame(0.1f);
  EXPECT_EQ(gObjectSounds[0].currentCell, 2);
  EXPECT_EQ(fire.IsPlaying(0), 1);
  r = Frame(0.1f);
  EXPECT_GT(Energy(r.right), 4.0 * Energy(r.left));
}

TEST_F(LevelSounds2D, LoadingStopsAtTheFirstFailureWithTheMessageOfItsStep) {
  const struct {
    const char* missing;                  // a file left out, or null
    std::vector<std::string> typeSounds;  // the object types' sound names
    int loaded;
    const char* message;  // the last box, or null for none
  } cases[] = {
      {nullptr, {}, 1, nullptr},
      {"horn1", {}, 0, "Couldn't load Sound 'horn1'"},
      {"hit_wood", {}, 0, "LoadSoundFile:: Couldnt load Objecthit sound"},
      {"sirene_b", {}, 0, "LoadSoundFile:: Couldnt load cop sound sirene_b"},
      {"Env2", {}, 0, "LoadSoundFile:: Couldnt load Enviroment sound"},
      {"Message", {}, 0, "cMultiSound::Init Couldnt load Player sound Message"},
      {nullptr, {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"}, 1, nullptr},
      {nullptr,
       {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"},
       0,
       "LoadSoundFile:: To much EnviromentSoundeffects"},
      {nullptr, {"s0", "gone"}, 0, "LoadSoundFile::Init Couldn't load Soundeffect 'gone'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing ? c.missing : "types " + std::to_string(c.typeSounds.size()));
    WriteLevelFiles();
    for (int k = 0; k < 9; ++k) Wav("Sound/s" + std::to_string(k) + ".wav", Constant(4410, 0));
    if (c.missing) std::filesystem::remove(folder.Host(std::string("Sound/") + c.missing + ".wav"));
    world.typeSounds = c.typeSounds;
    Dialogs().clear();
    EXPECT_EQ(gSoundInterface.LoadLevelSounds(), c.loaded);
    if (c.message == nullptr)
      EXPECT_TRUE(Dialogs().empty()) << AllDialogs();
    else
      EXPECT_TRUE(!Dialogs().empty() && Dialogs().back().find(c.message) != std::string::npos)
          << AllDialogs();
  }
}

TEST_F(LevelSounds2D, TheRightEngineLayersNeedSoundQualityTwoAndTheLeftOnesAreCentredWithout) {
  WriteLevelFiles();
  WriteLayers("Racer");
  world.group = "Racer";
  const struct {
    std::int32_t quality;
    dsound8::LONG pans[kPlayerEngineLayers];  // 1 for a layer not loaded
  } cases[] = {
      {2, {-10000, 10000, -5000, 5000, -10000, 10000, -2500, 2500}},
      {1, {0, 1, 0, 1, 0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    gSoundInterface.Soundquality = c.quality;
    ASSERT_EQ(gSoundInterface.LoadLevelSounds(), 1) << AllDialogs();
    for (int layer = 0; layer < kPlayerEngineLayers; ++layer)
      for (int g = 0; g < kEngineSoundGroups; ++g) {
        cSound& s = gPlayerEngineLayerSounds[layer][g];
        dsound8::LONG pan = 1;
        if (s.Loaded()) s.buffers->GetBuffer(0)->GetPan(&pan);
        EXPECT_EQ(pan, c.pans[layer]) << "layer " << layer << " group " << g;
      }
    EXPECT_STREQ(gPlayerEngineLayerSounds[0][1].name, "iRacer_turbine_l");
    // Outside the car (camera type 2) group 0 plays, silent until the engine sound sets it.
    gSoundInterface.StartLevelSounds();
    EXPECT_EQ(gEngineSoundGroup, 0);
    EXPECT_EQ(CurrentEngineLayer(0), &gPlayerEngineLayerSounds[0][0]);
    EXPECT_EQ(gPlayerEngineLayerSounds[0][0].IsPlaying(0), 1);
    EXPECT_EQ(gPlayerEngineLayerSounds[0][1].IsPlaying(0), 0);
    EXPECT_EQ(CurrentEngineLayer(1) != nullptr, c.quality >= 2);
    StopAllGameSounds();
    EXPECT_EQ(gPlayerEngineLayerSounds[0][0].IsPlaying(0), 0);
  }
  gSoundInterface.Soundquality = 2;
  gSoundInterface.ReleaseAllSounds();
  EXPECT_EQ(gEngineSoundGroup, -1);
  EXPECT_EQ(CurrentEngineLayer(0), nullptr);
}

class LevelSounds3D : public LevelSoundsRig {
  std::int32_t Mode() const override {
    return kSoundMode3D | kSoundVirtualizationNone | kSoundSoftwareMixing;
  }
};

TEST_F(LevelSounds3D, TheListenerMovesWithTheCameraInMillimetresPerSecond) {
  WriteLevelFiles();
  ASSERT_EQ(gSoundInterface.LoadLevelSounds(), 1) << AllDialogs();
  gSoundInterface.StartLevelSounds();
  dsound8::DS3DLISTENER l{};
  l.dwSize = sizeof l;
  auto heard = [&] {
    gSoundInterface.CommitDeferredSettings();
    gSoundInterface.listener->GetAllParameters(&l);
    return l.vVelocity.x;
  };
  // The first frame after loading has no last position: it stands still.
  world.camera.t = {5000, 0, 0};
  gSoundInterface.Update3DSounds(1.0f / 60);
  EXPECT_FLOAT_EQ(heard(), 0);
  EXPECT_FLOAT_EQ(l.vPosition.x, 5000);
  const struct {
    float step;  // mm along +X this frame
    float dt;
    float velocity;  // mm/s
  } cases[] = {
      {400, 1.0f / 60, 24000},  // 86 km/h: one frame's 400 mm would count as standing still
      {1000, 1.0f / 50, 50000},
      {5, 1.0f / 60, 0},  // 300 mm/s stands still
      {100, 0.0f, 0},     // a frame without time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    world.camera.t.x += c.step;
    gSoundInterface.Update3DSounds(c.dt);
    EXPECT_NEAR(heard(), c.velocity, 1.0f);
    EXPECT_FLOAT_EQ(l.vPosition.x, world.camera.t.x);
  }
}

}  // namespace
