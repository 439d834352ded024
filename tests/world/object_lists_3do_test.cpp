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
  spec.magic = "form3DO";
  spec.version = -5;  // any version is read
  std::vector<cForm3doRecord> records;
  ASSERT_EQ(ReadForm3doBytes(writers::form3do_bytes(spec), records), Form3doError::kNone);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_STREQ(records[1].templateName, "StreetLamp");
  EXPECT_EQ(std::strlen(records[2].templateName), 31u);
  EXPECT_EQ(records[2].Nr, -1);
  EXPECT_EQ(records[2].radius, -1.0f);

  EXPECT_EQ(ReadForm3doBytes(writers::form3do_bytes({}), records), Form3doError::kNone);
  EXPECT_TRUE(records.empty());
}

// Every refusal leaves no record: a damaged list places nothing.
TEST(Form3do, RefusesTruncatedAndCorruptedFiles) {
  const std::vector<std::uint8_t> good = writers::form3do_bytes(ThreeRecords());
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto count = [&](std::int32_t n) {
    std::vector<std::uint8_t> b = good;
    StoreLe32(b.data() + 8 + kForm3doCountField, std::uint32_t(n));
    return b;
  };
  auto nan = [&]() {
    std::vector<std::uint8_t> b = good;
    StoreLe32(b.data() + b.size() - 4, 0x7FC00000u);  // the last position's z
    return b;
  };
  auto noNul = [&]() {
    std::vector<std::uint8_t> b = good;
    std::memset(b.data() + 20, 'x', b.size() - 20);  // from the first name to the end
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Form3doError error;
  };
  const Case cases[] = {
      {"empty", {}, Form3doError::kNoMagic},
      {"magic without NUL", cut(7), Form3doError::kNoMagic},
      {"other magic", writers::form3do_bytes({.magic = "FORM3DX"}), Form3doError::kNoMagic},
      {"no count", cut(12), Form3doError::kHeadCut},
      {"negative count", count(-1), Form3doError::kBadCount},
      {"huge count", count(0x7FFFFFFF), Form3doError::kRecordsCut},
      {"one more than there is", count(4), Form3doError::kRecordsCut},
      {"last record cut", cut(good.size() - 1), Form3doError::kRecordsCut},
      {"a name running to the end", noNul(), Form3doError::kRecordsCut},
      {"position not a number", nan(), Form3doError::kNotFinite},
  };
  for (const Case& c : cases) {
    std::vector<cForm3doRecord> records(2);
    EXPECT_EQ(ReadForm3doBytes(c.bytes, records), c.error) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
  }
}

}  // namespace
