// Machines that spin or swing back home, and pedestrians walking, reacting
// to the player and getting up again.
#include "vehicles/machines.h"

#include <cmath>

#include "vehicles/ai_fixture.h"
#include "vehicles/car_base.h"
#include "vehicles/player_car.h"
#include "world/path.h"

namespace {

using aitest::World;

// Adds the hull for the spinning wheel to the world's folder; it must be there before a test
// creates a body of that type.
class Machines : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    writers::write_hull_file(dir_ + "/Wheel2.ch", writers::box_hull(300, 3000, 4000, 200));
  }
  cGameCell* MachineCell(const char* type, float x = 10000) {
    cObjectTyp* t = Type(type, kBehaviourKIPhysikobject);
    cGameCell c = cells_.Cell(type, type, x, 3000, 0);
    c.type = Game.level.objectTyps.count - 1;
    c.typeRecord = t;
    Game.level.cells.cells.Push(c);
    // The cell is pushed first and its address taken from the list, because the body is tied to
    // that address; the local copy is gone when the function returns.
    cGameCell* cell = &Game.level.cells.cells[Game.level.cells.cells.count - 1];
    cell->body = TAMotion_CreateBody(cell, cell->GetMatrix(), type, -1);
    return cell;
  }
};

TEST_F(Machines, TheTypeComesFromKIIniAndAnUnlistedOneIsReported) {
  cGameCell* wheel = MachineCell("Wheel2");  // listed in lower case
  const int spinning = KI_AddMachine(wheel, 0);
  // The result is an index into gMachines, or -1 when the machine is refused.
  ASSERT_GE(spinning, 0);
  EXPECT_EQ(gMachines[std::size_t(spinning)]->machineType, 0);
  EXPECT_EQ(gMachines[std::size_t(spinning)]->state, kStateMachineMoving) << "a spinning type starts moving";
  const int swing = KI_AddMachine(MachineCell("SWING"), 0);
  ASSERT_GE(swing, 0);
  EXPECT_EQ(gMachines[std::size_t(swing)]->state, 0);
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(KI_AddMachine(MachineCell("CARA"), 0), -1);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0], "Machine Typ (CARA) nicht in KI.ini definiert!");
  EXPECT_GE(KI_AddMachine(MachineCell("CARA", 20000), kStateMachinePassive), 0) << "a passive one needs no type";

  // 60 frames are one second, time enough for the wheel to pick up speed from rest.
  Frames(60);
  cVector w;
  TAMotion_GetAngularVelocity(wheel->body, w);
  EXPECT_GT(w.y, 0.5f);  // 3000 against the damping of 300 and the body's own
}

TEST_F(Machines, AKnockedMachineSwingsBackHomeAndRestsUpright) {
  cGameCell* post = MachineCell("SWING");
  const int index = KI_AddMachine(post, 0);
  ASSERT_GE(index, 0);
  cMachine& m = *gMachines[std::size_t(index)];
  const cVector home = m.home;
  Frames(10);
  EXPECT_EQ(m.state, 0) << "at rest until touched";
  // Moved 2.5 m from home and set spinning. That alone is no touch, so WakeMachine has to start
  // the way back.
  TAMotion_SetPosition(m.body, home.Plus({2500, 0, 0}));
  TAMotion_SetAngularVelocity(m.body, {0, 0, 1.5f});
  WakeMachine(post);
  ASSERT_EQ(m.state, kStateMachineMoving);
  int frames = 0;
  // 60 x 20 frames are 20 s. The limit ends the loop if the machine never comes to rest, and the
  // check below then reports it.
  while (m.state == kStateMachineMoving && frames < 60 * 20) {
    Frames(1);
    ++frames;
  }
  ASSERT_EQ(m.state, 0) << "still moving after 20 s";
  cVector at;
  TAMotion_GetPosition(m.body, at);
  // A squared distance: 10000 means within 100 mm of home.
  EXPECT_LT(LengthSquared(at.Minus(home)), 10000.0f);
  EXPECT_TRUE(TAMotion_TestFlags(m.body, 0x100));
}

