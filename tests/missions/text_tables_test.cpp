// The text tables read from install folders written here and from the demo folder.
#include "missions/text_tables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/demo_copy.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"


namespace {

namespace fs = std::filesystem;

// A fresh folder as the working folder, the boxes shown meanwhile, and an
// empty table.
class TextTables : public ::testing::Test {
 protected:
  // Load opens its files by bare name, so each test has to run with its own scratch folder as the
  // working folder. The old folder is kept for TearDown.
  void SetUp() override {
    char cwd[1024];
    win32::GetCurrentDirectory(sizeof cwd, cwd);
    previous_ = cwd;
    ASSERT_TRUE(win32::SetCurrentDirectory(folder_.string().c_str()));
    win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
      // Texts under the caption "Error:" are stored bare, others as caption|text. That lets tests
      // compare a whole error text, while Saw finds a part of either kind.
      boxes.push_back(caption == "Error:" ? text : caption + "|" + text);
    });
    gTextTable.Free();
    gTextTable.Reset();
  }
  // The observer captures this fixture, so it is taken off before the fixture dies. The old
  // working folder comes back before scratch_ is destroyed, since Windows does not remove a folder
  // that is some process's current one.
  void TearDown() override {
    win32::SetMessageBoxObserver({});
    gTextTable.Free();
    win32::SetCurrentDirectory(previous_.c_str());
  }
  void Write(const std::string& name, const std::string& content) {
    // Binary mode keeps the \r\n of the test data as written; text mode on Windows would turn it
    // into \r\r\n.
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  bool Saw(const std::string& text) const {
    for (const std::string& b : boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  std::string AllBoxes() const {
    std::string all;
    for (const std::string& b : boxes) all += b + "\n";
    return all;
  }

  std::vector<std::string> boxes;
  // Declared before folder_, which is initialised from it; members are built in the order of
  // declaration.
  fixtures::ScratchFolder scratch_{"drovane-texts"};
  const fs::path folder_ = scratch_.path();
  std::string previous_;
};

// The least that a load needs to succeed: one win/loose and one extra definition. The uneven
// spaces in the list of WonMission are deliberate input for the number reader, which must give
// 206, 200, 207.
const std::string kDefinitions =
    "[WinLooseDefinition]\r\nid=standard\r\nDescriptionHead=head_desc\r\nWonHead=head_won\r\nLostHead=head_"
    "lost\r\n"
    "WonRace=201\r\nWonMission=206, 200,207\r\n"
    "[ExtraDefinition]\r\nid=standard\r\nturbo=210\r\nrepair=211\r\n";

// Copies a list into a vector, so that length, order and values are compared in one step.
std::vector<std::int32_t> Numbers(const cGrowArray<std::int32_t>& list) { return {list.begin(), list.end()}; }

// Within one file the first line of a number wins, while across files the mission file replaces
// what Text.ini gave. Both cases raise a warning, and the load still returns 1.
TEST_F(TextTables, ReadsTheLanguageSectionsAndTheMissionFileWins) {
  Write(
      "Text.ini",
      "[German]\r\n1=Laden\r\n[English]\r\n1=Loading\r\n5=Old five\r\n// 6=commented out\r\n"
      "7=Seven=ignored\r\n7=Second seven\r\n8=\r\n9\r\n  12=Spaced  \r\n\r\n[Other]\r\n13=Other section\r\n");
  Write("Text_Mission.ini", "[English]\r\n5=New five\r\n20=\r\n" + kDefinitions);
  Write("Speech.ini", "[Speech]\r\n220=rival.wav, 3\r\n220=again.wav\r\n221=\r\n222=bump.wav=x\r\n");
  ASSERT_EQ(gTextTable.Load("English"), 1) << AllBoxes();

  // A text ends at a second '=', so 7 reads "Seven", and blanks around a line are dropped. An
  // empty text counts as absent in Text.ini (8) but reads EMPTYSTRING from the mission file (20).
  // Number 13 stands in a section that is not the chosen language.
  struct Case {
    std::int32_t number;
    const char* text;
  } cases[] = {{1, "Loading"}, {5, "New five"}, {6, "TX<6>"},   {7, "Seven"},        {8, "TX<8>"},
               {9, "TX<9>"},   {12, "Spaced"},  {13, "TX<13>"}, {20, "EMPTYSTRING"}, {9999, "TX<9999>"}};
  for (const Case& c : cases) EXPECT_STREQ(GetText(c.number), c.text) << c.number;

  // A speech name ends at a comma or a second '=', and the first of two lines for 220 is kept. A
  // number without a name stays null, so a reader of speechNames has to check for that.
  EXPECT_STREQ(gTextTable.speechNames[220].get(), "rival.wav");
  EXPECT_EQ(gTextTable.speechNames[221], nullptr);
  EXPECT_STREQ(gTextTable.speechNames[222].get(), "bump.wav");

  for (const char* warning :
       {"Warning: Text Nr 7 exists more than once ", "Warning: Text Nr 8 has no Text ",
        "Warning: Text Nr 9 has no Text ", "Text_Mission.ini: Warning TexNr 5 is already defined",
        "Warning: Speech Nr 220 exists more than once ", "Warning: Speech Nr 221 has no Text "})
    EXPECT_TRUE(Saw(warning)) << warning << "\n" << AllBoxes();
  // The enemy section of English is missing: no enemies, and that is no error.
  EXPECT_EQ(boxes.size(), 6u) << AllBoxes();
  EXPECT_EQ(gTextTable.enemyDefinitions.count, 0);
}

// A later miss overwrites the text an earlier one returned: first reads TX<42> until
// GetText(INT32_MIN) reuses the buffer. A caller that needs the placeholder longer has to copy it.
TEST_F(TextTables, PlaceholderIsOneSharedBufferForAnyNumber) {
  const char* first = GetText(42);
  EXPECT_STREQ(first, "TX<42>");
  const char* second = GetText(INT32_MIN);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "TX<-2147483648>");
  EXPECT_STREQ(GetText(INT32_MAX), "TX<2147483647>");
  EXPECT_STREQ(GetText(-1), "TX<-1>");
  EXPECT_STREQ(GetText(10000), "TX<10000>");
}

// The table takes numbers 0 to 9999. Each refused line raises one warning and the lines after it
// are still read, which is why 4 is found at the end.
TEST_F(TextTables, LinesTheTableCannotHoldAreShownAndSkipped) {
  const std::string longText(3000, 'x');
  Write("Text.ini", "[English]\r\n10000=Too far\r\n-1=Negative\r\n99999999999=Huge\r\nabc=No number\r\n3=" +
                        longText + "\r\n4=Four\r\n");
  Write("Text_Mission.ini", "[English]\r\n" + kDefinitions);
  Write("Speech.ini", "[Speech]\r\n10000=far.wav\r\n");
  ASSERT_EQ(gTextTable.Load("English"), 1);
  EXPECT_TRUE(Saw("Text.ini: Warning: Nr 10000 is not between 0 and 9999")) << AllBoxes();
  EXPECT_TRUE(Saw("Text.ini: Warning: Nr -1 is not between 0 and 9999")) << AllBoxes();
  // 99999999999 does not fit in 32 bits and is held at the largest value, 2147483647, instead of
  // wrapping into a number that might be valid.
  EXPECT_TRUE(Saw("Text.ini: Warning: Nr 2147483647 is not between 0 and 9999")) << AllBoxes();
  EXPECT_TRUE(Saw("Text.ini: Warning: line without a number (abc=No number)")) << AllBoxes();
  EXPECT_TRUE(Saw("Speech.ini: Warning: Nr 10000 is not between 0 and 9999")) << AllBoxes();
  // Five boxes also prove that the rest of the long line is not taken for a line of its own, which
  // would raise another warning.
  EXPECT_EQ(boxes.size(), 5u) << AllBoxes();
  // An over-long line is cut at the line buffer, not read past it.
  EXPECT_EQ(std::string(GetText(3)), longText.substr(0, 1023 - 2));
  EXPECT_STREQ(GetText(4), "Four");
}

// Win/loose lists grow with their input, whereas an enemy's lists hold at most 10 numbers. Keys
// left out give an empty list, the number 0 or the head "0".
TEST_F(TextTables, DefinitionsAreReadWithDefaultsAndListsOfAnyLength) {
  Write("Text.ini", "[English]\r\n");
  Write("Speech.ini", "[Speech]\r\n");
  Write("Text_Mission.ini",
        kDefinitions +
            "[WinLooseDefinition]\r\nid=second_one_with_a_name_longer_than_31\r\nDescriptionHead="
            "a\r\nWonHead=b\r\n"
            "LostHead=c\r\nLostRace=1,2,3,4,5,6,7,8,9,10,11,12\r\n"
            "[EnemyDefinition]\r\nEnemy=Rivale\r\nHasOvertaken=1\r\nIsOverTaken=2\r\nBump=3\r\n"
            "[EnemyDefinition_e]\r\nEnemy=Rival\r\nHasOvertaken=220, 223\r\nBump=1,2,3,4,5,6,7,8,9,10,11\r\n"
            "[EnemyDefinition_e]\r\nEnemy=Second\r\nHasOvertaken=5\r\nIsOverTaken=6\r\nBump=7\r\n");
  ASSERT_EQ(gTextTable.Load("English"), 1) << AllBoxes();

  ASSERT_EQ(gTextTable.winLooseCount, 2);
  const WinLooseDefinition& w = gTextTable.winLooseDefinitions[0];
  EXPECT_STREQ(w.name, "standard");
  EXPECT_STREQ(w.descriptionHead, "head_desc");
  EXPECT_STREQ(w.wonHead, "head_won");
  EXPECT_STREQ(w.lostHead, "head_lost");
  EXPECT_EQ(Numbers(w.wonRace), std::vector<std::int32_t>{201});
  EXPECT_EQ(Numbers(w.wonMission), (std::vector<std::int32_t>{206, 200, 207}));
  EXPECT_EQ(w.lostRace.count, 0);
  // A name keeps 31 characters and its terminator, so the 37 characters given end after
  // "longer_t".
  EXPECT_STREQ(gTextTable.winLooseDefinitions[1].name, "second_one_with_a_name_longer_t");
  EXPECT_EQ(gTextTable.winLooseDefinitions[1].lostRace.count, 12);

  ASSERT_EQ(gTextTable.extraCount, 1);
  const ExtraDefinition& e = gTextTable.extraDefinitions[0];
  EXPECT_STREQ(e.head, "0");
  EXPECT_EQ(e.turboText, 210);
  EXPECT_EQ(e.repairText, 211);
  EXPECT_EQ(e.shieldText, 0);
  EXPECT_EQ(e.anticopText, 0);

  // English takes the sections with the suffix _e, German the plain ones, so Rivale is not counted
  // here.
  ASSERT_EQ(gTextTable.enemyDefinitions.count, 2);
  const EnemyDefinition& r = gTextTable.enemyDefinitions[0];
  EXPECT_STREQ(r.name, "Rival");
  EXPECT_EQ(r.hasOvertaken.count, 2);
  EXPECT_EQ(r.hasOvertaken.numbers[1], 223);
  EXPECT_EQ(r.isOvertaken.count, 0);
  // Of the eleven numbers given the first ten stay and the eleventh is dropped with a message.
  // Neither this nor the missing isOverTaken list makes the load fail.
  EXPECT_EQ(r.bump.count, 10);
  EXPECT_EQ(r.bump.numbers[9], 10);
  EXPECT_STREQ(gTextTable.enemyDefinitions[1].name, "Second");
  EXPECT_TRUE(Saw("EnemyDefinition_e: isOverTaken for Enemy Rival not found")) << AllBoxes();
  EXPECT_TRUE(Saw("EnemyDefinition_e: Bump for Enemy Rival holds more than 10 numbers")) << AllBoxes();
  EXPECT_EQ(boxes.size(), 2u) << AllBoxes();

  // German takes the other section, whatever the case of the name.
  gTextTable.Free();
  gTextTable.Reset();
  boxes.clear();
  ASSERT_EQ(gTextTable.Load("gERMAN"), 1) << AllBoxes();
  ASSERT_EQ(gTextTable.enemyDefinitions.count, 1);
  EXPECT_STREQ(gTextTable.enemyDefinitions[0].name, "Rivale");
  EXPECT_EQ(gTextTable.enemyDefinitions[0].bump.numbers[0], 3);
}

// A complete definition with its own id, so that a run of them tests the limit on their number and
// nothing else.
std::string WinLoose(int i) {
  return "[WinLooseDefinition]\r\nid=w" + std::to_string(i) +
         "\r\nDescriptionHead=a\r\nWonHead=b\r\nLostHead=c\r\n";
}

// The limit is ten definitions of a kind, so eleven is the first number refused. A failed load
// returns 0 but leaves the texts from both files in the table.
TEST_F(TextTables, BadDefinitionsFailTheLoadAndKeepTheTextsRead) {
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += WinLoose(i);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += WinLoose(i);
  const std::string extra = "[ExtraDefinition]\r\nid=x\r\n";
  std::string elevenExtras;
  for (int i = 0; i < 11; ++i) elevenExtras += extra;
  struct Case {
    std::string mission;
    const char* message;
  } cases[] = {
      {WinLoose(0), "Text_Mission.ini: ExtraDefinition id not found"},
      {eleven + extra, "Text_Mission.ini: WinLooseDefinition to many definitions"},
      {extra, "Text_Mission.ini: WinLooseDefinition id not found"},
      {"[WinLooseDefinition]\r\nid=w\r\nWonHead=b\r\nLostHead=c\r\n" + extra,
       "Text_Mission.ini: DescriptionHead is missing (w)"},
      {"[WinLooseDefinition]\r\nid=w\r\nDescriptionHead=a\r\nLostHead=c\r\n" + extra,
       "Text_Mission.ini: WonHead is missing (w)"},
      {"[WinLooseDefinition]\r\nid=w\r\nDescriptionHead=a\r\nWonHead=b\r\n" + extra,
       "Text_Mission.ini: LostHead is missing (w)"},
      {WinLoose(0) + elevenExtras, "Text_Mission.ini: ExtraDefinition to many definitions"},
      {"", "Text_Mission.ini: WinLooseDefinition id not found"},
  };
  for (const Case& c : cases) {
    // The table is global, so each case has to empty it, or definitions and texts of the case
    // before would count too.
    gTextTable.Free();
    gTextTable.Reset();
    boxes.clear();
    Write("Text.ini", "[English]\r\n1=Loading\r\n");
    Write("Text_Mission.ini", "[English]\r\n2=Mission text\r\n" + c.mission);
    EXPECT_EQ(gTextTable.Load("English"), 0) << c.message;
    // One box means that loading stops at the first fault: the empty mission lacks both kinds of
    // definition, yet just the first is named. Speech.ini does not exist here either, and no box
    // speaks of it, so the definitions are judged before that file is opened.
    ASSERT_EQ(boxes.size(), 1u) << AllBoxes();
    EXPECT_EQ(boxes[0], c.message);
    EXPECT_STREQ(GetText(1), "Loading");
    EXPECT_STREQ(GetText(2), "Mission text");
  }
  // Ten of each are allowed.
  gTextTable.Free();
  gTextTable.Reset();
  boxes.clear();
  std::string tenExtras;
  for (int i = 0; i < 10; ++i) tenExtras += extra;
  // Text.ini is still there from the last case. Speech.ini is absent, which does not turn the
  // result into a failure.
  Write("Text_Mission.ini", ten + tenExtras);
  EXPECT_EQ(gTextTable.Load("English"), 1) << AllBoxes();
  EXPECT_EQ(gTextTable.winLooseCount, 10);
  EXPECT_EQ(gTextTable.extraCount, 10);
}

TEST_F(TextTables, MissingFilesAreReportedByTheFileLayer) {
  // Without the mission file there are no definitions: the load fails.
  Write("Text.ini", "[English]\r\n1=Loading\r\n");
  EXPECT_EQ(gTextTable.Load("English"), 0);
  EXPECT_TRUE(Saw("Text_Mission.ini")) << AllBoxes();
  // The box for the absent file comes first and the definition error last.
  EXPECT_EQ(boxes.back(), "Text_Mission.ini: WinLooseDefinition id not found");
  EXPECT_STREQ(GetText(1), "Loading");

  // Without Text.ini and Speech.ini the mission file alone is enough.
  fs::remove(folder_ / "Text.ini");
  gTextTable.Free();
  gTextTable.Reset();
  boxes.clear();
  Write("Text_Mission.ini", "[English]\r\n2=Mission text\r\n" + kDefinitions);
  EXPECT_EQ(gTextTable.Load("English"), 1);
  // One box for each absent file and none for the definitions.
  EXPECT_EQ(boxes.size(), 2u) << AllBoxes();
  EXPECT_TRUE(Saw("Text.ini") && Saw("Speech.ini")) << AllBoxes();
  EXPECT_STREQ(GetText(2), "Mission text");
  EXPECT_STREQ(GetText(1), "TX<1>");

  // Free leaves a table that can still be asked: lookups fall back to the placeholder instead of
  // reaching released texts.
  gTextTable.Free();
  EXPECT_STREQ(GetText(2), "TX<2>");
}

TEST(TextTablesDemo, TheDemoFolderReadsWithoutAMessage) {
  const fixtures::ScratchFolder scratch("drovane-texts-demo");
  const fs::path out = scratch.path();
  ASSERT_TRUE(fixtures::CopyTestDemo(out));
  char cwd[1024];
  win32::GetCurrentDirectory(sizeof cwd, cwd);
  ASSERT_TRUE(win32::SetCurrentDirectory(out.string().c_str()));
  std::vector<std::string> boxes;
  win32::SetMessageBoxObserver(
      [&](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
  gTextTable.Reset();
  const int loaded = gTextTable.Load("English");
  // The observer holds a reference to the local boxes, so it is taken off right after the load,
  // ahead of any assertion that could leave the function.
  win32::SetMessageBoxObserver({});
  EXPECT_EQ(loaded, 1);
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_STREQ(GetText(1), "Loading");
  EXPECT_STREQ(GetText(1201), "Race won.");
  EXPECT_EQ(gTextTable.winLooseCount, 1);
  EXPECT_EQ(gTextTable.winLooseDefinitions[0].wonMission.count, 2);
  EXPECT_EQ(gTextTable.extraCount, 1);
  EXPECT_STREQ(gTextTable.extraDefinitions[0].head, "ignore");
  // The rival of the texts and the street race's two racer models.
  ASSERT_EQ(gTextTable.enemyDefinitions.count, 3);
  EXPECT_EQ(gTextTable.enemyDefinitions[0].bump.numbers[0], 1222);
  EXPECT_STREQ(gTextTable.enemyDefinitions[1].name, "Racer01");
  // Speech names are stored as written, with no file extension added to this one.
  EXPECT_STREQ(gTextTable.speechNames[1220].get(), "rival_overtaken");
  gTextTable.Free();
  win32::SetCurrentDirectory(cwd);
}

}  // namespace
