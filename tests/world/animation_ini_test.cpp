// Animation.ini against a level of typed cells, Misc templates and paths.
#include "world/animation_ini.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "world/level.h"
#include "world/path.h"
#include "world/world_cells_fixture.h"
#include "writers/write_path.h"

namespace {

using fixtures::Typ;

// Builds a level with five SIGN cells and one cell of no named type, and Misc templates for BIRD1,
// BIRD2 and BLIMP only. LONELY is a known type with neither cell nor template, which is what the
// refusal cases need.
class AnimationIni : public testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(level->levelFolder, sizeof level->levelFolder, "City\\");
    fixtures::ReserveTypes(level->objectTyps);
    for (const char* t : {"SIGN", "BIRD1", "BIRD2", "BLIMP", "LONELY"}) level->objectTyps.Push(Typ(t));
    // Animation slots keep pointers to these cells, and a load can append a template copy, so the
    // room is reserved before the first cell goes in.
    level->cells.cells.SetCapacity(kMaxLevelCells);
    for (int k = 0; k < 5; ++k) level->cells.cells.Push(maker.Cell("sign", "SIGN", 1000.0f * float(k)));
    level->cells.cells.Push(maker.Cell("plain", ""));
    for (int i = 0; i < level->cells.cells.count; ++i)
      ASSERT_EQ(AssignObjectTypNr(level->cells, level->objectTyps, i), 1);
    for (const char* t : {"BIRD1", "BIRD2", "BLIMP"}) level->miscTemplates.cells.Push(maker.Cell(t, t, 0, 9000));
    level->miscTemplates.ClearHash();
    for (int i = 0; i < level->miscTemplates.cells.count; ++i) {
      // The type number comes first, then the hash entry for that template; the test that adds a
      // template later keeps the same order.
      ASSERT_EQ(AssignObjectTypNr(level->miscTemplates, level->objectTyps, i), 1);
      ASSERT_EQ(BuildObjTypHashTable(level->miscTemplates, i), 1);
    }
    writers::PathFileSpec path;
    // k = 0 to 3 gives (0, 0), (1000, 0), (0, 1000) and (1000, 1000) in x and z.
    for (int k = 0; k < 4; ++k) path.points.push_back({1000.0f * float(k % 2), 0, 1000.0f * float(k / 2)});
    folder.Write("City/round.pth", writers::path_bytes(path));
    // The name "flight" exists only in the Mission folder, so finding it proves that folder is
    // searched.
    folder.Write("City/Mission/flight.pth", writers::path_bytes(path));
  }
  void TearDown() override { animations.Clear(); }
  // Overwrites the ini and loads into the same slots and level, so a test can load several times
  // in a row.
  int Load(const std::string& text) {
    folder.Write("City/Animation.ini", text);
    return LoadAnimationIniFile(animations, *level, "City\\");
  }

  fixtures::WorkingFolder folder;
  fixtures::Messages messages;
  fixtures::CellMaker maker;
  std::unique_ptr<cLevel> level = std::make_unique<cLevel>();
  cLevelAnimations animations;
};

TEST_F(AnimationIni, NoFileNoAnimations) {
  // A stale count shows that the load resets the list even when there is no file to read.
  animations.count = 3;
  EXPECT_EQ(LoadAnimationIniFile(animations, *level, "City\\"), 1);
  EXPECT_EQ(animations.count, 0);
  EXPECT_TRUE(messages.seen.empty());
}

