/*
 * Reads keyboard, mouse and joysticks through DirectInput and turns their raw state into global
 * counters, in which 1 marks a fresh press. InitDirectInput creates the devices, but PollInput
 * does nothing until AcquireInput has set gInputActive. Each poll first enumerates the joysticks
 * again if a controller came or went, then rewrites the counters from the devices. The mapper
 * reads those counters by action, and the confirm and menu queries at the end combine both, so
 * they are meant to follow a poll.
 */
#include "base/input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/dinput8/dinput8.h"
#include "platform/win32/messagebox.h"
#include "base/mapper.h"

using namespace dinput8;

// Entry i names KeyIndex i, so the order must follow the enum. Names stay upper case because
// FindKeyIndex folds only the text it is given.
const char* const gKeyNames[kKeyCount] = {
    "KEY_A", "KEY_B", "KEY_C", "KEY_D", "KEY_E", "KEY_F", "KEY_G", "KEY_H", "KEY_I", "KEY_J", "KEY_K",
    "KEY_L", "KEY_M", "KEY_N", "KEY_O", "KEY_P", "KEY_Q", "KEY_R", "KEY_S", "KEY_T", "KEY_U", "KEY_V",
    "KEY_W", "KEY_X", "KEY_Y", "KEY_Z", "KEY_SZ", "KEY_AE", "KEY_OE", "KEY_UE", "KEY_0", "KEY_1",
    "KEY_2", "KEY_3", "KEY_4", "KEY_5", "KEY_6", "KEY_7", "KEY_8", "KEY_9", "KEY_SPACE", "KEY_BACK",
    "KEY_TAB", "KEY_UP", "KEY_DOWN", "KEY_RIGHT", "KEY_LEFT", "KEY_ENTER", "KEY_ESC", "KEY_F1",
    "KEY_F2", "KEY_F3", "KEY_F4", "KEY_F5", "KEY_F6", "KEY_F7", "KEY_F8", "KEY_F9", "KEY_F10",
    "KEY_F11", "KEY_F12", "KEY_COMMA", "KEY_PERIOD", "KEY_RSHIFT", "KEY_LSHIFT", "KEY_RCTRL",
    "KEY_LCTRL", "KEY_NUMADD", "KEY_NUMSUB", "KEY_PGUP", "KEY_PGDOWN", "KEY_DEL", "KEY_HOME",
    "KEY_END", "KEY_NUMMUL", "KEY_NUMDIV", "KEY_MINUS", "KEY_PLUS", "KEY_NUM0", "KEY_NUM1",
    "KEY_NUM2", "KEY_NUM3", "KEY_NUM4", "KEY_NUM5", "KEY_NUM6", "KEY_NUM7", "KEY_NUM8", "KEY_NUM9",
    "KEY_NUMENTER", "KEY_LESS", "KEY_RALT", "KEY_LALT",
};

// Parallel to gKeyNames: entry i is the position of KeyIndex i in the 256-byte keyboard state that
// PollKeyboard reads.
const std::uint8_t gKeyCodes[kKeyCount] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19,
    0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x2C, 0x15, 0x0C, 0x28, 0x27, 0x1A, 0x0B, 0x02,
    0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x39, 0x0E, 0x0F, 0xC8, 0xD0, 0xCD, 0xCB, 0x1C,
    0x01, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x33, 0x34, 0x36,
    0x2A, 0x9D, 0x1D, 0x4E, 0x4A, 0xC9, 0xD1, 0xD3, 0xC7, 0xCF, 0x37, 0xB5, 0x35, 0x1B, 0x52, 0x4F,
    0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x9C, 0x56, 0xB8, 0x38,
};

std::int32_t gKeyFrames[kKeyCount];
std::int32_t gPlainKeyFrames[kKeyCount];
std::int32_t gCtrlKeyFrames[kKeyCount];
std::int32_t gCtrlAltKeyFrames[kKeyCount];

