// The .pth layout written out by hand: both writers produce exactly these
// bytes and the reader finds every field where it is.
#include "world/path_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/parse_binaer.h"
#include "world/path.h"
#include "writers/write_path.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t v : bytes) b.push_back(v);
}

// The low byte selects the version: 0x03EB is 1003 and 0x03E9 is 1001. Version 1001 has no speed
// class, so its fields after the speed lie four bytes earlier.
Bytes Head(std::uint8_t versionLow) {
  Bytes b;
  Put(b, {versionLow, 0x03, 0, 0});  // 1003 or 1001
  // The array pads the text with zeros, and the loop below writes all 32 bytes of it.
  const char tag[32] = "*PATH*";
  for (char c : tag) b.push_back(std::uint8_t(c));
  Put(b, {2, 0, 0, 0});                             // flags: spline
  // Numbers are stored low byte first: these bytes form 0x42C80000, which is 100.0f.
  Put(b, {0, 0, 0xC8, 0x42});                       // speed 100.0f
  if (versionLow == 0xEB) Put(b, {0, 0, 0, 0x40});  // speed class 2.0f
  Put(b, {0, 0, 0x48, 0x42});                       // rotation smoothing 50.0f
  Put(b, {0, 0, 0xC8, 0x41});                       // fourth parameter 25.0f
  Put(b, {1, 0, 0, 0});                             // one control point
  return b;
}
const std::initializer_list<std::uint8_t> kPosition = {0, 0, 0x7A, 0x44, 0,    0,
                                                       0, 0, 0,    0,    0xFA, 0xC3};  // (1000, 0, -500)
// Speed and the two parameters of a point, the same in both versions.
const std::initializer_list<std::uint8_t> kTail = {0,    0,    0xC8, 0x42, 0,    0,
                                                   0x48, 0x42, 0,    0,    0x48, 0x42};  // 100, 50, 50

// Speed, rotation smoothing and the point's remaining values are not set here. They come from the
// defaults of the spec structs, which must agree with the bytes in Head and kTail.
writers::PathFileSpec Spec(std::int32_t version) {
  writers::PathFileSpec spec;
  spec.version = version;
  spec.flags = kPathSpline;
  spec.speedClass = 2;
  spec.fourthParameter = 25;
  writers::PathPointSpec p;
  p.flags = kPathPointHalt;
  p.x = 1000;
  p.z = -500;
  spec.points.push_back(p);
  return spec;
}

TEST(PathLayout, HandMadeVersion1003File) {
  Bytes bytes = Head(0xEB);
  Put(bytes, {1, 0, 0, 0});                                            // point flags: halt
  Put(bytes, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F});  // quaternion (0, 0, 0, 1)
  Put(bytes, kPosition);
  Put(bytes, kTail);
  // The size check comes before the comparisons, so a slip in the hand-written bytes is reported
  // as such.
  ASSERT_EQ(bytes.size(), kPath1003Points + kPathPointSize);
  EXPECT_EQ(writers::path_bytes(Spec(kPathVersion1003)), bytes);

  cPath path;
  ASSERT_EQ(path.ReadPathBytes(bytes), PathFileError::kNone);
  EXPECT_EQ(path.flags, kPathSpline);
  EXPECT_EQ(path.speedClass, 2);
  EXPECT_EQ(path.rotationSmoothing, 50);
  EXPECT_EQ(path.fourthParameter, 25);
  ASSERT_EQ(path.control.count, 1);
  EXPECT_EQ(path.control.At(0)->flags, kPathPointHalt);
  EXPECT_EQ(path.control.At(0)->orientation.w, 1);
  EXPECT_EQ(path.control.At(0)->position.z, -500);
  // The game's own writer gives the same bytes.
  cParseBinaer out;
  ASSERT_EQ(path.WritePathBytes(out), 1);
  EXPECT_EQ(Bytes(out.data.get(), out.data.get() + out.size), bytes);
}

TEST(PathLayout, HandMadeVersion1001File) {
  Bytes bytes = Head(0xE9);
  // This version stores a 3x3 rotation where 1003 has point flags and a quaternion. Entries 0, 4
  // and 8 are the diagonal, which i % 4 == 0 picks out.
  for (int i = 0; i < 9; ++i) {  // identity rotation, row by row
    const bool one = i % 4 == 0;
    Put(bytes, {0, 0, std::uint8_t(one ? 0x80 : 0), std::uint8_t(one ? 0x3F : 0)});
  }
  Put(bytes, kPosition);
  Put(bytes, kTail);
  ASSERT_EQ(bytes.size(), kPath1002Points + kPath1001PointSize);
  EXPECT_EQ(writers::path_bytes(Spec(kPathVersion1001)), bytes);

  cPath path;
  ASSERT_EQ(path.ReadPathBytes(bytes), PathFileError::kNone);
  // The spec asks for speed class 2, but the file has no field for it, so the reader supplies 1.
  EXPECT_EQ(path.speedClass, 1);
  EXPECT_EQ(path.fourthParameter, 25);
  EXPECT_EQ(path.control.At(0)->flags, 0);  // not stored by this version
  // The stored matrix is turned into a quaternion on reading, hence the comparison with a
  // tolerance.
  EXPECT_FLOAT_EQ(path.control.At(0)->orientation.w, 1);
  EXPECT_EQ(path.control.At(0)->position.x, 1000);
  EXPECT_EQ(path.control.At(0)->parameterB, 50);
}

}  // namespace
