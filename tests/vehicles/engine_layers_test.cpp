// The player's engine layers on the loopback device: started silent, then
// heard at the pitch the engine-sound rule gives each layer.
#include "vehicles/engine_layers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/level_sounds.h"
#include "media/sound_rig.h"
#include "vehicles/engine_sound.h"
#include "vehicles/game_camera.h"
#include "vehicles/level_population.h"
#include "vehicles/physics_callbacks.h"
#include "vehicles/player_car.h"
#include "vehicles/police_push.h"
#include "vehicles/vehicles_state.h"

namespace {

using namespace sound_test;

constexpr double kToneHz = 1000.0;  // the turbine files' tone at their own rate

std::vector<std::int16_t> Tone() {
  std::vector<std::int16_t> s(kRate);  // one second: a whole number of periods, so it loops cleanly
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = std::int16_t(std::lround(12000 * std::sin(2.0 * M_PI * kToneHz * double(i) / kRate)));
  return s;
}

// Upward zero crossings per second.
double Pitch(const std::vector<float>& v) {
  int crossings = 0;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) ++crossings;
  return crossings * double(kRate) / double(v.size());
}

double Peak(const std::vector<float>& v) {
  double p = 0;
  for (float x : v) p = std::max(p, double(std::fabs(x)));
  return p;
}

class EngineLayers : public SoundRig {
 protected:
  void SetUp() override {
    SoundRig::SetUp();
    folder.MakeFolder("Sound/cars");
    const char* suffixes[] = {"_turbine_l",  "_turbine_r",  "_fan_l",  "_fan_r",
                              "_jet_reso_l", "_jet_reso_r", "_roaring"};
    for (const char* suffix : suffixes)
      for (const char* inside : {"", "i"}) {
        const bool turbine = std::string(suffix).rfind("_turbine", 0) == 0 && inside[0] == '\0';
        Wav(std::string("Sound/cars/") + inside + "Racer" + suffix + ".wav",
            turbine ? Tone() : Constant(4410, 0));
      }
    std::snprintf(gPlayerCarName, sizeof gPlayerCarName, "racer01");
    InstallVehicleSoundHooks();
  }
  void TearDown() override {
    ResetLevelSounds();
    gLevelSoundHooks = LevelSoundHooks{};
    gImpactSounds = ImpactSounds{};
    gPolicePushSound = nullptr;
    for (cSound*& layer : gPlayerEngineLayers) layer = nullptr;
    ResetVehiclesState();
    gPlayerCarName[0] = '\0';
    SoundRig::TearDown();
  }
};

TEST_F(EngineLayers, TheLayersStartSilentAndThenSoundAtThePitchOfTheEngineSoundRule) {
  LoadCarEngineSounds(&gSoundInterface.PlayerCarSound);
  ASSERT_TRUE(Dialogs().empty()) << AllDialogs();
  gEngineSoundGroup = 1;  // as the level's start leaves it for the view from inside
  gCamera.SetType(2);     // outside: group 0, whose turbines carry the tone
  EXPECT_EQ(gEngineSoundGroup, 0);
  EXPECT_EQ(gPlayerEngineLayers[kTurbineLeft], &gPlayerEngineLayerSounds[kTurbineLeft][0]);
  EXPECT_LT(Peak(Render(4410).left), 1e-4);

  const struct {
    const char* what;
    float rev, yawRate;
  } cases[] = {
      {"at rest", -125.0f, 0.0f},           // left 21019 Hz, right 1000 Hz lower
      {"revving, yawing", 40000.0f, 0.5f},  // yaw pulls the right turbine above the left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gPlayerCar.engineRev = c.rev;
    gPlayerCarState.angularVelocity.y = c.yawRate;
    // A whole volume cycle, so the turbines' volume is set.
    for (int frame = 0; frame < 8; ++frame) gPlayerCar.UpdateEngineSound();
    EngineSoundState state = gPlayerEngineSound;
    const EngineSoundOutput rule =
        ComputeEngineSound({.speed = 0, .rev = c.rev, .yawRate = c.yawRate, .quality = 2}, state);
    Render(4410);  // let the new rate settle
    const Rendered r = Render(kRate / 2);
    // Each turbine is panned to its side: the left channel hears the left one.
    const double left = kToneHz * rule.frequency[kTurbineLeft] / kRate;
    const double right = kToneHz * rule.frequency[kTurbineRight] / kRate;
    EXPECT_NEAR(Pitch(r.left), left, left * 0.01);
    EXPECT_NEAR(Pitch(r.right), right, right * 0.01);
    EXPECT_GT(Peak(r.left), 0.05);
  }

  // A view change stops the outside group and starts the inside one, silent again.
  gCamera.SetType(0);
  EXPECT_EQ(gEngineSoundGroup, 1);
  EXPECT_EQ(gPlayerEngineLayers[kTurbineLeft], &gPlayerEngineLayerSounds[kTurbineLeft][1]);
  EXPECT_EQ(gPlayerEngineLayerSounds[kTurbineLeft][0].IsPlaying(0), 0);
  EXPECT_EQ(gPlayerEngineLayerSounds[kTurbineLeft][1].IsPlaying(0), 1);
  Render(4410);
  EXPECT_LT(Peak(Render(4410).left), 1e-4);
}

}  // namespace