std::int32_t gMouseX, gMouseY;
std::int32_t gMouseDX, gMouseDY, gMouseDWheel;
std::int32_t gMouseWheel;
std::int32_t gMouseButtons[8];
std::int32_t gMouseAxisX, gMouseAxisY;
// Running sums behind the two virtual axes, carried from poll to poll by VirtualAxis.
std::int32_t gMouseAccuX, gMouseAccuY;
std::int32_t gMouseDeadZone = 25;
std::int32_t gMouseSensitivity = 200;

JoystickRecord JoystickState[kMaxJoysticks];
std::int32_t gJoystickCount;
std::int32_t gInputActive;
std::int32_t gInputFullScreen;

namespace {

std::unique_ptr<IDirectInput8> gDirectInput;
std::unique_ptr<IDirectInputDevice8> gKeyboard;
std::unique_ptr<IDirectInputDevice8> gMouse;
std::unique_ptr<IDirectInputDevice8> gJoysticks[kMaxJoysticks];
GUID gJoystickGuids[kMaxJoysticks];
win32::HWND gInputWindow;
// The change count PollInput last acted on; a different count makes it enumerate the joysticks
// again.
std::uint32_t gDeviceChanges;

void ErrorBoxFehler(const char* text) {
  win32::MessageBox(gInputWindow, text, "FEHLER", win32::MB_OK | win32::MB_ICONERROR);
}

// Both modes are foreground only, so the mouse is lost when the window goes to the back and
// PollMouse has to acquire it again.
DWORD MouseCooperativeLevel() {
  return gInputFullScreen ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND) : (DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
}

// Counters of one byte stop at 255 rather than wrapping back to "pressed".
void CountHeld(std::uint8_t& counter, bool down) {
  if (!down) counter = 0;
  else if (counter < 255) ++counter;
}

// Clears what a poll measures and keeps counts, axis kinds, dead zones and saturation. A POV angle
// rests at -1, since 0 means pushed up.
void ClearJoystickRecord(JoystickRecord& r) {
  std::memset(r.buttons, 0, sizeof r.buttons);
  for (JoystickPov& p : r.povs) p = {-1, 0, 0, 0, 0};
  for (JoystickAxis& a : r.axes) a.value = 0;
}

// The kind of a main axis doubles as the index into byKind in PollJoysticks. Whatever is not
// recognised here is read as a slider.
std::int32_t AxisKindFor(const GUID& g) {
  if (g == GUID_XAxis) return AXIS_X;
  if (g == GUID_YAxis) return AXIS_Y;
  if (g == GUID_ZAxis) return AXIS_Z;
  if (g == GUID_RxAxis) return AXIS_RX;
  if (g == GUID_RyAxis) return AXIS_RY;
  if (g == GUID_RzAxis) return AXIS_RZ;
  return AXIS_SLIDER;
}

// Travels through the enumeration's void pointer. The position counts the axes already visited,
// which pairs each device axis with its record.
struct AxisContext {
  int joystick;
  int position;
};

// Appends one axis to the record for each axis object, in enumeration order. The range is set on
// the device, so polled values arrive as -1000..1000 and need no scaling later.
BOOL EnumJoystickAxesCallback(const DIDEVICEOBJECTINSTANCE* object, void* context) {
  auto* ctx = static_cast<AxisContext*>(context);
  JoystickRecord& r = JoystickState[ctx->joystick];
  if (r.axisCount >= kMaxJoystickAxes) return DIENUM_STOP;
  DIPROPRANGE range{};
  // DIPH_BYID with the object's own type addresses this one axis, not the whole device.
  range.diph = {sizeof range, sizeof(DIPROPHEADER), object->dwType, DIPH_BYID};
  range.lMin = -1000;
  range.lMax = 1000;
  if (FAILED(gJoysticks[ctx->joystick]->SetProperty(DIPROP_RANGE, &range.diph))) return DIENUM_STOP;
  // Defaults in 1/10000 of the range: the axis reads as centred within 20 % of its travel and as
  // fully deflected from 60 %.
  r.axes[r.axisCount++] = {0, AxisKindFor(object->guidType), 2000, 6000};
  return DIENUM_CONTINUE;
}

// Matches axes to records by position alone, so it relies on the enumeration giving the same order
// as it did for EnumJoystickAxesCallback.
BOOL SetJoystickAxisCallback(const DIDEVICEOBJECTINSTANCE* object, void* context) {
  auto* ctx = static_cast<AxisContext*>(context);
  JoystickRecord& r = JoystickState[ctx->joystick];
  if (ctx->position >= r.axisCount) return DIENUM_STOP;
  const JoystickAxis& a = r.axes[ctx->position++];
  DIPROPDWORD p{};
  p.diph = {sizeof p, sizeof(DIPROPHEADER), object->dwType, DIPH_BYID};
  p.dwData = static_cast<DWORD>(a.deadZone);
  if (FAILED(gJoysticks[ctx->joystick]->SetProperty(DIPROP_DEADZONE, &p.diph))) return DIENUM_STOP;
  p.dwData = static_cast<DWORD>(a.saturation);
  if (FAILED(gJoysticks[ctx->joystick]->SetProperty(DIPROP_SATURATION, &p.diph))) return DIENUM_STOP;
  return DIENUM_CONTINUE;
}

// A device that cannot be created takes no slot, so the joysticks in use stay packed from 0. The
// GUID kept beside each one lets RefreshJoysticks recognise it later.
BOOL EnumJoysticksCallback(const DIDEVICEINSTANCE* instance, void*) {
  if (gJoystickCount >= kMaxJoysticks) return DIENUM_STOP;
  if (FAILED(gDirectInput->CreateDevice(instance->guidInstance, &gJoysticks[gJoystickCount])))
    return DIENUM_CONTINUE;
  gJoystickGuids[gJoystickCount++] = instance->guidInstance;
  return gJoystickCount < kMaxJoysticks ? DIENUM_CONTINUE : DIENUM_STOP;
}

// Fails only with the device's own text; the caller shows it.
const char* SetUpJoystick(int j, win32::HWND window) {
  IDirectInputDevice8& dev = *gJoysticks[j];
  JoystickRecord& r = JoystickState[j];
  // DirectInput needs the data format before a device can be acquired, and this one fixes the
  // DIJOYSTATE2 layout that PollJoysticks reads.
  if (FAILED(dev.SetDataFormat(&c_dfDIJoystick2))) return "Joystick DirectInput SetDataFormat";
  if (FAILED(dev.SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND)))
    return "Joystick DirectInput SetCooperativeLevel";
  DIDEVCAPS caps{};
  // DirectInput checks the size field, so it must be filled in before the call; the same holds for
  // the device info below.
  caps.dwSize = sizeof caps;
  if (FAILED(dev.GetCapabilities(&caps))) return "Joystick DirectInput GetCapabilities";
  DIDEVICEINSTANCE info{};
  info.dwSize = sizeof info;
  if (FAILED(dev.GetDeviceInfo(&info))) return "Joystick DirectInput GetDeviceInfo";
  std::snprintf(r.productName, sizeof r.productName, "%s", info.tszProductName);
  // Cut to the record's arrays: the poll loops run up to these counts, and a larger number from
  // the device would index past the end.
  r.povCount = static_cast<std::int32_t>(std::min<DWORD>(caps.dwPOVs, kMaxJoystickPovs));
  r.buttonCount = static_cast<std::int32_t>(std::min<DWORD>(caps.dwButtons, kMaxJoystickButtons));
  // The callback appends at axisCount, so it has to start from 0.
  r.axisCount = 0;
  AxisContext ctx{j, 0};
  if (FAILED(dev.EnumObjects(EnumJoystickAxesCallback, &ctx, DIDFT_AXIS))) return "Joystick DirectInput EnumObjects";
  ApplyJoystickAxisSettings(j);  // reports its own failure, which does not stop the set-up
  return nullptr;
}

