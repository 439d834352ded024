// The DirectInput object and its three kinds of device over an InputSource.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dinput8/dinput8.h"
#include "platform/dinput8/source.h"

namespace dinput8 {

namespace {
// GUIDs built here share Data3 and Data4, so two of them differ only in d1 and d2.
// IsControllerGuid tests for the same 0x11CF in Data3.
constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2) {
  return GUID{d1, d2, 0x11CF, {0x80, 0x00, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}
// Data2 of a controller instance GUID. The fixed GUIDs below have 1 or 2 there, so no controller
// id in Data1 can make the two collide.
constexpr std::uint16_t kControllerFamily = 0xC0DE;

// The tags start at 1 because Device keeps format_ at 0 until SetDataFormat accepts one, and
// Acquire and GetDeviceState refuse to work on 0.
enum : DWORD { kFormatKeyboard = 1, kFormatMouse2 = 2, kFormatJoystick2 = 3 };
}  // namespace

const GUID GUID_SysKeyboard = MakeGuid(0x6F1D2B61, 1);
const GUID GUID_SysMouse = MakeGuid(0x6F1D2B60, 1);
const GUID GUID_XAxis = MakeGuid(0xA36D02E0, 2);
const GUID GUID_YAxis = MakeGuid(0xA36D02E1, 2);
const GUID GUID_ZAxis = MakeGuid(0xA36D02E2, 2);
const GUID GUID_RxAxis = MakeGuid(0xA36D02F4, 2);
const GUID GUID_RyAxis = MakeGuid(0xA36D02F5, 2);
const GUID GUID_RzAxis = MakeGuid(0xA36D02E3, 2);
const GUID GUID_Slider = MakeGuid(0xA36D02E4, 2);
const GUID GUID_Button = MakeGuid(0xA36D02F0, 2);
const GUID GUID_POV = MakeGuid(0xA36D02F2, 2);
const GUID GUID_Key = MakeGuid(0x55728220, 2);

// The last member is the record size GetDeviceState insists on: for the keyboard 256, one byte per
// key code.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), kFormatKeyboard, 256};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), kFormatMouse2, sizeof(DIMOUSESTATE2)};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), kFormatJoystick2, sizeof(DIJOYSTATE2)};

namespace {

// Guards gSourceOverride alone. A source once taken from it is used without this lock.
std::mutex gSourceMutex;
std::shared_ptr<InputSource> gSourceOverride;

// The id goes into Data1, where CreateDevice and GetDeviceStatus read it back to find the
// controller.
GUID ControllerGuid(std::uint32_t id) { return MakeGuid(id, kControllerFamily); }
bool IsControllerGuid(const GUID& g) { return g.Data2 == kControllerFamily && g.Data3 == 0x11CF; }

// Longer names are cut to 259 characters and still terminated. Taking the array by reference keeps
// sizeof dst at 260 instead of the size of a pointer.
void CopyName(char (&dst)[260], const std::string& src) {
  std::snprintf(dst, sizeof dst, "%s", src.c_str());
}

// One axis object's properties. Ranges start as 0..65535 with neither dead
// zone nor saturation, as DirectInput hands out a fresh device.
struct AxisProps {
  LONG min = 0;
  LONG max = 65535;
  DWORD deadZone = 0;
  DWORD saturation = 10000;
};

// Dead zone and saturation are fractions (1/10000) of the deflection from the
// centre: inside the dead zone the axis reads its centre, beyond the
// saturation its end, and in between it runs linearly from centre to end.
LONG MapAxis(std::int32_t raw, const AxisProps& p) {
  // Clamping before the division keeps r within -1..1, so an extreme raw value cannot land outside
  // the axis range.
  double r = std::clamp(raw, -kRawAxisMax, kRawAxisMax) / double(kRawAxisMax);
  double mag = std::fabs(r) * 10000.0;
  // With a dead zone of 2000 and a saturation of 8000, half deflection has mag 5000 and f = 3000 /
  // 6000 = 0.5. On the range 0..65535 a positive r then gives 32767.5 + 0.5 * 32767.5 = 49151.25,
  // which is returned as 49151.
  double d = std::min<DWORD>(p.deadZone, 10000);
  double s = std::min<DWORD>(p.saturation, 10000);
  double f;
  // The dead zone is tested first, so it wins where the two overlap. When s is not above d,
  // anything outside the dead zone jumps to the end of the range, which also keeps the division
  // below from a zero or negative divisor.
  if (mag <= d) f = 0.0;
  else if (mag >= s || s <= d) f = 1.0;
  else f = (mag - d) / (s - d);
  // Worked in double because the sum or difference of two large LONG values could overflow. The
  // default range has its centre at 32767.5, and lround rounds halves away from zero, so a resting
  // axis reads 32768.
  double centre = (double(p.min) + double(p.max)) / 2.0;
  double half = (double(p.max) - double(p.min)) / 2.0;
  double v = centre + (r < 0 ? -f : f) * half;
  return static_cast<LONG>(std::lround(v));
}

GUID AxisGuid(AxisKind k) {
  switch (k) {
    case AxisKind::X: return GUID_XAxis;
    case AxisKind::Y: return GUID_YAxis;
    case AxisKind::Z: return GUID_ZAxis;
    case AxisKind::Rx: return GUID_RxAxis;
    case AxisKind::Ry: return GUID_RyAxis;
    case AxisKind::Rz: return GUID_RzAxis;
    case AxisKind::Slider: return GUID_Slider;
  }
  return GUID_XAxis;
}

const char* AxisName(AxisKind k) {
  // Indexed by the enumerator's value, so the order here must follow AxisKind.
  static const char* const names[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation",
                                      "Z Rotation", "Slider"};
  return names[static_cast<int>(k)];
}

enum class Kind { Keyboard, Mouse, Joystick };

// One class serves the three kinds, with kind_ choosing the branches. A caller sets a data format,
// acquires, then reads state. Format and cooperative level are refused while acquired, so both
// stay fixed for the length of an acquisition.
class Device final : public IDirectInputDevice8 {
 public:
  Device(std::shared_ptr<InputSource> source, Kind kind, SourceController controller = {})
      : source_(std::move(source)), kind_(kind), controller_(std::move(controller)) {
    // Sliders share one kind, so they are placed by order of appearance: the first at byte 24, the
    // second at 28. For the other kinds the enumerator's value counts LONG fields from the start
    // of DIJOYSTATE2; value 4, for example, gives byte 16, which is lRy.
    int sliders = 0;
    for (AxisKind k : controller_.axes) {
      Axis a;
      a.kind = k;
      if (k == AxisKind::Slider) a.offset = DIJOFS_SLIDER(sliders++);
      else a.offset = 4 * static_cast<DWORD>(k);
      axes_.push_back(a);
    }
  }
  // Goes through Unacquire so that a mouse still held exclusively is released when its owner
  // destroys the device.
  ~Device() override { Unacquire(); }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format) return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    // Each kind takes one format only. A refused format leaves the earlier one in force, and
    // nothing sets format_ back to 0.
    DWORD want = kind_ == Kind::Keyboard ? kFormatKeyboard
                 : kind_ == Kind::Mouse  ? kFormatMouse2
                                         : kFormatJoystick2;
    if (format->dwFormat != want) return DIERR_INVALIDPARAM;
    format_ = format->dwFormat;
    dataSize_ = format->dwDataSize;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    bool excl = flags & DISCL_EXCLUSIVE, nonexcl = flags & DISCL_NONEXCLUSIVE;
    bool fg = flags & DISCL_FOREGROUND, bg = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair must be set. 0x06, nonexclusive and foreground, passes; 0x02
    // alone fails because it names neither foreground nor background.
    if (excl == nonexcl || fg == bg) return DIERR_INVALIDPARAM;
    // 0x1F is the five DISCL flags together, so an unknown bit is refused.
    if (flags & ~DWORD(0x1F)) return DIERR_INVALIDPARAM;
    // The system refuses the keyboard exclusively in the background.
    if (kind_ == Kind::Keyboard && excl && bg) return DIERR_UNSUPPORTED;
    // Drop reads coop_ to decide whether to release the mouse, so the level must not change
    // between Acquire and Drop.
    if (acquired_) return DIERR_ACQUIRED;
    coop_ = flags;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (!format_) return DIERR_INVALIDPARAM;
    // Must come before the acquired_ test: a foreground device that has lost the focus would
    // otherwise be told DI_NOEFFECT, as if it still held its input.
    CheckFocus();
    if (acquired_) return DI_NOEFFECT;
    if ((coop_ & DISCL_FOREGROUND) && !source_->HasFocus()) return DIERR_OTHERAPPHASPRIO;
    if (kind_ == Kind::Joystick) {
      // Read just to learn whether the controller still answers; the state itself is thrown away.
      SourceControllerState s;
      if (!source_->ReadController(controller_.id, s)) return DIERR_UNPLUGGED;
    }
    acquired_ = true;
    // Forgets an unreported loss. Otherwise a later Unacquire followed by a read would give
    // DIERR_INPUTLOST for a loss that this call already made good.
    lost_ = false;
    if (kind_ == Kind::Mouse) {
      SourceMouse discard;  // movement made while not acquired is not reported
      source_->ReadMouse(discard);
      if (coop_ & DISCL_EXCLUSIVE) source_->SetMouseExclusive(true);
    }
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    Drop();
    return DI_OK;
  }

  // Hands no data to the caller: for a controller it checks that the controller still answers, and
  // GetDeviceState reads afresh. Keyboard and mouse answer DI_NOEFFECT, which is 1 and not an
  // error code.
  HRESULT Poll() override {
    if (HRESULT hr = CheckAcquired(); hr != DI_OK) return hr;
    if (kind_ != Kind::Joystick) return DI_NOEFFECT;
    SourceControllerState s;
    if (!source_->ReadController(controller_.id, s)) {
      // lost_ stays false here because the loss is reported at once; the next call gets
      // DIERR_NOTACQUIRED.
      Drop();
      return DIERR_INPUTLOST;
    }
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, void* data) override {
    // Arguments are checked before the acquisition, so a call with a wrong size does not use up
    // the single DIERR_INPUTLOST report.
    if (!data || !format_ || size != dataSize_) return DIERR_INVALIDPARAM;
    if (HRESULT hr = CheckAcquired(); hr != DI_OK) return hr;
    switch (kind_) {
      case Kind::Keyboard: {
        std::uint8_t keys[256] = {};
        source_->ReadKeyboard(keys);
        auto* out = static_cast<BYTE*>(data);
        for (int i = 0; i < 256; ++i) out[i] = keys[i] ? 0x80 : 0;
        // 0xDB and 0xDC are DirectInput's codes for the left and right Windows keys. They read as
        // up whatever the source says.
        if (coop_ & DISCL_NOWINKEY) out[0xDB] = out[0xDC] = 0;
        return DI_OK;
      }
      case Kind::Mouse: {
        SourceMouse m;
        source_->ReadMouse(m);
        // Filled in a local record and copied out with memcpy, so the caller's buffer needs no
        // particular alignment.
        DIMOUSESTATE2 st{};
        st.lX = m.dx;
        st.lY = m.dy;
        st.lZ = m.wheel;
        for (int i = 0; i < 8; ++i) st.rgbButtons[i] = m.buttons[i] ? 0x80 : 0;
        std::memcpy(data, &st, sizeof st);
        return DI_OK;
      }
      case Kind::Joystick: {
        SourceControllerState s;
        if (!source_->ReadController(controller_.id, s)) {
          Drop();
          return DIERR_INPUTLOST;
        }
        DIJOYSTATE2 st{};  // fields of absent objects read 0
        auto* fields = reinterpret_cast<BYTE*>(&st);
        // s.axes and axes_ are both in the controller's own axis order, so one index pairs a raw
        // value with its properties, and offset then picks the field to write.
        for (std::size_t i = 0; i < axes_.size(); ++i) {
          LONG v = MapAxis(s.axes[i], axes_[i].props);
          std::memcpy(fields + axes_[i].offset, &v, sizeof v);
        }
        // Hats are the exception to absent fields reading 0, because 0 is a direction (straight
        // up). A missing hat, or one with a negative value, reads DIPOV_CENTERED.
        for (int i = 0; i < 4; ++i)
          st.rgdwPOV[i] = (i < controller_.povs && s.povs[i] >= 0) ? DWORD(s.povs[i]) : DIPOV_CENTERED;
        for (int i = 0; i < controller_.buttons && i < kMaxSourceButtons; ++i)
          st.rgbButtons[i] = s.buttons[i] ? 0x80 : 0;
        std::memcpy(data, &st, sizeof st);
        return DI_OK;
      }
    }
    return DIERR_GENERIC;
  }

  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    // The caller must fill in dwSize beforehand; it is the check that both sides mean the same
    // record.
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    caps->dwFlags = DIDC_ATTACHED;
    switch (kind_) {
      case Kind::Keyboard:
        caps->dwDevType = DI8DEVTYPE_KEYBOARD;
        caps->dwAxes = 0, caps->dwButtons = 128, caps->dwPOVs = 0;
        break;
      case Kind::Mouse:
        caps->dwDevType = DI8DEVTYPE_MOUSE;
        caps->dwAxes = 3, caps->dwButtons = 8, caps->dwPOVs = 0;
        break;
      case Kind::Joystick:
        caps->dwFlags |= DIDC_POLLEDDEVICE;
        caps->dwDevType = DI8DEVTYPE_JOYSTICK;
        caps->dwAxes = static_cast<DWORD>(axes_.size());
        caps->dwButtons = static_cast<DWORD>(controller_.buttons);
        caps->dwPOVs = static_cast<DWORD>(controller_.povs);
        break;
    }
    return DI_OK;
  }

