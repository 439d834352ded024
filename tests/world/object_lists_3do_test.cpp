// FORM3DO object lists: what a file yields, and the files refused whole.
#include "world/object_lists_3do.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "world/form3do_layout.h"
#include "writers/write_form3do.h"

namespace {

// Checks FORM3DO object lists in two stages: first the bytes to records step with its refusals,
// then placing those records as cells. The Placing fixture prepares typed, hashed and chained
// templates and an output list; its Load writes a spec to a scratch file and places it through
// Load3DOObjects. Placing looks up a template for each name, copies one cell or a whole group and
// links the copies by pointers into the output list. That is why the tests watch the list's block
// and its limit as closely as the cells.
writers::Form3doSpec ThreeRecords() {
  writers::Form3doSpec spec;
  for (const char* name : {"Crate", "StreetLamp", "A_TEMPLATE_NAME_OF_40_CHARACTERS_LENGTH_"}) {
    writers::Form3doRecord r;
    r.templateName = name;
    r.typeName = "CRATE";
    spec.records.push_back(r);
  }
  return spec;
}

TEST(Form3do, ReadsEveryRecordAndKeeps31Characters) {
  writers::Form3doSpec spec = ThreeRecords();
  // The magic is accepted in other letter cases too; a different last letter is refused below.
  spec.magic = "form3DO";
  spec.version = -5;  // any version is read
  std::vector<cForm3doRecord> records;
  ASSERT_EQ(ReadForm3doBytes(writers::form3do_bytes(spec), records), Form3doError::kNone);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_STREQ(records[1].templateName, "StreetLamp");
  EXPECT_EQ(std::strlen(records[2].templateName), 31u);
  // The number and radius are still right after a name of 40 characters, so the reader steps over
  // the whole name in the file although it keeps 31.
  EXPECT_EQ(records[2].Nr, -1);
  EXPECT_EQ(records[2].radius, -1.0f);

  // The vector still holds three records here; a file with no objects must empty it, not leave the
  // old ones.
  EXPECT_EQ(ReadForm3doBytes(writers::form3do_bytes({}), records), Form3doError::kNone);
  EXPECT_TRUE(records.empty());
}

// Every refusal leaves no record: a damaged list places nothing.
TEST(Form3do, RefusesTruncatedAndCorruptedFiles) {
  const std::vector<std::uint8_t> good = writers::form3do_bytes(ThreeRecords());
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto count = [&](std::int32_t n) {
    std::vector<std::uint8_t> b = good;
    // The 8 skips the seven letters of the magic and its NUL; the count field is counted from
    // there.
    StoreLe32(b.data() + 8 + kForm3doCountField, std::uint32_t(n));
    return b;
  };
  auto nan = [&]() {
    std::vector<std::uint8_t> b = good;
    StoreLe32(b.data() + b.size() - 4, 0x7FC00000u);  // the last position's z
    return b;
  };
  writers::Form3doSpec otherMagic;
  otherMagic.magic = "FORM3DX";
  auto noNul = [&]() {
    std::vector<std::uint8_t> b = good;
    // With no NUL left after this point, the search for the end of the name has to stop at the end
    // of the file.
    std::memset(b.data() + 20, 'x', b.size() - 20);  // from the first name to the end
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Form3doError error;
  };
  // The refusals follow the order of the file. Twelve bytes hold the magic and four more, too few
  // to reach the end of the count, and a count of 4 claims one record beyond the three written.
  const Case cases[] = {
      {"empty", {}, Form3doError::kNoMagic},
      {"magic without NUL", cut(7), Form3doError::kNoMagic},
      {"other magic", writers::form3do_bytes(otherMagic), Form3doError::kNoMagic},
      {"no count", cut(12), Form3doError::kHeadCut},
      {"negative count", count(-1), Form3doError::kBadCount},
      {"huge count", count(0x7FFFFFFF), Form3doError::kRecordsCut},
      {"one more than there is", count(4), Form3doError::kRecordsCut},
      {"last record cut", cut(good.size() - 1), Form3doError::kRecordsCut},
      {"a name running to the end", noNul(), Form3doError::kRecordsCut},
      {"position not a number", nan(), Form3doError::kNotFinite},
  };
  for (const Case& c : cases) {
    // Starts with two records so that a refusal that forgets to clear its output is noticed.
    std::vector<cForm3doRecord> records(2);
    EXPECT_EQ(ReadForm3doBytes(c.bytes, records), c.error) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
  }
}

}  // namespace