void ReleaseJoysticks() {
  for (auto& j : gJoysticks) j.reset();
  gJoystickCount = 0;
}

// A controller came or went: enumerate again. Dead zone and saturation
// belong to the joystick slot (config.ini names them by slot), so they stay;
// a controller still in its slot keeps its counters, so a held button does
// not read as pressed again.
void RefreshJoysticks() {
  JoystickRecord saved[kMaxJoysticks];
  GUID savedGuids[kMaxJoysticks];
  int savedCount = gJoystickCount;
  // Copies must be taken before InitJoysticks, which resets the records and overwrites the GUIDs.
  std::memcpy(saved, JoystickState, sizeof saved);
  std::memcpy(savedGuids, gJoystickGuids, sizeof savedGuids);
  InitJoysticks(gInputWindow);
  for (int j = 0; j < kMaxJoysticks; ++j) {
    JoystickRecord& r = JoystickState[j];
    // Covers every slot and axis, used or not, so settings read for a joystick that is not
    // attached wait there until it is.
    for (int a = 0; a < kMaxJoystickAxes; ++a) {
      r.axes[a].deadZone = saved[j].axes[a].deadZone;
      r.axes[a].saturation = saved[j].axes[a].saturation;
    }
    // Both counts are checked because a GUID beyond its count is a leftover. A controller that
    // moves from slot 1 to slot 0 starts with cleared counters.
    if (j < savedCount && j < gJoystickCount && gJoystickGuids[j] == savedGuids[j]) {
      std::memcpy(r.buttons, saved[j].buttons, sizeof r.buttons);
      std::memcpy(r.povs, saved[j].povs, sizeof r.povs);
    }
  }
  for (int j = 0; j < gJoystickCount; ++j) {
    // InitJoysticks gave the devices the default dead zone and saturation, so the restored values
    // have to be sent again. The devices are also new and start out unacquired.
    ApplyJoystickAxisSettings(j);
    if (gInputActive) gJoysticks[j]->Acquire();
  }
}

