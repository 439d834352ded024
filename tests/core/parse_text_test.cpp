/*
 * Checks the text parser that answers queries on INI-style sections and also reads lines and
 * tokens, matches patterns and edits its buffer. Load fills the buffer directly, without a file,
 * and the tests then query it or move the cursor by hand. Results tell a missing section from a
 * missing key, and the output buffers and edits are held to their capacities.
 */
#include "core/parse_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_fixture.h"

namespace {

// The room must be at least 1, because the terminator is written just past the content. The room
// also sets how much a test can insert later.
void Load(cParseText& p, const std::string& text, std::uint32_t room = 256) {
  ASSERT_EQ(p.AllocateBuffer(std::uint32_t(text.size()) + room), 1);
  std::memcpy(p.data.get(), text.data(), text.size());
  p.size = std::uint32_t(text.size());
  p.data[p.size] = 0;
}

std::string WithLineEnds(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// Mixes traps on purpose: a repeated section, repeated keys, a tab in place of "=", an indented
// header, an empty value and a comment after a value.
const std::vector<std::string> kIni = {
    "// comment = line",
    "[Settings]",
    "Level = EAST1 // trailing",
    "RecordDirectory=C:\\My Records",
    "Empty=",
    "",
    "Track=a,1",
    "track\tb,2",
    "Track=c,3",
    "  [Other]",
    "Track=x,9",
    "[Initialize]",
    "Resolution=800x600x32",
    "[Settings]",
    "Level=SECOND",
};

// A result of 1 means found, -1 that the section exists but the key or its value does not, and -2
// that the section with that index is missing. Both failures copy the default. Names match
// regardless of case but as a whole, so "Lev" does not find "Level". Index 1 of "Track" is the
// line "track\tb,2", because a tab separates as well as "=".
TEST(ParseText, ReadScriptWinStyleIndicesAndResults) {
  struct Case {
    const char* section;
    int sectionIndex;
    const char* key;
    int keyIndex;
    int result;
    const char* value;
  } cases[] = {
      {"settings", 0, "LEVEL", 0, 1, "EAST1"},  // blanks around "=", comment after a blank
      {"Settings", 1, "Level", 0, 1, "SECOND"},
      {"Settings", 2, "Level", 0, -2, "dflt"},
      {"Settings", 0, "RecordDirectory", 0, 1, "C:\\My"},  // a value ends at a blank
      {"Settings", 0, "Empty", 0, -1, "dflt"},             // no value text: as if missing
      {"Settings", 0, "Track", 1, 1, "b,2"},
      {"Settings", 0, "Track", 2, 1, "c,3"},
      // "  [Other]" is found as a section but does not end [Settings] for the "[" test.
      {"Settings", 0, "Track", 3, 1, "x,9"},
      {"Settings", 0, "Track", 4, -1, "dflt"},
      {"Other", 0, "Track", 0, 1, "x,9"},
      {"Settings", 0, "Resolution", 0, -1, "dflt"},
      {"Initialize", 0, "Resolution", 0, 1, "800x600x32"},
      {"Missing", 0, "Level", 0, -2, "dflt"},
      {"Settings", 0, "Lev", 0, -1, "dflt"},
  };
  for (const char* end : {"\r\n", "\n", "\r"}) {
    cParseText p;
    Load(p, WithLineEnds(kIni, end));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + std::to_string(c.keyIndex) +
                   (end[0] == '\n' ? " LF"
                    : end[1]       ? " CRLF"
                                   : " CR"));
      char out[64] = "unchanged";
      // One parser answers all the cases in mixed order, so a query must not depend on where the
      // last one left the cursor.
      EXPECT_EQ(p.ReadScriptWinStyle(c.section, c.sectionIndex, c.key, c.keyIndex, "dflt", out), c.result);
      EXPECT_STREQ(out, c.value);
    }
  }
}

TEST(ParseText, OutputsNeverOverrunTheirCapacity) {
  cParseText p;
  Load(p, "[S]\nKey=" + std::string(3000, 'v') + "\nLong=abcdefgh\n");
  char small[4];
  // The array holds three characters and the NUL. A shortened value still returns 1, so the caller
  // cannot tell from the result that text was lost.
  EXPECT_EQ(p.ReadScriptWinStyle("S", 0, "Long", 0, "", small), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(p.ReadScriptWinStyle("S", 0, "Nope", 0, "default", small), -1);
  EXPECT_STREQ(small, "def");
  char big[2000];
  EXPECT_EQ(p.ReadScriptWinStyle("S", 0, "Key", 0, "", big), 1);
  EXPECT_EQ(std::strlen(big), 1023u - 4);  // at most 1023 characters of a line count
  char field[kFormatTextSize];
  // The full text would be 302 characters, "-7" included; it is cut and still terminated.
  FormatText(field, "%s-%ld", std::string(300, 'x').c_str(), 7);
  EXPECT_EQ(std::strlen(field), 127u);
}

TEST(ParseText, ValuesWithBlanksNeedTheEqualsOnlyKeyDelimiters) {
  cParseText p;
  Load(p, "[Initialize]\r\nLastSelectedPlayer=Max Power\r\n");
  char out[32];
  // By default a blank also ends a value, which would leave just "Max". The delimiters have to be
  // set before the query.
  p.SetKeyDelimiters("=");
  EXPECT_EQ(p.ReadScriptWinStyle("Initialize", 0, "LastSelectedPlayer", 0, "-", out), 1);
  EXPECT_STREQ(out, "Max Power");
}

// Blanks and tabs at both ends of a line are trimmed. An empty line survives between CR LF pairs
// but vanishes in a run of LFs, so counting the returned lines does not give line numbers.
TEST(ParseText, ReadLinePassesLineEndsAsWritten) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n\n\nb", {"a", "b"}},            // a run of LFs at once
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},  // each CR LF empty line comes back
      {"a\r\r\nb", {"a", "b"}},
      {"  \tpadded \t\n", {"padded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cParseText p;
    Load(p, c.text);
    std::vector<std::string> got;
    while (const char* l = p.ReadLine()) got.push_back(l);
    EXPECT_EQ(got, c.lines);
  }
}

