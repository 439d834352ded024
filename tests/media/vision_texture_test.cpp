// VIS textures of the picture types load through the engine once the codec
// has installed its decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/texture_slots.h"
#include "engine/vis_decoder.h"
#include "fixtures/scratch_folder.h"
#include "media/media_services.h"
#include "platform/d3d8/recording.h"
#include "writers/write_dds.h"
#include "writers/write_vis.h"
#include "writers/write_vision.h"

using namespace d3d8;

namespace {

// Brings the engine up on a recording Direct3D backend, so a texture can be loaded and read back
// without a display.
class VisionTextures : public testing::Test {
 protected:
  // The backend must be chosen before E3D_init, which starts the engine on it.
  void SetUp() override {
    setup_.log = std::make_shared<CallLog>();
    UseRecordingBackend(setup_);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  }
  // Undoes the process-wide state, the decoder first, so that other tests find no decoder
  // installed and the usual backend in place.
  void TearDown() override {
    I3D_set_vis_decoder(nullptr);
    E3D_exit();
    UseOpenGLBackend();
  }
  // Reads one level back as 16-bit pixels. Rows are copied singly because a locked surface's pitch
  // may be larger than its width in bytes.
  std::vector<uint16_t> Level(IDirect3DBaseTexture8* base, UINT level) {
    auto* t = static_cast<IDirect3DTexture8*>(base);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), S_OK);
    std::vector<uint16_t> px(size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(px.data() + size_t(y) * desc.Width, static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                  desc.Width * 2);
    t->UnlockRect(level);
    return px;
  }

  RecordingSetup setup_;
  // Must stay declared before dir_, whose initialiser asks this member for its path.
  fixtures::ScratchFolder folder_{"vision_textures"};
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(VisionTextures, PictureLevelsDecodeIntoTheTexture) {
  writers::Image top = writers::gradient_image(32, 32, 0xFF2040E0, 0xFFE0C020);
  writers::Image half = writers::half_image(top);
  std::vector<uint8_t> file =
      writers::write_vis_levels('I', 32, 32, {writers::write_vision(top), writers::write_vision(half)});
  std::string path = (dir_ / "pic.vis").string();
  ASSERT_TRUE(writers::write_file_atomic(path, file));

  // The engine starts without a decoder, and only the install call provides one; this also shows
  // that earlier tests cleaned up.
  ASSERT_EQ(I3D_get_vis_decoder(), nullptr);
  InstallVisionDecoder();
  ASSERT_NE(I3D_get_vis_decoder(), nullptr);
  E3D_texture_slot slot;
  ASSERT_EQ(E3D_load_texture(path.c_str(), &slot), 0);
  EXPECT_EQ(slot.width, 32);
  EXPECT_EQ(slot.bits, 16);
  ASSERT_EQ(slot.texture->GetLevelCount(), DWORD(2));
  for (UINT level = 0; level < 2; ++level) {
    const writers::Image& image = level == 0 ? top : half;
    std::vector<uint16_t> px = Level(slot.texture, level);
    int worst = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        uint32_t c = image.at(x, y);
        uint16_t p = px[size_t(y) * image.width + x];
        // Expands the 5- and 6-bit channels back to 0..255 before comparing: a red of 16 becomes
        // 16 * 255 / 31 = 131.
        worst = std::max({worst, std::abs(int(p >> 11) * 255 / 31 - int((c >> 16) & 0xFF)),
                          std::abs(int((p >> 5) & 63) * 255 / 63 - int((c >> 8) & 0xFF)),
                          std::abs(int(p & 31) * 255 / 31 - int(c & 0xFF))});
      }
    // 5-bit truncation plus the chroma squares of a steep colour ramp.
    EXPECT_LE(worst, 20) << level;
  }
  // The test took the texture from the loader and releases it itself, so the engine's count of
  // live textures is lowered by hand to match.
  slot.texture->Release();
  --gE3D.live_textures;
}

// The seam's answers: the picture's size, or a negative value for anything
// the loader must refuse; its destination is the whole macroblocks only.
TEST(VisionSeam, DecodesIntoTheMacroblockAreaOrRefuses) {
  InstallVisionDecoder();
  const I3D_vis_decoder* decoder = I3D_get_vis_decoder();
  ASSERT_NE(decoder, nullptr);
  // The seam decodes in the mode set here, so this has to come before the first picture.
  ASSERT_EQ(decoder->init_vision(kVisionOutputRgb565), 0);
  std::vector<uint8_t> good = writers::write_vision(writers::solid_image(20, 8, 0xFF808080));
  std::vector<uint8_t> wrong = good, interlaced = good;
  wrong[0] = 'X';
  interlaced[13] = 0x2;  // one field, every other line: twice the room
  // A 20 x 8 picture covers 32 x 16 pixels in whole macroblocks, which is exactly this buffer. The
  // call takes no buffer size, only the row length, so the caller must provide that area.
  std::vector<uint16_t> rows(32 * 16, 0xABCD);
  EXPECT_EQ(decoder->decode_picture(good.data(), good.size(), rows.data(), 32), int(good.size()));
  // The last pixel lies well outside the visible 20 x 8 but inside the last macroblock, so it is
  // written too. 0x7BEF is mid grey: 15, 31 and 15 in the three channels.
  EXPECT_EQ(rows[32 * 16 - 1], 0x7BEF);
  EXPECT_LT(decoder->decode_picture(wrong.data(), wrong.size(), rows.data(), 32), 0);
  EXPECT_LT(decoder->decode_picture(interlaced.data(), interlaced.size(), rows.data(), 32), 0);
  // Two bytes short means that the last word of the stream is gone, which must be refused rather
  // than reported as a partial picture.
  EXPECT_LT(decoder->decode_picture(good.data(), good.size() - 2, rows.data(), 32), 0);
  EXPECT_LT(decoder->decode_picture(good.data(), good.size(), rows.data(), 16),
            0);  // narrower than the picture
  // This test has no fixture to clean up after it, and PictureLevelsDecodeIntoTheTexture expects
  // to start without a decoder.
  I3D_set_vis_decoder(nullptr);
}

}  // namespace