void PollKeyboard() {
  BYTE keys[256];
  HRESULT hr = gKeyboard->GetDeviceState(sizeof keys, keys);
  if (FAILED(hr)) {
    // Also when never acquired: activation may have come before the focus did.
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) gKeyboard->Acquire();
    // A failed read leaves the counters as the previous poll set them.
    return;
  }
  // The high bit marks a key that is down. A key held for three polls reads 1, 2, 3 and then 0; a
  // press marked as consumed with 2 goes on to 3 and cannot read as 1 again before its release.
  for (int i = 0; i < kKeyCount; ++i) gKeyFrames[i] = (keys[gKeyCodes[i]] & 0x80) ? gKeyFrames[i] + 1 : 0;
  bool ctrl = gKeyFrames[KEY_LCTRL] || gKeyFrames[KEY_RCTRL];
  bool alt = gKeyFrames[KEY_LALT] || gKeyFrames[KEY_RALT];
  for (int i = 0; i < kKeyCount; ++i) {
    // The views copy the count instead of keeping their own. A key at 5 when Ctrl goes down
    // appears in the Ctrl view as 6, not as a new press. With Alt alone, all three views are 0.
    gPlainKeyFrames[i] = (!ctrl && !alt) ? gKeyFrames[i] : 0;
    gCtrlKeyFrames[i] = (ctrl && !alt) ? gKeyFrames[i] : 0;
    gCtrlAltKeyFrames[i] = (ctrl && alt) ? gKeyFrames[i] : 0;
  }
}