  HRESULT GetDeviceInfo(DIDEVICEINSTANCE* info) override {
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCE)) return DIERR_INVALIDPARAM;
    switch (kind_) {
      case Kind::Keyboard:
        info->guidInstance = info->guidProduct = GUID_SysKeyboard;
        info->dwDevType = DI8DEVTYPE_KEYBOARD;
        CopyName(info->tszInstanceName, "Keyboard");
        CopyName(info->tszProductName, "Keyboard");
        break;
      case Kind::Mouse:
        info->guidInstance = info->guidProduct = GUID_SysMouse;
        info->dwDevType = DI8DEVTYPE_MOUSE;
        CopyName(info->tszInstanceName, "Mouse");
        CopyName(info->tszProductName, "Mouse");
        break;
      case Kind::Joystick: FillControllerInstance(controller_, info); break;
    }
    return DI_OK;
  }

  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACK callback, void* context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (kind_ != Kind::Joystick) return DI_OK;  // the game asks controllers only
    // DIDFT_ALL is 0 and so cannot be found with a bit test; it needs the comparison.
    bool all = flags == DIDFT_ALL;
    // Hands one object to the callback; false when it asks to stop.
    auto report = [&](const GUID& type, DWORD offset, DWORD objectType, DWORD instance, const std::string& name) {
      DIDEVICEOBJECTINSTANCE o{};
      o.dwSize = sizeof o;
      o.guidType = type;
      o.dwOfs = offset;
      // The instance is the object's index within its kind, so axis 1 gets 0x02 | 0x100 = 0x102.
      // FindAxis takes that value back with DIPH_BYID.
      o.dwType = objectType | DIDFT_MAKEINSTANCE(instance);
      CopyName(o.tszName, name);
      return callback(&o, context) != DIENUM_STOP;
    };
    if (all || (flags & DIDFT_AXIS)) {
      for (std::size_t i = 0; i < axes_.size(); ++i)
        if (!report(AxisGuid(axes_[i].kind), axes_[i].offset, DIDFT_ABSAXIS, static_cast<DWORD>(i),
                    AxisName(axes_[i].kind)))
          return DI_OK;
    }
    // DIDFT_BUTTON is a mask of two bits, so asking for DIDFT_PSHBUTTON (0x04) alone is enough to
    // get the buttons. A callback that stops the listing still leaves the result at DI_OK.
    if (all || (flags & DIDFT_BUTTON)) {
      for (int i = 0; i < controller_.buttons; ++i)
        if (!report(GUID_Button, DIJOFS_BUTTON(i), DIDFT_PSHBUTTON, static_cast<DWORD>(i),
                    "Button " + std::to_string(i)))
          return DI_OK;
    }
    if (all || (flags & DIDFT_POV)) {
      for (int i = 0; i < controller_.povs; ++i)
        if (!report(GUID_POV, DIJOFS_POV(i), DIDFT_POV, static_cast<DWORD>(i), "Hat Switch " + std::to_string(i)))
          return DI_OK;
    }
    return DI_OK;
  }

  HRESULT SetProperty(DWORD property, const DIPROPHEADER* h) override {
    if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (property == DIPROP_RANGE) {
      if (h->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      // The property records begin with the header, so the cast holds once dwSize has confirmed
      // which record the caller passed.
      auto* r = reinterpret_cast<const DIPROPRANGE*>(h);
      if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
      // Takes effect at the next GetDeviceState. Dead zone and saturation are fractions of the
      // deflection and need no adjustment to the new range.
      return ForAxes(*h, [&](AxisProps& p) { p.min = r->lMin, p.max = r->lMax; });
    }
    if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
      if (h->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
      DWORD v = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
      if (v > 10000) return DIERR_INVALIDPARAM;
      return ForAxes(*h, [&](AxisProps& p) { (property == DIPROP_DEADZONE ? p.deadZone : p.saturation) = v; });
    }
    return DIERR_UNSUPPORTED;
  }

  HRESULT GetProperty(DWORD property, DIPROPHEADER* h) override {
    // DIPH_DEVICE is refused because the axes may differ and one answer could not stand for them.
    // Keyboard and mouse have no axes, so they end at DIERR_OBJECTNOTFOUND below.
    if (!h || h->dwHeaderSize != sizeof(DIPROPHEADER) || h->dwHow == DIPH_DEVICE) return DIERR_INVALIDPARAM;
    Axis* a = FindAxis(*h);
    if (!a) return DIERR_OBJECTNOTFOUND;
    if (property == DIPROP_RANGE) {
      if (h->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      auto* r = reinterpret_cast<DIPROPRANGE*>(h);
      r->lMin = a->props.min, r->lMax = a->props.max;
      return DI_OK;
    }
    if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
      if (h->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
      reinterpret_cast<DIPROPDWORD*>(h)->dwData =
          property == DIPROP_DEADZONE ? a->props.deadZone : a->props.saturation;
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }

  // Static so that EnumDevices can describe a controller without creating a device. dwSize is left
  // to the caller.
  static void FillControllerInstance(const SourceController& c, DIDEVICEINSTANCE* info) {
    info->guidInstance = ControllerGuid(c.id);
    // The same product for every controller. The + 1 keeps IsControllerGuid from taking a product
    // GUID for an instance.
    info->guidProduct = MakeGuid(0xB0D1E500, kControllerFamily + 1);
    info->dwDevType = DI8DEVTYPE_JOYSTICK;
    CopyName(info->tszInstanceName, c.name);
    CopyName(info->tszProductName, c.name);
  }

 private:
  struct Axis {
    AxisKind kind = AxisKind::X;
    // Byte offset of the axis in DIJOYSTATE2, which is also its name under DIPH_BYOFFSET.
    DWORD offset = 0;
    AxisProps props;
  };

  // A foreground device loses its acquisition with the focus; the first call
  // after that says so, later ones only that it is not acquired.
  void CheckFocus() {
    if (acquired_ && (coop_ & DISCL_FOREGROUND) && !source_->HasFocus()) {
      Drop();
      lost_ = true;
    }
  }
  HRESULT CheckAcquired() {
    CheckFocus();
    if (acquired_) return DI_OK;
    if (lost_) {
      lost_ = false;
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }
  // The acquired_ test keeps a device that does not hold the mouse from releasing it. lost_ is
  // left to the caller, since just the focus check needs the loss remembered.
  void Drop() {
    if (acquired_ && kind_ == Kind::Mouse && (coop_ & DISCL_EXCLUSIVE)) source_->SetMouseExclusive(false);
    acquired_ = false;
  }

  Axis* FindAxis(const DIPROPHEADER& h) {
    for (std::size_t i = 0; i < axes_.size(); ++i) {
      if (h.dwHow == DIPH_BYOFFSET && axes_[i].offset == h.dwObj) return &axes_[i];
      // The type bits must name an axis because instances are counted per kind: 0x102 is axis 1,
      // while 0x104 is button 1 and matches nothing here.
      if (h.dwHow == DIPH_BYID && (h.dwObj & DIDFT_AXIS) && DIDFT_GETINSTANCE(h.dwObj) == i) return &axes_[i];
    }
    return nullptr;
  }
  // Applies set to one named axis, or to all of them for DIPH_DEVICE, where dwObj must be 0.
  // SetProperty checks the value first, so a device-wide change never stops halfway.
  template <class F>
  HRESULT ForAxes(const DIPROPHEADER& h, F&& set) {
    if (kind_ != Kind::Joystick) return DIERR_UNSUPPORTED;
    if (h.dwHow == DIPH_DEVICE) {
      if (h.dwObj != 0) return DIERR_INVALIDPARAM;
      for (Axis& a : axes_) set(a.props);
      return DI_OK;
    }
    Axis* a = FindAxis(h);
    if (!a) return DIERR_OBJECTNOTFOUND;
    set(a->props);
    return DI_OK;
  }

  std::shared_ptr<InputSource> source_;
  Kind kind_;
  SourceController controller_;
  std::vector<Axis> axes_;
  DWORD format_ = 0;
  DWORD dataSize_ = 0;
  // A valid level from the start, so Acquire works without a call to SetCooperativeLevel.
  DWORD coop_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  bool acquired_ = false;
  // A loss of focus not yet reported to the caller.
  bool lost_ = false;
};

// Hands the same source to each device it creates, so one BeginFrame moves them on together.
class DirectInput final : public IDirectInput8 {
 public:
  explicit DirectInput(std::shared_ptr<InputSource> source) : source_(std::move(source)) {}

  HRESULT CreateDevice(const GUID& guid, std::unique_ptr<IDirectInputDevice8>* device) override {
    if (!device) return DIERR_INVALIDPARAM;
    // Cleared first, so the caller holds null after any failure below.
    device->reset();
    if (guid == GUID_SysKeyboard) {
      *device = std::make_unique<Device>(source_, Kind::Keyboard);
      return DI_OK;
    }
    if (guid == GUID_SysMouse) {
      *device = std::make_unique<Device>(source_, Kind::Mouse);
      return DI_OK;
    }
    if (IsControllerGuid(guid)) {
      // Controllers returns a fresh list by value, so the matching entry can be moved into the
      // device.
      for (SourceController& c : source_->Controllers()) {
        if (c.id != guid.Data1) continue;
        *device = std::make_unique<Device>(source_, Kind::Joystick, std::move(c));
        return DI_OK;
      }
    }
    return DIERR_DEVICENOTREG;
  }

  HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACK callback, void* context, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // Keyboard and mouse are not listed even for DI8DEVCLASS_ALL; they are created through their
    // fixed GUIDs. Other classes succeed with no callback.
    if (devClass != DI8DEVCLASS_GAMECTRL && devClass != DI8DEVCLASS_ALL) return DI_OK;
    for (const SourceController& c : source_->Controllers()) {
      DIDEVICEINSTANCE info{};
      info.dwSize = sizeof info;
      Device::FillControllerInstance(c, &info);
      if (callback(&info, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

  HRESULT GetDeviceStatus(const GUID& guid) override {
    if (guid == GUID_SysKeyboard || guid == GUID_SysMouse) return DI_OK;
    if (!IsControllerGuid(guid)) return DIERR_DEVICENOTREG;
    for (const SourceController& c : source_->Controllers())
      if (c.id == guid.Data1) return DI_OK;
    // DI_NOTATTACHED is 1, a success code, so a caller must compare with DI_OK; FAILED does not
    // catch it.
    return DI_NOTATTACHED;
  }

  std::uint32_t DeviceChangeCount() override { return source_->DeviceChangeCount(); }

  HRESULT GetCursorClientPos(HWND, win32::POINT* pos) override {
    if (!pos) return DIERR_INVALIDPARAM;
    int x = 0, y = 0;
    if (!source_->CursorPos(x, y)) return DIERR_GENERIC;
    pos->x = x, pos->y = y;
    return DI_OK;
  }

  void BeginFrame() override { source_->BeginFrame(); }

 private:
  std::shared_ptr<InputSource> source_;
};

}  // namespace

// Affects later DirectInput8Create calls only, as existing objects keep the source they were made
// with. Null brings back the choice between script and SDL.
void SetInputSource(std::shared_ptr<InputSource> source) {
  std::lock_guard lock(gSourceMutex);
  gSourceOverride = std::move(source);
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, std::unique_ptr<IDirectInput8>* out) {
  if (!out) return DIERR_INVALIDPARAM;
  out->reset();
  if (version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  std::shared_ptr<InputSource> source;
  {
    std::lock_guard lock(gSourceMutex);
    // Copied under the lock and used outside it, so the slow work of loading a script or starting
    // SDL does not block SetInputSource.
    source = gSourceOverride;
  }
  if (!source) {
    // A variable that is set but empty counts as not set. A script that fails to load is an error
    // and does not fall back to SDL, so a scripted run cannot quietly turn into a live one.
    if (const char* script = std::getenv("DROVANE_INPUT_SCRIPT"); script && *script) {
      std::string error;
      source = LoadScriptedSource(script, &error);
      if (!source) {
        std::fprintf(stderr, "input script %s: %s\n", script, error.c_str());
        return DIERR_GENERIC;
      }
    } else {
      source = MakeSdlSource();
      if (!source) return DIERR_GENERIC;
    }
  }
  *out = std::make_unique<DirectInput>(std::move(source));
  return DI_OK;
}

}  // namespace dinput8
