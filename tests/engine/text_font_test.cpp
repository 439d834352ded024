/*
 * Checks the built-in font, the queue of strings and the drawing of a frame's text. E3D_print and
 * E3D_printf only add to gI3DText; E3D_end_scene turns all queued characters into quads in one
 * vertex buffer and draws them with a single call. The font and queue tests use no device, while
 * the TextOnDevice tests run on the recording backend and check its log and the buffer's contents.
 * The queue is global, so tests that fill it directly reset it around their work.
 */
#include "engine/text_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"

using namespace d3d8;

namespace {

// One bit per pixel, the leftmost in the highest bit: x = 10 is byte 1 of its row, mask 0x20.
bool Pixel(int x, int y) { return I3D_font_image()[y * kI3DFontRowBytes + x / 8] & (0x80 >> (x % 8)); }

TEST(TextFont, WidthsFollowTheGlyphTable) {
  // A width is the plain sum of the glyph widths: H is 5 and i is 3, so the pair measures 8. The
  // one-pixel gaps that drawing puts between characters are not included.
  const struct {
    const char* text;
    int width;
  } cases[] = {{"Hi", 8},           {"I", 1}, {"m", 5}, {"1", 3}, {"|", 1}, {" ", 2}, {"\"", 5},
               {"Hello, Welt", 39}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(E3D_get_text_width(c.text), c.width) << c.text;
  // Characters without a glyph measure as the letter a, high codes included.
  for (int code : {0x01, 0x7F, 0xE4, 0xE9, 0xF6, 0xFC, 0xDF, 0xFF})
    EXPECT_EQ(E3D_get_char_width(char(code)), 4) << code;
  const I3D_glyph& a = I3D_char_glyph('a');
  // Where char is signed, 233 arrives as a negative number, so the lookup must not use it as an
  // index as it stands. Comparing addresses shows that it falls back to the very entry of the
  // letter a.
  EXPECT_EQ(&I3D_char_glyph(char(233)), &a);
  const I3D_glyph& quote = I3D_char_glyph('"');  // glyph 94: the last cell, row 5 column 14
  EXPECT_FLOAT_EQ(quote.left_u, 112.0f / 128);
  EXPECT_FLOAT_EQ(quote.top_v, 60.0f / 128);
  EXPECT_FLOAT_EQ(quote.right_u, 117.0f / 128);
  EXPECT_FLOAT_EQ(quote.bottom_v, 72.0f / 128);
  EXPECT_FLOAT_EQ(quote.height, 12.0f);
}

TEST(TextFont, EveryGlyphHasInkOnlyInsideItsWidth) {
  // Characters in the order of their cells in the image. It has to match the glyph table, or a
  // cell would be measured against another character's width.
  const std::string order =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()`~-_=+[{]}\\|;:',<.>/? \"";
  for (int i = 0; i < kI3DFontGlyphs; ++i) {
    // Cells are 8 by 12 pixels, 16 to a row: glyph 20 starts at x = 32, y = 12.
    const int left = 8 * (i % 16), top = 12 * (i / 16), width = E3D_get_char_width(order[size_t(i)]);
    int ink = 0, outside = 0;
    for (int y = top; y < top + 12; ++y)
      for (int x = left; x < left + 8; ++x) (x < left + width ? ink : outside) += Pixel(x, y);
    EXPECT_EQ(outside, 0) << order[size_t(i)];
    // The space is the one glyph that must have no ink.
    EXPECT_EQ(ink > 0, order[size_t(i)] != ' ') << order[size_t(i)];
  }
  // Six rows of cells end at 6 * 12 = 72; the rest of the image has to stay blank.
  for (int y = 72; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_FALSE(Pixel(x, y));
}

TEST(TextFont, QueueDropsTheStringThatReachesTheLimit) {
  I3D_text_reset();
  // Set back so that the check further down sees the report made by this test.
  gI3DText.out_of_text_reported = 0;
  const std::string big(4095, 'x');
  E3D_print(0, 0, big.c_str(), 1.0f, 0xFFFFFFFF);
  EXPECT_EQ(gI3DText.count, 1);
  E3D_print(0, 0, "y", 1.0f, 0xFFFFFFFF);  // 4095 + 1 reaches 4096
  EXPECT_EQ(gI3DText.count, 1);
  EXPECT_EQ(gI3DText.out_of_text_reported, 1);
  I3D_text_reset();
  // Empty strings use up entries but no characters, so this reaches the limit on strings alone.
  for (int i = 0; i < kI3DTextStrings; ++i) E3D_print(0, 0, "", 1.0f, 0);
  E3D_print(0, 0, "", 1.0f, 0);
  EXPECT_EQ(gI3DText.count, kI3DTextStrings);
  I3D_text_reset();
  E3D_printf(3, 4, "%ld|%s", -7, "ab");
  ASSERT_EQ(gI3DText.count, 1);
  // An entry keeps the start and length of its text in the shared character array, so the string
  // is read by length.
  EXPECT_EQ(std::string(gI3DText.chars + gI3DText.entries[0].first, size_t(gI3DText.entries[0].length)),
            "-7|ab");
  EXPECT_EQ(gI3DText.entries[0].colour, 0x00FFFF00u);
  EXPECT_FLOAT_EQ(gI3DText.entries[0].scale, 1.0f);
  I3D_text_reset();
}

class TextOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
    setup.log->Clear();
  }
  void TearDown() override {
    E3D_exit();
    UseOpenGLBackend();
  }
  // The layout must match the buffer's format 0x144: four floats of position, the colour and one
  // pair, 28 bytes.
  struct Vertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
  };
  std::vector<Vertex> DrawnVertices(int count) {
    BYTE* data = nullptr;
    EXPECT_EQ(I3D_text_vertices()->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
    // Copied while the lock is held, because the pointer must not be used after Unlock.
    std::vector<Vertex> out(reinterpret_cast<Vertex*>(data), reinterpret_cast<Vertex*>(data) + count);
    I3D_text_vertices()->Unlock();
    return out;
  }
  RecordingSetup setup;
};

TEST_F(TextOnDevice, AllTextOfAFrameIsOneDrawAtTheSceneEnd) {
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_print(10, 20, "Hi", 1.0f, 0xFF00FF00);
  E3D_print(100, 50, "x", 2.0f, 0x80FFFFFF);
  EXPECT_EQ(setup.log->Count("DrawIndexedPrimitive"), 0);
  E3D_end_scene();
  EXPECT_EQ(setup.log->Count("DrawIndexedPrimitive"), 1);
  // Three characters make 3 * 4 = 12 vertices and 3 * 2 = 6 triangles, although they come from two
  // strings of different scale and colour.
  EXPECT_TRUE(setup.log->Contains("DrawIndexedPrimitive 4 0 12 0 6"));
  const std::vector<Vertex> v = DrawnVertices(12);
  // H: 5 wide from x - 0.5; i starts 5 + 1 later: a drawn advance of 10 for the pair.
  EXPECT_FLOAT_EQ(v[0].x, 9.5f);
  EXPECT_FLOAT_EQ(v[0].y, 19.5f);
  EXPECT_FLOAT_EQ(v[1].x, 14.5f);
  EXPECT_FLOAT_EQ(v[2].y, 31.5f);
  EXPECT_FLOAT_EQ(v[4].x, 15.5f);
  EXPECT_FLOAT_EQ(v[5].x, 18.5f);
  EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(v[2].u, I3D_char_glyph('H').right_u);
  EXPECT_FLOAT_EQ(v[2].v, I3D_char_glyph('H').bottom_v);
  // At scale 2 a glyph is 24 high and x (5 wide) spans 10.
  EXPECT_FLOAT_EQ(v[9].x - v[8].x, 10.0f);
  EXPECT_FLOAT_EQ(v[10].y - v[9].y, 24.0f);
  // The next scene starts with an empty queue.
  ASSERT_EQ(E3D_start_scene(), S_OK);
  // Cleared after the scene start, so the count covers only what ending an empty scene sends.
  setup.log->Clear();
  E3D_end_scene();
  EXPECT_EQ(setup.log->Count("DrawIndexedPrimitive"), 0);
}

TEST_F(TextOnDevice, FontObjectsFollowTheDevice) {
  // Created with the device objects: a 128 x 128 A1R5G5B5 texture and the two buffers.
  E3D_exit();
  setup.log->Clear();
  ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  E3D_device_properties p{};
  ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
  E3D_device_settings s{};
  s.width = 640, s.height = 480, s.bits = 32;
  ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
  EXPECT_TRUE(setup.log->Contains("CreateTexture 128x128 levels 1 usage 0x0 fmt 25 pool 0"));
  // Room for 4096 characters: four vertices of 28 bytes each make 458752 bytes, and six 2-byte
  // indices each make the 49152 below.
  EXPECT_TRUE(setup.log->Contains("CreateVertexBuffer 458752 usage 0x208 fvf 0x144 pool 0"));
  EXPECT_TRUE(setup.log->Contains("CreateIndexBuffer 49152 usage 0x208 fmt 101 pool 0"));
  ASSERT_NE(I3D_text_vertices(), nullptr);
}

}  // namespace