// Gives the world pedestrian models and one closed walk. Each sex has a walking, a reacting and a
// getting-up model, but the man's reaction is a jump and the woman's is to duck.
class People : public World {
 protected:
  void SetUp() override {
    World::SetUp();
    for (const char* name : {"MAN1_WALK1_DETAIL1", "MAN1_JUMP1_DETAIL1", "MAN1_UP1_DETAIL1", "WOMAN1_WALK1_DETAIL1",
                             "WOMAN1_DUCK1_DETAIL1", "WOMAN1_UP1_DETAIL1"}) {
      cObjectTyp* t = Type(name, kBehaviourMan);
      cManCell c = cells_.Cell<cManCell>(name, name);
      c.type = Game.level.objectTyps.count - 1;
      c.typeRecord = t;
      c.node.half_extents[1] = 900;
      // Animation positions count 256 to a frame, so 512 is an animation of two frames.
      c.frameCount256 = 512;
      Game.level.pedestrianModels.cells.Push(c);
    }
    // A walk of 6 m steps round a block near the origin.
    std::vector<cVector> walk;
    // Eight points run out along z = 20000 from x = 20000 to 62000, and the next eight come back
    // along z = 26000 from 68000 to 26000.
    for (int i = 0; i < 8; ++i) walk.push_back({20000.0f + 6000.0f * float(i), 0, 20000});
    for (int i = 0; i < 8; ++i) walk.push_back({68000.0f - 6000.0f * float(i), 0, 26000});
    path_ = MakePath(walk);
    // Walkers find their paths through the sectors, so a path that is only built would not be
    // used.
    KI_AddPathToSectors(path_, kPathKindPeople);
    // The player stands still 300 m away, so nobody reacts until a test brings him near.
    gPlayerCarState.position = {0, 0, -300000};
    gPlayerCarState.speed = 0;
  }
  // Returns the pedestrian added last. Tests hold the reference across frames while the actor's
  // state, model and position change.
  cPedestrian& Man(const char* model) {
    const int record = AddPeople(model, &gIdentityMatrix, 0);
    EXPECT_GE(record, 0);
    return *gPedestrians.back();
  }
  cPath* path_ = nullptr;
};

TEST_F(People, AWalkerKeepsToItsPathAndGoesFromPointToPoint) {
  cPedestrian& man = Man("man1_walk1_detail1");
  ASSERT_EQ(man.state, kStatePedestrianWalking);
  EXPECT_EQ(man.woman, 0);
  // Counts how often the waypoint changes, that is, how many path points the walker has reached.
  int passed = 0;
  const cPathPoint* last = man.waypoint;
  for (int frame = 0; frame < 60 * 30; ++frame) {
    Frames(1);
    ASSERT_EQ(man.state, kStatePedestrianWalking) << frame;
    if (man.waypoint != last) ++passed;
    last = man.waypoint;
    // On the segment toward its waypoint, give or take the 1 m spread of its targets.
    const cPathPoint* from = man.waypoint->previous;
    const cVector seg = man.waypoint->position.Minus(from->position);
    const cVector rel = man.position.Minus(from->position);
    // Projects the walker onto the line through the two points, as a fraction of the segment. What
    // remains is the sideways distance, which may be 1.5 m at most: the spread of 1 m and some
    // margin.
    const float t = DotProduct(rel, seg) / LengthSquared(seg);
    const cVector off = rel.Minus(seg.Times(t));
    ASSERT_LT(LengthSquared(off), 1500.0f * 1500.0f) << frame;
    EXPECT_FLOAT_EQ(man.cell->node.centre[1], man.position.y + 900.0f);
  }
  // The drag of 0.1 per frame against 2200 x dt: 0.37 m/s at 60 Hz, 11 m in 30 s.
  EXPECT_GE(passed, 1);
  // 11 m over steps of 6 m pass one or two points; the bounds leave room for where on the segment
  // the walk began.
  EXPECT_LE(passed, 3);
}