TEST(ParseText, StrayNulDoesNotStallAQuery) {
  cParseText p;
  // The explicit length is needed because a plain C string would end at the first NUL. The 18
  // bytes include the literal's own terminator. Section T lies behind several NULs, so the search
  // has to step over them to find it.
  Load(p, std::string("[S]\0x=1\0\0[T]\0y=2\0", 18));
  char out[8];
  EXPECT_EQ(p.ReadScriptWinStyle("T", 0, "y", 0, "", out), 1);
  EXPECT_STREQ(out, "2");
  EXPECT_EQ(p.ReadScriptWinStyle("U", 0, "y", 0, "", out), -2);
}

// Comment lines are not counted, so index 1 is "second line". Running into the next header gives
// -1, but running out of data gives -2 even though the section was found, as the case {1, 1}
// shows.
TEST(ParseText, ReadLineScriptWinStyleCountsLinesOfASection) {
  cParseText p;
  Load(p, "[Paths]\r\n  first line \r\n// skipped\r\nsecond line\r\n[Next]\r\nx\r\n[Paths]\r\nagain\r\n");
  char out[32];
  struct Case {
    int sectionIndex, lineIndex, result;
    const char* line;
  } cases[] = {{0, 0, 1, "first line"}, {0, 1, 1, "second line"}, {0, 2, -1, ""},
               {1, 0, 1, "again"},      {1, 1, -2, ""},           {2, 0, -2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sectionIndex) + "/" + std::to_string(c.lineIndex));
    // Cleared before each call so that the line from the previous case cannot pass for this one's.
    out[0] = '\0';
    EXPECT_EQ(p.ReadLineScriptWinStyle("paths", c.sectionIndex, out, c.lineIndex), c.result);
    EXPECT_STREQ(out, c.line);
  }
}

TEST(ParseText, ReadFloatFallsBackToTheDefaultWithADialog) {
  files_test::BoxRecorder boxes;
  cParseText p;
  Load(p, "[Initialize]\nAspectRatio=0.65\n");
  // Load does not set a path, and the dialog text quotes it, so the test fills it in.
  std::strcpy(p.path, "config.ini");
  EXPECT_FLOAT_EQ(p.ReadFloatScriptWinStyle("Initialize", "AspectRatio", 0.7f), 0.65f);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FLOAT_EQ(p.ReadFloatScriptWinStyle("Initialize", "Missing", 0.7f), 0.7f);
  EXPECT_TRUE(boxes.Saw(
      "ReadFloatScriptWinStyle: Couldnt Read Key 'Missing' Section 'Initialize' File 'config.ini'"));
}

TEST(ParseText, TokensSkipDelimitersAndComments) {
  cParseText p;
  Load(p, "a b;c // comment ; x\n\td");
  std::vector<std::string> tokens;
  const char* t;
  while (p.GetToken(t)) tokens.push_back(t);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c", "d"}));

  Load(p, "  // note\n  Frame { x");
  // The "@" skips blanks and comments: the first passes the note line, the second the blank before
  // the brace. Letters match regardless of case, and the cursor ends on the "x".
  EXPECT_EQ(p.Match("@frame@{", 1), 1);
  EXPECT_EQ(p.Text()[p.cursor], 'x');
  // A failed match must leave the cursor where it was, so that the caller can try another pattern
  // from the same place.
  const std::uint32_t at = p.cursor;
  EXPECT_EQ(p.Match("xy", 0), 0);  // end of data inside the pattern
  EXPECT_EQ(p.cursor, at);
}

TEST(ParseText, EditsStayInsideTheCapacity) {
  cParseText p;
  Load(p, "0123456789", 4);  // capacity 14: content plus at most 3 more
  p.cursor = 2;
  // 10 + 4 would fill all 14 bytes and leave none for the terminator; three characters make 13 and
  // fit.
  EXPECT_EQ(p.InsertText("abcd"), 0);
  EXPECT_EQ(p.InsertText("abc"), 1);
  EXPECT_STREQ(p.Text(), "01abc23456789");
  // InsertText left the cursor behind the inserted text, at 5, so "2345" is removed and the
  // searched text itself stays.
  EXPECT_EQ(p.DeleteUntil("67"), 1);
  EXPECT_STREQ(p.Text(), "01abc6789");
  p.cursor = 3;
  // The result is 1 here as well, so it does not tell whether the text was found.
  EXPECT_EQ(p.DeleteUntil("zz"), 1);  // not found: to the end
  EXPECT_STREQ(p.Text(), "01a");
  EXPECT_EQ(p.size, 3u);
}

}  // namespace
