#pragma once
// The input layer: keyboard, mouse and up to three joysticks read once per
// frame through DirectInput into frames-held counters (0 up, 1 pressed in
// this poll, n held for n polls).
#include <cstdint>

#include "platform/win32/types.h"

// The key table, in its fixed order. Names follow the German layout: KEY_Y
// is the key left of X.
enum KeyIndex : int {
  KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L, KEY_M,
  KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
  KEY_SZ, KEY_AE, KEY_OE, KEY_UE,
  KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
  KEY_SPACE, KEY_BACK, KEY_TAB, KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_ENTER, KEY_ESC,
  KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
  KEY_COMMA, KEY_PERIOD, KEY_RSHIFT, KEY_LSHIFT, KEY_RCTRL, KEY_LCTRL, KEY_NUMADD, KEY_NUMSUB,
  KEY_PGUP, KEY_PGDOWN, KEY_DEL, KEY_HOME, KEY_END, KEY_NUMMUL, KEY_NUMDIV, KEY_MINUS, KEY_PLUS,
  KEY_NUM0, KEY_NUM1, KEY_NUM2, KEY_NUM3, KEY_NUM4, KEY_NUM5, KEY_NUM6, KEY_NUM7, KEY_NUM8, KEY_NUM9,
  KEY_NUMENTER, KEY_LESS, KEY_RALT, KEY_LALT,
  kKeyCount
};
static_assert(kKeyCount == 92);

extern const char* const gKeyNames[kKeyCount];            // "KEY_A" ... "KEY_LALT"
extern const std::uint8_t gKeyCodes[kKeyCount];           // DirectInput key code read for each
int FindKeyIndex(const char* name);                       // -1 when not in the table

// Key counters and their modifier views (rewritten by every poll). Readers
// that use a press may write 2 to mark it consumed.
extern std::int32_t gKeyFrames[kKeyCount];
extern std::int32_t gPlainKeyFrames[kKeyCount];    // all 0 while Ctrl or Alt is down
extern std::int32_t gCtrlKeyFrames[kKeyCount];     // Ctrl down, no Alt; else all 0
extern std::int32_t gCtrlAltKeyFrames[kKeyCount];  // Ctrl and Alt down; else all 0

// Mouse. Position in screen pixels: integrated from the movement in full
// screen, the cursor over the client area in a window.
extern std::int32_t gMouseX, gMouseY;
extern std::int32_t gMouseDX, gMouseDY, gMouseDWheel;  // this poll's movement
extern std::int32_t gMouseWheel;                       // the wheel's total
extern std::int32_t gMouseButtons[8];                  // 0 left, 1 right, 2 middle
extern std::int32_t gMouseAxisX, gMouseAxisY;          // virtual joystick axes, -1000..1000
extern std::int32_t gMouseAccuX, gMouseAccuY;
extern std::int32_t gMouseDeadZone;                    // 25
extern std::int32_t gMouseSensitivity;                 // 200 (percent)

// Joysticks.
constexpr int kMaxJoysticks = 3;
constexpr int kMaxJoystickAxes = 32;
constexpr int kMaxJoystickPovs = 4;
constexpr int kMaxJoystickButtons = 128;
enum JoystickAxisKind : std::int32_t { AXIS_X, AXIS_Y, AXIS_Z, AXIS_RX, AXIS_RY, AXIS_RZ, AXIS_SLIDER };

struct JoystickAxis {
  std::int32_t value;       // -1000..1000
  std::int32_t kind;        // JoystickAxisKind
  std::int32_t deadZone;    // 1/10000 of the range
  std::int32_t saturation;  // 1/10000 of the range
};
struct JoystickPov {
  std::int32_t angle;  // hundredths of a degree, -1 centred
  std::uint8_t up, right, down, left;
};
// Byte counters stop at 255 while held: a long hold never reads as a new press.
struct JoystickRecord {
  char productName[260];
  JoystickAxis axes[kMaxJoystickAxes];
  std::int32_t axisCount;
  JoystickPov povs[kMaxJoystickPovs];
  std::int32_t povCount;
  std::uint8_t buttons[kMaxJoystickButtons];
  std::int32_t buttonCount;
};
extern JoystickRecord JoystickState[kMaxJoysticks];
extern std::int32_t gJoystickCount;  // attached joysticks, the first records in use

extern std::int32_t gInputActive;  // set while the window is active

// The window mode the mouse's cooperative level follows (1 full screen);
// set by whoever switches the mode, before InitDirectInput or
// ResetMouseCooperativeLevel.
extern std::int32_t gInputFullScreen;

int InitDirectInput(win32::HWND window, win32::HINSTANCE instance, int screenWidth, int screenHeight);
int InitJoysticks(win32::HWND window);
void PollInput();
void AcquireInput(int activated);
void ClearInputState();
void ReleaseDirectInput();
int ResetMouseCooperativeLevel();
int ApplyJoystickAxisSettings(int joystick);

// Whether joystick j (0-2) has a device.
bool IsJoystickAttached(int joystick);

int IsConfirmPressed();
int IsMenuUpPressed();
int IsMenuDownPressed();
int IsAnyKeyPressed();
int IsContinuePressed();
int IsActionPressed();
