// The level's records: cell matrices, the fixed-capacity arrays and the type hash.
#include "world/level.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins down how a level cell stores its placement, how the fixed-capacity cell array fills and
// removes, and how cells are looked up by type name, with and without the hash. TurnedMatrix feeds
// the two cell tests a rotation whose transpose differs from it, so a mix-up of rows and columns
// shows. The TypedList tests share 800 cells that alternate between two type records. Lookup walks
// the cells until ClearHash is called; from then on the entries put in by InsertTypeName decide
// the answer.
cMatrix TurnedMatrix() {
  // A quarter turn about y, then a tilt, so that no element equals its transpose.
  cMatrix m;
  const float r[9] = {0, 0.6f, 0.8f, 0.0f, 0.8f, -0.6f, -1, 0, 0};
  for (int i = 0; i < 9; ++i) m.m[i] = r[i];
  m.t = {100, 200, 300};
  return m;
}

TEST(LevelCell, RotationIsStoredTransposedAndRoundTrips) {
  cGameCell cell;
  const cMatrix m = TurnedMatrix();
  cell.SetMatrix(m);
  // Row r, column c of the matrix lands at 3 * c + r in the node: the 0.6 at m.m[1] is expected in
  // rotation[3]. Values are copied, not computed, so exact comparison holds.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cell.node.rotation[3 * c + r], m.m[3 * r + c]);
  EXPECT_EQ(cell.node.centre[0], 100);
  const cMatrix back = cell.GetMatrix();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back.m[i], m.m[i]);
  EXPECT_EQ(back.t.z, 300);
  const float before[9] = {cell.node.rotation[0], cell.node.rotation[1], cell.node.rotation[2],
                           cell.node.rotation[3], cell.node.rotation[4], cell.node.rotation[5],
                           cell.node.rotation[6], cell.node.rotation[7], cell.node.rotation[8]};
  // Reading and writing back must transpose twice or not at all. A single transpose would swap
  // rotation[1], which is 0, with rotation[3], which is 0.6.
  cell.SetRotation(cell.GetRotation());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(cell.node.rotation[i], before[i]);
}

TEST(LevelCell, GroupHeadMovesMembersByItsRotation) {
  cGameCell head, member;
  head.flags = kCellGroupHead;
  head.next = &member;
  member.groupOffset = {10, 0, 0};
  const cMatrix m = TurnedMatrix();
  head.SetMatrixWithMembers(m);
  // R x (10, 0, 0) is the first column of R times 10: (0, 0, -10).
  EXPECT_FLOAT_EQ(member.node.centre[0], 100);
  EXPECT_FLOAT_EQ(member.node.centre[1], 200);
  EXPECT_FLOAT_EQ(member.node.centre[2], 290);
  // The member takes the head's rotation in the same transposed form: m.m[3] is 0, where an
  // untransposed copy would leave 0.6.
  EXPECT_EQ(member.node.rotation[1], m.m[3]);
  // A chain that loops back ends.
  member.next = &head;
  // Returning at all is the check: a walk that waits for a null next would circle between head and
  // member forever.
  head.SetMatrixWithMembers(m);
}

TEST(LevelCellArray, FixedCapacityRefusesInsteadOfMoving) {
  cCellArray<cGameCell> list;
  ASSERT_TRUE(list.SetCapacity(3));
  cGameCell* first = list.PushBlank();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, -1);
  list.Push(cGameCell{});
  list.Push(cGameCell{});
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.PushBlank(), nullptr);
  // A refused Push returns 3, which is one past the last index, while PushBlank signals the same
  // state with null.
  EXPECT_EQ(list.Push(cGameCell{}), 3);
  EXPECT_EQ(list.data, first);
  // SetCapacity keeps a block of the same size; Reserve keeps a larger one.
  ASSERT_TRUE(list.SetCapacity(3));
  EXPECT_EQ(list.data, first);
  EXPECT_EQ(list.count, 0);
  ASSERT_TRUE(list.Reserve(2));
  EXPECT_EQ(list.capacity, 3);
  // Unlike the pushes, SetSize may replace the block, so pointers such as first must not be used
  // after it.
  ASSERT_TRUE(list.SetSize(5));
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.capacity, 5);
}

TEST(LevelCellArray, RemoveSwapKeepsTheRemovedPastTheEnd) {
  cCellArray<cGameCell> list;
  ASSERT_TRUE(list.SetCapacity(3));
  for (int i = 0; i < 3; ++i) list.PushBlank()->Nr = i;
  // The last cell fills the hole and the removed one takes its place: 0, 1, 2 becomes 2, 1 with 0
  // behind the count. Order is not kept.
  list.RemoveSwap(0);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list[0].Nr, 2);
  EXPECT_EQ(list[1].Nr, 1);
  EXPECT_EQ(list.data[2].Nr, 0);
}

