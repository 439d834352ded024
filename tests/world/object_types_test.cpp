// Object.Typ, the binding of cells to types, the type hash, detail levels,
// animation frames and group chains.
#include "world/object_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "media/level_sounds.h"
#include "world/world_cells_fixture.h"

namespace {

using fixtures::Typ;

// Each test runs on a fresh fixture object, so files, recorded messages, made cells and types do
// not carry over between tests. CellBinding derives from it and adds the cell list.
class ObjectTypes : public testing::Test {
 protected:
  void SetUp() override { fixtures::ReserveTypes(types); }
  // Writes the text under one fixed name, so a second call replaces the first file. It clears
  // neither the type list nor the recorded messages; a test that parses in a loop must reset both
  // itself.
  int Parse(const std::string& text) {
    folder.Write("Object.Typ", text);
    return ParseObjectTypFile(types, "Object.Typ");
  }
  fixtures::WorkingFolder folder;
  fixtures::Messages messages;
  fixtures::CellMaker maker;
  cObjectTypList types;
};

// The text mixes upper and lower case keys, spaces around "=" or none, and braces inside a
// comment. With all of that the parse must return 1 without a message, and names given in lower
// case must come out in upper case.
TEST_F(ObjectTypes, ReadsEveryKey) {
  ASSERT_EQ(Parse("Types\r\n{\r\n"
                  "  // a comment { between } tokens\r\n"
                  "  lamp { BEHAVIOR=Physikobject sound = metall frontlights = 1,2.5,-3 backlights=4,5,6\r\n"
                  "         usedetaillevel1 = lamp_d1 usedetaillevel2=lamp_d2 nextAnimFrame = walk2 AnimSpeed = 7\r\n"
                  "         NextMember = post price = 40 cloudTextureSize = 250 cloudSpeedX = 1.5 cloudSpeedZ = -2\r\n"
                  "         EffectName = glow1 SoundEffect = hum SoundRadiusFaktor = 0.5 }\r\n"
                  "  WRECK { behavior = PhysikDestroyableB sound = baum }\r\n"
                  "  house { behavior = dummy GroupName = block1 }\r\n"
                  "  loose { behavior = dummy LooseGroupName = yard sound = anything }\r\n"
                  "  A_TYPE_NAME_LONGER_THAN_THIRTY_ONE_CHARACTERS { behavior = Glow }\r\n"
                  "}\r\n"),
            1);
  EXPECT_TRUE(messages.seen.empty());
  ASSERT_EQ(types.count, 5);
  const cObjectTyp& lamp = types[0];
  EXPECT_STREQ(lamp.name, "LAMP");
  EXPECT_EQ(lamp.behaviour, kBehaviourPhysikobject);
  // A sound word selects a shared sound table, so the pointer is compared and not its contents.
  EXPECT_EQ(lamp.sound, &gMetalSounds);
  EXPECT_EQ(lamp.frontLights.y, 2.5f);
  EXPECT_EQ(lamp.frontLights.z, -3.0f);
  EXPECT_EQ(lamp.backLights.x, 4.0f);
  EXPECT_STREQ(lamp.detailLevel1, "LAMP_D1");
  EXPECT_STREQ(lamp.detailLevel2, "LAMP_D2");
  EXPECT_STREQ(lamp.nextAnimFrame, "WALK2");
  EXPECT_EQ(lamp.animSpeed, 7);
  EXPECT_STREQ(lamp.nextMember, "POST");
  EXPECT_EQ(lamp.price, 40);
  // The file value is stored as a tenth: 250 becomes 25.
  EXPECT_FLOAT_EQ(lamp.cloudTextureSize, 25.0f);
  EXPECT_EQ(lamp.cloudSpeedX, 1.5f);
  EXPECT_EQ(lamp.cloudSpeedZ, -2.0f);
  EXPECT_STREQ(lamp.effectName, "GLOW1");
  EXPECT_STREQ(lamp.soundEffect, "HUM");
  EXPECT_EQ(lamp.soundRadiusFactor, 0.5f);
  // Naming a NextMember alone sets no flag; the group flags come from the group keys or the
  // behaviour, as the next types show.
  EXPECT_EQ(lamp.flags, 0u);

  // WRECK has no GroupName key. Its behaviour PhysikDestroyableB alone makes it a group head, and
  // its own name serves as the group name.
  EXPECT_EQ(types[1].flags, kTypGroupHead);
  EXPECT_STREQ(types[1].groupName, "WRECK");
  EXPECT_EQ(types[1].sound, &gTreeSounds);
  // GroupName gives a head that is also chained, LooseGroupName a head with the loose flag
  // instead. Exact comparison matters here, since a test for one bit would not notice a wrongly
  // added second one.
  EXPECT_EQ(types[2].flags, kTypGroupHead | kTypChained);
  EXPECT_STREQ(types[2].groupName, "BLOCK1");
  EXPECT_EQ(types[3].flags, kTypGroupHead | kTypLooseGroup);
  // An unknown sound word leaves the pointer null and adds no message, as the empty message list
  // above shows. The next two values are what a type has without those keys; an animSpeed of -1
  // later means no animation frames.
  EXPECT_EQ(types[3].sound, nullptr);
  EXPECT_EQ(types[3].soundRadiusFactor, 1.0f);
  EXPECT_EQ(types[3].animSpeed, -1);
  // The name is cut to its first 31 characters, so two longer names that differ only after that
  // point would become the same type name.
  EXPECT_EQ(std::string(types[4].name), "A_TYPE_NAME_LONGER_THAN_THIRTY_");
}

TEST_F(ObjectTypes, ATypeWithoutBehaviourIsKept) {
  // A missing behavior key and an unknown behavior word lead to the same message. Neither stops
  // the parse: the result is still 1 and the other keys of the type are stored.
  ASSERT_EQ(Parse("T { PLAIN { price = 3 } ODD { behavior = flying } }"), 1);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"Behavior for Typ 'PLAIN' not found",
                                                     "Behavior for Typ 'ODD' not found"}));
  ASSERT_EQ(types.count, 2);
  EXPECT_EQ(types[0].behaviour, kBehaviourNone);
  EXPECT_EQ(types[0].price, 3);
}

