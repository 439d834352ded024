// The config operations that drive the engine and the game's viewport; kept
// apart so that code which only reads and writes config.ini links without them.
#include "core/crt.h"
#include "core/report.h"
#include "platform/win32/window.h"
#include "base/config.h"
#include "world/game.h"
#include "shell/startup.h"

// The capabilities come first because the settings are chosen from them. gDeviceSettings is
// replaced before the device accepts it.
int Engine_Set_Device_Properties(int width, int height, int bits, int fullScreen, int gfxHardware) {
  LogMessage("Engine_Set_Device_Properties");
  if (win32::FAILED(E3D_get_device_properties(&gDeviceCaps))) return 0;
  gDeviceSettings = ChooseDeviceSettings(gDeviceCaps, width, height, bits, fullScreen, gfxHardware, gConfig);
  return win32::SUCCEEDED(E3D_set_device_properties(&gDeviceSettings)) ? 1 : 0;
}

// Changes one field and submits the whole settings record again.
int Engine_Set_Texture_Detail(int level) {
  gDeviceSettings.texture_detail = level;
  return win32::SUCCEEDED(E3D_set_device_properties(&gDeviceSettings)) ? 1 : 0;
}

int Engine_Change_Resolution(const char* text) {
  // The current settings are the defaults for parts the text leaves out: at 32 bits, "800x600"
  // gives 800x600x32.
  std::int32_t width = gDeviceSettings.width, height = gDeviceSettings.height, bits = gDeviceSettings.bits;
  crt::sscanf(text, "%ldx%ldx%ld", &width, &height, &bits);
  gDeviceSettings.width = width;
  gDeviceSettings.height = height;
  gDeviceSettings.bits = bits;
  if (win32::FAILED(E3D_set_device_properties(&gDeviceSettings))) {
    ErrorDialog("Aufl\xF6sung konnte nicht gesetzt werden");
    return 0;
  }
  // GetClientRect replaces this with the window's real client area; the requested size stands in
  // if the call fails.
  win32::RECT client{0, 0, width, height};
  win32::GetClientRect(gWindow, &client);
  Game.SetViewport(client, 0.7f);
  return 1;
}