// The accumulator decays by 2 % per still poll in integer steps, so it
// reaches 0; the result leaves out a dead zone around the centre.
std::int32_t VirtualAxis(std::int32_t& accu, std::int32_t delta) {
  constexpr std::int64_t kAccuLimit = 100000000;  // far past full deflection; keeps the sums in range
  std::int64_t a = std::clamp<std::int64_t>(std::int64_t(accu) + delta, -kAccuLimit, kAccuLimit);
  // Only slow movement decays. Integer division cuts towards zero, so 40 becomes 39 and both 1 and
  // -1 become 0.
  if (delta > -10 && delta < 10) a = a * 98 / 100;
  accu = static_cast<std::int32_t>(a);
  std::int64_t dz = gMouseDeadZone;
  // The limit includes the dead zone, so that taking it off below leaves exactly 1000 at most.
  // With sensitivity 200 and dead zone 25, a sum of 100 gives 200 and returns 175; a sum of 513
  // gives 1026, is cut to 1025 and returns 1000.
  std::int64_t v = std::clamp<std::int64_t>(a * gMouseSensitivity / 100, -(1000 + dz), 1000 + dz);
  if (v > -dz && v < dz) return 0;
  return static_cast<std::int32_t>(v > 0 ? v - dz : v + dz);
}

// Totals of deltas that a device or a script may keep sending for ever stop
// at the ends of their range.
std::int32_t SaturatedSum(std::int32_t total, std::int32_t delta) {
  // The sum is formed in 64 bits, because signed overflow in 32 bits would be undefined before the
  // clamp could act.
  return std::int32_t(std::clamp<std::int64_t>(std::int64_t(total) + delta, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max()));
}

void PollMouse() {
  DIMOUSESTATE2 m;
  HRESULT hr = gMouse->GetDeviceState(sizeof m, &m);
  if (FAILED(hr)) {
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) gMouse->Acquire();
    return;
  }
  if (gInputFullScreen) {
    gMouseX = SaturatedSum(gMouseX, m.lX);
    gMouseY = SaturatedSum(gMouseY, m.lY);
  } else {
    win32::POINT p;
    // If the cursor cannot be read, the last position stands.
    if (SUCCEEDED(gDirectInput->GetCursorClientPos(gInputWindow, &p))) gMouseX = p.x, gMouseY = p.y;
  }
  gMouseDX = m.lX;
  gMouseDY = m.lY;
  gMouseDWheel = m.lZ;
  gMouseWheel = SaturatedSum(gMouseWheel, m.lZ);
  gMouseAxisX = VirtualAxis(gMouseAccuX, m.lX);
  gMouseAxisY = VirtualAxis(gMouseAccuY, m.lY);
  // Counts like the keys: the high bit is down, 1 is a fresh press and a release returns to 0.
  for (int i = 0; i < 8; ++i) gMouseButtons[i] = (m.rgbButtons[i] & 0x80) ? gMouseButtons[i] + 1 : 0;
}

void PollJoysticks() {
  for (int j = 0; j < gJoystickCount; ++j) {
    IDirectInputDevice8& dev = *gJoysticks[j];
    if (FAILED(dev.Poll()) && dev.Acquire() == DIERR_INPUTLOST) continue;
    DIJOYSTATE2 s;
    if (FAILED(dev.GetDeviceState(sizeof s, &s))) break;
    JoystickRecord& r = JoystickState[j];
    // Indexed by axis kind, so the order must stay that of AXIS_X to AXIS_RZ.
    const LONG byKind[] = {s.lX, s.lY, s.lZ, s.lRx, s.lRy, s.lRz};
    int slider = 0;
    for (int a = 0; a < r.axisCount; ++a) {
      std::int32_t k = r.axes[a].kind;
      // Sliders all share one kind and are told apart by order: the first two take the two slider
      // values, a third reads 0.
      if (k >= AXIS_X && k <= AXIS_RZ) r.axes[a].value = byKind[k];
      else r.axes[a].value = slider < 2 ? s.rglSlider[slider++] : 0;
    }
    for (int p = 0; p < r.povCount; ++p) {
      JoystickPov& pov = r.povs[p];
      DWORD raw = s.rgdwPOV[p];
      // Drivers report a centred POV as 0xFFFF or as 0xFFFFFFFF, so only the low word is tested.
      pov.angle = (raw & 0xFFFF) == 0xFFFF ? -1 : static_cast<std::int32_t>(raw);
      // Only the four exact directions count. At 4500, between up and right, all four counters
      // drop to 0, and returning to 0 degrees reads as a new press.
      CountHeld(pov.up, pov.angle == 0);
      CountHeld(pov.right, pov.angle == 9000);
      CountHeld(pov.down, pov.angle == 18000);
      CountHeld(pov.left, pov.angle == 27000);
    }
    for (int b = 0; b < r.buttonCount; ++b) CountHeld(r.buttons[b], (s.rgbButtons[b] & 0x80) != 0);
  }
}

}  // namespace

