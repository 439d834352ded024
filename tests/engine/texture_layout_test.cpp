// The texture layouts written out by hand: the writers produce exactly these
// bytes and the reader finds the fields where they are.
#include "engine/texture_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/texture_file.h"
#include "writers/write_dds.h"
#include "writers/write_vis.h"

namespace {

TEST(TextureLayout, HandMadeRawVisFile) {
  std::vector<uint8_t> bytes = {'M', 'B', 1,  0, 16, 0, 16, 0,  // magic, type, levels, width, height
                                12,  0,   0,  0,                // level 0 at 12
                                16,  0,   16, 0, 4,  0};        // level: width, height, components
  for (int i = 0; i < 16 * 16; ++i)
    bytes.insert(bytes.end(), {0x30, 0x20, 0x10, 0xFF});  // blue, green, red, alpha

  EXPECT_EQ(writers::write_vis_raw(writers::solid_image(16, 16, 0xFF102030), 'B', 1), bytes);

  I3D_texture_file f;
  ASSERT_EQ(I3D_parse_texture_file(bytes, "t.vis", 0, 1024, &f), 0);
  EXPECT_EQ(f.vis_type, 'B');
  EXPECT_EQ(f.width, 16);
  EXPECT_EQ(f.stored_levels, 1);
  std::vector<uint8_t> texels(16 * 16 * 4);
  ASSERT_EQ(I3D_fill_vis_level(f, 0, {texels.data(), 16 * 4, 16, 16}), 0);
  EXPECT_EQ(texels[0], 0x30);
  EXPECT_EQ(texels[2], 0x10);
}

TEST(TextureLayout, HandMadeDxt1DdsFile) {
  std::vector<uint8_t> bytes(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 0x20534444);  // "DDS "
  put(4, 124);
  put(8, 0x000A1007);  // caps, height, width, pixel format, mip count, linear size
  put(12, 16);         // height
  put(16, 16);         // width
  put(20, 128);        // 4 x 4 blocks of 8 bytes
  put(28, 1);          // mip maps
  put(76, 32);
  put(80, 0x4);                   // four-character code
  put(84, 0x31545844);            // "DXT1"
  put(108, 0x1000);               // texture
  bytes.resize(128 + 16 * 8, 0);  // black blocks: both endpoints 0, every index 0

  EXPECT_EQ(writers::write_dds(writers::solid_image(16, 16, 0xFF000000), writers::Dxt::dxt1, 1), bytes);

  I3D_texture_file f;
  ASSERT_EQ(I3D_parse_texture_file(bytes, "t.dds", 0, 1024, &f), 0);
  EXPECT_EQ(f.kind, kTextureKindDxt1);
  EXPECT_EQ(f.width, 16);
  size_t offset = 0, size = 0;
  ASSERT_TRUE(I3D_dds_level_span(f, 0, &offset, &size));
  EXPECT_EQ(offset, 128u);
  EXPECT_EQ(size, 128u);
}

}  // namespace
