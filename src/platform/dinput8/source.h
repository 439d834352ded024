#pragma once
// Where the DirectInput stand-in gets its raw input: the SDL backend for a
// real run, the scripted source for tests and reproducible runs.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dinput8 {

// Axis kinds of a controller, in the order of the joystick record's fields.
enum class AxisKind : int { X, Y, Z, Rx, Ry, Rz, Slider };

constexpr int kMaxSourceAxes = 8;  // six axes and two sliders
constexpr int kMaxSourcePovs = 4;
constexpr int kMaxSourceButtons = 128;
constexpr std::int32_t kRawAxisMax = 32767;  // raw axes run -32768..32767

struct SourceController {
  std::uint32_t id = 0;  // unique for each arrival, never reused
  std::string name;
  std::vector<AxisKind> axes;  // at most six axes and two sliders
  int povs = 0;
  int buttons = 0;
};

struct SourceControllerState {
  std::int32_t axes[kMaxSourceAxes] = {};  // raw, in the controller's axis order
  std::int32_t povs[kMaxSourcePovs] = {-1, -1, -1, -1};  // hundredths of a degree, -1 centred
  std::uint8_t buttons[kMaxSourceButtons] = {};           // 1 down
};

struct SourceMouse {
  std::int32_t dx = 0, dy = 0, wheel = 0;  // movement since the last read; wheel in 1/120 notch
  std::uint8_t buttons[8] = {};            // 1 down
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void BeginFrame() {}
  // Whether the game's window has the input focus (foreground devices).
  virtual bool HasFocus() = 0;
  // Key state by DirectInput key code, 1 down.
  virtual void ReadKeyboard(std::uint8_t keys[256]) = 0;
  // Hands out the movement gathered since the last read and the buttons.
  virtual void ReadMouse(SourceMouse& mouse) = 0;
  virtual bool CursorPos(int& x, int& y) = 0;
  virtual void SetMouseExclusive(bool exclusive) { (void)exclusive; }
  virtual std::vector<SourceController> Controllers() = 0;
  // False when that controller is no longer attached.
  virtual bool ReadController(std::uint32_t id, SourceControllerState& state) = 0;
  virtual std::uint32_t DeviceChangeCount() = 0;
};

// The source DirectInput8Create uses from now on (null: back to the default).
void SetInputSource(std::shared_ptr<InputSource> source);

// The scripted source. The script is a text of lines ('#' starts a comment);
// commands change the current state, "frame [n]" makes n polls of it:
//   key <hex code>... down|up        keys by DirectInput key code
//   mouse <dx> <dy> [<wheel>]         movement in the next frame only (wheel in notches)
//   cursor <x> <y>                    client-area cursor position
//   button <0-7> down|up              mouse buttons
//   focus on|off                      the window's input focus
//   joy <n> attach [axes=X,Y,Z,Rx,Ry,Rz,S] [povs=<0-4>] [buttons=<0-128>] [name=<rest of line>]
//   joy <n> detach
//   joy <n> axis <index> <raw -32768..32767>
//   joy <n> pov <index> <hundredths|-1>
//   joy <n> button <index> down|up
// After the last frame every key and button reads up.
std::shared_ptr<InputSource> MakeScriptedSource(std::string_view script, std::string* error);
std::shared_ptr<InputSource> LoadScriptedSource(const std::string& path, std::string* error);

std::shared_ptr<InputSource> MakeSdlSource();

// DirectInput key code for an SDL scancode (by physical position), 0 for none.
std::uint8_t KeyCodeForScancode(int scancode);

}  // namespace dinput8
