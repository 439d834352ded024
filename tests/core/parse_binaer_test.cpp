/*
 * Checks the binary buffer that writes and reads back integers, floats, strings and raw data. Puts
 * append to the content and are limited by the capacity; gets start at the cursor and are limited
 * by size. A test that reads back what it wrote must therefore call Rewind in between.
 */
#include "core/parse_binaer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/file_fixture.h"

namespace {

// Uses size rather than a terminator, because the content may contain zero bytes.
std::string Content(const cParseBinaer& p) { return std::string(p.Text(), p.size); }

// With length -1 the text and its NUL are padded to an even count: "ab" takes 3 bytes, so 4 are
// written. A given length cuts the text or fills it with zeros, and a cut text gets no NUL.
TEST(ParseBinaer, PutStringPadsToAnEvenLengthOrWritesExactlyTheLength) {
  struct Case {
    const char* text;
    int length;
    std::string bytes;
  } cases[] = {
      {"ab", -1, std::string("ab\0\0", 4)}, {"abc", -1, std::string("abc\0", 4)},
      {"", -1, std::string("\0\0", 2)},     {"abcd", 2, "ab"},
      {"a", 4, std::string("a\0\0\0", 4)},  {"xyz", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cParseBinaer p;
    ASSERT_EQ(p.AllocateBuffer(16), 1);
    EXPECT_EQ(p.PutString(c.text, c.length), 1);
    EXPECT_EQ(Content(p), c.bytes);
    EXPECT_EQ(p.cursor, c.bytes.size());
  }
}

TEST(ParseBinaer, ValuesRoundTripLittleEndian) {
  cParseBinaer p;
  ASSERT_EQ(p.AllocateBuffer(64), 1);
  EXPECT_EQ(p.PutULong(0x04030201u), 1);
  EXPECT_EQ(p.PutFloat(-2.5f), 1);
  EXPECT_EQ(p.PutString("name"), 1);
  EXPECT_EQ(p.PutData("raw", 3), 1);
  EXPECT_EQ(std::string(p.Text(), 4), "\x01\x02\x03\x04");
  p.Rewind();
  EXPECT_EQ(p.GetULong(), 0x04030201u);
  EXPECT_EQ(p.GetFloat(), -2.5f);
  EXPECT_STREQ(p.GetString(), "name");
  // 4 + 4 + 6 = 14: "name" and its NUL take 5 bytes, and GetString also skips the padding byte.
  EXPECT_EQ(p.cursor, 14u);
  char raw[3];
  EXPECT_EQ(p.GetData(raw, 3), 1);
  EXPECT_EQ(std::string(raw, 3), "raw");
  EXPECT_FALSE(p.overrun);
}

TEST(ParseBinaer, PutsStopOneByteShortOfTheCapacity) {
  files_test::BoxRecorder boxes;
  cParseBinaer p;
  ASSERT_EQ(p.AllocateBuffer(9), 1);
  EXPECT_EQ(p.PutULong(1), 1);
  EXPECT_EQ(p.PutFloat(1.0f), 1);  // 4 + 4 < 9
  // A put needs size + length < capacity: 8 + 4 is too much for 9, while the empty PutData below
  // passes with 8 + 0.
  EXPECT_EQ(p.PutULong(2), 0);
  EXPECT_TRUE(boxes.Saw("cParseBinaer:PutULong Max File Len reached"));
  EXPECT_EQ(p.PutString("x"), 0);
  EXPECT_TRUE(boxes.Saw("cParseBinaer:PutString Max File Len reached"));
  EXPECT_EQ(p.PutData("", 0), 1);
  EXPECT_EQ(p.size, 8u);
  cParseBinaer none;
  EXPECT_EQ(none.PutFloat(0), 0);
}

TEST(ParseBinaer, ReadsPastTheContentAreRefused) {
  cParseBinaer p;
  ASSERT_EQ(p.AllocateBuffer(16), 1);
  std::memcpy(p.data.get(),
              "\x07\x00\x00"
              "abc",
              6);
  p.size = 6;  // "abc" has no NUL inside the content
  p.cursor = 4;
  // Two bytes remain and four are needed. The cursor stays at 4, so the GetData of two bytes below
  // still succeeds.
  EXPECT_EQ(p.GetULong(), 0u);
  EXPECT_TRUE(p.overrun);
  EXPECT_EQ(p.cursor, 4u);
  p.overrun = false;
  EXPECT_STREQ(p.GetString(), "");
  EXPECT_TRUE(p.overrun);
  char two[2];
  EXPECT_EQ(p.GetData(two, 3), 0);
  EXPECT_EQ(p.GetData(two, 2), 1);
  // A string whose padding lies past the end still ends the data cleanly.
  p.size = 5;
  std::memcpy(p.data.get(), "abcd\0", 5);
  p.cursor = 0;
  EXPECT_STREQ(p.GetString(), "abcd");
  EXPECT_EQ(p.cursor, 5u);
}

}  // namespace
