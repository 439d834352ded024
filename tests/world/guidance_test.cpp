// Guidance: the mission arrows' set-up and aim, and the moving map's fields.
#include "world/guidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "writers/write_nav_points.h"

namespace {

// Stands in for the level's arrow cells: the templates it has and the copies made.
struct FakeLevel {
  int templates = 5;  // MissionArrow0 .. templates-1 exist
  std::vector<std::string> made;
  std::vector<cMatrix> matrices;
  // One byte per arrow. Only the addresses matter: they give each arrow its own non-null cell
  // pointer, which the tests compare and never read through.
  char cells[kMissionArrowCount] = {};
  // Handed to InitGuidance as its cell maker, with the FakeLevel itself as the opaque level
  // pointer. The cell is chosen by how many were made before, not by the type name, which is only
  // recorded.
  static cGameCell* Make(void* level, const char* type, const cMatrix& m) {
    auto* self = static_cast<FakeLevel*>(level);
    const int i = int(self->made.size());
    // Refuses before anything is recorded, so made and matrices list successful copies only.
    if (i >= self->templates) return nullptr;
    self->made.push_back(type);
    self->matrices.push_back(m);
    return reinterpret_cast<cGameCell*>(&self->cells[i]);
  }
  cGameCell* Cell(int i) { return reinterpret_cast<cGameCell*>(&cells[i]); }
};

class Guidance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer captures the fixture, so TearDown has to remove it before the fixture goes
    // away.
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
    writers::NavPointsSpec nav;
    // Minimum, maximum and size, three axes each. Both horizontal spans are 80000 (-20000 to 60000
    // and -40000 to 40000), which is where the expected scale of 1/80000 comes from.
    const float frame[9] = {-20000, 0, -40000, 60000, 100, 40000, 51200, 100, 102400};
    for (int a = 0; a < 3; ++a)
      nav.minimum[a] = frame[a], nav.maximum[a] = frame[3 + a], nav.size[a] = frame[6 + a];
    nav.nodes.push_back({1, 0, 0, 0, 0, {}});
    const std::vector<std::uint8_t> bytes = writers::nav_points_bytes(nav);
    folder.Write("City/NavPoints.dat", std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override { win32::SetMessageBoxObserver({}); }

  // Runs the set-up on the fixture's own objects with the HUD's map corner at (6, 6). A second
  // call works on whatever the first left in them.
  void Init(const char* level, const char* folderName = "City\\") {
    InitGuidance(arrows, navPoints, map, level, folderName, 6, 6, FakeLevel::Make, &fake);
  }

  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
  FakeLevel fake;
  cMissionArrows arrows;
  cNavPoints navPoints;
  cMovingMap map;
};

TEST_F(Guidance, SetsUpArrowsAndTheMovingMap) {
  // Values left over from an earlier level: the set-up has to clear both.
  arrows.keepVisible = 1;
  arrows.direction = {1, 2, 3};
  Init("DEMO1");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(fake.made, (std::vector<std::string>{"MissionArrow0", "MissionArrow1", "MissionArrow2",
                                                 "MissionArrow3", "MissionArrow4"}));
  EXPECT_EQ(fake.matrices[3].t.y, 4000);
  EXPECT_EQ(fake.matrices[3].t.z, 10000);
  EXPECT_EQ(fake.matrices[3].m[0], 1);
  EXPECT_EQ(arrows.current, fake.Cell(0));
  EXPECT_EQ(arrows.arrows[4], fake.Cell(4));
  EXPECT_EQ(arrows.keepVisible, 0);
  EXPECT_EQ(navPoints.list.count, 1);
  EXPECT_EQ(map.on, 1);
  EXPECT_FLOAT_EQ(map.scaleX, 1.0f / 80000);
  EXPECT_FLOAT_EQ(map.scaleZ, 1.0f / 80000);
  // The panel sits 4 inside the HUD's map corner at (6, 6).
  EXPECT_EQ(map.panel[0], 10);
  EXPECT_EQ(map.panel[1], 10);
  EXPECT_EQ(map.panel[2], 165);
  EXPECT_EQ(map.panel[3], 140);
  // The middle of the panel: 10 + 165 / 2 = 92.5 across and 10 + 140 / 2 = 80 down.
  EXPECT_EQ(map.centre[0], 92.5f);
  EXPECT_EQ(map.centre[1], 80);
  // Panel pixels per unit of the nav file's size field, not of its minimum to maximum span: 165
  // over 51200 and 140 over 102400.
  EXPECT_FLOAT_EQ(map.pixelFactors[0], 165.0f / 51200);
  EXPECT_FLOAT_EQ(map.pixelFactors[1], 140.0f / 102400);
  EXPECT_EQ(map.pixelFactors[2], 100);
  EXPECT_EQ(map.pixelFactors[3], 200);
  EXPECT_EQ(map.origin[0], 10);
  EXPECT_EQ(arrows.direction.z, 0);
}

// Against the file's minimum of (-20000, -40000), Downtown1 moves by -10000 in x and +10000 in z,
// LITTLE2 by -45000 in z and east2 by -10000 in x. The tutorial keeps the minimum but has its map
// switched off.
TEST_F(Guidance, SomeLevelsShiftTheirMapAndTheTutorialHasNone) {
  const struct {
    const char* level;
    float minimumX, minimumZ;
    int on;
  } cases[] = {
      {"Downtown1", -30000, -30000, 1}, {"LITTLE2", -20000, -85000, 1}, {"east2", -30000, -40000, 1},
      {"Tutorial", -20000, -40000, 0},  {"DEMO2", -20000, -40000, 1},
  };
  for (const auto& c : cases) {
    // Fresh objects for each case, so that no shift carries over to the next.
    cNavPoints g;
    cMovingMap m;
    FakeLevel f;
    InitGuidance(arrows, g, m, c.level, "City\\", 6, 6, FakeLevel::Make, &f);
    EXPECT_EQ(g.mapMinimum.x, c.minimumX) << c.level;
    EXPECT_EQ(g.mapMinimum.z, c.minimumZ) << c.level;
    EXPECT_EQ(m.on, c.on) << c.level;
    // The scale is taken before the shift.
    EXPECT_FLOAT_EQ(m.scaleX, 1.0f / 80000) << c.level;
  }
}

TEST_F(Guidance, AMissingArrowOrNavPointsFileEndsTheSetUp) {
  // A marker value: if it is still there afterwards, the panel was never set up.
  map.panel[2] = 77;
  fake.templates = 2;
  Init("DEMO1");
  // Two templates are numbers 0 and 1, so the third request is the first to fail. The nav points
  // come after the arrows and are not read any more.
  ASSERT_EQ(boxes, (std::vector<std::string>{"MissionArrow2 not in Goals File"}));
  EXPECT_EQ(navPoints.list.count, 0);
  EXPECT_EQ(map.panel[2], 77);

  boxes.clear();
  FakeLevel complete;
  // Now all arrows exist but the folder has no nav points file, so the set-up ends one step later.
  InitGuidance(arrows, navPoints, map, "DEMO1", "Elsewhere\\", 6, 6, FakeLevel::Make, &complete);
  ASSERT_EQ(boxes, (std::vector<std::string>{"Keine NavPoints gefunden!!"}));
  EXPECT_EQ(arrows.current, complete.Cell(0));  // the arrows stay
  EXPECT_EQ(map.panel[2], 77);                  // the map as before
  EXPECT_EQ(map.on, 0);
}

// The cases run in order on the same arrows, each starting from the arrow the one before left
// current. By distance the index is 4 less the rounded value in the case's note, so near targets
// get arrow 4 and far ones arrow 0: 200000 gives 1.7, rounded 2, arrow 2.
TEST_F(Guidance, ArrowByDistanceAndItsVisibility) {
  Init("DEMO1");
  const struct {
    float distance;  // ahead of the player along x
    int keepVisible, byDistance, hudOn;
    int arrow, visible;
  } cases[] = {
      {30000, 0, 1, 1, 4, 1},   // round(0.255) = 0
      {200000, 1, 1, 1, 2, 1},  // round(1.7) = 2
      {500000, 1, 1, 1, 0, 1},  // 4.25, limited to 4
      {500000, 1, 0, 1, 4, 1},  // not by distance
      {150000, 0, 1, 1, 3, 0},  // beyond 100000 horizontally
      {150000, 1, 1, 1, 3, 1},  // kept visible
      {30000, 0, 1, 0, 4, 0},   // the HUD is off
  };
  const cVector player{1000, 500, -2000};
  for (const auto& c : cases) {
    cGameCell* before = arrows.current;
    // Same height and same z as the player, so the horizontal distance is exactly the case's
    // distance.
    const cVector target{player.x + c.distance, player.y, player.z};
    const cArrowAim aim =
        AimMissionArrow(arrows, target, c.keepVisible, c.byDistance, 9, player, gIdentityMatrix, c.hudOn);
    // The cell to hide is the one current before the call, even when it is also the one to show,
    // as between the two 150000 cases (arrow 3 both times).
    EXPECT_EQ(aim.hide, before) << c.distance;
    EXPECT_EQ(aim.show, fake.Cell(c.arrow)) << c.distance;
    EXPECT_EQ(arrows.current, aim.show);
    EXPECT_EQ(aim.visible, c.visible) << c.distance << " keep " << c.keepVisible << " hud " << c.hudOn;
    EXPECT_EQ(arrows.mode, 9);
    EXPECT_EQ(arrows.keepVisible, c.keepVisible);
    EXPECT_EQ(arrows.target.x, target.x);
  }
  // Far above the player is near horizontally: it stays visible.
  EXPECT_EQ(AimMissionArrow(arrows, {1000, 900000, -2000}, 0, 1, 0, player, gIdentityMatrix, 1).visible, 1);
}

TEST_F(Guidance, ArrowDirectionIsSmoothedAndSeenFromTheCamera) {
  Init("DEMO1");
  const cVector player{0, 0, 0};
  // Init has cleared the direction, so this first call smooths from zero.
  AimMissionArrow(arrows, {5000, 0, 0}, 0, 0, 0, player, gIdentityMatrix, 1);
  EXPECT_FLOAT_EQ(arrows.direction.x, 0.8f);  // (unit + 0) x 0.8
  cMatrix camera = gIdentityMatrix;
  camera.SetDirection({1, 0, 0});  // looking along +x
  const cArrowAim aim = AimMissionArrow(arrows, {5000, 0, 0}, 0, 0, 0, player, camera, 1);
  // The smoothed vector is not brought back to length 1. It goes 0.8, 1.44 and on towards 4, where
  // 0.8 x (1 + 4) = 4, so only its direction is meaningful.
  EXPECT_FLOAT_EQ(arrows.direction.x, 1.44f);  // (unit + 0.8) x 0.8
  // Straight ahead of the camera: the arrow's own Z axis is the camera's forward.
  EXPECT_NEAR(aim.rotation.m[8], 1, 1e-6);
  EXPECT_NEAR(aim.rotation.m[2], 0, 1e-6);
  // A target at the player's own position leaves the direction to shrink.
  AimMissionArrow(arrows, player, 0, 0, 0, player, camera, 1);
  // The zero offset adds nothing, leaving 1.44 x 0.8 = 1.152 rather than an invalid number from
  // dividing by a zero length.
  EXPECT_FLOAT_EQ(arrows.direction.x, 1.44f * 0.8f);
}

}  // namespace