// Ignores ASCII case in the name, and both strings must end together: "key_f10" runs past KEY_F1
// with a 0 left over and goes on to match KEY_F10.
int FindKeyIndex(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kKeyCount; ++i) {
    const char* a = gKeyNames[i];
    const char* b = name;
    while (*a && *b) {
      char ca = *a, cb = *b;
      if (cb >= 'a' && cb <= 'z') cb = char(cb - 'a' + 'A');
      if (ca != cb) break;
      ++a, ++b;
    }
    if (!*a && !*b) return i;
  }
  return -1;
}

bool IsJoystickAttached(int joystick) {
  return joystick >= 0 && joystick < gJoystickCount && gJoysticks[joystick] != nullptr;
}

// Releases earlier devices first, so it can be called again. The first failure shows a box and
// returns 0, and what was created by then stays until the next release. Success leaves
// gInputActive at 0, so AcquireInput must follow.
int InitDirectInput(win32::HWND window, win32::HINSTANCE instance, int screenWidth, int screenHeight) {
  ReleaseDirectInput();
  gInputWindow = window;
  if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, &gDirectInput))) {
    ErrorBoxFehler("DirectInput-Objekt konnte nicht erstellt werden.");
    return 0;
  }
  if (FAILED(gDirectInput->CreateDevice(GUID_SysKeyboard, &gKeyboard))) {
    ErrorBoxFehler("DirectInput Keyboard-Device konnte nicht erstellt werden.");
    return 0;
  }
  if (FAILED(gKeyboard->SetDataFormat(&c_dfDIKeyboard))) {
    ErrorBoxFehler("DirectInput Keyboard Dataformat konnte nicht gesetzt werden.");
    return 0;
  }
  // Non-exclusive access leaves the keyboard to Windows as well, while DISCL_NOWINKEY keeps the
  // Windows key from pulling the player out of the game.
  if (FAILED(gKeyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY))) {
    ErrorBoxFehler("Cooperative Level f\xFCr Keyboard-Device konnte nicht gesetzt werden.");
    return 0;
  }
  // One attempt: without the foreground it cannot succeed now, and the
  // activation of the window acquires the keyboard anyway.
  gKeyboard->Acquire();

  if (FAILED(gDirectInput->CreateDevice(GUID_SysMouse, &gMouse))) {
    ErrorBoxFehler("DirectInput Mouse-Device konnte nicht erstellt werden.");
    return 0;
  }
  if (FAILED(gMouse->SetDataFormat(&c_dfDIMouse2))) {
    ErrorBoxFehler("DirectInput Mouse Dataformat konnte nicht gesetzt werden.");
    return 0;
  }
  // DirectInput refuses to change the cooperative level of an acquired device.
  gMouse->Unacquire();
  if (FAILED(gMouse->SetCooperativeLevel(window, MouseCooperativeLevel()))) {
    ErrorBoxFehler("Cooperative Level f\xFCr Mouse-Device konnte nicht gesetzt werden.");
    return 0;
  }
  gMouse->Acquire();

  // In full screen the position is only summed from movement, so it needs a starting point: the
  // middle of the screen.
  gMouseX = screenWidth / 2;
  gMouseY = screenHeight / 2;
  gMouseDX = gMouseDY = gMouseDWheel = gMouseWheel = 0;
  gMouseAccuX = gMouseAccuY = gMouseAxisX = gMouseAxisY = 0;
  gMouseDeadZone = 25;
  gMouseSensitivity = 200;

  // The result is not checked: a joystick that cannot be set up does not stop keyboard and mouse.
  InitJoysticks(window);
  // Taken after the enumeration, so that the first poll does not repeat it for changes it already
  // covers.
  gDeviceChanges = gDirectInput->DeviceChangeCount();
  return 1;
}