// Damaged files stop with the parser's message; the types before the damage stay.
TEST_F(ObjectTypes, RefusesTruncatedAndCorruptedFiles) {
  struct Case {
    const char* text;
    // Types that were closed with "}" before the damage. A type cut off inside its braces does not
    // count, even when its behavior was already read.
    int kept;
    const char* at;  // the current line the message shows
  };
  // The expected text starts at the first token the parser has not consumed. In "behavior dummy"
  // the "=" is missing, so it starts at "dummy"; the unknown key "colour" was already taken, so it
  // starts at "= red". Where the input simply ends, nothing is left and the text is empty.
  const Case cases[] = {
      {"Types", 0, ""},
      {"Types {", 0, ""},
      {"Types { }", 0, ""},  // "}" is taken as a type name and its "{" is missing
      {"Types A { behavior = dummy }", 0, "A { behavior = dummy }"},
      {"Types { A { behavior = dummy }", 1, ""},
      {"Types { A { behavior = dummy } B { behavior dummy } }", 1, "dummy } }"},
      {"Types { A { behavior = dummy } B { behavior = ", 1, ""},
      {"Types { A { behavior = dummy } B { colour = red } }", 1, "= red } }"},
      {"Types { A { behavior = dummy } B { behavior = dummy", 1, ""},
      {"Types { A { behavior = dummy } B behavior = dummy } }", 1, "behavior = dummy } }"},
      {"Types { A { behavior = dummy } } trailing words", 1, nullptr},  // complete: the rest is not read
  };
  for (const Case& c : cases) {
    // Parse appends to the list, so without this reset the types of the previous case would be
    // counted as kept.
    types.count = 0;
    messages.seen.clear();
    const int result = Parse(c.text);
    EXPECT_EQ(types.count, c.kept) << c.text;
    // A null text marks the one complete file, for which no message is compared.
    if (!c.at) {
      EXPECT_EQ(result, 1) << c.text;
      continue;
    }
    EXPECT_EQ(result, 0) << c.text;
    ASSERT_EQ(messages.seen.size(), 1u) << c.text;
    EXPECT_EQ(messages.seen[0], std::string("ParseObjectTypFile: Error while Parsing '") + c.at +
                                    "' <File Object.Typ>")
        << c.text;
  }
  // Files that cannot be read report through the file reader.
  EXPECT_EQ(Parse(""), 0);
  EXPECT_EQ(ParseObjectTypFile(types, "missing.Typ"), 0);
}

class CellBinding : public ObjectTypes {
 protected:
  cGameCellList list;
};

