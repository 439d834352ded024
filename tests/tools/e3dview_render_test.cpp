// e3dview draws a scene written by the 3DI writer into a TGA file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"
#include "writers/write_library.h"

namespace {

namespace fs = std::filesystem;

struct Tga {
  int width = 0, height = 0;
  std::vector<unsigned char> bgr;  // rows top first
  // Packs the stored blue, green, red bytes into 0xRRGGBB. There is no range check, so x and y
  // have to lie inside the picture.
  unsigned Pixel(int x, int y) const {
    const unsigned char* p = &bgr[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return unsigned(p[2]) << 16 | unsigned(p[1]) << 8 | p[0];
  }
};

// Accepts uncompressed 24-bit TGA data only. Rows begin after the 18-byte header plus the ID field
// whose length is in d[0], and bit 0x20 of d[17] tells whether the top row comes first. A file
// shorter than its stated size returns false with width and height already set.
bool ReadTga(const fs::path& path, Tga* out) {
  std::ifstream f(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (d.size() < 18 || d[2] != 2 || d[16] != 24) return false;
  out->width = d[12] | d[13] << 8, out->height = d[14] | d[15] << 8;
  const size_t start = 18 + d[0], row = size_t(out->width) * 3;
  if (d.size() < start + row * size_t(out->height)) return false;
  out->bgr.resize(row * size_t(out->height));
  const bool top_first = d[17] & 0x20;
  for (int y = 0; y < out->height; ++y) {
    const size_t from = start + row * size_t(top_first ? y : out->height - 1 - y);
    std::copy(d.begin() + long(from), d.begin() + long(from + row), out->bgr.begin() + long(row * size_t(y)));
  }
  return true;
}

class E3dviewRender : public ::testing::Test {
 protected:
  // Runs the viewer through the shell and waits for it to end. Standard output is collected and
  // standard error dropped. The result is the raw status from pclose: zero means a clean exit, and
  // other values are not plain exit codes.
  int Run(const std::string& args, std::string* output = nullptr) {
    FILE* p = popen((std::string(E3DVIEW_PATH) + " " + args + " 2>/dev/null").c_str(), "r");
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    if (output) *output = text;
    return pclose(p);
  }
  fixtures::ScratchFolder scratch_{"drovane_e3dview"};
  // Initialised from scratch_, so it has to stay declared after it.
  const fs::path root_ = scratch_.path();
};

TEST_F(E3dviewRender, AGreenTexturedQuadFillsTheMiddleOfTheFrame) {
  // A quad of 2 x 2 m at its node centre (0, 0, 5000), its triangles counter-clockwise on screen.
  writers::Scene3di s;
  s.textures = {"Green"};
  writers::Scene3diMaterial m;
  m.name = "GREEN_MAT";
  m.flags = 0x20;
  // Index into s.textures, where 0 is Green.
  m.stage_textures[0] = 0;
  m.stage_flags[0] = 1;
  s.materials = {m};
  int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1000), {0, 1, 2, 0, 2, 3}, 0);
  // The vertices are relative to the node centre, so this puts the quad 5000 units in front of a
  // camera at the origin.
  s.nodes[leaf].centre[2] = 5000;
  s.objects = {{"Quad", leaf}};
  ASSERT_TRUE(writers::write_file_atomic((root_ / "quad.3di").string(), writers::write_3di(s)));
  // The scene says Green and the file is GREEN.DDS, so the lookup has to cope with the difference
  // in case.
  ASSERT_TRUE(writers::write_file_atomic(
      (root_ / "GREEN.DDS").string(),
      writers::write_dds(writers::solid_image(16, 16, 0xFF00FF00), writers::Dxt::dxt1, 3)));