// Returns 1 even when no joystick is attached, 0 without DirectInput or after a failed set-up, and
// the negative HRESULT when the enumeration itself fails. Dead zones and saturation go back to
// their defaults.
int InitJoysticks(win32::HWND window) {
  ReleaseJoysticks();
  for (JoystickRecord& r : JoystickState) {
    std::memset(&r, 0, sizeof r);
    // Needed after the memset, because an angle of 0 would read as a POV pushed up.
    ClearJoystickRecord(r);
    for (JoystickAxis& a : r.axes) a.deadZone = 2000, a.saturation = 6000;
  }
  if (!gDirectInput) return 0;
  HRESULT hr = gDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumJoysticksCallback, nullptr, DIEDFL_ATTACHEDONLY);
  if (FAILED(hr)) return hr;
  for (int j = 0; j < gJoystickCount; ++j) {
    if (const char* failure = SetUpJoystick(j, window)) {
      ErrorBoxFehler(failure);
      for (int k = j; k < gJoystickCount; ++k) gJoysticks[k].reset();  // never polled half set up
      // Joysticks before the failing one stay in use: a failure at index 1 of three leaves a count
      // of 1.
      gJoystickCount = j;
      return 0;
    }
  }
  return 1;
}

// Changing the record alone does not reach the device, so call this after writing a dead zone or
// saturation.
int ApplyJoystickAxisSettings(int joystick) {
  if (!IsJoystickAttached(joystick)) return 0;
  AxisContext ctx{joystick, 0};
  if (FAILED(gJoysticks[joystick]->EnumObjects(SetJoystickAxisCallback, &ctx, DIDFT_AXIS))) {
    ErrorBoxFehler("Joystick DirectInput EnumObjects");
    return 0;
  }
  return 1;
}

void PollInput() {
  if (!gInputActive || !gDirectInput) return;
  gDirectInput->BeginFrame();
  if (std::uint32_t changes = gDirectInput->DeviceChangeCount(); changes != gDeviceChanges) {
    gDeviceChanges = changes;
    RefreshJoysticks();
  }
  // InitDirectInput can stop halfway and leave either device null. The joysticks were refreshed
  // above, so their loop sees the new count.
  if (gKeyboard) PollKeyboard();
  if (gMouse) PollMouse();
  PollJoysticks();
}

// Mouse position, wheel total and virtual axes are kept. A key still down afterwards counts from 1
// again, as a fresh press.
void ClearInputState() {
  std::memset(gKeyFrames, 0, sizeof gKeyFrames);
  std::memset(gPlainKeyFrames, 0, sizeof gPlainKeyFrames);
  std::memset(gCtrlKeyFrames, 0, sizeof gCtrlKeyFrames);
  std::memset(gCtrlAltKeyFrames, 0, sizeof gCtrlAltKeyFrames);
  std::memset(gMouseButtons, 0, sizeof gMouseButtons);
  for (JoystickRecord& r : JoystickState) ClearJoystickRecord(r);
}

// Clears the counters in both directions: while inactive PollInput does nothing, so a key held as
// the window loses focus would otherwise seem down for the whole time.
void AcquireInput(int activated) {
  gInputActive = activated ? 1 : 0;
  auto each = [&](IDirectInputDevice8* d) {
    if (!d) return;
    if (activated) d->Acquire();
    else d->Unacquire();
  };
  each(gKeyboard.get());
  each(gMouse.get());
  for (int j = 0; j < gJoystickCount; ++j) each(gJoysticks[j].get());
  ClearInputState();
}

