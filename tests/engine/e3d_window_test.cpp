// The engine on the OpenGL backend in the game's own window (headless SDL).
#include <gtest/gtest.h>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/window.h"

using namespace d3d8;

namespace {

// Hands every message on unchanged, so the engine sees activation and size changes of a window it
// did not create.
win32::LRESULT GameProc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
  return E3D_window_proc(w, m, wp, lp);
}

TEST(EngineWindow, DrawsIntoTheGameWindowSizedByTheSettings) {
  UseOpenGLBackend();
  win32::WNDCLASS wc{};
  wc.lpfnWndProc = GameProc;
  wc.lpszClassName = "E3DWindowTest";
  // The class must be registered before CreateWindow can look it up by name.
  win32::RegisterClass(&wc);
  win32::HWND window = win32::CreateWindow("E3DWindowTest", "test", win32::WS_OVERLAPPEDWINDOW, 10, 10, 320,
                                           200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(E3D_init(nullptr, window), 0);
  EXPECT_NE(I3D_host.sdl_window, nullptr);
  // The engine has to attach to the window it was given rather than open one of its own.
  EXPECT_EQ(I3D_host.sdl_window, win32::GetSdlWindow(window));
  E3D_device_properties p{};
  ASSERT_EQ(E3D_get_device_properties(&p), S_OK);
  E3D_device_settings s{};
  s.width = 800, s.height = 600, s.bits = 32;
  ASSERT_EQ(E3D_set_device_properties(&s), S_OK);
  // The requested size applies to the client area: 320 by 200 outside becomes 800 by 600 inside,
  // while the left edge stays at 10.
  win32::RECT client{}, outer{};
  win32::GetClientRect(window, &client);
  win32::GetWindowRect(window, &outer);
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  EXPECT_EQ(outer.left, 10);
  EXPECT_EQ(I3D_host.back_buffer_desc.Width, 800u);
  EXPECT_EQ(I3D_host.back_buffer_desc.Height, 600u);
  ASSERT_EQ(E3D_start_scene(), S_OK);
  E3D_clear(0xFF204060, 1.0f, 0, 1, 1);
  E3D_end_scene();
  E3D_show_frame();
  // The engine goes first because its device still draws into this window.
  E3D_exit();
  win32::DestroyWindow(window);
}

}  // namespace
