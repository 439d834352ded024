// e3dview: opens the engine (headless under SDL's offscreen driver, or in a
// window), clears, optionally draws a test pattern of lines, and writes a
// screenshot.
//   e3dview [--clear RRGGBB] [--lines] [--size WxH] [--bits 16|32] [--out FILE.tga]
//           [--window [--hold SECONDS]]
//   e3dview SCENE.3di --info [TEXTURE_FOLDER]
//   e3dview SCENE.3di --out FILE.tga [--camera x,y,z --look x,y,z] [--zoom z] [--size WxH] [--stats]
//           [--install DIR]
//   e3dview --text TEXT [--font NAME] [--textures DIR] [--size WxH] [--out FILE.tga]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e3dview/render_scene.h"
#include "e3dview/scene_info.h"
#include "e3dview/text_overlay.h"
#include "engine/e3d.h"
#include "engine/screenshot.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: e3dview [--clear RRGGBB] [--lines] [--size WxH] [--bits 16|32] [--out FILE.tga]\n"
               "               [--window [--hold SECONDS]]\n"
               "       e3dview SCENE.3di --info [TEXTURE_FOLDER]\n"
               "       e3dview SCENE.3di --out FILE.tga [--camera x,y,z --look x,y,z] [--zoom z] [--size WxH]\n"
               "               [--stats] [--install DIR]\n"
               "       e3dview --text TEXT [--font NAME] [--textures DIR] [--size WxH] [--out FILE.tga]\n");
  return 2;
}

win32::LRESULT ViewerProc(win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
  if (m == win32::WM_CLOSE) return 0;  // the hold time ends the viewer
  return E3D_window_proc(w, m, wp, lp);
}

// A visible window of the game's kind for the engine to adopt.
win32::HWND OpenWindow(int width, int height) {
  win32::WNDCLASS wc{};
  wc.lpfnWndProc = ViewerProc;
  wc.lpszClassName = "e3dview";
  win32::RegisterClass(&wc);
  win32::HWND w = win32::CreateWindow("e3dview", "e3dview", win32::WS_CAPTION | win32::WS_MINIMIZEBOX, 0, 0,
                                      width, height, nullptr, nullptr, nullptr, nullptr);
  if (w) win32::ShowWindow(w, win32::SW_SHOW);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--text") == 0) return e3dview_text_overlay(argc, argv);
  if (argc >= 3 && std::strcmp(argv[2], "--info") == 0)
    return e3dview_scene_info(argv[1], argc > 3 ? argv[3] : nullptr, stdout) ? 1 : 0;
  if (argc >= 2 && argv[1][0] != '-') return e3dview_render_scene(argc, argv);
  std::uint32_t clear = 0x000000;
  bool lines = false;
  int width = 640, height = 480, bits = 32;
  const char* out = nullptr;
  bool window = false;
  double hold = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--clear" && more) {
      char* end = nullptr;
      unsigned long v = std::strtoul(argv[++i], &end, 16);
      if (!end || *end || v > 0xFFFFFF) return Usage();
      clear = std::uint32_t(v);
    } else if (a == "--lines") {
      lines = true;
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return Usage();
    } else if (a == "--bits" && more) {
      bits = std::atoi(argv[++i]);
    } else if (a == "--out" && more) {
      out = argv[++i];
    } else if (a == "--window") {
      window = true;
    } else if (a == "--hold" && more) {
      hold = std::atof(argv[++i]);
    } else {
      return Usage();
    }
  }

  win32::HWND hwnd = window ? OpenWindow(width, height) : nullptr;
  if (window && !hwnd) {
    std::fprintf(stderr, "e3dview: no window\n");
    return 1;
  }
  if (E3D_init(nullptr, hwnd) != 0) {
    std::fprintf(stderr, "e3dview: the engine does not start\n");
    return 1;
  }
  E3D_device_properties props{};
  E3D_get_device_properties(&props);
  E3D_device_settings settings{};
  settings.width = width;
  settings.height = height;
  settings.bits = bits;
  // 16-bit back buffers exist only in full screen; headless that is just the size.
  settings.fullscreen = bits == 16;
  if (E3D_set_device_properties(&settings) != 0) {
    std::fprintf(stderr, "e3dview: mode %dx%dx%d is not available\n", width, height, bits);
    E3D_exit();
    return 1;
  }
  E3D_set_view(0, 0, width, height, 0.7f, 100000.0f);
  int status = 0;
  if (E3D_start_scene() == 0) {
    E3D_clear(0xFF000000u | clear, 1.0f, 0, 1, 1);
    if (lines) {
      // A frame around the screen and the two diagonals.
      float w = float(width - 1), h = float(height - 1);
      E3D_draw_line(0, 0, 0xFFFFFFFF, w, 0, 0xFFFFFFFF);
      E3D_draw_line(w, 0, 0xFFFFFFFF, w, h, 0xFFFFFFFF);
      E3D_draw_line(w, h, 0xFFFFFFFF, 0, h, 0xFFFFFFFF);
      E3D_draw_line(0, h, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF);
      E3D_draw_line(0, 0, 0xFFFF0000, w, h, 0xFF0000FF);
      E3D_draw_line(w, 0, 0xFF00FF00, 0, h, 0xFFFFFF00);
    }
    E3D_end_scene();
    E3D_show_frame();
    if (out && I3D_save_screenshot_as(out) != 0) {
      std::fprintf(stderr, "e3dview: %s could not be written\n", out);
      status = 1;
    }
  } else {
    std::fprintf(stderr, "e3dview: the frame could not start\n");
    status = 1;
  }
  // Keep the picture on screen: the back buffer is shown again each pass.
  for (win32::DWORD start = win32::GetTickCount(); hwnd && win32::GetTickCount() - start < hold * 1000;) {
    win32::MSG msg;
    while (win32::PeekMessage(&msg, nullptr, 0, 0, win32::PM_REMOVE)) win32::DispatchMessage(&msg);
    E3D_show_frame();
    win32::Sleep(16);
  }
  E3D_exit();
  if (hwnd) win32::DestroyWindow(hwnd);
  return status;
}
