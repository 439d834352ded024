// The SDL input source: keyboard by scancode, the mouse, and joysticks with
// hot-plugging. The message loop pumps SDL's events; this side only reads
// SDL's current state (and watches the wheel, which has no state).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

#include "platform/dinput8/source.h"

namespace dinput8 {

namespace {

// DirectInput key codes are scan-code set 1 with extended keys + 0x80; SDL
// scancodes are USB positions. Both name a key by where it sits, so the
// German Y (US Z position) comes out as 0x2C.
struct ScanPair {
  // Doubles as the index into the array SDL_GetKeyboardState returns.
  SDL_Scancode sc;
  // Index into the 256-byte key array that ReadKeyboard fills.
  std::uint8_t code;
};
// Extended keys show the + 0x80 rule: Enter is 0x1C and keypad Enter 0x9C, left Ctrl 0x1D and
// right Ctrl 0x9D. BACKSLASH and NONUSHASH share 0x2B, so ReadKeyboard must set entries and not
// clear them, or the second of the pair would wipe out the first.
constexpr ScanPair kScanTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

// SDL numbers its axes without naming them, so axis i gets the kind at index i: a stick with three
// axes reports X, Y and Z. ReadController stores values by the same index, so the two must stay in
// step.
constexpr AxisKind kAxisOrder[kMaxSourceAxes] = {AxisKind::X,  AxisKind::Y,  AxisKind::Z,      AxisKind::Rx,
                                                 AxisKind::Ry, AxisKind::Rz, AxisKind::Slider, AxisKind::Slider};

// Turns SDL's direction bits into hundredths of a degree, clockwise from up: right-down is 135
// degrees, so 13500. The centred hat, and combinations that name no direction, fall through to -1.
std::int32_t HatToPov(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// SDL returns null here when video was not initialised, which counts as headless too. HasFocus
// depends on this, since these drivers may never give a window the keyboard focus.
bool HeadlessVideo() {
  const char* d = SDL_GetCurrentVideoDriver();
  return !d || std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0;
}

// BeginFrame brings the joystick state and the set of open sticks up to date, and the read methods
// then work from that. Wheel movement takes another path: Watch adds it up as events arrive and
// ReadMouse collects it.
class SdlSource final : public InputSource {
 public:
  SdlSource() {
    // A failure here costs the joysticks alone. The flag keeps the later joystick calls away,
    // while keyboard and mouse go on working.
    joysticks_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // SDL keeps this raw pointer, so the object must stay at its address until the destructor
    // removes the watch with the same pair of arguments.
    SDL_AddEventWatch(&SdlSource::Watch, this);
    // Sticks already plugged in count as arrivals, so with two of them opened the change count
    // starts at 2.
    if (joysticks_) Refresh();
  }
  ~SdlSource() override {
    // Goes first, so that no wheel event reaches Watch while the object is being torn down.
    SDL_DelEventWatch(&SdlSource::Watch, this);
    // The sticks must be closed while the joystick subsystem is still up, hence before
    // SDL_QuitSubSystem.
    for (auto& [id, j] : open_) SDL_JoystickClose(j);
    if (joysticks_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (exclusive_) SDL_SetRelativeMouseMode(SDL_FALSE);
  }

  void BeginFrame() override {
    if (joysticks_) {
      // Has to come before the reads of the frame, because SDL_JoystickGetAxis and its siblings
      // return what the last update stored.
      SDL_JoystickUpdate();
      Refresh();
    }
  }

  // Without a window system there is no focus to have: the window counts as focused.
  bool HasFocus() override { return SDL_GetKeyboardFocus() != nullptr || HeadlessVideo(); }

  void ReadKeyboard(std::uint8_t keys[256]) override {
    int n = 0;
    // SDL owns this array, and n is its length. The test against n below keeps a table entry from
    // reading past the end.
    const Uint8* state = SDL_GetKeyboardState(&n);
    std::memset(keys, 0, 256);
    for (const ScanPair& p : kScanTable)
      if (p.sc < n && state[p.sc]) keys[p.code] = 1;
  }

  void ReadMouse(SourceMouse& m) override {
    int dx = 0, dy = 0;
    // SDL clears its relative movement on this call, so each movement is handed out once and a
    // second reader would take it from the first.
    Uint32 b = SDL_GetRelativeMouseState(&dx, &dy);
    m.dx = dx, m.dy = dy;
    // Taking the total and zeroing it is one atomic step, so a notch that arrives meanwhile is
    // kept for the next read. Two notches towards the user give -2 * 120 = -240.
    m.wheel = wheel_.exchange(0) * static_cast<std::int32_t>(120);
    // SDL's five buttons fill entries 0 to 4, and the remaining three stay up.
    std::memset(m.buttons, 0, sizeof m.buttons);
    m.buttons[0] = (b & SDL_BUTTON_LMASK) != 0;
    m.buttons[1] = (b & SDL_BUTTON_RMASK) != 0;
    m.buttons[2] = (b & SDL_BUTTON_MMASK) != 0;
    m.buttons[3] = (b & SDL_BUTTON_X1MASK) != 0;
    m.buttons[4] = (b & SDL_BUTTON_X2MASK) != 0;
  }

  bool CursorPos(int& x, int& y) override {
    SDL_GetMouseState(&x, &y);
    return true;
  }

  void SetMouseExclusive(bool exclusive) override {
    // Remembered so that the destructor can leave relative mode if it is still on.
    exclusive_ = exclusive;
    SDL_SetRelativeMouseMode(exclusive ? SDL_TRUE : SDL_FALSE);
  }

  std::vector<SourceController> Controllers() override {
    std::vector<SourceController> out;
    // The map is sorted by id, so controllers are listed in ascending id order.
    for (auto& [id, j] : open_) {
      SourceController c;
      c.id = id;
      const char* name = SDL_JoystickName(j);
      c.name = name ? name : "Joystick";
      // SDL reports an error as a negative count, which the clamp turns into 0. The upper bound
      // matches the fixed arrays in SourceControllerState.
      int axes = std::clamp(SDL_JoystickNumAxes(j), 0, kMaxSourceAxes);
      c.axes.assign(kAxisOrder, kAxisOrder + axes);
      c.povs = std::clamp(SDL_JoystickNumHats(j), 0, kMaxSourcePovs);
      c.buttons = std::clamp(SDL_JoystickNumButtons(j), 0, kMaxSourceButtons);
      out.push_back(std::move(c));
    }
    return out;
  }

  // Writes just the entries the stick has and leaves the rest of s as the caller passed it, so a
  // fresh state keeps its centred hats and released buttons.
  bool ReadController(std::uint32_t id, SourceControllerState& s) override {
    auto it = open_.find(id);
    // The second test catches a stick that was unplugged after the last Refresh and is still in
    // open_.
    if (it == open_.end() || !SDL_JoystickGetAttached(it->second)) return false;
    SDL_Joystick* j = it->second;
    int axes = std::clamp(SDL_JoystickNumAxes(j), 0, kMaxSourceAxes);
    for (int i = 0; i < axes; ++i) s.axes[i] = SDL_JoystickGetAxis(j, i);
    int hats = std::clamp(SDL_JoystickNumHats(j), 0, kMaxSourcePovs);
    for (int i = 0; i < hats; ++i) s.povs[i] = HatToPov(SDL_JoystickGetHat(j, i));
    int buttons = std::clamp(SDL_JoystickNumButtons(j), 0, kMaxSourceButtons);
    for (int i = 0; i < buttons; ++i) s.buttons[i] = SDL_JoystickGetButton(j, i) ? 1 : 0;
    return true;
  }

  std::uint32_t DeviceChangeCount() override { return changes_; }

 private:
  // SDL may call an event watch on whichever thread adds the event, so this touches nothing but
  // the atomic wheel_.
  static int Watch(void* self, SDL_Event* e) {
    if (e->type == SDL_MOUSEWHEEL) {
      // With flipped (natural) scrolling SDL reports the opposite sign, and negating it brings
      // back the usual direction.
      int y = e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
      static_cast<SdlSource*>(self)->wheel_ += y;
    }
    // SDL ignores the result of an event watch; returning 1 drops no event.
    return 1;
  }

  // Opens newly attached joysticks and closes removed ones. Ids are SDL's
  // instance ids + 1, which SDL never reuses within a run.
  void Refresh() {
    // Sticks still present move from open_ to next, so whatever is left in open_ after the loop
    // has gone. With 1 and 2 open and SDL listing 2 and 3, 2 moves over, 3 is opened, 1 is closed,
    // and the change count rises by 2.
    std::map<std::uint32_t, SDL_Joystick*> next;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
      SDL_JoystickID inst = SDL_JoystickGetDeviceInstanceID(i);
      // A negative instance id means the index is no longer valid.
      if (inst < 0) continue;
      std::uint32_t id = static_cast<std::uint32_t>(inst) + 1;
      auto it = open_.find(id);
      if (it != open_.end()) {
        next[id] = it->second;
        open_.erase(it);
      } else if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
        // A stick that fails to open is neither stored nor counted, so the next Refresh tries it
        // again.
        next[id] = j;
        ++changes_;
      }
    }
    for (auto& [id, j] : open_) {
      SDL_JoystickClose(j);
      ++changes_;
    }
    open_ = std::move(next);
  }

  bool joysticks_ = false;
  bool exclusive_ = false;
  std::atomic<int> wheel_{0};
  // Owns the open handles; Refresh and the destructor close them.
  std::map<std::uint32_t, SDL_Joystick*> open_;
  // Goes up by one for each stick opened or closed, so a changed value means the controller list
  // is different.
  std::uint32_t changes_ = 0;
};

}  // namespace

// Linear search through the same table ReadKeyboard uses, so both agree on every key. Since 0
// appears nowhere in the table as a code, it can stand for no key.
std::uint8_t KeyCodeForScancode(int scancode) {
  for (const ScanPair& p : kScanTable)
    if (p.sc == scancode) return p.code;
  return 0;
}

std::shared_ptr<InputSource> MakeSdlSource() { return std::make_shared<SdlSource>(); }

}  // namespace dinput8
