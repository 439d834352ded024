/*
 * Runs the life of a Direct3D application: it picks an adapter and device, sizes the back buffer
 * to the window, creates the device and rebuilds it when the size or mode changes. Create leads
 * through enumeration to Initialize3DEnvironment; later changes go through Resize3DEnvironment,
 * which resets the same device. Both fill `present` from the current settings first and call the
 * engine's hooks in pairs, Init with Delete and Restore with Invalidate. The ready flag is off
 * while a reset started here is running and stays off if it fails.
 */
#include "platform/d3d8/framework.h"

#include <SDL.h>

#include <cstdio>

#include "platform/win32/window.h"

namespace d3d8 {

D3DApplication::D3DApplication() = default;

// Virtual calls made here reach only this class's own empty hooks, because the derived part is
// already destroyed. An engine whose overrides must run calls Cleanup3DEnvironment before that;
// the second pass then finds null pointers and releases nothing twice.
D3DApplication::~D3DApplication() { Cleanup3DEnvironment(); }

HRESULT D3DApplication::AdjustWindowForChange() {
  // Our windows need no style change between windowed and full screen: the
  // device draws into the same window either way.
  return S_OK;
}

HRESULT D3DApplication::ConfirmDevice(D3DCAPS8*, DWORD, D3DFORMAT) { return S_OK; }

FrameworkAdapter* D3DApplication::CurrentAdapter() {
  return current_adapter < adapters.size() ? &adapters[current_adapter] : nullptr;
}

// The pointer leads into the `adapters` vectors, so it holds only until BuildDeviceList refills
// them. Null means there is no adapter or the index is past the end.
FrameworkDevice* D3DApplication::CurrentDevice() {
  FrameworkAdapter* a = CurrentAdapter();
  return a && a->current_device < a->devices.size() ? &a->devices[a->current_device] : nullptr;
}

// Each adapter that reports HAL caps and passes ConfirmDevice gets one entry with one device; the
// others are left out. An empty result is an error, so after success index 0 is valid.
HRESULT D3DApplication::BuildDeviceList() {
  adapters.clear();
  for (UINT ai = 0; ai < d3d->GetAdapterCount(); ++ai) {
    FrameworkAdapter adapter;
    d3d->GetAdapterIdentifier(ai, 0, &adapter.identifier);
    d3d->GetAdapterDisplayMode(ai, &adapter.desktop);
    FrameworkDevice dev;
    dev.type = D3DDEVTYPE_HAL;
    if (FAILED(d3d->GetDeviceCaps(ai, D3DDEVTYPE_HAL, &dev.caps))) continue;
    for (UINT m = 0; m < d3d->GetAdapterModeCount(ai); ++m) {
      D3DDISPLAYMODE mode;
      if (SUCCEEDED(d3d->EnumAdapterModes(ai, m, &mode)))
        dev.modes.push_back({mode.Width, mode.Height, mode.Format});
    }
    // Prefer hardware vertex processing; the engine's confirm decides.
    DWORD tries[2] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    bool confirmed = false;
    for (DWORD behaviour : tries) {
      // Hardware processing is offered to ConfirmDevice only if the caps claim it; otherwise the
      // loop goes straight to software.
      if (behaviour == D3DCREATE_HARDWARE_VERTEXPROCESSING &&
          !(dev.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        continue;
      // ConfirmDevice takes a writable pointer, so it gets a fresh copy on each try and cannot
      // alter the caps kept in the list.
      D3DCAPS8 caps = dev.caps;
      if (SUCCEEDED(ConfirmDevice(&caps, behaviour, adapter.desktop.Format))) {
        dev.behaviour = behaviour;
        confirmed = true;
        break;
      }
    }
    if (!confirmed) continue;
    // The first 640x480 mode of whatever format becomes the full-screen choice; without one, mode
    // 0 stays selected.
    dev.current_mode = 0;
    for (UINT m = 0; m < dev.modes.size(); ++m)
      if (dev.modes[m].width == 640 && dev.modes[m].height == 480) {
        dev.current_mode = m;
        break;
      }
    dev.windowed = true;
    adapter.devices.push_back(dev);
    adapters.push_back(adapter);
  }
  if (adapters.empty()) {
    last_error = "No compatible devices found";
    return D3DERR_NOTAVAILABLE;
  }
  current_adapter = 0;
  return S_OK;
}

// Starts from a zeroed structure, so nothing from the previous mode survives into the next
// CreateDevice or Reset.
void D3DApplication::BuildPresentParameters() {
  FrameworkAdapter* a = CurrentAdapter();
  FrameworkDevice* dev = CurrentDevice();
  present = {};
  present.Windowed = windowed ? 1 : 0;
  present.BackBufferCount = 1;
  present.SwapEffect = D3DSWAPEFFECT_DISCARD;
  present.hDeviceWindow = window;
  present.EnableAutoDepthStencil = use_depth_buffer ? 1 : 0;
  // Any stencil request gives D24S8, more than 16 depth bits without stencil gives D24X8, and the
  // rest D16. So 16 and 0 bits give D16, 24 and 0 give D24X8, 16 and 8 give D24S8.
  present.AutoDepthStencilFormat = min_depth_bits > 16 || min_stencil_bits > 0
                                       ? (min_stencil_bits ? D3DFMT_D24S8 : D3DFMT_D24X8)
                                       : D3DFMT_D16;
  present.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  if (windowed) {
    UINT w = UINT(client_bounds.right - client_bounds.left),
         h = UINT(client_bounds.bottom - client_bounds.top);
    // Width and height are replaced together even if only one is zero: client bounds of 0x300 with
    // the default creation size become 400x300. The desktop size is the last resort.
    if (w == 0 || h == 0) w = creation_width, h = creation_height;
    if ((w == 0 || h == 0) && a) w = a->desktop.Width, h = a->desktop.Height;
    present.BackBufferWidth = w;
    present.BackBufferHeight = h;
    present.BackBufferFormat = a ? a->desktop.Format : D3DFMT_X8R8G8B8;
  } else if (dev && dev->current_mode < dev->modes.size()) {
    // Full screen takes size and format from the enumerated mode, not from the window.
    const FrameworkMode& m = dev->modes[dev->current_mode];
    present.BackBufferWidth = m.width;
    present.BackBufferHeight = m.height;
    present.BackBufferFormat = m.format;
  }
}

void D3DApplication::ResizeWindowClient(UINT width, UINT height) {
  if (window && win32::IsWindow(window)) {
    // Keep the top-left corner; the window grows by its frame around the client area.
    RECT wr{};
    win32::GetWindowRect(window, &wr);
    window_style = DWORD(win32::GetWindowLongPtr(window, win32::GWL_STYLE));
    // WS_CAPTION is made of more than one style bit, so the whole mask is compared; a window with
    // just one of them has no caption to add. A 640x480 client then needs a height of 480 plus
    // kCaptionHeight.
    int frame = (window_style & win32::WS_CAPTION) == win32::WS_CAPTION ? win32::kCaptionHeight : 0;
    win32::MoveWindow(window, wr.left, wr.top, int(width), int(height) + frame, 1);
    win32::GetWindowRect(window, &window_bounds);
    win32::GetClientRect(window, &client_bounds);
    return;
  }
  if (sdl_window) {
    SDL_SetWindowSize(sdl_window, int(width), int(height));
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_window, &x, &y);
    window_bounds = {x, y, LONG(x + int(width)), LONG(y + int(height))};
  } else {
    // With no window at all only the recorded rectangles change, which is enough for
    // BuildPresentParameters to pick up the new size.
    window_bounds = {window_bounds.left, window_bounds.top, LONG(window_bounds.left + LONG(width)),
                     LONG(window_bounds.top + LONG(height))};
  }
  client_bounds = {0, 0, LONG(width), LONG(height)};
}

// The window rectangles must be known before Initialize3DEnvironment, which derives the back
// buffer size from them. If a hook or the device fails, `d3d` stays set until Cleanup3DEnvironment
// releases it.
HRESULT D3DApplication::Create(win32::HINSTANCE) {
  d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) {
    last_error = "Direct3D could not be initialised";
    return E_FAIL;
  }
  if (HRESULT hr = BuildDeviceList(); FAILED(hr)) {
    d3d->Release();
    d3d = nullptr;
    return hr;
  }
  sdl_window = WindowForHandle(window);
  if (window && win32::IsWindow(window)) {
    window_style = DWORD(win32::GetWindowLongPtr(window, win32::GWL_STYLE));
    win32::GetWindowRect(window, &window_bounds);
    win32::GetClientRect(window, &client_bounds);
  } else if (sdl_window) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(sdl_window, &x, &y);
    SDL_GetWindowSize(sdl_window, &w, &h);
    window_bounds = {x, y, x + w, y + h};
    client_bounds = {0, 0, w, h};
  } else if (client_bounds.right == 0) {
    UINT w = creation_width ? creation_width : 640, h = creation_height ? creation_height : 480;
    client_bounds = {0, 0, LONG(w), LONG(h)};
    window_bounds = client_bounds;
  }
  if (HRESULT hr = OneTimeSceneInit(); FAILED(hr)) return hr;
  if (HRESULT hr = Initialize3DEnvironment(); FAILED(hr)) return hr;
  // Set last, so a WM_SIZE arriving during start-up does not reset a half-built device.
  set_ready(true);
  return S_OK;
}