TEST_F(AnimationIni, OneSlotTakesEveryCellOfItsTypeWithoutAPath) {
  // The two sections spell the type differently, and both get all five cells: without a path, a
  // cell may belong to more than one slot.
  ASSERT_EQ(Load("[Animation]\r\nObjectTyp=sign\r\nRotation=0,90,0\r\nSpeed=2\r\n"
                 "[Animation]\r\nObjectTyp=SIGN\r\nRotationPan=-10,10,0,0,5,15\r\nBlink=0.6,0.4\r\n"),
            1);
  ASSERT_EQ(animations.count, 2);
  const cLevelAnimation& a = animations.slots[0];
  EXPECT_EQ(a.flags, kAnimationInUse | kAnimationRotation);
  ASSERT_EQ(a.cells.count, 5);
  EXPECT_EQ(a.cells[4], &level->cells.cells[4]);
  EXPECT_EQ(a.indices[4], 4);
  EXPECT_FLOAT_EQ(a.rotationSpeed[1], 90 * kDegreesToRadians);
  EXPECT_EQ(a.Speed, 2);
  EXPECT_EQ(level->cells.cells[0].flags, kCellAnimated);
  EXPECT_EQ(level->cells.cells[5].flags, 0u);
  const cLevelAnimation& b = animations.slots[1];
  // RotationPan lists a start and an end per axis: -10,10 for x, 0,0 for y and 5,15 for z, so
  // panEnd[2] is the sixth number.
  EXPECT_EQ(b.flags, kAnimationInUse | kAnimationRotationPan | kAnimationBlink);
  EXPECT_FLOAT_EQ(b.panStart[0], -10 * kDegreesToRadians);
  EXPECT_FLOAT_EQ(b.panEnd[0], 10 * kDegreesToRadians);
  EXPECT_FLOAT_EQ(b.panEnd[2], 15 * kDegreesToRadians);
  // Of Blink=0.6,0.4 the timer starts with the second number, while the state starts at 1.
  EXPECT_FLOAT_EQ(b.blinkTimer, 0.4f);
  EXPECT_EQ(b.blinkState, 1);
  EXPECT_EQ(b.Speed, 1.0f);
  EXPECT_TRUE(messages.seen.empty());
}

// Five path sections of a type with five cells take one cell each; a sixth
// places a copy of the Misc template.
TEST_F(AnimationIni, PathSectionsTakeOneCellEachThenATemplateCopy) {
  std::string text;
  for (int k = 0; k < 6; ++k) text += "[Animation]\r\nObjectTyp=SIGN\r\nPath=round\r\nPathOffsetSeconds=1.5\r\n";
  // SetUp left three templates, so this one has index 3.
  level->miscTemplates.cells.Push(maker.Cell("SignTemplate", "SIGN", 0, 7000));
  ASSERT_EQ(AssignObjectTypNr(level->miscTemplates, level->objectTyps, 3), 1);
  ASSERT_EQ(BuildObjTypHashTable(level->miscTemplates, 3), 1);
  ASSERT_EQ(Load(text), 1);
  ASSERT_EQ(animations.count, 6);
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(animations.slots[k].cells.count, 1);
    EXPECT_EQ(animations.slots[k].indices[0], k);
  }
  // Six cells from SetUp and the copy for the sixth section, which lands at index 6 behind the
  // plain cell.
  ASSERT_EQ(level->cells.cells.count, 7);
  const cGameCell& copy = level->cells.cells[6];
  EXPECT_STREQ(copy.name, "SignTemplate");
  EXPECT_EQ(copy.flags & (kCellAnimated | kCellPathAnimated), kCellAnimated | kCellPathAnimated);
  EXPECT_EQ(animations.slots[5].cells[0], &copy);
  EXPECT_EQ(level->pathCount, 1);  // read once
  EXPECT_EQ(animations.slots[5].path, &level->paths[0]);
  EXPECT_GT(level->paths[0].built.count, 0);
  EXPECT_EQ(animations.slots[5].PathOffsetSeconds, 1.5f);
}

TEST_F(AnimationIni, MissionPathsAndCombinationsThatWarn) {
  // No cell in the level has type BLIMP, so the section has to use the template. The conflicting
  // keys only warn: the load still returns 1 and the slot keeps all of their flags.
  ASSERT_EQ(Load("[Animation]\r\nObjectTyp=BLIMP\r\nPath=flight\r\nRotation=0,1,0\r\nRotationPan=0,1,0,1,0,1\r\n"), 1);
  EXPECT_EQ(messages.seen,
            (std::vector<std::string>{
                "cLevel::LoadAnimationIniFile: Rotation does not work in Combination with PathAnimation",
                "cLevel::LoadAnimationIniFile: RotationPan does not work in Combination with Rotation",
                "cLevel::LoadAnimationIniFile: RotationPan does not work in Combination with PathAnimation"}));
  EXPECT_EQ(animations.slots[0].flags,
            kAnimationInUse | kAnimationPath | kAnimationRotation | kAnimationRotationPan);
  EXPECT_EQ(level->paths[0].flags & kPathMission, kPathMission);
}

