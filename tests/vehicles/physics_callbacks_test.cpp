/*
 * Checks what the vehicles do with the physics engine's reports: damage from contacts, obstacle
 * rays, sparks and the debris of broken objects. The tests hand-build cells and events and call
 * the functions directly, without running a simulation. A cContactDamage remembers the contacts of
 * a step between ObjectContact calls, and its Impulses call closes that step. Several functions
 * also read or fill globals such as gPlayerCar, gEffects and the level's debris list, so tests set
 * these up first and put them back or empty them afterwards.
 */
#include "vehicles/physics_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision_queries.h"
#include "physics/tamotion.h"
#include "vehicles/player_car.h"
#include "world/effects.h"
#include "world/game.h"
#include "world/level.h"

namespace {

cGameCell MakeCell(std::uint32_t flags, float damage = 0.0f) {
  cGameCell c;
  c.flags = flags;
  c.damage = damage;
  return c;
}

// One cell of an impulse pass. The position in the list matters, because the first car in it sets
// the cap for the cars after it.
struct ImpulseEntry {
  bool car;
  float damageBefore;
  float impulse;
  float damageAfter;
};

// A car takes 0.0012 of the impulse, so 1000 adds 1.2, or 0.3 with body armour; any other object
// takes 0.002, so 1e7 adds 20000. The cap is the first car's damage before the pass plus 1500:
// with 200 it is 1700 for that car and for later ones. In the last case it is 0 + 1500, not 1.2 +
// 1500, and it lowers a car that came in at 3000.
TEST(ContactImpulseTest, DamageRules) {
  struct Case {
    const char* what;
    std::uint32_t extras;
    std::vector<ImpulseEntry> list;
  } cases[] = {
      {"plain car", 0, {{true, 100, 1000, 101.2f}}},
      {"body armour cuts car damage to a quarter", kExtraCarosserie, {{true, 100, 1000, 100.3f}}},
      {"other objects take 0.002 uncapped", 0, {{false, 0, 1e7f, 20000}}},
      {"first car capped 1500 above its own damage", 0, {{true, 200, 1e9f, 1700}}},
      // the cap of every car is the first car's damage before the pass
      {"later car capped from the first car's damage",
       0,
       {{true, 200, 0, 200}, {false, 5, 100, 5.2f}, {true, 0, 1e9f, 1700}}},
      {"a later car already above the first car's cap is pulled down",
       0,
       {{true, 0, 1000, 1.2f}, {true, 3000, 1000, 1500}}},
  };
  for (const Case& c : cases) {
    std::vector<cGameCell> cells;
    for (const ImpulseEntry& e : c.list) cells.push_back(MakeCell(e.car ? kCellCar : 0, e.damageBefore));
    std::vector<TAMotion_Impulse> list;
    // Addresses are taken only after the last cell has been added, since a growing vector moves
    // its elements and would leave these pointers dangling.
    for (size_t i = 0; i < cells.size(); ++i) list.push_back({&cells[i], c.list[i].impulse});
    cContactDamage damage;
    damage.Impulses(list, c.extras);
    for (size_t i = 0; i < cells.size(); ++i)
      EXPECT_NEAR(cells[i].damage, c.list[i].damageAfter, 0.01f) << c.what << " entry " << i;
  }
}

// The solver may report one contact pair several times in a step: its flat
// car damage is taken once per step, and again in the next step.
TEST(ObjectContactTest, FlatCarDamageOncePerStep) {
  // Flat damage between a car and an object is dealt only while this switch is nonzero. It is
  // global, so it goes back to 0 below.
  gDebugDamageMultiplier = 1;
  cGameCell wall = MakeCell(0);
  cGameCell car = MakeCell(kCellCar);
  cContactDamage damage;
  for (int iteration = 0; iteration < 8; ++iteration) damage.ObjectContact(&wall, &car, 1.0f);
  EXPECT_FLOAT_EQ(car.damage, kCarContactDamage);
  EXPECT_NE(wall.flags & kCellTouchedByCar, 0u);
  // the order of the pair does not matter
  damage.ObjectContact(&car, &wall, 1.0f);
  EXPECT_FLOAT_EQ(car.damage, kCarContactDamage);

  // An empty pass still ends the step: after it the same pair counts as a new contact.
  damage.Impulses({}, 0);
  damage.ObjectContact(&wall, &car, 1.1f);
  EXPECT_FLOAT_EQ(car.damage, 2 * kCarContactDamage);
  gDebugDamageMultiplier = 0;

  // without the debug switch a plain car contact does no flat damage
  damage.Impulses({}, 0);
  damage.ObjectContact(&wall, &car, 2.0f);
  EXPECT_FLOAT_EQ(car.damage, 2 * kCarContactDamage);
}

// The wait is measured from gLastObjectContactTime, here 10.0. The contact at 10.2 is too early
// but is still noted in gLastHitCar. It does not restart the wait, or the one at 10.3 would be
// only 0.1 s later and do no damage either.
TEST(ObjectContactTest, ChasedCarTakesFactorDamageAfterAQuarterSecond) {
  cGameCell chased = MakeCell(kCellChasedCar);
  cGameCell player = MakeCell(kCellCar);
  gChasedCarDamageFactor = 2.0f;
  gLastHitCar = nullptr;
  gLastObjectContactTime = 10.0f;
  cContactDamage damage;
  damage.ObjectContact(&chased, &player, 10.2f);  // too soon after the last contact
  EXPECT_FLOAT_EQ(chased.damage, 0.0f);
  EXPECT_EQ(gLastHitCar, &chased);
  // Closes the step, so that the second contact of the pair is not dropped as a repeat.
  damage.Impulses({}, 0);
  damage.ObjectContact(&chased, &player, 10.3f);
  EXPECT_FLOAT_EQ(chased.damage, 750.0f);
  gChasedCarDamageFactor = 1.0f;
  gLastHitCar = nullptr;
  gLastObjectContactTime = 0.0f;
}

// The first corner is the origin, so t is simply the ray's starting point. Past the long edge
// means that the two edge coordinates add up to more than 1, here 0.6 + 0.6. The direction need
// not have unit length: the last case reaches the plane after 1e9 times its direction.
TEST(RayHitsTriangleTest, FrontFacesInsideOnly) {
  // Triangle (0,0,0), (1,0,0), (0,1,0) in the plane z = 0, its front seen from +z.
  const cVector e1{1, 0, 0}, e2{0, 1, 0};
  struct Case {
    const char* what;
    cVector d, t;
    int hit;
  } cases[] = {
      {"towards the front face", {0, 0, -1}, {0.2f, 0.2f, 1}, 1},
      {"towards the back face", {0, 0, 1}, {0.2f, 0.2f, -1}, 0},
      {"parallel", {1, 0, 0}, {0.2f, 0.2f, 1}, 0},
      {"past the first edge", {0, 0, -1}, {-0.1f, 0.2f, 1}, 0},
      {"past the long edge", {0, 0, -1}, {0.6f, 0.6f, 1}, 0},
      {"far away, no bound along the ray", {0, 0, -1e-3f}, {0.2f, 0.2f, 1e6f}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RayHitsTriangle(c.d, e1, e2, c.t), c.hit) << c.what;
}

// The base is 1000 times the second argument. An enemy racer triples it, and the large query flag
// triples it again: 2000, 6000, 18000.
TEST(WorldQueryTest, HalfSizeByFlags) {
  EXPECT_FLOAT_EQ(WorldQueryHalfSize(0, 2.0f), 2000.0f);
  EXPECT_FLOAT_EQ(WorldQueryHalfSize(kCellEnemyRacer, 2.0f), 6000.0f);
  EXPECT_FLOAT_EQ(WorldQueryHalfSize(kCellEnemyRacer | kCellLargeQuery, 2.0f), 18000.0f);
}

TEST(EnemyObstacleRaysTest, WallAheadSetsOnlyTheRaysThatHitIt) {
  // A wall facing the enemy 8 m past the rays' origin, wide but low: the
  // straight and the sideways rays hit it, the upward and downward ones pass it.
  // The enemy's nose is its local -Z.
  const E3D_triangle wall[2] = {{{-20000, -1000, -10000}, {20000, -1000, -10000}, {20000, 1000, -10000}},
                                {{-20000, -1000, -10000}, {20000, 1000, -10000}, {-20000, 1000, -10000}}};
  TAMotion_WorldQuery query{};
  query.triangles = wall;
  query.triangle_count = 2;
  // The enemy stands at the origin and the wall at z = -10000, so the rays start 2 m in front of
  // its centre.
  cMatrix enemy = gIdentityMatrix;
  std::uint32_t bits = 0;
  EnemyObstacleRays(&query, enemy, &bits);
  EXPECT_EQ(bits, kObstacleAhead | kObstacleLeft | kObstacleRight);

  // turned round, the same wall is not seen
  enemy.m[0] = -1;
  // Negating both x and z terms is a half turn about the vertical axis: up stays up and the nose
  // now points along +Z.
  enemy.m[8] = -1;
  // Cleared by hand, so a bit left from the first call cannot pass for a hit.
  bits = 0;
  EnemyObstacleRays(&query, enemy, &bits);
  EXPECT_EQ(bits, 0u);
}

// The lower speed limit holds in state 2 but not in state 0, where 4.9 still gives sparks. The
// number grows with the speed, five at both 4.9 and 5.4, up to kMaxWorldContactSparks.
TEST(WorldContactTest, NoSparksWhileDrivingSlowly) {
  gEffects.sparks.count = 0;
  const cVector point{0, 0, 0}, frame{0, 0, 1};
  cGameCell car = MakeCell(kCellCar);
  struct Case {
    int state;
    float speed;
    int sparks;
  } cases[] = {{2, 4.9f, 0}, {2, 5.4f, 5}, {0, 4.9f, 5}, {0, 80.0f, kMaxWorldContactSparks}};
  for (const Case& c : cases) {
    gEffects.sparks.count = 0;
    gPlayerCar.state = c.state;
    // The motion is along x and the contact frame along z, so the car scrapes along the surface.
    const cVector relative{c.speed, 0, 0};
    TAMotion_ContactEvent event{&car, nullptr, 0, &point, &point, &relative, &frame, &frame};
    OnWorldContact(&event);
    EXPECT_EQ(gEffects.sparks.count, c.sparks) << "state " << c.state << " speed " << c.speed;
  }
  gPlayerCar.state = kCarDriving;
  gEffects.sparks.count = 0;
}

// A broken object and the template that replaces it: a head cell at (100, 0, 0) chained to a
// member 500 above it. The cells point at each other and at debrisType, so all of them are fixture
// members that live as long as the test.
class DebrisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Group cells are linked by pointers into this list, so the room is reserved up front and the
    // list does not move as it fills.
    Game.level.debris.cells.SetCapacity(kDebrisCells);
    Game.level.debris.cells.count = 0;
    std::strcpy(debrisType.name, "KISTE");
    debrisType.behaviour = kBehaviourPhysikobject;
    templateCell.typeRecord = &debrisType;
    templateCell.type = 0;
    templateCell.SetPosition(100, 0, 0);
    member.typeRecord = &debrisType;
    member.type = 0;
    member.SetPosition(100, 500, 0);
    templateCell.next = &member;
    broken.typeRecord = &debrisType;
    broken.type = 0;
    broken.SetRotation(gIdentityMatrix);
    broken.SetPosition(5000, 0, 0);
  }
  void TearDown() override {
    Game.level.debris.cells.count = 0;
    gEffects.sparks.count = 0;
  }
  cObjectTyp debrisType;
  cGameCell templateCell, member, broken;
};