// The first cell of a member type takes the type itself, and each further cell gets a copy
// appended to the type list. Appending leaves the indices of the existing types unchanged.
TEST_F(CellBinding, MemberTypesGetOneCopyPerCellChainedInCellOrder) {
  types.Push(Typ("HEAD", kBehaviourDummy, kTypGroupHead, "T"));
  types.Push(Typ("T"));
  types.Push(Typ("PLAIN"));
  // The cells bind to 1, 2, -1, 3 and 4: the first "T" takes type 1, "plain" finds PLAIN despite
  // its case, the empty name stays unbound, and the last two get the copies T_#0 and T_#1.
  for (const char* type : {"T", "plain", "", "T", "t"}) list.cells.Push(maker.Cell("c", type));
  ASSERT_EQ(AssignObjectType(list, types), 1);
  ASSERT_EQ(types.count, 5);
  EXPECT_STREQ(types[3].name, "T_#0");
  EXPECT_STREQ(types[4].name, "T_#1");
  // The chain runs T, T_#0, T_#1 and ends with an empty name. Its order is the order of the cells
  // in the list.
  EXPECT_STREQ(types[1].nextMember, "T_#0");
  EXPECT_STREQ(types[3].nextMember, "T_#1");
  EXPECT_STREQ(types[4].nextMember, "");
  EXPECT_EQ(types[1].flags & kTypChained, kTypChained);
  const std::int32_t expected[] = {1, 2, -1, 3, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.cells[i].type, expected[i]) << i;
    if (expected[i] >= 0) {
      // The record must point into the type list itself. Binding appends copies while earlier
      // cells already hold such pointers, so the list's storage must not move in between.
      EXPECT_EQ(list.cells[i].typeRecord, &types[expected[i]]);
    }
  }
}

// A copy's name that would not fit is refused: cut to 31 characters it would
// repeat an earlier copy's name and close the chain on itself.
TEST_F(CellBinding, ACopyNameThatDoesNotFitIsRefused) {
  // With 28 characters, "_#0" to "_#9" give exactly 31 and fit, while "_#10" gives 32. Of the
  // twelve cells the first takes the type itself, the next ten get copies, and the twelfth asks
  // for the copy that is refused.
  const std::string name(28, 'M');
  types.Push(Typ("HEAD", kBehaviourDummy, kTypGroupHead, name.c_str()));
  types.Push(Typ(name.c_str()));
  for (int k = 0; k < 12; ++k) list.cells.Push(maker.Cell("c", name));
  EXPECT_EQ(AssignObjectType(list, types), 0);
  EXPECT_EQ(messages.seen.back(), "AssignObjectType: Typname " + name + "_#10 is to long (max 31 Chars)");
  EXPECT_EQ(types.count, 2 + 10);  // "_#0" to "_#9"
  std::vector<std::string> seen;
  // Follows the names from the original type to the empty nextMember. Eleven entries, the original
  // and ten copies, show that the refused copy was not linked in; the limit of 20 stops the walk
  // if the chain closes on itself.
  for (const cObjectTyp* t = &types[1]; t; t = t->nextMember[0] ? &types[FindObjectTyp(types, t->nextMember)] : nullptr) {
    ASSERT_LT(seen.size(), 20u) << "the chain runs in a circle";
    seen.push_back(t->name);
  }
  EXPECT_EQ(seen.size(), 11u);
}

TEST_F(CellBinding, BindingErrors) {
  types.Push(Typ(std::string(28, 'A').c_str()));
  struct Case {
    std::string type;
    std::string message;  // empty: bound
  };
  const Case cases[] = {
      {std::string(28, 'a'), ""},
      {std::string(29, 'A'), "Typname " + std::string(29, 'A') + " is to long (max 28 Chars)"},
      {"NOPE", ""},
  };
  for (const Case& c : cases) {
    messages.seen.clear();
    list.cells.count = 0;
    list.cells.Push(maker.Cell("cell", c.type));
    // The same cell goes through both ways of binding, by index and as a whole list. Each returns
    // 1 or 0, so a sum of 2 means that both bound it and 0 that both refused.
    const int one = AssignObjectTypNr(list, types, 0);
    const int all = AssignObjectType(list, types);
    // NOPE must be tested first, because its message in the table is empty too and the next branch
    // would take it for a bound cell.
    if (c.type == "NOPE") {
      EXPECT_EQ(one + all, 0);
      EXPECT_EQ(messages.seen, (std::vector<std::string>{
                                   "AssignObjectTypNr: Typname NOPE not found on objecttyp File",
                                   "AssignObjectType: Object Typ NOPE ObjectName cell not found in Object.Typ File"}));
    } else if (c.message.empty()) {
      EXPECT_EQ(one + all, 2);
      EXPECT_EQ(list.cells[0].type, 0);
    } else {
      EXPECT_EQ(one + all, 0);
      EXPECT_EQ(messages.seen, (std::vector<std::string>{"AssignObjectTypNr: " + c.message,
                                                         "AssignObjectType: " + c.message}));
      EXPECT_EQ(list.cells[0].type, -1);
    }
  }
  messages.seen.clear();
  // The list still holds the cell of the last case. Without a property string there is no type
  // name to report, so the message gives the cell's name.
  list.cells[0].node.properties = nullptr;
  EXPECT_EQ(AssignObjectType(list, types), 0);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"AssignObjectType: Cell Property String is Zero (CellName cell)!"}));
}