TEST_F(AnimationIni, DovesTakeTenFramesAtMost) {
  std::string ten = "BIRD1", eleven;
  // k = 3, 6 and 9 add an unknown name and the others bird2, which makes ten names with BIRD1 in
  // front. An unknown name still takes a frame, stored as -1; known ones store the template's
  // index.
  for (int k = 1; k < 10; ++k) ten += k % 3 == 0 ? ",unknown" : ",bird2";
  eleven = ten + ",BIRD1";
  ASSERT_EQ(Load("[Animation]\r\nObjectTyp=SIGN\r\nDoveAnimation=" + ten + "\r\n"), 1);
  const cLevelAnimation& a = animations.slots[0];
  EXPECT_EQ(a.flags, kAnimationInUse | kAnimationDoves);
  ASSERT_EQ(a.doveFrameCount, 10);
  EXPECT_EQ(a.doveFrames[0], 0);
  EXPECT_EQ(a.doveFrames[1], 1);
  EXPECT_EQ(a.doveFrames[3], -1);
  // The squared distance: 50000 x 50000.
  EXPECT_EQ(a.doveStartleDistanceSquared, 2.5e9f);
  EXPECT_EQ(Load("[Animation]\r\nObjectTyp=SIGN\r\nDoveAnimation=" + eleven + "\r\n"), 0);
  EXPECT_EQ(messages.seen.back(),
            "cLevel::LoadAnimationIniFile: DoveAnimation allows only maximum of 10 Animationframes at the moment");
}

TEST_F(AnimationIni, RefusedFiles) {
  std::string many;
  // One section more than the 32 slots; the load fails with all 32 still counted.
  for (int k = 0; k < 33; ++k) many += "[Animation]\r\nObjectTyp=SIGN\r\n";
  struct Case {
    std::string text;
    std::string message;
    // Slots left in the list after the refusal: sections completed before the bad one stay
    // counted, the failing one does not.
    int counted;
  };
  const Case cases[] = {
      {"[Animation]\r\nObjectTyp=SIGN\r\n[Animation]\r\nPath=round\r\n",
       "cLevel::LoadAnimationIniFile: couldn\xB4t parse 'ObjectTyp' Entry -> File City\\Animation.ini", 1},
      {many, "To Many Levelanmations", 32},
      {"[Animation]\r\nObjectTyp=SIGN\r\nPath=nowhere\r\n", "cLevel::LoadAnimationIniFile: Path nowhere not found", 0},
      {"[Animation]\r\nObjectTyp=LONELY\r\n", "cLevel::LoadAnimationIniFile: Typ LONELY is in no Level", 0},
      {"[Animation]\r\nObjectTyp=LONELY\r\nPath=round\r\n",
       "cLevel::LoadAnimationIniFile: Typ LONELY is in no Level and in no MiscFile", 0},
      {"[Animation]\r\nObjectTyp=SIGN\r\nPathOffsetSeconds=2\r\n",
       "cLevel::LoadAnimationIniFile: PathOffsetSeconds defined but no Path -> File City\\Animation.ini", 0},
  };
  for (const Case& c : cases) {
    messages.seen.clear();
    EXPECT_EQ(Load(c.text), 0) << c.message;
    ASSERT_FALSE(messages.seen.empty()) << c.message;
    // Only the last message is compared, so earlier ones in the same load do not matter.
    EXPECT_EQ(messages.seen.back(), c.message);
    EXPECT_EQ(animations.count, c.counted) << c.message;
  }
}

}  // namespace
