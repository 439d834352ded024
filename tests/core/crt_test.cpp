/*
 * Tests C runtime replacements that behave alike on hosts with differing sizes of long: random
 * numbers, formatted output and input, case folding, path handling and number parsing. The
 * recurring rule is that a plain l modifier on an integer means 32 bits, both when arguments are
 * fetched and when results are stored. Most tests feed tables of input and compare exact text,
 * return values and clamped numbers. Bounded output must stay terminated even when it is cut.
 */
#include "core/crt.h"

#include <gtest/gtest.h>

#include <cstdarg>

TEST(Crt, RandFollowsTheOriginalSequence) {
  // The seed fixes the sequence, so it must be set before the first call to rand.
  crt::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : expected) EXPECT_EQ(crt::rand(), v);
}

#include <cstdint>
#include <string>

namespace {

std::string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

TEST(CrtFormat, LongIsThirtyTwoBits) {
  const std::int32_t minus = -5;
  // The arguments are 32 bits wide; fetching a 64-bit long for %ld could pick up stray upper bits
  // or shift the arguments that follow.
  EXPECT_EQ(Format("%ld|%li|%lu|%lx|%08lX", minus, 7, 0xFFFFFFFFu, 255, 0xBEEF),
            "-5|7|4294967295|ff|0000BEEF");
  // Arguments after a %ld are still found where they are.
  EXPECT_EQ(Format("%ldx%ldx%ld %s", 640, 480, 32, "ok"), "640x480x32 ok");
  EXPECT_EQ(Format("DemoPath%ld.pth", 3), "DemoPath3.pth");
  // Both ll and I64 do take 64 bits: 1 << 40 is 1099511627776, which 32 bits could not hold.
  EXPECT_EQ(Format("%lld %I64d %lf", 1LL << 40, -(1LL << 33), 0.5), "1099511627776 -8589934592 0.500000");
  EXPECT_EQ(Format("%02ld:%02ld:%02ld", 1, 5, 9), "01:05:09");
  // The stars take width 4 and precision 2 from the arguments. The double nearest 1.005 lies just
  // below it, which is why two decimals give 1.00.
  EXPECT_EQ(Format("%-4d|%+.2f|%*d|%.*s|%c|%%|%5.1e", 3, 1.005, 4, 7, 2, "abc", 'Z', 12345.0),
            "3   |+1.00|   7|ab|Z|%|1.2e+04");
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(CrtFormat, IsBoundedAndRefusesToWriteThroughN) {
  char small[6];
  // The result is the length the whole text would have had, 6 + 1 + 2 = 9, although only five
  // characters and the terminator fit.
  EXPECT_EQ(crt::snprintf(small, sizeof small, "%s-%ld", "abcdef", 12), 9);
  EXPECT_STREQ(small, "abcde");
  int untouched = 99;
  // The pointer for %n is consumed but nothing is stored or printed for it.
  EXPECT_EQ(Format("ab%ncd", &untouched), "abcd");
  EXPECT_EQ(untouched, 99);
  // With no buffer and size 0 the call only measures the text.
  EXPECT_EQ(crt::snprintf(nullptr, 0, "%ld", 123456), 6);
}

TEST(CrtScan, LongStoresThirtyTwoBits) {
  struct {
    std::int32_t a;
    std::int32_t guard;
  } pair{0, 0x12345678};
  std::int32_t w = 0, h = 0, bits = 0;
  EXPECT_EQ(crt::sscanf("1024x768x32", "%ldx%ldx%ld", &w, &h, &bits), 3);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(crt::sscanf("-7", "%ld", &pair.a), 1);
  EXPECT_EQ(pair.a, -7);
  EXPECT_EQ(pair.guard, 0x12345678);  // the neighbour of a 32-bit field is not overwritten

  float f = 0;
  double d = 0;
  char word[16] = {};
  int consumed = 0;
  // The scan set does not skip blanks, so the space before it is needed. %n reports the 17
  // characters read up to and including the semicolon, and does not count among the 3 conversions.
  EXPECT_EQ(crt::sscanf("  1.5, 2.25 name;rest", "%f , %lf %15[^;];%n", &f, &d, word, &consumed), 3);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_DOUBLE_EQ(d, 2.25);
  EXPECT_STREQ(word, "name");
  EXPECT_EQ(consumed, 17);

  int x = 0, y = 0;
  EXPECT_EQ(crt::sscanf("12 abc", "%d %d", &x, &y), 1);  // matching failure stops the scan
  // Input that ends before the first conversion gives EOF; a mismatch such as the one above gives
  // the number of fields already stored.
  EXPECT_EQ(crt::sscanf("", "%d", &x), EOF);
  EXPECT_EQ(crt::sscanf("   ", "%d", &x), EOF);
  // A suppressed field is read but not counted, so the result is 1 for two numbers.
  EXPECT_EQ(crt::sscanf("5 6", "%*d %d", &y), 1);
  EXPECT_EQ(y, 6);
  EXPECT_EQ(crt::sscanf("Joy1Axe2", "Joy%ldAxe%ld", &x, &y), 2);
  EXPECT_EQ(crt::sscanf("Joy1Bxe2", "Joy%ldAxe%ld", &x, &y), 1);
}

TEST(CrtScan, ThirtyTwoBitIntegersClampAsStrtolDoes) {
  const char* texts[] = {"99999999999", "-99999999999", "2147483647", "2147483648", "-2147483648",
                         "-2147483649", "999999999999999999999999", " +42", "-0", "0x10"};
  for (const char* t : texts) {
    int d = 7;
    std::int32_t ld = 7;
    ASSERT_EQ(crt::sscanf(t, "%d", &d), 1) << t;
    ASSERT_EQ(crt::sscanf(t, "%ld", &ld), 1) << t;
    // The expected value comes from strtol in base 10, so "0x10" must give 0 and stop at the x,
    // and "99999999999" must give 2147483647.
    const int want = crt::strtol(t, nullptr, 10);
    EXPECT_EQ(d, want) << t;
    EXPECT_EQ(ld, want) << t;
  }
  std::int32_t w = 0, h = 0, bits = 0;
  // An overflowing number still consumes all its digits, so the x after it matches and the later
  // fields are read.
  EXPECT_EQ(crt::sscanf("99999999999x768x32", "%ldx%ldx%ld", &w, &h, &bits), 3);
  EXPECT_EQ(w, 2147483647);
  EXPECT_EQ(h, 768);
  int x = 0;
  EXPECT_EQ(crt::sscanf("123456", "%3d%n", &x, &w), 1);  // a width still limits the field
  EXPECT_EQ(x, 123);
  EXPECT_EQ(w, 3);
  unsigned u = 0;
  struct Case {
    const char* text;
    const char* format;
    unsigned want;
  } unsigned_cases[] = {{"4294967295", "%u", 4294967295u}, {"4294967296", "%u", 4294967295u},
                        {"-1", "%u", 4294967295u},        {"-99999999999", "%u", 4294967295u},
                        {"1ffffffff", "%x", 4294967295u}, {"ff", "%lx", 255u}};
  // "-1" wraps to 4294967295, but "-99999999999" is out of range and clamps to the same value;
  // plain wrapping would give 3079215105.
  for (const Case& c : unsigned_cases) {
    ASSERT_EQ(crt::sscanf(c.text, c.format, &u), 1) << c.text;
    EXPECT_EQ(u, c.want) << c.text;
  }
  short s = 0;
  EXPECT_EQ(crt::sscanf("-12", "%hd", &s), 1);
  EXPECT_EQ(s, -12);
}

TEST(CrtCase, FoldsAsciiOnly) {
  EXPECT_EQ(crt::stricmp("Saves\\Player.SAV", "saves\\player.sav"), 0);
  EXPECT_NE(crt::stricmp("\xC4rger", "\xE4rger"), 0);  // Windows-1252 umlauts are not folded
  EXPECT_LT(crt::stricmp("ABC", "abd"), 0);
  // '_' is 0x5F, between 'B' (0x42) and 'b' (0x62), so folding to upper case would turn this order
  // round.
  EXPECT_LT(crt::stricmp("a_", "aB"), 0);  // compared in lower case: '_' before 'b'
  EXPECT_LT(crt::stricmp("ab", "abc"), 0);
  EXPECT_EQ(crt::strnicmp("KEY_Alpha", "key_ALPHA_2", 9), 0);
  char text[] = "mixed \xE4 Case_1";
  EXPECT_STREQ(crt::strupr(text), "MIXED \xE4 CASE_1");
  EXPECT_EQ(crt::toupper(0xE4), 0xE4);
}

TEST(CrtPath, SplitFollowsTheWindowsRules) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
  } cases[] = {
      {"C:\\Games\\Drovane\\config.ini", "C:", "\\Games\\Drovane\\", "config", ".ini"},
      {"data\\levels/city.3di", "", "data\\levels/", "city", ".3di"},
      {"name.tar.gz", "", "", "name.tar", ".gz"},
      {"folder.d\\noext", "", "folder.d\\", "noext", ""},
      {".ini", "", "", "", ".ini"},
      {"saves\\", "", "saves\\", "", ""},
      {"D:", "D:", "", "", ""},
      {"", "", "", "", ""},
      {"trailing.", "", "", "trailing", "."},
  };
  // Separators stay with their parts: the colon with the drive, the last slash with the folder,
  // the dot with the extension. Joining the four parts therefore gives the path back. Only a dot
  // after the last slash starts an extension, so "folder.d\noext" has none.
  for (const Case& c : cases) {
    char drive[crt::MAX_DRIVE_SIZE], dir[crt::MAX_DIR_SIZE], fname[crt::MAX_FNAME_SIZE],
        ext[crt::MAX_EXT_SIZE];
    crt::splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  std::string longName(400, 'n');
  char fname[crt::MAX_FNAME_SIZE];
  // Parts passed as null are skipped, and a name that is too long is cut to leave room for the
  // terminator.
  crt::splitpath(("x\\" + longName + ".e").c_str(), nullptr, nullptr, fname, nullptr);
  EXPECT_EQ(std::string(fname), std::string(crt::MAX_FNAME_SIZE - 1, 'n'));
}

TEST(CrtPath, JoinAddsMissingSeparators) {
  struct Case {
    const char* drive;
    const char* dir;
    const char* fname;
    const char* ext;
    const char* path;
  } cases[] = {
      {"C", "games", "a", "txt", "C:games\\a.txt"}, {"C:", "\\games\\", "a", ".txt", "C:\\games\\a.txt"},
      {nullptr, "data/", "b", nullptr, "data/b"},   {"", "", "c", "", "c"},
      {nullptr, nullptr, nullptr, "ini", ".ini"},
  };
  // A missing colon, backslash or dot is added, but an existing forward slash counts as a
  // separator. Null and empty parts add nothing.
  for (const Case& c : cases) {
    char path[crt::MAX_PATH_SIZE];
    crt::makepath(path, sizeof path, c.drive, c.dir, c.fname, c.ext);
    EXPECT_STREQ(path, c.path);
  }
  char tiny[5];
  // Four characters and the terminator fit, so the path is cut in the middle of the folder name.
  crt::makepath(tiny, sizeof tiny, "C", "dir", "name", "ext");
  EXPECT_STREQ(tiny, "C:di");
}

TEST(CrtNumbers, UseTheCLocaleAndThirtyTwoBits) {
  EXPECT_DOUBLE_EQ(crt::atof("2.5e1xyz"), 25.0);
  EXPECT_EQ(crt::atoi(" -42abc"), -42);
  EXPECT_EQ(crt::atoi("99999999999"), 2147483647);
  char* end = nullptr;
  // Written as a subtraction because 2147483648 does not fit an int. The end pointer must pass all
  // the digits even though the value was clamped.
  EXPECT_EQ(crt::strtol("-99999999999 rest", &end, 10), -2147483647 - 1);
  EXPECT_STREQ(end, " rest");
  EXPECT_EQ(crt::strtol("ff", nullptr, 16), 255);
}

}  // namespace