TEST_F(CellBinding, HashInsertionsAndTheirRefusals) {
  // Both letters count from 'A': in "Z{" they are 25 and 58, and 58 * 32 + 25 gives the reported
  // 1881. A digit lies before 'A' and is refused as an illegal char, while "{" lies after 'Z' and
  // is caught by the check of the table entry.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AB", ""},
      {"A", "BuildObjTypHashTable: ObjecttypName A is to short"},
      {"1A", "BuildObjTypHashTable: ObjecttypName 1A illegal char is not allowed"},
      {"A0", "BuildObjTypHashTable: ObjecttypName A0 illegal char is not allowed"},
      {"Z{", "BuildObjTypHashTable: ObjecttypName Z{ illegal Hast Table entry 25|58 Nr=1881"},
  };
  list.ClearHash();
  for (const auto& [name, message] : cases) {
    messages.seen.clear();
    types.Push(Typ(name.c_str()));
    list.cells.Push(maker.Cell("c", name));
    // Binding succeeds for each of these names; it is the hash alone that refuses some of them.
    ASSERT_EQ(AssignObjectTypNr(list, types, list.cells.count - 1), 1) << name;
    EXPECT_EQ(BuildObjTypHashTable(list, list.cells.count - 1), message.empty() ? 1 : 0) << name;
    EXPECT_EQ(messages.seen, message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
  }
  EXPECT_EQ(list.FindByTypeName("ab"), 0);
  // The 768th insertion is stored and reported; the hash takes no more.
  messages.seen.clear();
  int results = 0;
  // "AB" already holds one entry and the refused names took none, so these 767 calls fill the
  // table to 768. The last one returns 0 although it stores its entry, which leaves 766 successes.
  // Inserting cell 0 again and again is accepted.
  for (int k = 1; k < kTypeHashEntries; ++k) results += BuildObjTypHashTable(list, 0);
  EXPECT_EQ(results, kTypeHashEntries - 2);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"BuildObjTypHashTable: to much Objects in list"}));
  // Past the limit the call is refused without storing, so the count below stays at 768.
  EXPECT_EQ(BuildObjTypHashTable(list, 0), 0);
  EXPECT_EQ(list.entryCount, kTypeHashEntries);
}

TEST_F(ObjectTypes, DetailLevelModelsAreLinkedAndRemoved) {
  auto car = [](const char* name, const char* d1, const char* d2) {
    cObjectTyp t = Typ(name, kBehaviourCar);
    std::snprintf(t.detailLevel1, sizeof t.detailLevel1, "%s", d1);
    std::snprintf(t.detailLevel2, sizeof t.detailLevel2, "%s", d2);
    return t;
  };
  types.Push(car("CAR", "CAR_D1", "CAR_D2"));
  types.Push(car("CAR_D1", "", ""));
  types.Push(car("CAR_D2", "", ""));
  types.Push(car("VAN", "NONE1", "NONE2"));
  cCarCellList models;
  // The detail models stand before and behind the cars in the list. Removing them shifts the
  // indices, so the checks below look the cells up by type name.
  for (const char* t : {"CAR_D1", "CAR", "VAN", "CAR_D2"}) models.cells.Push(maker.Cell<cCarCell>(t, t, 1.0f));
  models.cells[0].node.radius = 11;
  models.cells[3].node.radius = 22;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(AssignObjectTypNr(models, types, i), 1);
  AssignDetailLevel(models);
  ASSERT_EQ(models.cells.count, 2);
  const cCarCell* carModel = models.CellByTypeName("CAR");
  const cCarCell* van = models.CellByTypeName("VAN");
  ASSERT_TRUE(carModel && van);
  EXPECT_EQ(carModel->flags & (kCellDetail1 | kCellDetail2), kCellDetail1 | kCellDetail2);
  // The radius comes from a cell that is no longer in the list, so the car must hold the detail
  // data itself.
  EXPECT_EQ(carModel->detail1.radius, 11);
  EXPECT_EQ(carModel->detail2.radius, 22);
  // The detail names of VAN match no cell, so its flags stay clear and the car itself is kept.
  EXPECT_EQ(van->flags & (kCellDetail1 | kCellDetail2), 0u);
  // The hash must be in step with the shortened list: the removed type is not found and two
  // entries remain.
  EXPECT_EQ(models.FindByTypeName("CAR_D1"), -1);
  EXPECT_EQ(models.entryCount, 2);
}

