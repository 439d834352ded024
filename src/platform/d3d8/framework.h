#pragma once
// The sample-framework host: an application object that owns the Direct3D
// object and device, enumerates adapter modes, creates, resets and toggles the
// device, and calls the overridable operations an engine supplies.
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"

struct SDL_Window;

namespace d3d8 {

struct FrameworkMode {
  UINT width, height;
  D3DFORMAT format;
};

struct FrameworkDevice {
  D3DDEVTYPE type = D3DDEVTYPE_HAL;
  D3DCAPS8 caps{};
  std::vector<FrameworkMode> modes;
  UINT current_mode = 0;
  bool windowed = true;
  DWORD behaviour = 0;
  bool can_do_windowed = true;
};

struct FrameworkAdapter {
  D3DADAPTER_IDENTIFIER8 identifier{};
  D3DDISPLAYMODE desktop{};
  std::vector<FrameworkDevice> devices;
  UINT current_device = 0;
};

class D3DApplication {
 public:
  D3DApplication();
  virtual ~D3DApplication();

  // Overridable operations, in the framework's slot order.
  virtual HRESULT AdjustWindowForChange();
  virtual HRESULT ConfirmDevice(D3DCAPS8* caps, DWORD behaviour, D3DFORMAT format);
  virtual HRESULT OneTimeSceneInit() { return S_OK; }
  virtual HRESULT InitDeviceObjects() { return S_OK; }
  virtual HRESULT RestoreDeviceObjects() { return S_OK; }
  virtual HRESULT FrameMove() { return S_OK; }
  virtual HRESULT Render() { return S_OK; }
  virtual HRESULT InvalidateDeviceObjects() { return S_OK; }
  virtual HRESULT DeleteDeviceObjects() { return S_OK; }
  virtual HRESULT FinalCleanup() { return S_OK; }

  // Creates the Direct3D object, enumerates, and brings up the device on the
  // window in `window` (adopted, never created here when given).
  virtual HRESULT Create(win32::HINSTANCE instance);
  virtual HRESULT Initialize3DEnvironment();
  virtual win32::LRESULT MsgProc(HWND window, UINT message, win32::WPARAM wparam, win32::LPARAM lparam);
  virtual void Pause(bool pause);
  HRESULT Resize3DEnvironment();
  HRESULT ToggleFullscreen();
  void Cleanup3DEnvironment();

  FrameworkAdapter* CurrentAdapter();
  FrameworkDevice* CurrentDevice();
  // Makes the window's client area width x height, keeping its top-left corner.
  void ResizeWindowClient(UINT width, UINT height);

  // Settings the engine fills before Create.
  std::string window_title = "D3D8 Application";
  bool use_depth_buffer = false;
  DWORD min_depth_bits = 16;
  DWORD min_stencil_bits = 0;
  UINT creation_width = 400, creation_height = 300;
  bool show_cursor_when_fullscreen = false;
  bool frame_moving = true;

  // State the engine reads.
  HWND window = nullptr;
  SDL_Window* sdl_window = nullptr;  // the window the device draws into, when there is one
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  D3DCAPS8 caps{};
  D3DSURFACE_DESC back_buffer_desc{};
  D3DPRESENT_PARAMETERS present{};
  std::vector<FrameworkAdapter> adapters;
  UINT current_adapter = 0;
  bool windowed = true;
  // Active and device-ready flags; an engine may point them at its own pair.
  std::int32_t own_flags[2] = {0, 0};
  std::int32_t* flags = own_flags;
  bool active() const { return flags[0] != 0; }
  bool ready() const { return flags[1] != 0; }
  void set_active(bool on) { flags[0] = on ? 1 : 0; }
  void set_ready(bool on) { flags[1] = on ? 1 : 0; }
  DWORD window_style = 0;
  RECT window_bounds{};
  RECT client_bounds{};
  std::string last_error;

 private:
  HRESULT BuildDeviceList();
  void BuildPresentParameters();
  int pause_count_ = 0;
};

// The SDL window behind a game window handle, or null.
SDL_Window* WindowForHandle(HWND window);

}  // namespace d3d8
