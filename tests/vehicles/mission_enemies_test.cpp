// The mission's enemy racers made from their records: one racer per record
// with the record's start, path and top speed; the list ends at the first
// record that cannot be made.
#include "vehicles/mission_enemies.h"

#include <cstdio>

#include "vehicles/ai_fixture.h"
#include "vehicles/enemy_racers.h"

namespace {

// The world holds two parallel paths 40000 apart in z and one car model, Racer01. Records and
// racers live in globals, so each test starts from an empty record list.
class MissionEnemies : public aitest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    CarModel("Racer01");
    paths_[0] = Named(MakePath(Line(8, 20000, 5000, 0, -80000)), "race01");
    paths_[1] = Named(MakePath(Line(8, 20000, 5000, 40000, -80000)), "race02");
    gEnemyRecords.count = 0;
  }
  void TearDown() override {
    gEnemyRecords.Free();
    World::TearDown();
  }
  // Renames the path in place and hands back the same pointer, so paths_ can later be compared
  // with a racer's path by address.
  static cPath* Named(cPath* path, const char* name) {
    std::snprintf(path->name, sizeof path->name, "%s", name);
    return path;
  }
  // Appends a record, so the order of calls is the order of the racers. A top speed of 0 leaves
  // the limit to the car's settings row.
  static void Record(const char* car, const char* path, float x, float z, float topSpeed) {
    cEnemyRecord r;
    std::snprintf(r.carName, sizeof r.carName, "%s", car);
    std::snprintf(r.pathName, sizeof r.pathName, "%s", path);
    r.start = MakeMatrix(0, 0, -1, 0, 1, 0, 1, 0, 0);  // the nose along +x
    r.start.t = {x, 5000, z};
    r.topSpeed = topSpeed;
    gEnemyRecords.Push(r);
  }
  cPath* paths_[2] = {};
};

TEST_F(MissionEnemies, EachRecordDrivesItsOwnPathFromItsStartAtItsTopSpeed) {
  Record("Racer01", "race01", -70000, 0, 150);
  // The path was named in small letters: its name is matched without regard to case.
  Record("Racer01", "RACE02", -70000, 40000, 0);
  ASSERT_EQ(AddEnemyCar(kStateEnemyRacing), 2);
  ASSERT_EQ(gEnemyCars.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const cEnemyCar& car = *gEnemyCars[std::size_t(i)];
    ASSERT_NE(car.cell, nullptr);
    EXPECT_EQ(car.state, kStateEnemyRacing);
    // Path numbers start at 1, in the order of the records.
    EXPECT_EQ(car.pathKind, i + 1);
    EXPECT_EQ(car.path, paths_[i]);
    // Cell and racer point at each other, so the racer must keep its address while its cell is in
    // use.
    EXPECT_EQ(car.cell->aiRecord, &car);
    EXPECT_NE(car.cell->body, -1);
    cVector at;
    TAMotion_GetPosition(car.body, at);
    EXPECT_NEAR(at.x, -70000.0f, 1.0f);
    EXPECT_NEAR(at.z, i == 0 ? 0.0f : 40000.0f, 1.0f);
  }
  EXPECT_FLOAT_EQ(gEnemyCars[0]->vmaxForward, 150.0f);
  EXPECT_FLOAT_EQ(gEnemyCars[1]->vmaxForward, 170.0f * 0.8f);  // the settings row's
  // Each path went to the sectors under its racer's number: each racer finds
  // the next point of its own line.
  for (int i = 0; i < 2; ++i) {
    gEnemyCars[std::size_t(i)]->FindNearestWaypoint(0);
    const cPathPoint* w = gEnemyCars[std::size_t(i)]->waypoint;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->owner, paths_[i]) << i;
    // Both racers start at the same x on parallel lines, so both must arrive at the same index.
    EXPECT_EQ(w, paths_[i]->control.At(2)) << i << " " << w->position.x << "," << w->position.z;
  }
  // The text after << is evaluated only on failure, so an empty list is not indexed.
  EXPECT_TRUE(Dialogs().empty()) << Dialogs()[0];
}

// Each case puts the bad record between two good ones. A result of 1 and not 2 shows that the
// third record is not tried.
TEST_F(MissionEnemies, TheListEndsAtAMissingPathOrModel) {
  struct Case {
    const char* car;
    const char* path;
    const char* dialog;  // null: none
  } cases[] = {
      {"Racer01", "nopath", "AddEnemyCar: Path 'nopath' not found"},
      {"NOCAR", "race01", nullptr},
  };
  for (const Case& c : cases) {
    gEnemyRecords.count = 0;
    gEnemyCars.clear();
    Dialogs().clear();
    // Counted before the call, because the failed racer must not leave a cell in the level's list.
    const int cells = Game.level.cars.cells.count;
    Record("Racer01", "race01", -70000, 0, 0);
    Record(c.car, c.path, -70000, 40000, 0);
    Record("Racer01", "race02", -70000, 40000, 0);
    EXPECT_EQ(AddEnemyCar(kStateEnemyRacing), 1) << c.car;
    EXPECT_EQ(gEnemyCars.size(), 1u);
    EXPECT_EQ(Game.level.cars.cells.count, cells + 1) << "no cell left behind";
    if (c.dialog != nullptr) {
      ASSERT_EQ(Dialogs().size(), 1u);
      EXPECT_EQ(Dialogs()[0], c.dialog);
    } else {
      EXPECT_TRUE(Dialogs().empty());
    }
  }
}

}  // namespace