  const fs::path out = root_ / "frame.tga";
  std::string stats;
  ASSERT_EQ(Run("'" + (root_ / "quad.3di").string() + "' --out '" + out.string() +
                    "' --camera 0,0,0 --look 0,0,1 --zoom 1 --stats",
                &stats),
            0);
  // The newline in the pattern keeps a count such as 10 from passing as 1.
  EXPECT_NE(stats.find("objects 1\n"), std::string::npos) << stats;
  EXPECT_NE(stats.find("polygons 2\n"), std::string::npos) << stats;
  Tga tga;
  ASSERT_TRUE(ReadTga(out, &tga));
  ASSERT_EQ(tga.width, 640);
  ASSERT_EQ(tga.height, 480);
  // The quad covers 256 x 256 pixels around the middle: green there, the clear colour at the corner.
  EXPECT_EQ(tga.Pixel(320, 240) & 0xFFFFFF, 0x00FF00u);
  // The quad reaches 128 pixels from the middle, so a point 120 away is still inside: x 440 is
  // below 448, and y 120 is above 112.
  EXPECT_EQ(tga.Pixel(320 + 120, 240 - 120) & 0x00FF00, 0x00FF00u);
  EXPECT_NE(tga.Pixel(5, 5) & 0xFFFFFF, 0x00FF00u);

  // Without a camera the whole scene is framed from in front.
  ASSERT_EQ(Run("'" + (root_ / "quad.3di").string() + "' --out '" + out.string() + "'"), 0);
  ASSERT_TRUE(ReadTga(out, &tga));
  EXPECT_EQ(tga.Pixel(320, 240) & 0x00FF00, 0x00FF00u);
}

// The viewer gets no texture folder, so it has to find Lib.ini from the scene's own path, two
// levels below the install folder, and then take Textures\Green.DDS out of the archive named
// there.
TEST_F(E3dviewRender, TexturesComeFromTheSceneInstallFoldersLibrariesWhereverItStarts) {
  // The texture is only in the install folder's archive; the viewer starts elsewhere.
  writers::Scene3di s;
  s.textures = {"Green"};
  writers::Scene3diMaterial m;
  m.name = "GREEN_MAT";
  m.flags = 0x20;
  m.stage_textures[0] = 0;
  m.stage_flags[0] = 1;
  s.materials = {m};
  int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1000), {0, 1, 2, 0, 2, 3}, 0);
  s.nodes[leaf].centre[2] = 5000;
  s.objects = {{"Quad", leaf}};
  const fs::path install = root_ / "install";
  fs::create_directories(install / "Data" / "Levels");
  ASSERT_TRUE(writers::write_file_atomic((install / "Data" / "Levels" / "quad.3di").string(), writers::write_3di(s)));
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // viewer reads it.
  std::ofstream(install / "Lib.ini") << "[PATHS]\r\nLibrary=Data\\Textures.lib\r\n";
  ASSERT_TRUE(writers::WriteLibrary(
      (install / "Data" / "Textures.lib").string(),
      {{"Textures\\Green.DDS", writers::write_dds(writers::solid_image(16, 16, 0xFF00FF00), writers::Dxt::dxt1, 3)}},
      writers::LibraryPacking::kStored));

  const fs::path out = root_ / "frame.tga";
  ASSERT_EQ(Run("'" + (install / "Data" / "Levels" / "quad.3di").string() + "' --out '" + out.string() +
                "' --camera 0,0,0 --look 0,0,1 --size 800x600"),
            0);
  Tga tga;
  ASSERT_TRUE(ReadTga(out, &tga));
  ASSERT_EQ(tga.width, 800);
  ASSERT_EQ(tga.height, 600);
  EXPECT_EQ(tga.Pixel(400, 300) & 0xFFFFFF, 0x00FF00u);
}

// Four ways to fail: a scene that does not exist, a camera with two numbers instead of three, no
// output file, and a size that is not WIDTHxHEIGHT in decimal.
TEST_F(E3dviewRender, BadArgumentsAndMissingScenesFail) {
  EXPECT_NE(Run("'" + (root_ / "none.3di").string() + "' --out '" + (root_ / "x.tga").string() + "'"), 0);
  EXPECT_NE(Run("scene.3di --out x.tga --camera 1,2"), 0);
  EXPECT_NE(Run("scene.3di"), 0);
  EXPECT_NE(Run("scene.3di --out x.tga --size 0x10"), 0);
  // Belongs to the first run, the only one that names this path: a failed load leaves no picture
  // behind.
  EXPECT_FALSE(fs::exists(root_ / "x.tga"));
}

}  // namespace