TEST_F(ObjectTypes, AnimationFramesFollowTheChain) {
  auto frame = [](const char* name, const char* next, std::int32_t speed) {
    cObjectTyp t = Typ(name, kBehaviourMan);
    std::snprintf(t.nextAnimFrame, sizeof t.nextAnimFrame, "%s", next);
    t.animSpeed = speed;
    return t;
  };
  types.Push(frame("MA", "MB", 4));
  types.Push(frame("MB", "MC", 4));
  types.Push(frame("MC", "UNKNOWN", 4));
  types.Push(frame("LOOP", "LOOP", 4));  // its own next frame: ten frames at most
  types.Push(frame("STILL", "MA", -1));  // no speed, no frames
  auto models = std::make_unique<cManCellList>();
  for (const char* t : {"MA", "MB", "MC", "LOOP", "STILL"}) models->cells.Push(maker.Cell<cManCell>(t, t));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AssignObjectTypNr(*models, types, i), 1);
  AssignAnimationFrames(*models);
  // A model counts as its own first frame. MA runs over MB to MC and gets 3, MB gets 2, and MC
  // names an unknown type and gets 1 without a message. LOOP stops at the limit of 10, and STILL
  // gets none although it names MA.
  const std::int32_t counts[] = {3, 2, 1, 10, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(models->cells[i].frameCount256, counts[i] * 256) << i;
  // Frames are pointers to the nodes of other models in the list, so the cells must stay where
  // they are after this step.
  EXPECT_EQ(models->cells[0].frames[2], &models->cells[2].node);
  EXPECT_EQ(messages.seen, (std::vector<std::string>{"to much animationFrames for LOOP, Maximum is 10"}));

  cManCell walker = maker.Cell<cManCell>("walker", "MA", 5, 6, 7);
  walker.body = 12;
  // Positions count in 256ths of a frame, so 300 lies in the second frame. The new animation has
  // one frame, 256 in all, and the position must go back to 0 to be inside it.
  walker.framePosition256 = 300;
  ASSERT_EQ(ReplaceAnimation(*models, walker, "mc"), 1);
  EXPECT_EQ(walker.frameCount256, 256);
  EXPECT_EQ(walker.framePosition256, 0);
  // Replacing the animation changes the frames and the type but keeps the cell's own state, here
  // its body and its place in the world.
  EXPECT_EQ(walker.body, 12);
  EXPECT_EQ(walker.GetPosition()[2], 7);
  EXPECT_EQ(walker.type, models->cells[2].type);
  EXPECT_EQ(ReplaceAnimation(*models, walker, "NOBODY"), 0);
  EXPECT_EQ(messages.seen.back(), "ReplaceAnimation: Typ NOBODY not found");
}

TEST_F(CellBinding, GroupChainsLinkAlongNextMemberAndEndOnACircle) {
  types.Push(Typ("HEAD", kBehaviourDummy, kTypGroupHead, "M1"));
  types.Push(Typ("M1", kBehaviourDummy, 0, "M2"));
  types.Push(Typ("M2", kBehaviourDummy, 0, "HEAD"));  // back to the head
  // The cells stand in another order than the chain, so the links must come from the type names:
  // HEAD at 1, M1 at 3, M2 at 0. M2 names HEAD again, but that link would close the circle and is
  // left null. The cell without a type stays unlinked.
  for (const char* t : {"M2", "HEAD", "", "M1"}) list.cells.Push(maker.Cell("c", t));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(AssignObjectTypNr(list, types, i), 1);
  LinkGroupChains(list);
  EXPECT_EQ(list.cells[1].next, &list.cells[3]);
  EXPECT_EQ(list.cells[3].next, &list.cells[0]);
  EXPECT_EQ(list.cells[0].next, nullptr);
  EXPECT_EQ(list.cells[2].next, nullptr);
}

}  // namespace