HRESULT D3DApplication::Initialize3DEnvironment() {
  FrameworkDevice* dev = CurrentDevice();
  if (!dev || !d3d) return D3DERR_NOTAVAILABLE;
  windowed = dev->windowed;
  BuildPresentParameters();
  if (device) {
    // Re-initialising replaces the device: release the old one first.
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    device->Release();
    device = nullptr;
  }
  HRESULT hr = d3d->CreateDevice(current_adapter, dev->type, window, dev->behaviour, &present, &device);
  if (FAILED(hr)) {
    last_error = "The device could not be created";
    device = nullptr;
    return hr;
  }
  device->GetDeviceCaps(&caps);
  // GetBackBuffer hands out a reference, which must be released once the description is copied.
  IDirect3DSurface8* bb = nullptr;
  if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb))) {
    bb->GetDesc(&back_buffer_desc);
    bb->Release();
  }
  // Failure unwinds in reverse: a failed Restore is invalidated and then deleted, a failed Init
  // only deleted. DeleteDeviceObjects must therefore cope with partly created objects.
  if (SUCCEEDED(hr = InitDeviceObjects())) {
    if (SUCCEEDED(hr = RestoreDeviceObjects())) return S_OK;
    InvalidateDeviceObjects();
  }
  DeleteDeviceObjects();
  device->Release();
  device = nullptr;
  last_error = "The device objects could not be created";
  return hr;
}

