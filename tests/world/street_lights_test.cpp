// The sun and street lights handed to the engine's static lights.
#include "world/street_lights.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/state_cache.h"
#include "engine/static_lights.h"
#include "world/world_state.h"

namespace {

// Each test starts and ends with the static lights, state cache and world state reset, because all
// three are globals that outlive a test. SetUp then fixes the sun and ambient values and places
// three lamps along x at 0, 100000 and 200000.
class StreetLights : public ::testing::Test {
 protected:
  void SetUp() override {
    E3D_clear_static_lights();
    I3D_reset_state_cache_for_tests();
    ResetWorldState();
    gSunLight = 0xC8BEA0;
    gAmbientLight = 0x464650;
    gSunPosition = {-400000, 600000, -250000};
    for (int i = 0; i < 3; ++i) lamps.Add({100000.0f * float(i), 6000, 0});
  }
  void TearDown() override {
    E3D_clear_static_lights();
    I3D_reset_state_cache_for_tests();
    ResetWorldState();
  }
  // The lights that reach a small object at the position.
  std::vector<const E3D_light*> At(const cVector& p) {
    // The result holds pointers to the engine's own lights, so read them before the lights are
    // cleared or set up again.
    I3D_light_list list;
    const float at[3] = {p.x, p.y, p.z};
    I3D_query_light_tree(at, 10, I3D_light_tree_root(), &list);
    return {list.lights, list.lights + list.count};
  }

  cStreetLights lamps;
};

TEST_F(StreetLights, SunAndALightAtEveryLamp) {
  InitStreetLights(kLightSun | kLightStreets, lamps, 2);
  // One sun plus the three lamps.
  EXPECT_EQ(I3D_static_light_count(), 4);
  EXPECT_EQ(gI3DStates.ambient, 0x464650u);
  EXPECT_EQ(gI3DStates.specular_power, 40.0f);
  const std::vector<const E3D_light*> near = At({100000, 5000, 0});
  bool sun = false, lamp = false;
  for (const E3D_light* l : near) {
    if (l->colour == gSunLight) {
      sun = true;
      EXPECT_EQ(l->position[1], 600000);
      EXPECT_EQ(l->constant, 0.5f);
      EXPECT_EQ(l->linear, 0);
      EXPECT_EQ(l->quadratic, 0);
      EXPECT_GT(l->range, 3e18f);
    }
    // Colour alone does not single out a lamp: the neighbours stand 100000 away, well inside the
    // 250000 range, so x picks the middle one.
    if (l->colour == 0xFF7000u && l->position[0] == 100000) {
      lamp = true;
      EXPECT_EQ(l->range, 250000);
    }
  }
  EXPECT_TRUE(sun);
  EXPECT_TRUE(lamp);
}

TEST_F(StreetLights, DynamicLightingDecidesWhatIsLit) {
  const struct {
    int flags;
    std::int32_t dynamicLighting;
    int lights;
  } cases[] = {
      {kLightSun | kLightStreets, 1, 1},  // the sun only
      {kLightStreets, 2, 3},
      {kLightSun, 2, 1},
      {0, 2, 0},
  };
  // Nothing is cleared between cases, so the counts also show that each call replaces the earlier
  // lights: the second case gives 3, not 4.
  for (const auto& c : cases) {
    InitStreetLights(c.flags, lamps, c.dynamicLighting);
    EXPECT_EQ(I3D_static_light_count(), c.lights) << c.flags << " " << c.dynamicLighting;
  }
  // 0 leaves the engine's lights as they are.
  E3D_add_static_light();
  const std::uint32_t ambient = gI3DStates.ambient;
  // A value unlike the saved one, so that any write to the engine's ambient would show.
  gAmbientLight = 0x010203;
  InitStreetLights(kLightSun | kLightStreets, lamps, 0);
  EXPECT_EQ(I3D_static_light_count(), 1);
  EXPECT_EQ(gI3DStates.ambient, ambient);
}

TEST_F(StreetLights, AtMost991StreetLights) {
  cStreetLights many;
  int added = 0;
  for (int i = 0; i < 1200; ++i) added += many.Add({float(i) * 1000, 0, 0});
  EXPECT_EQ(added, kMaxStreetLights);
  InitStreetLights(kLightSun | kLightStreets, many, 2);
  // The 1 is the sun, which does not count against the 991.
  EXPECT_EQ(I3D_static_light_count(), 1 + 991);
}

}  // namespace
