/*
 * Checks how screenshots are named, converted and written. Name formatting and row conversion are
 * tested on plain strings and buffers, without a device. The fixture tests start the engine on the
 * OpenGL backend, save a picture into a scratch folder and look at the files that result. Saving
 * by pattern uses the global gE3DPictureCounter, which lives on between saves, so those tests set
 * it to 0 first.
 */
#include "engine/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"
#include "fixtures/scratch_folder.h"

using namespace d3d8;

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  // Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty vector,
  // which the size checks then catch.
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Only the last integer conversion takes the number: "a%db%d" with 7 gives "a%db7". Other
// conversions such as %s are copied as text, so they never ask for an argument that isn't there,
// and %% becomes a single percent sign.
TEST(PictureName, OnlyTheLastIntegerConversionIsAFormat) {
  struct Case {
    const char* pattern;
    int number;
    const char* name;
  } cases[] = {
      {"shot%04d.tga", 2, "shot0002.tga"},
      {"rec\\frame_%04d.bmp", 17, "rec\\frame_0017.bmp"},
      {"C:\\50%s off\\frame_%ld", 5, "C:\\50%s off\\frame_5"},
      {"100%%\\f%d", 3, "100%\\f3"},
      {"a%db%d", 7, "a%db7"},
      {"x%i", 9, "x9"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(I3D_format_picture_name(c.pattern, c.number, &out)) << c.pattern;
    EXPECT_EQ(out, c.name);
  }
  std::string out;
  EXPECT_FALSE(I3D_format_picture_name("no number", 1, &out));
  // 250 letters and eight digits make 258 characters, more than a name may have.
  EXPECT_FALSE(I3D_format_picture_name((std::string(250, 'a') + "%08d").c_str(), 1, &out));
  EXPECT_FALSE(I3D_format_picture_name(nullptr, 1, &out));
  // A wide field keeps every digit; one wider than a name is refused.
  ASSERT_TRUE(I3D_format_picture_name("w%040d", 7, &out));
  EXPECT_EQ(out, "w" + std::string(39, '0') + "7");
  EXPECT_FALSE(I3D_format_picture_name("w%0256d", 7, &out));
  // The width has too many digits for an integer type and must be refused, not wrapped to a small
  // one.
  EXPECT_FALSE(I3D_format_picture_name("w%099999999999999999999d", 7, &out));
}

TEST(PictureRows, FormatsConvertToBlueGreenRed) {
  // The bytes 0x10, 0x84 form 0x8410, with red 16, green 32 and blue 16. 16 * 255 / 31 is 131.6
  // and 32 * 255 / 63 is 129.5; both are cut to 131 and 129. In the X1 case the top bit is set and
  // has no effect.
  struct Case {
    D3DFORMAT format;
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
  } cases[] = {
      {D3DFMT_R5G6B5, {0xFF, 0xFF}, {255, 255, 255}}, {D3DFMT_R5G6B5, {0x10, 0x84}, {131, 129, 131}},
      {D3DFMT_X1R5G5B5, {0x1F, 0x80}, {255, 0, 0}},   {D3DFMT_A1R5G5B5, {0x00, 0x7C}, {0, 0, 255}},
      {D3DFMT_X8R8G8B8, {1, 2, 3, 4}, {1, 2, 3}},     {D3DFMT_R8G8B8, {7, 8, 9}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    unsigned char out[3];
    ASSERT_TRUE(I3D_convert_row_bgr(c.format, c.in.data(), 1, out)) << c.format;
    EXPECT_EQ(std::vector<unsigned char>(out, out + 3), c.out) << c.format;
  }
  unsigned char out[3];
  // The source is null, so the format has to be refused before a pixel is read.
  EXPECT_FALSE(I3D_convert_row_bgr(D3DFMT_A2B10G10R10, nullptr, 1, out));
}

class Screenshot : public ::testing::Test {
 protected:
  void TearDown() override {
    E3D_exit();
    UseOpenGLBackend();
  }
  // The engine on the OpenGL backend at 640 x 480 in `bits`.
  void Start(int bits) {
    // The backend is chosen before E3D_init, which starts the engine on it.
    UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings s{};
    s.width = 640, s.height = 480, s.bits = bits, s.fullscreen = bits == 16;
    ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
    E3D_set_view(0, 0, 640, 480, 0.7f, 1e5f);
  }
  fixtures::ScratchFolder folder_{"e3d_shots"};
  const std::filesystem::path& dir = folder_.path();
};

TEST_F(Screenshot, TakesTheFirstFreeNameAndWritesRowsBottomUp) {
  Start(32);
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_clear(0xFF336699, 1.0f, 0, 1, 1);
  E3D_draw_line(0, 0, 0xFFFF0000, 640, 0, 0xFFFF0000);  // the top row
  E3D_end_scene();
  // Numbers 0 and 1 are taken, so the picture becomes number 2 and the counter is left at 3, one
  // past the name used.
  std::ofstream((dir / "s0000.tga").string()) << "x";
  std::ofstream((dir / "s0001.tga").string()) << "x";
  gE3DPictureCounter = 0;
  std::string pattern = (dir / "s%04d.tga").string();
  ASSERT_EQ(E3D_save_screenshot(pattern.c_str()), S_OK);
  EXPECT_EQ(gE3DPictureCounter, 3);
  auto d = ReadFile((dir / "s0002.tga").string());
  ASSERT_EQ(d.size(), 18u + 640 * 480 * 3);
  // Type 2 is an uncompressed true-colour picture. Sizes have the low byte first: 0x80, 2 is 640
  // and 0xE0, 1 is 480, followed by 24 bits per pixel.
  const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 24, 0};
  EXPECT_TRUE(std::equal(header, header + 18, d.begin()));
  auto pixel = [&](int x, int y) {  // screen coordinates, y down
    // Rows are stored from the bottom up: y = 479 starts right after the 18 header bytes, and y =
    // 0 is the last row.
    size_t o = 18 + (size_t(479 - y) * 640 + x) * 3;
    return std::vector<unsigned char>(d.begin() + o, d.begin() + o + 3);
  };
  EXPECT_EQ(pixel(0, 479), (std::vector<unsigned char>{0x99, 0x66, 0x33}));  // the file's first pixel
  EXPECT_EQ(pixel(320, 0), (std::vector<unsigned char>{0, 0, 255}));
  // The clear colour right below the line shows that the rows are not shifted by one.
  EXPECT_EQ(pixel(320, 1), (std::vector<unsigned char>{0x99, 0x66, 0x33}));
}

TEST_F(Screenshot, SixteenBitPixelsExpandByTruncatingDivision) {
  Start(16);
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_clear(0xFF848284, 1.0f, 0, 1, 1);  // 0x8410 in R5G6B5
  E3D_end_scene();
  std::string path = (dir / "p.tga").string();
  ASSERT_EQ(I3D_save_screenshot_as(path.c_str()), S_OK);
  auto d = ReadFile(path);
  ASSERT_EQ(d.size(), 18u + 640 * 480 * 3);
  // Rounding would give 132 and 130 here, so these values tell the two ways of scaling apart.
  EXPECT_EQ(d[18], 131);
  EXPECT_EQ(d[19], 129);
  EXPECT_EQ(d[20], 131);
}

TEST_F(Screenshot, NamesGoThroughThePathResolver) {
  Start(32);
  std::filesystem::create_directories(dir / "Shots");
  // Occupies number 0 in "Shots" while the pattern says "SHOTS". The name is seen as taken only if
  // the search for a free one resolves letter case as well.
  std::ofstream((dir / "Shots" / ("w" + std::string(40, '0') + ".tga")).string()) << "x";
  gE3DPictureCounter = 0;
  // Another letter case, and the drive form with backslashes.
  std::string pattern = (dir / "SHOTS" / "w%040d.tga").string();
  ASSERT_EQ(E3D_save_screenshot(pattern.c_str()), S_OK);
  EXPECT_EQ(gE3DPictureCounter, 2);
  EXPECT_TRUE(std::filesystem::exists(dir / "Shots" / ("w" + std::string(39, '0') + "1.tga")));
  std::string drive = "C:" + (dir / "shots" / "d%d.tga").string();
  std::replace(drive.begin(), drive.end(), '/', '\\');
  ASSERT_EQ(E3D_save_screenshot(drive.c_str()), S_OK);
  // The counter went on from the save before, hence number 2.
  EXPECT_TRUE(std::filesystem::exists(dir / "Shots" / "d2.tga"));
  EXPECT_EQ(E3D_save_screenshot((dir / "w%0300d.tga").string().c_str()), E_FAIL);
}

TEST_F(Screenshot, AFileThatCannotBeCreatedFails) {
  Start(32);
  gE3DPictureCounter = 0;
  std::string pattern = (dir / "missing" / "s%d.tga").string();
  EXPECT_EQ(E3D_save_screenshot(pattern.c_str()), E_FAIL);
  // The counter has moved on although nothing was written: the number is used up before the file
  // is created.
  EXPECT_EQ(gE3DPictureCounter, 1);
}

}  // namespace