// ---- placing into cell lists ----

#include <memory>

#include "fixtures/scratch_folder.h"
#include "world/world_cells_fixture.h"

namespace {

using fixtures::Typ;

class Placing : public testing::Test {
 protected:
  void SetUp() override {
    fixtures::ReserveTypes(types);
    types.Push(Typ("CRATE"));
    // HOUSE names WING and WING names ROOF; these names turn three separate templates into one
    // group.
    types.Push(Typ("HOUSE", kBehaviourDummy, kTypGroupHead | kTypChained, "WING"));
    types.Push(Typ("WING", kBehaviourDummy, 0, "ROOF"));
    types.Push(Typ("ROOF"));
    types.Push(Typ("WRECK", kBehaviourPhysikDestroyableA, kTypGroupHead));
    types.Push(Typ("MISSING"));
    // Templates: a crate, a house of three members (head at (1000, 0, 0)),
    // a wreck and the stand-in for missing names.
    templates->cells.Push(maker.Cell("Crate", "CRATE"));
    // The head is deliberately away from the origin, so members placed by their absolute position
    // instead of their offset from the head would land in the wrong place.
    templates->cells.Push(maker.Cell("House", "HOUSE", 1000, 0, 0));
    templates->cells.Push(maker.Cell("Wing", "WING", 1000, 0, 2000));
    templates->cells.Push(maker.Cell("Roof", "ROOF", 3000, 500, 0));
    templates->cells.Push(maker.Cell("Wreck", "WRECK"));
    // Kept last, at index 5, so that a test can drop it by lowering the count.
    templates->cells.Push(maker.Cell("ObjectNotFound", "MISSING"));
    // The hash is emptied once before the loop, as clearing inside it would lose earlier entries.
    // Chains are linked after the loop, when each template has its type.
    templates->ClearHash();
    for (int i = 0; i < templates->cells.count; ++i) {
      ASSERT_EQ(AssignObjectTypNr(*templates, types, i), 1);
      ASSERT_EQ(BuildObjTypHashTable(*templates, i), 1);
    }
    LinkGroupChains(*templates);
    // Group members point at each other inside this block, so it gets its full size before
    // anything is placed.
    list->cells.SetCapacity(kMaxLevelCells);
  }
  int Load(const writers::Form3doSpec& spec, int expand) {
    folder.Write("list.3do", writers::form3do_bytes(spec));
    // Appends to the list and does not empty it; a test that wants a fresh start resets the count
    // itself. With expand 0 a group is placed as its head alone.
    return Load3DOObjects(*list, *templates, "list.3do", expand);
  }
  static writers::Form3doRecord Record(const char* name, float yawDegrees = 0, float x = 0, float z = 0) {
    writers::Form3doRecord r;
    r.templateName = name;
    const float a = yawDegrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
    // Row by row, a turn about y: at 90 degrees c is 0 and s is 1, so (x, y, z) goes to (z, y,
    // -x).
    const float m[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    std::memcpy(r.rotation, m, sizeof m);
    r.position[0] = x;
    r.position[2] = z;
    r.nr = 3;
    r.radius = 50;
    return r;
  }

  fixtures::WorkingFolder folder;
  fixtures::Messages messages;
  fixtures::CellMaker maker;
  cObjectTypList types;
  std::unique_ptr<cGameCellList> templates = std::make_unique<cGameCellList>();
  std::unique_ptr<cGameCellList> list = std::make_unique<cGameCellList>();
};

TEST_F(Placing, PlainCopiesAndTheStandInForMissingTemplates) {
  writers::Form3doSpec spec;
  spec.records = {Record("crate", 0, 500, 600), Record("Tower")};
  ASSERT_EQ(Load(spec, 1), 1);
  // The number in the message is the record's index from 0: "Tower" is the second record.
  EXPECT_EQ(messages.seen,
            (std::vector<std::string>{"Load3DOObjects: Warning!! NameTemplate Nr 1 'Tower' not found in any Misc File"}));
  ASSERT_EQ(list->cells.count, 2);
  const cGameCell& crate = list->cells[0];
  // The template is "Crate"; the lookup ignores case and the cell keeps the spelling of the file.
  EXPECT_STREQ(crate.name, "crate");
  EXPECT_EQ(crate.flags, kCellFrom3DO);
  EXPECT_EQ(crate.type, 0);
  EXPECT_EQ(crate.Nr, 3);
  EXPECT_EQ(crate.radius, 50);
  EXPECT_EQ(crate.Position().x, 500);
  EXPECT_EQ(crate.startMatrix.t.z, 600);
  EXPECT_EQ(crate.body, -1);
  EXPECT_STREQ(list->cells[1].name, "Tower");  // the name of the file, the stand-in's type
  EXPECT_STREQ(list->cells[1].TypeName(), "MISSING");

  // An empty list loads nothing; without the stand-in a missing name stops the load.
  EXPECT_EQ(Load({}, 1), 1);
  EXPECT_EQ(list->cells.count, 2);
  // Cuts off ObjectNotFound, the sixth template.
  templates->cells.count = 5;
  messages.seen.clear();
  spec.records = {Record("Tower")};
  EXPECT_EQ(Load(spec, 1), 0);
  EXPECT_EQ(messages.seen.back(), "Load3DOObjects: Warning!! 'ObjectNotFound' not found in Misc File");
}

TEST_F(Placing, AGroupIsPlacedWholeTurnedAndMoved) {
  writers::Form3doSpec spec;
  spec.records = {Record("House", 90, 10000, 20000), Record("Wreck")};
  ASSERT_EQ(Load(spec, 1), 1);
  ASSERT_EQ(list->cells.count, 4);
  // Offsets from the head: (0, 0, 0), (0, 0, 2000), (2000, 500, 0); turned
  // 90 degrees about y: (x, y, z) -> (z, y, -x).
  const float expected[3][3] = {{10000, 0, 20000}, {12000, 0, 20000}, {10000, 500, 18000}};
  for (int k = 0; k < 3; ++k) {
    const cGameCell& c = list->cells[k];
    // The cosine of a float 90 degrees is not exactly 0, so positions in the thousands are
    // compared with a tolerance.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(c.node.centre[a], expected[k][a], 0.5f) << k << " " << a;
    // The links must lead to the copies in this list, not to the templates they came from.
    EXPECT_EQ(c.next, k < 2 ? &list->cells[k + 1] : nullptr);
    EXPECT_EQ(c.flags & (kCellGroupHead | kCellGroupMember), k == 0 ? kCellGroupHead | kCellGroupMember : kCellGroupMember);
  }
  // The offset stays in the head's own frame, unturned: 2000 in x, though the roof now stands 2000
  // away in z.
  EXPECT_EQ(list->cells[2].groupOffset.x, 2000);
  // A destroyable group stays one cell for the physics to break.
  EXPECT_STREQ(list->cells[3].name, "Wreck");
  EXPECT_EQ(list->cells[3].flags, kCellFrom3DO | kCellGroupHead);
  EXPECT_EQ(list->cells[3].next, nullptr);

  // Without expansion the head is one cell.
  list->cells.count = 0;
  ASSERT_EQ(Load(spec, 0), 1);
  EXPECT_EQ(list->cells.count, 2);
}

TEST_F(Placing, ListsStopAt2000Cells) {
  cGameCell filler = maker.Cell("filler", "");
  for (int k = 0; k < kMaxLevelCells - 1; ++k) list->cells.Push(filler);
  // One slot is free. The crate is placed in it, yet the call returns 0 and reports a full list,
  // so 0 does not mean that nothing was added.
  EXPECT_EQ(Add3DOObjects(*list, *templates, "CRATE", gIdentityMatrix, 1), 0);
  EXPECT_EQ(list->cells.count, kMaxLevelCells);
  // Without a file the cell takes the template's spelling, not that of the request, and its number
  // stays -1.
  EXPECT_STREQ(list->cells.Last()->name, "Crate");
  EXPECT_EQ(list->cells.Last()->Nr, -1);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"Add3DOObjects: To much 3DO Objects (CRATE)"}));
  EXPECT_EQ(Add3DOObjects(*list, *templates, "Crate", gIdentityMatrix, 1), 0);
  EXPECT_EQ(list->cells.count, kMaxLevelCells);
  EXPECT_EQ(messages.seen.size(), 2u);

  // A file stops reading when the list is full, a group half placed.
  list->cells.count = kMaxLevelCells - 2;
  messages.seen.clear();
  writers::Form3doSpec spec;
  spec.records = {Record("House"), Record("Crate")};
  EXPECT_EQ(Load(spec, 1), 0);
  EXPECT_EQ(list->cells.count, kMaxLevelCells);
  EXPECT_EQ(list->cells.Last()->next, nullptr);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"Load3DOObjects: To much 3DO Objects 2000(2000) in File list.3do "}));

  EXPECT_EQ(Add3DOObjects(*list, *templates, "Nothing", gIdentityMatrix, 1), 0);
  // The list is still full, so the name is checked before the room. Unlike a file load, this call
  // does not fall back on ObjectNotFound.
  EXPECT_EQ(messages.seen.back(), "Add3DOObjects: No Object named Nothing defined in Misc File");
}

