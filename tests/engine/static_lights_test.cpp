/*
 * Checks the static point lights: the fall-off computed for a light, the fixed table they are
 * added to, the tree built over them, and the choice of up to four for an object. Lights go into
 * the table first, E3D_build_static_lights arranges them in a tree, and I3D_gather_lights walks
 * that tree into gI3DGatheredLights. Table, tree and gathered list are global, so the fixture
 * clears the lights before and after each test.
 */
#include "engine/static_lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/scene_3di.h"

namespace {

E3D_light* AddLight(float x, float y, float z, float range, std::uint32_t colour = 0xFFFFFF) {
  E3D_light* l = E3D_add_static_light();
  EXPECT_NE(l, nullptr);
  l->position[0] = x, l->position[1] = y, l->position[2] = z;
  // Colour has to be set before E3D_init_light, which works the fall-off out from it.
  l->colour = colour;
  E3D_init_light(l, range, 0.5f);
  return l;
}

E3D_node Object(float x, float y, float z, float radius) {
  E3D_node n;
  n.flags = kNodeMeshMask | kNodePointLights;
  n.centre[0] = x, n.centre[1] = y, n.centre[2] = z;
  n.radius = radius;
  return n;
}

std::vector<E3D_light*> Gathered() {
  return {gI3DGatheredLights.lights, gI3DGatheredLights.lights + gI3DGatheredLights.count};
}

void CollectLeaves(const I3D_light_node* n, std::vector<const I3D_light_node*>* out) {
  // A node without children is a leaf. Inner nodes must have both, since the two calls below
  // follow the pointers unchecked.
  if (!n->first_child && !n->second_child) {
    out->push_back(n);
    return;
  }
  CollectLeaves(n->first_child, out);
  CollectLeaves(n->second_child, out);
}

class StaticLights : public ::testing::Test {
 protected:
  void SetUp() override { E3D_clear_static_lights(); }
  void TearDown() override { E3D_clear_static_lights(); }
};

TEST_F(StaticLights, InitLightMeetsTheStrengthAtItsRange) {
  E3D_light l;
  l.colour = 0xFFFFFF;
  E3D_init_light(&l, 1000, 0.03f);
  // A full channel counts as 255 / 256, so the attenuation must come down to k = 0.03 * 256 / 255
  // for the strength to be 0.03. Solving 1 / (1 + q * range * range) = k for q gives the expected
  // quadratic term.
  const float k = 0.03f * 256.0f / 255.0f;
  EXPECT_FLOAT_EQ(l.quadratic, (1 - k) / (1000.0f * 1000.0f * k));
  EXPECT_EQ(l.constant, 1.0f);
  EXPECT_EQ(l.linear, 0.0f);
  EXPECT_NEAR(I3D_light_strength(l, 1000), 0.03f, 1e-6f);
}

TEST_F(StaticLights, InitLightStaysFiniteForBlackZeroStrengthAndZeroRange) {
  struct Case {
    std::uint32_t colour;
    // Each row would upset the formula: black and zero strength and zero range lead to a division
    // by zero, and a strength of -1 would turn the quadratic term negative.
    float range, strength;
  } cases[] = {{0x000000, 1000, 0.5f}, {0xFFFFFF, 1000, 0}, {0xFFFFFF, 0, 0.5f}, {0x00FF00, 500, -1}};
  for (const Case& c : cases) {
    E3D_light l;
    l.colour = c.colour;
    E3D_init_light(&l, c.range, c.strength);
    EXPECT_TRUE(std::isfinite(l.quadratic)) << std::hex << c.colour << " " << c.range << " " << c.strength;
    EXPECT_GE(l.quadratic, 0.0f);
    EXPECT_TRUE(std::isfinite(I3D_light_strength(l, 250)));
  }
}

TEST_F(StaticLights, TableTakes999AndRefusesThe1000th) {
  for (int i = 0; i < kE3DMaxStaticLights; ++i) ASSERT_NE(E3D_add_static_light(), nullptr) << i;
  EXPECT_EQ(E3D_add_static_light(), nullptr);
  EXPECT_EQ(I3D_static_light_count(), kE3DMaxStaticLights);
  E3D_build_static_lights();  // a full table fits the node pool
  EXPECT_LE(I3D_light_nodes_used(), kI3DLightNodes);
  // A refused light leaves no lasting mark: once the table is cleared it takes lights again.
  E3D_clear_static_lights();
  EXPECT_NE(E3D_add_static_light(), nullptr);
}

TEST_F(StaticLights, FiveLightsSplitIntoTwoAndThreeAlongTheLongestAxis) {
  for (int i = 0; i < 5; ++i) AddLight(float(i) * 100, 0, 0, 10);
  E3D_build_static_lights();
  const I3D_light_node* root = I3D_light_tree_root();
  ASSERT_NE(root, nullptr);
  // Lights hang on leaves only, so a split root counts none itself.
  EXPECT_EQ(root->count, 0);
  ASSERT_NE(root->first_child, nullptr);
  EXPECT_EQ(root->first_child->count, 2);
  EXPECT_EQ(root->second_child->count, 3);
  // The split follows the order along x: the last light of the first half may not lie beyond the
  // first light of the second.
  EXPECT_LE(root->first_child->lights[1]->position[0], root->second_child->lights[0]->position[0]);
  // The lights reach from -10 to 410 along x with their ranges included, which gives the centre
  // 200 and the radius 210.
  EXPECT_FLOAT_EQ(root->centre[0], 200);
  EXPECT_FLOAT_EQ(root->radius, 210);
}

TEST_F(StaticLights, EveryLightEndsInExactlyOneLeafWithSharedCoordinates) {
  std::set<E3D_light*> added;
  // The 37 lights share six positions, so at least one position holds seven. Splitting by
  // coordinate alone could never bring those down to four per leaf; the halves have to be made by
  // count.
  for (int i = 0; i < 37; ++i) added.insert(AddLight(float(i % 3) * 50, 0, float(i % 2), 5));
  E3D_build_static_lights();
  std::vector<const I3D_light_node*> leaves;
  CollectLeaves(I3D_light_tree_root(), &leaves);
  // A multiset keeps repeats, so a light that landed in two leaves is caught as well as one that
  // was lost.
  std::multiset<E3D_light*> seen;
  for (const I3D_light_node* leaf : leaves) {
    EXPECT_LE(leaf->count, 4);
    for (int i = 0; i < leaf->count; ++i) seen.insert(leaf->lights[i]);
  }
  EXPECT_EQ(seen.size(), added.size());
  for (E3D_light* l : added) EXPECT_EQ(seen.count(l), 1u);
}

TEST_F(StaticLights, FourReachingLightsComeInLeafOrderLastAddedFirst) {
  E3D_light* a = AddLight(0, 0, 10, 100);
  E3D_light* b = AddLight(0, 10, 0, 100);
  E3D_light* c = AddLight(10, 0, 0, 100);
  E3D_light* d = AddLight(5, 5, 0, 100);
  E3D_build_static_lights();
  E3D_node obj = Object(0, 0, 0, 1);
  // All four are well within reach and just fill the list, so nothing is replaced and the order of
  // the walk stays visible.
  I3D_gather_lights(&obj);
  EXPECT_EQ(Gathered(), (std::vector<E3D_light*>{d, c, b, a}));
}

TEST_F(StaticLights, AFifthLightReplacesTheWeakestOnlyWhenStronger) {
  // One leaf walked from its last light: 10, 20, 30, 40 fill the list, then the fifth.
  auto at = [](float d) {
    E3D_light l;
    l.position[0] = d;
    l.colour = 0xFFFFFF;
    E3D_init_light(&l, 1000, 0.5f);
    return l;
  };
  struct Case {
    float fifth;
    int replaced;  // index of the listed light it takes, -1 none
  } cases[] = {{25, 3}, {40, -1}, {5, 3}, {50, -1}};
  for (const Case& c : cases) {
    // The fifth light stands first because the walk starts at the last one. Strength depends only
    // on distance here, so 40 is the weakest in the list.
    E3D_light l[5] = {at(c.fifth), at(40), at(30), at(20), at(10)};
    E3D_light* refs[5] = {&l[0], &l[1], &l[2], &l[3], &l[4]};
    // Built by hand with five lights, more than a built leaf holds, so that the order of the walk
    // is fixed.
    I3D_light_node leaf;
    leaf.centre[0] = 25, leaf.radius = 2000, leaf.count = 5, leaf.lights = refs;
    I3D_light_list list;
    const float p[3] = {0, 0, 0};
    I3D_query_light_tree(p, 1, &leaf, &list);
    ASSERT_EQ(list.count, 4);
    std::vector<E3D_light*> want = {&l[4], &l[3], &l[2], &l[1]};
    // The newcomer takes the slot of the weakest, index 3, and the rest stay put: even 5, the
    // strongest of all, does not move to the front. At 40 the two are equal and the listed one
    // stays.
    if (c.replaced >= 0) want[c.replaced] = &l[0];
    EXPECT_EQ(std::vector<E3D_light*>(list.lights, list.lights + 4), want) << c.fifth;
  }
}

TEST_F(StaticLights, ALightExactlyAtRadiusPlusRangeCounts) {
  E3D_light* l = AddLight(30, 0, 0, 20);
  E3D_build_static_lights();
  // The light is 30 away from the first object, exactly 10 + 20, and 30.01 from the second, so the
  // limit itself still counts.
  E3D_node at = Object(0, 0, 0, 10), beyond = Object(-0.01f, 0, 0, 10);
  I3D_gather_lights(&at);
  EXPECT_EQ(Gathered(), std::vector<E3D_light*>{l});
  I3D_gather_lights(&beyond);
  EXPECT_TRUE(Gathered().empty());
}

TEST_F(StaticLights, LightsAddedAfterTheBuildWaitForTheNextBuild) {
  AddLight(0, 0, 0, 100);
  E3D_build_static_lights();
  E3D_light* late = AddLight(1, 0, 0, 100);
  E3D_node obj = Object(0, 0, 0, 1);
  I3D_gather_lights(&obj);
  // The late light is in the table already, but the walk uses the tree of the last build.
  EXPECT_EQ(gI3DGatheredLights.count, 1);
  E3D_build_static_lights();
  I3D_gather_lights(&obj);
  EXPECT_EQ(gI3DGatheredLights.count, 2);
  std::vector<E3D_light*> got = Gathered();
  // Building again starts the tree over, so the first light does not appear twice and the late one
  // appears once.
  EXPECT_EQ(std::count(got.begin(), got.end(), late), 1);
}

}  // namespace