// Direct3D 8 refuses a Reset while default-pool resources exist, so the engine drops them in
// InvalidateDeviceObjects first and makes them again in RestoreDeviceObjects. Callers manage the
// ready flag.
HRESULT D3DApplication::Resize3DEnvironment() {
  if (!device) return D3DERR_INVALIDCALL;
  BuildPresentParameters();
  if (HRESULT hr = InvalidateDeviceObjects(); FAILED(hr)) return hr;
  if (HRESULT hr = device->Reset(&present); FAILED(hr)) return hr;
  IDirect3DSurface8* bb = nullptr;
  if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb))) {
    bb->GetDesc(&back_buffer_desc);
    bb->Release();
  }
  return RestoreDeviceObjects();
}

HRESULT D3DApplication::ToggleFullscreen() {
  FrameworkDevice* dev = CurrentDevice();
  if (!dev) return E_FAIL;
  set_ready(false);
  windowed = !windowed;
  dev->windowed = windowed;
  AdjustWindowForChange();
  HRESULT hr = Resize3DEnvironment();
  if (FAILED(hr)) {
    // Go back to the previous mode and reset again. S_OK then means that the device works, not
    // that the mode changed.
    windowed = !windowed;
    dev->windowed = windowed;
    hr = Resize3DEnvironment();
    if (FAILED(hr)) return hr;
  }
  set_ready(true);
  return S_OK;
}

void D3DApplication::Pause(bool pause) {
  pause_count_ += pause ? 1 : -1;
  // Clamping keeps an unmatched resume from cancelling the next pause: resume then pause gives 1,
  // not 0.
  if (pause_count_ < 0) pause_count_ = 0;
}

win32::LRESULT D3DApplication::MsgProc(HWND hwnd, UINT message, win32::WPARAM wparam, win32::LPARAM lparam) {
  switch (message) {
    case win32::WM_SIZE:
      if (wparam == win32::SIZE_MINIMIZED) {
        set_active(false);
      } else {
        set_active(true);
        UINT w = UINT(win32::LOWORD(std::uintptr_t(lparam))), h = UINT(win32::HIWORD(std::uintptr_t(lparam)));
        // Only a real change of size in windowed mode is worth a reset; zero sizes and repeated
        // messages are passed over.
        if (windowed && ready() && w && h &&
            (w != present.BackBufferWidth || h != present.BackBufferHeight)) {
          client_bounds = {0, 0, LONG(w), LONG(h)};
          set_ready(false);
          if (SUCCEEDED(Resize3DEnvironment())) set_ready(true);
        }
      }
      break;
    case win32::WM_ACTIVATE:
      // Headless windows get no size message on show; activation stands in.
      if (win32::LOWORD(wparam) != 0) set_active(true);
      break;
    case win32::WM_ACTIVATEAPP:
      // A windowed application stays active when another one takes the focus; only full screen
      // follows this message.
      if (!windowed) set_active(wparam != 0);
      break;
    case win32::WM_ENTERSIZEMOVE:
      Pause(true);
      break;
    case win32::WM_EXITSIZEMOVE:
      Pause(false);
      break;
    case win32::WM_CLOSE:
      Cleanup3DEnvironment();
      break;
    default:
      break;
  }
  // Handled messages also reach the default procedure, so WM_CLOSE gets there after the device has
  // been torn down.
  return window ? win32::DefWindowProc(hwnd, message, wparam, lparam) : 0;
}

// Can be called repeatedly. The device goes before the Direct3D object, and FinalCleanup runs only
// when there was a Direct3D object to release.
void D3DApplication::Cleanup3DEnvironment() {
  set_active(false);
  set_ready(false);
  if (device) {
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    device->Release();
    device = nullptr;
  }
  if (d3d) {
    d3d->Release();
    d3d = nullptr;
    FinalCleanup();
  }
}

}  // namespace d3d8
