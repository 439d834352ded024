// cGame::PumpMessage as the dialogs' modal frame, and the kit emptied by EndGame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/game_state.h"
#include "base/two_d_stuff.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/window.h"
#include "widgets/widget.h"
#include "world/game.h"

namespace {

TEST(ModalFrame, DrawsOnlyTheBoxesAndReportsTheQuit) {
  d3d8::RecordingSetup setup;
  d3d8::UseRecordingBackend(setup);
  ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  E3D_device_properties p{};
  ASSERT_EQ(E3D_get_device_properties(&p), 0);
  E3D_device_settings s{};
  s.width = 640, s.height = 480, s.bits = 32;
  ASSERT_EQ(E3D_set_device_properties(&s), 0);
  I3D_host.set_active(true);
  gScreenWidth = 640, gScreenHeight = 480;

  g2DStuff.AddBox(10, 20, 30, 40, nullptr, 0xFF112233u, 0);
  // Drops the lines logged by device setup, so that only this call's frame is examined.
  setup.log->Clear();
  EXPECT_EQ(Game.PumpMessage(1, 1), 1);
  std::vector<std::string> frame;
  for (const std::string& line : setup.log->lines)
    if (line.rfind("BeginScene", 0) == 0 || line.rfind("EndScene", 0) == 0 || line.rfind("Present", 0) == 0 ||
        line.rfind("Clear", 0) == 0)
      frame.push_back(line);
  // The exact count matters as much as the order: a third clear or a second scene would fail here.
  ASSERT_EQ(frame.size(), 5u);
  EXPECT_EQ(frame[0], "BeginScene");
  EXPECT_EQ(frame[1].rfind("Clear 0 0x3 0x00af0f0f", 0), 0u) << frame[1];  // target and depth
  EXPECT_EQ(frame[2].rfind("Clear 1 0x1 0xff112233", 0), 0u) << frame[2];  // the box
  EXPECT_EQ(frame[3], "EndScene");
  EXPECT_EQ(frame[4], "Present");
  // The frame uses up its boxes. The next call therefore has none to draw, and its count of zero
  // clears also proves that the background was left alone.
  EXPECT_EQ(g2DStuff.boxes.count, 0);

  setup.log->Clear();
  EXPECT_EQ(Game.PumpMessage(1, 0), 1);
  EXPECT_EQ(setup.log->Count("Clear"), 0);  // the last frame stays under the new boxes

  // The quit ends the modal screen and stays for the message loop outside.
  win32::PostQuitMessage(0);
  // The result turns to 0 on a pending quit, yet the message must still be in the queue, or the
  // outer loop would never learn of it.
  EXPECT_EQ(Game.PumpMessage(1, 0), 0);
  win32::MSG message = {};
  ASSERT_NE(win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE), 0);
  EXPECT_EQ(message.message, static_cast<win32::UINT>(win32::WM_QUIT));
  I3D_host.set_active(false);
  E3D_exit();
  // The backend choice is global, so the recording one, tied to this test's local setup, is
  // replaced before later tests run.
  d3d8::UseOpenGLBackend();
}

TEST(ModalFrame, EndingAGameEmptiesTheWidgetKit) {
  cWidget window{};
  cWidget::Frame(&window, 0, 0, 100, 100, nullptr);
  // Focus points at a local widget, so EndGame has to reset this pointer as well as the count, or
  // it would dangle after the test.
  gWidgetFocus = &window;
  Game.EndGame();
  EXPECT_EQ(gWidgets.count, 0);
  EXPECT_EQ(gWidgetFocus, nullptr);
}

}  // namespace
