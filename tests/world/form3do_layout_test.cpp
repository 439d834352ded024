// The FORM3DO layout written out by hand: the writer produces exactly these
// bytes and the reader finds every field where it is.
#include "world/form3do_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/object_lists_3do.h"
#include "writers/write_form3do.h"

namespace {

TEST(Form3doLayout, HandMadeFileOfOneRecord) {
  std::vector<std::uint8_t> bytes;
  auto put = [&](std::initializer_list<std::uint8_t> b) { bytes.insert(bytes.end(), b); };
  put({'F', 'O', 'R', 'M', '3', 'D', 'O', 0});  // 8 bytes: no pad
  put({0xE8, 0x03, 0, 0});                      // version 1000
  put({1, 0, 0, 0});                            // one record
  put({5, 0, 0, 0});                            // group bits
  put({'A', 'B', 0, 0});                        // "AB": NUL and a pad byte
  put({'T', 0});                                // "T": NUL only
  put({7, 0, 0, 0});                            // Nr 7
  put({0, 0, 0xC8, 0x42});                      // radius 100
  put({0, 0, 0, 0, 0, 0, 0, 0});                // two reserved floats
  put({0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,  // rotation rows
       0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,  //
       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F});
  put({0, 0, 0x7A, 0x44, 0, 0, 0, 0, 0, 0, 0x7A, 0xC4});  // position (1000, 0, -1000)

  writers::Form3doSpec spec;
  writers::Form3doRecord r;
  r.groupBits = 5;
  r.templateName = "AB";
  r.typeName = "T";
  r.nr = 7;
  r.radius = 100;
  r.position[0] = 1000;
  r.position[2] = -1000;
  spec.records.push_back(r);
  EXPECT_EQ(writers::form3do_bytes(spec), bytes);

  std::vector<cForm3doRecord> records;
  ASSERT_EQ(ReadForm3doBytes(bytes, records), Form3doError::kNone);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].groupBits, 5);
  EXPECT_STREQ(records[0].templateName, "AB");
  EXPECT_EQ(records[0].Nr, 7);
  EXPECT_EQ(records[0].radius, 100);
  EXPECT_EQ(records[0].matrix.m[4], 1);
  EXPECT_EQ(records[0].matrix.t.x, 1000);
  EXPECT_EQ(records[0].matrix.t.z, -1000);
}

}  // namespace