// Pieces keep their offset from the template's head. The member lies (0, 500, 0) from it, so with
// the object broken at (5000, 0, 0) it lands at (5000, 500, 0). The result is the number of cells
// placed.
TEST_F(DebrisTest, GroupIsPlacedAndChained) {
  ASSERT_EQ(AddDebris(&broken, &templateCell, TAMOTION_NO_BODY, 0x40000), 2);
  cGameCell* first = &Game.level.debris.cells[0];
  cGameCell* second = &Game.level.debris.cells[1];
  EXPECT_EQ(first->next, second);
  EXPECT_NE(first->flags & kCellGroupHead, 0u);
  EXPECT_EQ(second->flags & kCellGroupHead, 0u);
  EXPECT_NE(second->flags & kCellGroupMember, 0u);
  EXPECT_FLOAT_EQ(second->Position().x, 5000.0f);
  EXPECT_FLOAT_EQ(second->Position().y, 500.0f);
}

TEST_F(DebrisTest, FullListTakesNoMoreButReusesHiddenSlots) {
  cGrowArray<cGameCell>& cells = Game.level.debris.cells;
  for (int i = 0; i < kDebrisCells; ++i) ASSERT_NE(Game.level.debris.cells.PushBlank(), nullptr);
  EXPECT_EQ(AddDebris(&broken, &templateCell, TAMOTION_NO_BODY, 0x40000), 0);
  EXPECT_EQ(cells.count, kDebrisCells);

  cells.data[7].flags |= kCellHidden;
  // The group has two cells but only one slot is free, so one is placed: a group may be cut short.
  EXPECT_EQ(AddDebris(&broken, &templateCell, TAMOTION_NO_BODY, 0x40000), 1);
  EXPECT_EQ(cells.data[7].flags & kCellHidden, 0u);
  EXPECT_EQ(cells.count, kDebrisCells);
}

TEST_F(DebrisTest, BrokenObjectWithoutTemplateOnlyDisappears) {
  // With no cells in the level there is no template to find, which leaves only the hiding of the
  // broken object.
  Game.level.cells.cells.count = 0;
  TAMotion_FragmentEvent event{TAMOTION_NO_BODY, 0x40000, &broken, 1, 0};
  OnBodyBroken(&event);
  EXPECT_NE(broken.flags & kCellHidden, 0u);
  EXPECT_EQ(Game.level.debris.cells.count, 0);

  // an expiring fragment is hidden the same way
  cGameCell fragment;
  TAMotion_FragmentEvent expired{TAMOTION_NO_BODY, 0, &fragment, 0, 1};
  OnBodyBroken(&expired);
  EXPECT_NE(fragment.flags & kCellHidden, 0u);
}

}  // namespace