TEST_F(People, TheReactionAsksForAFastPlayerAboveOrASlowOneCloseInFront) {
  cPedestrian& man = Man("man1_walk1_detail1");
  // Heading and factor are fixed by hand, so each row of the table gives one definite answer.
  man.heading = {1, 0, 0};
  man.reactionFactor = 4;
  struct Case {
    float speed;
    cVector g;  // pedestrian minus player
    cVector velocity;
    int reaction;
  } cases[] = {
      {20000, {20000, -2000, 0}, {20000, 0, 0}, kReactRush},
      {20000, {20000, -5000, 0}, {20000, 0, 0}, kReactNone},  // more than 4 m below
      {20000, {20000, 500, 0}, {20000, 0, 0}, kReactNone},    // above the player
      {20000, {20000, -2000, 0}, {-20000, 0, 0}, kReactNone},  // driving away
      {20000, {50000, -2000, 0}, {20000, 0, 0}, kReactNone},   // beyond speed x 2
      {1000, {5000, 500, 0}, {1000, 0, 0}, kReactNear},
      {1000, {-5000, 500, 0}, {1000, 0, 0}, kReactNone},  // the player ahead of its heading
      {1000, {5000, 2500, 0}, {1000, 0, 0}, kReactNone},
      {1000, {9000, 0, 0}, {1000, 0, 0}, kReactNone},
  };
  man.drawnPosition = {0, 0, 0};
  for (const Case& c : cases) {
    gPlayerCarState.speed = c.speed;
    gPlayerCarState.velocity = c.velocity;
    // The table holds pedestrian minus player, so the player's place is the pedestrian's minus
    // that. In the first row he is at (-20000, 2000, 0): 20 m off, 2 m higher and driving along +x
    // towards the pedestrian.
    gPlayerCarState.position = man.drawnPosition.Minus(c.g);
    EXPECT_EQ(man.Reaction(), c.reaction) << c.speed << " " << c.g.x << " " << c.g.y;
  }
}

TEST_F(People, ARushedWomanDucksGetsUpAndWalksOn) {
  cPedestrian& woman = Man("woman1_walk1_detail1");
  ASSERT_EQ(woman.woman, 1);
  // One frame first, because the player is then placed relative to the drawn position.
  Frames(1);
  // The player 30 m off, 2 m above, racing at her.
  gPlayerCarState.speed = 30000;
  gPlayerCarState.position = woman.drawnPosition.Minus({-30000, -2000, 0});
  gPlayerCarState.velocity = {-30000, 0, 0};
  // The reaction takes two frames: the first only changes the state, the second swaps the model
  // and starts the duck.
  Frames(1);
  EXPECT_EQ(woman.state, kStatePedestrianReacting);
  Frames(1);
  EXPECT_EQ(woman.state, kStatePedestrianJumping);
  EXPECT_STREQ(woman.cell->TypeName(), "WOMAN1_DUCK1_DETAIL1");
  EXPECT_TRUE(woman.cell->flags & kCellStanding);
  // The player is taken away again, or she could react anew as soon as she walks.
  gPlayerCarState.position = {0, 0, -300000};
  gPlayerCarState.speed = 0;
  // 301 frames, just over the five seconds she stays down.
  Frames(5 * 60 + 1);
  EXPECT_EQ(woman.state, kStatePedestrianUpWalk);
  EXPECT_STREQ(woman.cell->TypeName(), "WOMAN1_UP1_DETAIL1");
  Frames(5);
  EXPECT_EQ(woman.state, kStatePedestrianUpWalk) << "until the animation's last frame";
  // Past 256 and so inside the second and last frame of the two, which lets the next frame end the
  // animation.
  woman.cell->framePosition256 = 300;
  Frames(1);
  EXPECT_EQ(woman.state, kStatePedestrianWalking);
  EXPECT_STREQ(woman.cell->TypeName(), "WOMAN1_WALK1_DETAIL1");
  EXPECT_TRUE(Dialogs().empty()) << Dialogs()[0];
}

TEST_F(People, AFarPedestrianRestartsOnAPeoplePathOfTheOuterFocusCells) {
  cPedestrian& man = Man("man1_walk1_detail1");
  man.position = {0, 0, 700000};  // beyond the far distance
  Frames(1);
  EXPECT_EQ(man.state, kStatePedestrianInactive);
  // The only walk lies in the focus centre's cell, which an inactive one never picks.
  Frames(30);
  EXPECT_EQ(man.state, kStatePedestrianInactive);
  std::vector<cVector> outer;
  // This path runs from x = -300000 to -258000, while the old walk has only positive x. A position
  // below -250000 therefore proves that the new path was chosen.
  for (int i = 0; i < 8; ++i) outer.push_back({-300000.0f + 6000.0f * float(i), 0, 300000});
  KI_AddPathToSectors(MakePath(outer), kPathKindPeople);
  // The restart need not come in the first frame, so the loop waits for it, but for no more than
  // 200 frames.
  for (int i = 0; i < 200 && man.state == kStatePedestrianInactive; ++i) Frames(1);
  EXPECT_EQ(man.state, kStatePedestrianWalking);
  EXPECT_LT(man.position.x, -250000.0f);
}

}  // namespace
