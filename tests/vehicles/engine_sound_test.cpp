/*
 * Checks the engine-sound rule as plain arithmetic, with no sound device: a car state goes in, and
 * a frequency per layer, one volume and two layer masks come out. ComputeEngineSound also takes a
 * state that carries the smoothed speed and the volume-cycle counter from one frame to the next.
 * Cases that need a known starting point make a new state, while the smoothing and cycle tests
 * call the rule repeatedly on the same one.
 */
#include "vehicles/engine_sound.h"

#include <gtest/gtest.h>

namespace {

// Sets bit n for layer n, the layout the rule uses for volumeLayers and drivenLayers.
std::uint32_t Bits(std::initializer_list<int> layers) {
  std::uint32_t bits = 0;
  for (int layer : layers) bits |= 1u << layer;
  return bits;
}

TEST(EngineSoundTest, FrequenciesFollowTheCarState) {
  struct Case {
    const char* what;
    EngineSoundInput in;
    // In layer order, left before right within a pair. The left turbine fits 21050 + rev / 4, so a
    // rev of 60000 gives 36050; the left fan fits 11050 + load / 2, so a load of 25000 gives
    // 23550.
    std::uint32_t expected[kEngineLayerCount];
  } cases[] = {
      {"at rest", {}, {21019, 20019, 11050, 12050, 1042, 2042, 5000, 6000}},
      // yaw pulls the two turbines apart in opposite directions
      {"yawing", {.yawRate = 0.5f}, {18519, 22519, 11050, 12050, 1042, 2042, 5000, 6000}},
      {"revving under load",
       {.rev = 60000, .load = 25000, .rideHeight = 0},
       {36050, 35050, 23550, 24550, 11050, 12050, 11000, 12000}},
      // the jet resonance never falls below 100 Hz; its right copy stays 1000 above
      {"lowest ride", {.rideHeight = -10000}, {21019, 20019, 11050, 12050, 100, 1100, 1000, 2000}},
  };
  for (const Case& c : cases) {
    EngineSoundState state;
    const EngineSoundOutput out = ComputeEngineSound(c.in, state);
    for (int layer = 0; layer < kEngineLayerCount; ++layer)
      EXPECT_EQ(out.frequency[layer], c.expected[layer]) << c.what << " layer " << layer;
    EXPECT_EQ(out.drivenLayers, 0xFFu) << c.what;
  }
}

TEST(EngineSoundTest, SpeedIsSmoothedOverTwoFrames) {
  EngineSoundState state;
  EngineSoundInput in{.speed = 55500};
  ComputeEngineSound(in, state);
  // A speed of 55500 counts as 1 and a frame covers half of the remaining way: 0 to 0.5, then
  // 0.75. The roaring pitch rises by 3000 times that, here 2250.
  EXPECT_FLOAT_EQ(state.smoothedSpeed, 0.5f);
  const EngineSoundOutput out = ComputeEngineSound(in, state);
  EXPECT_FLOAT_EQ(state.smoothedSpeed, 0.75f);
  EXPECT_EQ(out.frequency[kRoaringLeft], 5000u + 2250u);
}

TEST(EngineSoundTest, DamagedEngineCutsOutInAShareOfFrames) {
  struct Case {
    // With x = damage / 10000 - 1, the shares fit x / (x + 4): 4 / 8 and 1 / 5. The cut takes the
    // upper end of the random range including its bound, so exactly 0.5 and 0.8 already cut.
    float damage, random;
    bool cut;
  } cases[] = {
      {10000, 1.0f, false},  // at the threshold it never sputters
      {50000, 0.49f, false}, {50000, 0.5f, true},  // x = 4: cut in half of the frames
      {20000, 0.79f, false}, {20000, 0.8f, true},  // x = 1: a fifth
  };
  for (const Case& c : cases) {
    EngineSoundState state;
    const EngineSoundOutput out =
        ComputeEngineSound({.rev = 40000, .load = 10000, .damage = c.damage, .random = c.random}, state);
    EXPECT_EQ(out.sputtering, c.cut) << c.damage << " " << c.random;
    // a cut engine drops rev and load out of the pitch
    EXPECT_EQ(out.frequency[kTurbineLeft], c.cut ? 21050u : 31050u) << c.damage;
    EXPECT_EQ(out.frequency[kFanLeft], c.cut ? 11050u : 16050u) << c.damage;
  }
}

TEST(EngineSoundTest, OneVolumeChangePerFrameInAnEightFrameCycle) {
  const std::uint32_t high[] = {Bits({kTurbineLeft, kTurbineRight}), Bits({kFanLeft}), Bits({kFanRight}),
                                Bits({kJetResoLeft}), Bits({kJetResoRight}), Bits({kRoaringLeft}),
                                Bits({kRoaringRight}), 0, Bits({kTurbineLeft, kTurbineRight})};
  const std::uint32_t low[] = {Bits({kTurbineLeft}), Bits({kFanLeft}), 0, Bits({kJetResoLeft}), 0,
                               Bits({kRoaringLeft}), 0, 0, Bits({kTurbineLeft})};
  for (int quality : {1, 2}) {
    EngineSoundState state;
    // The ninth frame proves the wrap: frame 7 changes no volume and frame 8 repeats frame 0.
    for (int frame = 0; frame < 9; ++frame) {
      const EngineSoundOutput out = ComputeEngineSound({.quality = quality}, state);
      EXPECT_EQ(out.volumeLayers, quality == 2 ? high[frame] : low[frame]) << quality << " " << frame;
      // quality 1 leaves every right copy alone, frequencies too
      EXPECT_EQ(out.drivenLayers, quality == 2 ? 0xFFu : 0x55u);
    }
  }
}

TEST(EngineSoundTest, VolumesFadeWithCameraDistance) {
  struct Case {
    int counter;
    EngineSoundInput in;
    float volume;
  } cases[] = {
      {0, {.rev = 60000}, 1.02f},
      {0, {.rev = 60000, .cameraDistance = 15000}, 1.02f},
      {0, {.rev = 60000, .cameraDistance = 25000}, 0.92f},
      {1, {.load = 25000}, 1.02f},
      {3, {.speed = 111000}, 1.05f},  // smoothed speed 1 after one frame from 0
      {5, {.speed = 111000, .rev = 30000}, 0.95f},  // min(1, 0.5)
  };
  for (const Case& c : cases) {
    // Presetting the counter selects the layer whose volume comes out without running the frames
    // before it: 0 is the turbines' turn, 1 the left fan's, 3 the left jet resonance's and 5 the
    // left roaring's.
    EngineSoundState state{0, c.counter};
    EXPECT_NEAR(ComputeEngineSound(c.in, state).volume, c.volume, 1e-5f) << c.counter;
  }
}

}  // namespace