// Devices go before the DirectInput object that created them.
void ReleaseDirectInput() {
  ReleaseJoysticks();
  gMouse.reset();
  gKeyboard.reset();
  gDirectInput.reset();
  gInputActive = 0;
}

// Call after changing gInputFullScreen. Only the mouse depends on it; keyboard and joysticks keep
// their level.
int ResetMouseCooperativeLevel() {
  if (!gMouse) return 0;
  gMouse->Unacquire();
  if (FAILED(gMouse->SetCooperativeLevel(gInputWindow, MouseCooperativeLevel()))) {
    ErrorBoxFehler("Cooperative Level f\xFCr Mouse-Device konnte nicht gesetzt werden.");
    return 0;
  }
  gMouse->Acquire();
  return 1;
}

namespace {
constexpr int kConfirmActions[] = {cMapper::ACCELERATE, cMapper::BREAK, cMapper::TURBO, cMapper::LOOKBACK,
                                   cMapper::RECOVER};

// A fresh press can come from a key, a joystick button or a POV. Axes and the mouse slot have no
// held count, so they never match here.
bool PressedOnAnySlot(int action, int firstSlot = 0, int lastSlot = kMapperSlots - 1) {
  for (int s = firstSlot; s <= lastSlot; ++s)
    if (gMapper.GetSlotHeldFrames(action, s) == 1) return true;
  return false;
}

bool ConfirmActionPressed() {
  for (int a : kConfirmActions)
    if (PressedOnAnySlot(a)) return true;
  return false;
}

bool CursorKeyBound() {
  for (const MapperAction& a : gMapper.actions) {
    const MapperSlot& k = a.slots[0];
    if (k.bound && (k.number == KEY_UP || k.number == KEY_DOWN)) return true;
  }
  return false;
}

// Steps once when the action reaches full deflection: 990, 1000, 1000 gives one step, and another
// needs a drop below 1000 first. Each call updates wasFull, so a second call in the same poll no
// longer sees the edge.
int MenuStep(int action, std::int32_t& wasFull, int key) {
  bool full = gMapper.GetValue(action) == 1000;
  bool edge = full && !wasFull;
  wasFull = full;
  if (edge) return 1;
  // The cursor keys work unbound as long as no action uses either of them; once one does, only the
  // mapping decides.
  return !CursorKeyBound() && gKeyFrames[key] == 1;
}
}  // namespace

// The plain view leaves out Space and Enter pressed with Ctrl or Alt, such as Alt+Enter. Keys
// bound to a confirm action are read whatever the modifiers.
int IsConfirmPressed() {
  return gPlainKeyFrames[KEY_SPACE] == 1 || gPlainKeyFrames[KEY_ENTER] == 1 || gMouseButtons[0] == 1 ||
         ConfirmActionPressed();
}

int IsMenuUpPressed() { return MenuStep(cMapper::UP, gMapper.upWasFull, KEY_UP); }
int IsMenuDownPressed() { return MenuStep(cMapper::DOWN, gMapper.downWasFull, KEY_DOWN); }

int IsAnyKeyPressed() {
  for (int i = 0; i < kKeyCount; ++i)
    if (gKeyFrames[i] == 1) return 1;
  // Slots 1 to 3 are the joysticks; keys were covered by the loop above. A joystick button counts
  // only if some action is bound to it.
  for (int a = 0; a < kMapperActions; ++a)
    if (PressedOnAnySlot(a, 1, 3)) return 1;
  return gPlainKeyFrames[KEY_SPACE] == 1 || gPlainKeyFrames[KEY_ENTER] == 1 || gMouseButtons[0] == 1;
}

// Unlike IsConfirmPressed it accepts the ACTION binding and does not look at Space itself.
int IsContinuePressed() {
  return PressedOnAnySlot(cMapper::ACTION) || gPlainKeyFrames[KEY_ENTER] == 1 || gMouseButtons[0] == 1 ||
         ConfirmActionPressed();
}

int IsActionPressed() { return PressedOnAnySlot(cMapper::ACTION); }
