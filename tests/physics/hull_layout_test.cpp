// The .ch layout written out by hand: the writer produces exactly these bytes
// and the reader finds inertia, vertices and faces where they are.
#include "physics/hull_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "physics/hull.h"
#include "writers/write_hull.h"

namespace {

TEST(HullLayout, HandMadeFileOfOneTriangle) {
  std::vector<unsigned char> bytes(48, 0);  // not read
  auto put = [&](std::initializer_list<unsigned char> b) { bytes.insert(bytes.end(), b); };
  put({0x00, 0x00, 0x80, 0x3F});                                      // inverse inertia[0] = 1.0f
  bytes.resize(96, 0);                                                // the other eleven are 0
  put({3, 0, 0, 0});                                                  // vertex count
  put({0x00, 0x00, 0x7A, 0x44, 0, 0, 0, 0, 0, 0, 0, 0});              // (1000, 0, 0) mm
  put({0, 0, 0, 0, 0x00, 0x00, 0x7A, 0x44, 0, 0, 0, 0});              // (0, 1000, 0)
  put({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x7A, 0x44});              // (0, 0, 1000)
  put({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // face 0 1 2, run end
  put({0xFF, 0xFF, 0xFF, 0xFF});                                      // list end

  writers::HullData h;
  h.inverse_inertia[0] = 1.0f;
  h.vertices = {{1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}};
  h.faces = {{0, 1, 2}};
  EXPECT_EQ(writers::hull_bytes(h), bytes);

  tamotion::HullFileData out;
  const char* why = "";
  ASSERT_TRUE(tamotion::ParseHullFile(bytes.data(), bytes.size(), out, &why)) << why;
  EXPECT_EQ(out.inverse_inertia[0], 1.0f);
  EXPECT_EQ(out.vertices, (std::vector<float>{1000, 0, 0, 0, 1000, 0, 0, 0, 1000}));
  ASSERT_EQ(out.faces.size(), 1u);
  EXPECT_EQ(out.faces[0], (std::vector<int32_t>{0, 1, 2}));
}

}  // namespace
