// A message box drawn by the 2D layer on the OpenGL device (offscreen), read
// back from the back buffer.
#include <cstring>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "platform/d3d8/recording.h"
#include "widgets/kit_fixture.h"

using namespace d3d8;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr std::uint32_t kClearColour = 0x00AF0F0F;

std::vector<std::uint32_t> gPixels;
int gFrames = 0;
int gCaptureFrame = 0;

void ReadBackBuffer() {
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
  gPixels.assign(std::size_t(kWidth) * kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(&gPixels[std::size_t(y) * kWidth],
                static_cast<const BYTE*>(lr.pBits) + std::size_t(y) * std::size_t(lr.Pitch),
                std::size_t(kWidth) * 4);
  bb->UnlockRect();
  bb->Release();
}

// The modal frame of the game with only the 2D boxes, as the shell draws it.
int DrawBoxes(int, int clear) {
  PollInput();
  if (E3D_start_scene() == S_OK) {
    E3D_start_objects();
    E3D_set_zbuffer(0);
    if (clear) E3D_clear(kClearColour, 1.0f, 0, 1, 1);
    g2DStuff.Flush2DStuff();
    E3D_end_scene();
  }
  if (++gFrames == gCaptureFrame) ReadBackBuffer();
  E3D_show_frame();
  return 1;
}

std::uint32_t At(int x, int y) { return gPixels[std::size_t(y) * kWidth + std::size_t(x)] & 0xFFFFFFu; }

// Pixels of a rectangle darker than a quarter in every channel: the black text.
int DarkPixels(int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t c = At(x, y);
      n += ((c >> 16) & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
    }
  return n;
}

class WidgetFrame : public WidgetKit {
 protected:
  void SetUp() override {
    WidgetKit::SetUp();
    UseOpenGLBackend();
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
    E3D_device_settings s{};
    s.width = kWidth, s.height = kHeight, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
    E3D_set_view(0, 0, kWidth, kHeight, 1.0f, 10000.0f);
  }
  void TearDown() override {
    E3D_exit();
    WidgetKit::TearDown();
  }
};

TEST_F(WidgetFrame, MessageBoxShowsItsFrameTextsAndButtons) {
  setenv("DROVANE_HEADLESS", "0", 1);
  // "no" is held from the second frame: the third frame shows it pressed.
  Play("frame\n" + Cursor(420, 260) + "button 0 down\nframe 2\nbutton 0 up\nframe\n");
  gFrames = 0;
  gCaptureFrame = 3;
  SetWidgetPump(DrawBoxes);
  const int answer =
      WidgetMessageBox("Save level?", "DEMO1 was changed", "yes", "no", nullptr, kPumpBoxesOnly);
  setenv("DROVANE_HEADLESS", "1", 1);
  EXPECT_EQ(answer, 2);
  ASSERT_EQ(gPixels.size(), std::size_t(kWidth) * kHeight);

  EXPECT_EQ(At(20, 20), kClearColour);    // around the box: the cleared screen
  EXPECT_EQ(At(130, 200), 0xA0A0A0u);     // the frame (120, 190, 400 x 100)
  EXPECT_EQ(At(300, 190), 0xFFFFFFu);     // its lit top edge
  EXPECT_EQ(At(519, 240), 0x000000u);     // its dark right edge
  EXPECT_EQ(At(120, 190), kClearColour);  // corners left out

  // "yes" (154, 250, 132 x 20) raised, "no" (354, 250) pressed.
  EXPECT_EQ(At(160, 255), 0xA0A0A0u);
  EXPECT_EQ(At(200, 250), 0xFFFFFFu);
  EXPECT_EQ(At(200, 269), 0x000000u);
  EXPECT_EQ(At(360, 255), 0x505050u);
  EXPECT_EQ(At(400, 250), 0x000000u);
  EXPECT_EQ(At(400, 269), 0xFFFFFFu);

  // The texts in black: the lines centred on x 320 at y 210 and 230, the
  // captions centred in their buttons; nothing dark beside them.
  EXPECT_GT(DarkPixels(280, 210, 360, 224), 20);
  EXPECT_GT(DarkPixels(270, 230, 370, 244), 20);
  EXPECT_GT(DarkPixels(205, 251, 235, 269), 5);
  EXPECT_GT(DarkPixels(405, 251, 435, 269), 5);
  EXPECT_EQ(DarkPixels(125, 195, 250, 245), 0);
  EXPECT_EQ(DarkPixels(160, 252, 195, 268), 0);
}

}  // namespace