// A mission's own list has no fixed block: it gets one before the first
// group is linked into it, and the chains already in it move along.
TEST_F(Placing, AGrowingListIsFixedBeforeGroupsPointIntoIt) {
  cGameCellList own;
  cGameCell a = maker.Cell("a", ""), b = maker.Cell("b", "");
  own.cells.Push(a);
  own.cells.Push(b);
  // Linked after both pushes, because a list that is not fixed may move its cells when it grows.
  own.cells[0].next = &own.cells[1];
  ASSERT_EQ(Add3DOObjects(own, *templates, "House", gIdentityMatrix, 1), 1);
  ASSERT_EQ(own.cells.count, 5);
  EXPECT_TRUE(own.cells.fixed);
  // Compared with the current address of cell 1, so a link left pointing into the old block would
  // fail.
  EXPECT_EQ(own.cells[0].next, &own.cells[1]);
  EXPECT_EQ(own.cells[2].next, &own.cells[3]);
  const cGameCell* before = own.cells.data;
  // 100 houses of three cells bring the list to 305, well under the limit, without moving it.
  for (int k = 0; k < 100; ++k) Add3DOObjects(own, *templates, "House", gIdentityMatrix, 1);
  EXPECT_EQ(own.cells.data, before);
}

TEST_F(Placing, DamagedFilesPlaceNothing) {
  EXPECT_EQ(Load3DOObjects(*list, *templates, "absent.3do", 1), 0);
  EXPECT_EQ(messages.seen.back(), "Load3DOObjects: Could'nt load absent.3do");
  folder.Write("text.3do", "[3DO]\r\nnot a list\r\n");
  EXPECT_EQ(Load3DOObjects(*list, *templates, "text.3do", 1), 0);
  EXPECT_EQ(messages.seen.back(), "Load3DOObjects: File 'text.3do' is not a 3DO Format File");
  writers::Form3doSpec spec;
  spec.records = {Record("Crate"), Record("Crate")};
  std::vector<std::uint8_t> bytes = writers::form3do_bytes(spec);
  // The cut touches just the last record, but the intact first crate is not placed either.
  bytes.resize(bytes.size() - 3);
  folder.Write("cut.3do", bytes);
  EXPECT_EQ(Load3DOObjects(*list, *templates, "cut.3do", 1), 0);
  EXPECT_EQ(messages.seen.back(), "Load3DOObjects: File 'cut.3do' refused: file shorter than its objects");
  EXPECT_EQ(list->cells.count, 0);
}

}  // namespace
