/*
 * Exercises the path, name, text and random helpers on small buffers and compares each result with
 * one known in advance. Path cases run through Apply, which gives the operation a fresh buffer;
 * the bounded helpers are fed texts longer than their buffers. The random test reseeds the
 * generator before it relies on particular values. Draws are then used up in call order, so adding
 * or moving a call changes the later expectations.
 */
#include "core/utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/crt.h"

namespace {

// The operation takes a reference to an array of kPathSize, so a buffer of another size does not
// compile. The result is copied into a string before the local buffer goes away.
std::string Apply(const char* start, void (*op)(char (&)[kPathSize], const char*), const char* arg) {
  char path[kPathSize];
  CopyPath(path, start);
  op(path, arg);
  return path;
}

TEST(PathOps, ReplaceMergeAndSetParts) {
  struct Case {
    const char* start;
    void (*op)(char (&)[kPathSize], const char*);
    const char* arg;
    const char* result;
  } cases[] = {
      {"C:\\game\\data\\city.3di", ReplaceFileName, "town", "C:\\game\\data\\town.3di"},
      {"C:\\game\\data\\city.3di", ReplaceFileName, "other\\town.ini", "C:\\game\\data\\town.ini"},
      {"C:\\game\\data\\city.3di", ReplaceFileName, "x\\.pth", "C:\\game\\data\\.pth"},
      {"data\\city.3di", MergePath, "D:\\cd\\", "D:\\cd\\city.3di"},
      {"data\\city.3di", MergePath, ".vis", "data\\city.vis"},
      {"data\\city.3di", MergePath, "", "data\\city.3di"},
      {"data\\city.3di", SetFileExt, "dds", "data\\city.dds"},
      {"data\\city.3di", SetFileExt, "", "data\\city"},
      {"data\\city.3di", AppendToFileName, "_lod", "data\\city_lod.3di"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.start, c.op, c.arg), c.result) << c.start << " + " << c.arg;

  char path[kPathSize];
  CopyPath(path, "saves\\old.sav");
  SetFileNameAndExt(path, "Player One", "sav");
  EXPECT_STREQ(path, "saves\\Player One.sav");
  StripFileExt(path);
  EXPECT_STREQ(path, "saves\\Player One");

  char dir[kPathSize];
  CopyDirectory("C:\\game\\data\\city.3di", dir);
  EXPECT_STREQ(dir, "C:\\game\\data\\");
  EXPECT_STREQ(GetFileName("C:\\game\\data\\city.3di"), "city");
  EXPECT_STREQ(GetFileNameExt("C:\\game\\data\\city.3di"), "city.3di");
  EXPECT_STREQ(GetDirectory("C:\\game\\data\\city.3di"), "C:\\game\\data\\");
}

TEST(PathOps, EveryResultStaysWithinTheBuffer) {
  const std::string longText(600, 'a');
  char path[kPathSize];
  CopyPath(path, longText.c_str());
  EXPECT_EQ(std::string(path).size(), 259u);
  CopyPath(path, "dir\\name.ext");
  // Repeating the append tests the bound on a path that has already grown, not just on a short
  // one.
  for (int i = 0; i < 5; ++i) AppendToFileName(path, longText.c_str());
  EXPECT_LE(std::string(path).size(), 259u);
  SetFileNameAndExt(path, longText.c_str(), longText.c_str());
  EXPECT_LE(std::string(path).size(), 259u);
}

TEST(Names, CopyFormatAndTempFormatAreBounded) {
  char name[kNameSize];
  CopyName(name, "a_name_that_is_much_longer_than_thirty_one");
  EXPECT_STREQ(name, "a_name_that_is_much_longer_than");
  FormatName(name, "DemoPath%ld_%s", 7, "abcdefghijklmnopqrstuvwxyz0123456789");
  // The expected text is the full result cut to 31 characters, so the number is expanded before
  // the cut.
  EXPECT_EQ(std::string(name), std::string("DemoPath7_abcdefghijklmnopqrstuvwxyz0123456789").substr(0, 31));
  char field[kTextFieldSize];
  FormatText(field, "%s", std::string(300, 'x').c_str());
  EXPECT_EQ(std::string(field).size(), 127u);

  EXPECT_STREQ(TempFormat("%02ld:%02ld", 3, 7), "03:07");
  EXPECT_EQ(std::string(TempFormat("%s", std::string(5000, 'y').c_str())).size(), 1023u);
  const char* first = TempFormat("lap %ld", 2);
  EXPECT_STREQ(TempFormat("[%s]", first), "[lap 2]");  // formatting its own last result
  EXPECT_STREQ(CharToString('Q'), "Q");
}

TEST(Texts, TrimTokensAndNameTables) {
  struct TrimCase {
    std::string in, out;
  } trims[] = {{"  \tvalue x \t ", "value x"},
               {"   ", ""},
               {"", ""},
               {"plain", "plain"},
               {std::string(3000, ' ') + "long" + std::string(2000, '\t'), "long"}};
  for (TrimCase& t : trims) {
    // Trimming works in place, so each case needs a writable copy. The comparison stops at the
    // terminator because the string object keeps its old length.
    std::string buffer = t.in;
    TrimString(buffer.data());
    EXPECT_STREQ(buffer.c_str(), t.out.c_str());
  }

  struct TokenCase {
    const char* text;
    char c;
    int size;
    int result;
    const char* token;
  } tokens[] = {
      {"key=value rest", '=', 32, 1, "value"},
      {"key= value", '=', 32, 1, ""},
      {"key=a;b", '=', 32, 1, "a"},
      {"key=abcdef", '=', 4, 1, "abc"},
      {"key=line\r\nnext", '=', 32, 1, "line"},
      {"no sign", '=', 32, 0, "untouched"},
  };
  for (const TokenCase& t : tokens) {
    // The preset text shows whether the call wrote at all: without the sign it returns 0 and
    // leaves the buffer alone. With a size of 4, abcdef is cut to abc plus the terminator.
    char out[32] = "untouched";
    EXPECT_EQ(GetTokenAfter(t.text, t.c, out, t.size), t.result) << t.text;
    EXPECT_STREQ(out, t.token) << t.text;
  }

  const char* table[] = {"BViper", "Cop", "", "Hidden"};
  EXPECT_EQ(FindNameIndex(table, "bviper", 4), 0);
  EXPECT_EQ(FindNameIndex(table, "COP", 4), 1);
  EXPECT_EQ(FindNameIndex(table, "hidden", 4), -1);  // behind the empty entry
  EXPECT_EQ(FindNameIndex(table, "cop", 1), -1);
}

TEST(Random, RangesAndShuffledPermutations) {
  EXPECT_EQ(RandomInt(7, 7), 7);
  // A reversed range gives its first argument.
  EXPECT_EQ(RandomInt(9, 3), 9);
  crt::srand(1);  // rand gives 41, 18467, 6334, 26500 ...
  EXPECT_EQ(RandomInt(0, 9), 1);
  // 18467 % 201 is 176, so the result is 76; the divisor is the number of values from -100 to 100.
  EXPECT_EQ(RandomInt(-100, 100), 18467 % 201 - 100);
  // This takes two draws: 6334 picks the second range, then 26500 is the offset, which gives
  // 27500.
  EXPECT_EQ(RandomIntTwoRanges(-30000, -1000, 1000, 30000), 1000 + 26500 % 29001);  // 6334 is even
  crt::srand(1);
  EXPECT_FLOAT_EQ(RandomFloat(), 41.0f / 32768.0f);
  EXPECT_EQ(RandomIntTwoRanges(5, 5, 8, 9), 5);  // 18467 is odd; an empty range gives its lower bound

  for (int i = 0; i < 20; ++i) EXPECT_LT(RandomFloat(), 1.0f);

  cGrowArray<std::int32_t>& single = ShufflePermutation(5, 5);
  ASSERT_EQ(single.count, 1);
  EXPECT_EQ(single[0], 5);
  EXPECT_EQ(ShufflePermutation(3, 2).count, 0);
  EXPECT_EQ(ShufflePermutation(9, 2).count, 0);
  crt::srand(3);
  cGrowArray<std::int32_t>& p = ShufflePermutation(10, 19);
  // The values are copied out before the next call, so the later comparison holds even if both
  // calls return the same array.
  std::vector<int> values(p.begin(), p.end());
  std::vector<int> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  // The sorted comparison proves that no number is lost or repeated; this one proves that the
  // order changed, which relies on seed 3 not giving the ascending order.
  EXPECT_NE(values, sorted);
  crt::srand(3);
  cGrowArray<std::int32_t>& again = ShufflePermutation(10, 19);
  EXPECT_EQ(std::vector<int>(again.begin(), again.end()), values);  // same seed, same order
}

}  // namespace