TEST(LevelTypeHash, KeysOfTheFirstTwoCharacters) {
  struct Case {
    const char* name;
    std::int32_t key;
  } cases[] = {
      {"AB", 0 | (1 << 5)}, {"ab", 0 | (1 << 5)}, {"Z`", 25 | (31 << 5)}, {"A", -1},
      {"1A", -1},           {"A1", -1},           {"Za", 25 | (0 << 5)},  {"A{", -1},
  };
  // The first letter gives the low five bits and the second character the next five, without
  // regard to case. The character before 'a' is 31 above 'A' and still fits, so "Z`" gives 25 + 31
  // * 32 = 1017, while '{' lies beyond the range and gives -1.
  for (const Case& c : cases) EXPECT_EQ(TypeHashKey(c.name), c.key) << c.name;
}

class TypedList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(list.cells.SetCapacity(800));
    for (int i = 0; i < 800; ++i) {
      cGameCell* cell = list.cells.PushBlank();
      cell->type = i % 2;
      cell->typeRecord = &types[i % 2];
    }
    // The cells already point at these records, so names written now are seen through them.
    std::snprintf(types[0].name, sizeof types[0].name, "CRATE");
    std::snprintf(types[1].name, sizeof types[1].name, "FENCE");
  }
  cObjectTyp types[2];
  cGameCellList list;
};

TEST_F(TypedList, LookupWithoutHashPassesOverTypedCells) {
  list.cells[0].type = -1;  // skipped although its record names CRATE
  EXPECT_EQ(list.FindByTypeName("crate"), 2);
  EXPECT_EQ(list.FindByTypeName("FENCE"), 1);
  EXPECT_EQ(list.FindByTypeName("GLASS"), -1);
  EXPECT_EQ(list.FindByTypeName("_CRATE"), -1);
}

TEST_F(TypedList, HashReturnsTheFirstInsertedAndRefusesPastItsSize) {
  list.ClearHash();
  EXPECT_EQ(list.InsertTypeName(5, "FENCE"), TypeHashResult::kStored);
  EXPECT_EQ(list.InsertTypeName(1, "FENCE"), TypeHashResult::kStored);
  // Cell 4 is really a CRATE, so finding it as FEN later shows that the hash compares the inserted
  // name and not the cell's record.
  EXPECT_EQ(list.InsertTypeName(4, "FEN"), TypeHashResult::kStored);  // same bucket
  // Cell 1 is a FENCE too, but 5 was inserted earlier: insertion order decides, not the lower
  // index.
  EXPECT_EQ(list.FindByTypeName("fence"), 5);
  EXPECT_EQ(list.FindByTypeName("FEN"), 4);
  EXPECT_EQ(list.FindByTypeName("CRATE"), -1);  // not inserted: the built hash is not passed over
  EXPECT_EQ(list.FindByTypeName("1X"), -1);
  struct Refused {
    const char* name;
    TypeHashResult why;
  } refused[] = {{"F", TypeHashResult::kTooShort},
                 {"_A", TypeHashResult::kIllegalChar},
                 {"A#", TypeHashResult::kIllegalChar},
                 {"A{", TypeHashResult::kBadKey}};
  for (const Refused& r : refused) EXPECT_EQ(list.InsertTypeName(0, r.name), r.why) << r.name;
  // Three entries are in and the refused names took none, so this loop leaves exactly one entry
  // free.
  for (int i = 3; i < kTypeHashEntries - 1; ++i) ASSERT_EQ(list.InsertTypeName(i, "CRATE"), TypeHashResult::kStored);
  // Taking the last entry still stores the name; the different result just warns that the next
  // insert will be refused.
  EXPECT_EQ(list.InsertTypeName(0, "GLASS"), TypeHashResult::kStoredNowFull);
  EXPECT_EQ(list.FindByTypeName("GLASS"), 0);
  EXPECT_EQ(list.InsertTypeName(0, "HOUSE"), TypeHashResult::kFull);
  EXPECT_EQ(list.entryCount, kTypeHashEntries);
}

TEST_F(TypedList, CopyKeepsAWorkingHash) {
  list.ClearHash();
  list.InsertTypeName(3, "FENCE");
  list.InsertTypeName(7, "FEN");
  cGameCellList copy;
  ASSERT_TRUE(copy.CopyFrom(list));
  // Emptying the source after the copy shows that the copy has entries of its own. FEN was
  // inserted second into FENCE's bucket, so finding it also needs the chain within the bucket to
  // have come across.
  list.ClearHash();
  EXPECT_EQ(copy.FindByTypeName("FEN"), 7);
  EXPECT_EQ(copy.cells.capacity, 800);
  EXPECT_EQ(copy.cells.count, 800);
  EXPECT_NE(copy.cells.data, list.cells.data);
}

TEST(Level, ScenesErrorTexts) {
  EXPECT_STREQ(Get3DIErrorText(0), "OK");
  EXPECT_STREQ(Get3DIErrorText(-3), "File not Found");
  EXPECT_STREQ(Get3DIErrorText(-6), "Wrong 3DI-File Version");
  // A code without a text of its own gets a fallback string, not null.
  EXPECT_STREQ(Get3DIErrorText(-2), "unknown");
}

}  // namespace
