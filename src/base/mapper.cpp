/*
 * Links each action to one input per slot: slot 0 is a key, slots 1 to 3 are the joysticks and the
 * last is the mouse. ReadIni fills the table from the ActionMapping section, and the getters look
 * up the bound input in the counters that PollInput wrote. They answer either with a strength of 0
 * to 1000 or with the number of polls held. Nothing is cached, so an answer is as fresh as the
 * last poll.
 */
#include "base/mapper.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/parse_text.h"
#include "core/report.h"
#include "base/input.h"

cMapper gMapper;

// Indexed by action number; followed by the slot number, each name is a key in the ini file.
const char* const cMapper::kActionNames[kMapperActions] = {
    "ACCELERATE", "BREAK", "UP", "DOWN", "LEFT", "RIGHT", "TURBO", "ANTIGRAV", "ACTION", "LOOKBACK", "RECOVER", "MAP",
};
// The index is the part number stored in a slot, so the order must match the part constants.
const char* const cMapper::kPartNames[kPartCount] = {"AXE+", "AXE-", "POV_U", "POV_R", "POV_D", "POV_L", "BUTTON"};

namespace {

// Text beyond 511 characters is cut off.
void Format(std::string& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out = text;
}

// A whole decimal number and nothing else, within [lo, hi].
bool ParseDecimal(const char* text, long lo, long hi, long& value) {
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and never clears it, so an old error would reject a
  // good number.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  while (*end == ' ' || *end == '\t') ++end;
  // "12 " passes, while "12a" and a number out of range fail and leave value untouched.
  if (errno || *end || v < lo || v > hi) return false;
  value = v;
  return true;
}

// The index bounds of each device part: axes, POVs and buttons of the
// joystick record.
long PartLimit(int part) {
  switch (part) {
    case cMapper::AXE_PLUS:
    case cMapper::AXE_MINUS: return kMaxJoystickAxes - 1;
    case cMapper::BUTTON: return kMaxJoystickButtons - 1;
    default: return kMaxJoystickPovs - 1;
  }
}

}  // namespace

cMapper::cMapper() : actions{}, upWasFull(0), downWasFull(0), SteerSensivity(2) {}

// In slot 0 "KEY_B" gives key 1; in a joystick slot "BUTTON,3" gives part BUTTON with number 3. A
// dash unbinds the slot. On failure out is unchanged and error holds the text to show.
bool cMapper::ParseBinding(int slot, const char* value, MapperSlot& out, std::string& error) {
  if (std::strcmp(value, "-") == 0) {
    out.bound = 0;
    return true;
  }
  if (slot == 0) {
    int key = FindKeyIndex(value);
    if (key < 0) {
      Format(error, "cMapper::ReadIni: unknown Key '%s'", value);
      return false;
    }
    out = {1, 0, key};
    return true;
  }
  const bool mouse = slot == kMapperSlots - 1;
  std::string name(value);
  // Comma and equals sign both separate. Without either the number stays empty, which ParseDecimal
  // rejects.
  std::string::size_type sep = name.find_first_of(",=");
  std::string number = sep == std::string::npos ? std::string() : name.substr(sep + 1);
  name = name.substr(0, sep);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  int part = -1;
  for (int p = 0; p < kPartCount; ++p)
    if (name == kPartNames[p]) part = p;
  if (part < 0) {
    Format(error, mouse ? "cMapper::ReadIni: Mouse unknown DevicePart '%s'"
                        : "cMapper::ReadIni: Joystick unknown DevicePart '%s'",
           name.c_str());
    return false;
  }
  long n = 0;
  // A number past the joystick record would read outside it.
  if (!ParseDecimal(number.c_str(), 0, mouse ? 0x7FFFFFFFL : PartLimit(part), n)) {
    Format(error, mouse ? "cMapper::ReadIni: Mouse bad number in '%s'" : "cMapper::ReadIni: Joystick bad number in '%s'",
           value);
    return false;
  }
  out = {1, part, static_cast<std::int32_t>(n)};
  return true;
}

// Stops at the first bad entry with a dialog and 0; bindings read before it stay in force. Call it
// after InitDirectInput, because InitJoysticks puts dead zones and saturation back to their
// defaults.
int cMapper::ReadIni(const char* path) {
  cParseText ini;
  if (!ini.ReadFile(path, -1, 1)) {
    ErrorDialog("CMapper::ReadIni: Couldn\xB4t open '%s'", path);
    return 0;
  }
  char text[kParseLineSize];
  std::string value, error;
  // Only a key that is there changes anything: a missing one leaves its slot alone.
  auto get = [&](const char* key) {
    if (ini.ReadScriptWinStyle("ActionMapping", 0, key, 0, "-", text) != 1) return false;
    value = text;
    return true;
  };
  char key[64];
  for (int a = 0; a < kMapperActions; ++a) {
    for (int s = 0; s < kMapperSlots; ++s) {
      // Action 0 with slot 1 gives "ACCELERATE1".
      std::snprintf(key, sizeof key, "%s%ld", kActionNames[a], static_cast<long>(s));
      if (!get(key)) continue;
      if (!ParseBinding(s, value.c_str(), actions[a].slots[s], error)) {
        ErrorDialog("%s", error.c_str());
        return 0;
      }
    }
  }
  long n = 0;
  if (get("SteerSensivity")) {
    if (!ParseDecimal(value.c_str(), -0x7FFFFFFFL, 0x7FFFFFFFL, n)) {
      ErrorDialog("cMapper::ReadIni: Couldn't parse SteerSensivity '%s'", value.c_str());
      return 0;
    }
    SteerSensivity = static_cast<std::int32_t>(n);
  }
  for (long j = 0; j < kMaxJoysticks; ++j) {
    for (long x = 0; x < 6; ++x) {
      std::snprintf(key, sizeof key, "Joy%ldAxe%ld", j, x);
      if (!get(key)) continue;
      long dead = 0, sat = 0;
      // "2000,6000" sets dead zone 2000 and saturation 6000; both parts must lie within 0 to
      // 10000.
      std::string::size_type comma = value.find(',');
      if (comma == std::string::npos || !ParseDecimal(value.substr(0, comma).c_str(), 0, 10000, dead) ||
          !ParseDecimal(value.substr(comma + 1).c_str(), 0, 10000, sat)) {
        ErrorDialog("cMapper::ReadIni: Couldn't parse deadzone and saturation Values for Joy %ld Axe %ld",
                    static_cast<std::int32_t>(j), static_cast<std::int32_t>(x));
        return 0;
      }
      // Stored even when no joystick is in the slot; RefreshJoysticks sends the values on once one
      // is attached.
      JoystickState[j].axes[x].deadZone = static_cast<std::int32_t>(dead);
      JoystickState[j].axes[x].saturation = static_cast<std::int32_t>(sat);
    }
  }
  for (int j = 0; j < kMaxJoysticks; ++j)
    if (IsJoystickAttached(j)) ApplyJoystickAxisSettings(j);
  return 1;
}

int cMapper::GetSlotValue(int action, int slot) {
  if (action < 0 || action >= kMapperActions || slot < 0 || slot >= kMapperSlots) return 0;
  const MapperSlot& m = actions[action].slots[slot];
  if (!m.bound) return 0;
  if (slot == 0) return (m.number >= 0 && m.number < kKeyCount && gKeyFrames[m.number]) ? 1000 : 0;
  // Turns half an axis into a strength that is never negative: at -400, AXE- gives 400 and AXE+
  // gives 0. Other parts give 0, so a mouse slot responds only to axes.
  auto signedPart = [&](std::int32_t v) {
    if (m.part == AXE_PLUS) return v >= 0 ? v : 0;
    if (m.part == AXE_MINUS) return v <= 0 ? -v : 0;
    return 0;
  };
  // Number 0 is the horizontal axis, any other number the vertical one.
  if (slot == kMapperSlots - 1) return signedPart(m.number == 0 ? gMouseAxisX : gMouseAxisY);
  int j = slot - 1;
  if (!IsJoystickAttached(j)) return 0;
  const JoystickRecord& r = JoystickState[j];
  switch (m.part) {
    case AXE_PLUS:
    case AXE_MINUS:
      // ReadIni checks numbers only against the record's size; the attached device may have fewer
      // axes, so the real count is tested here.
      return m.number < r.axisCount ? signedPart(r.axes[m.number].value) : 0;
    case BUTTON: return m.number < r.buttonCount && r.buttons[m.number] ? 1000 : 0;
    default: return GetSlotHeldFrames(action, slot) ? 1000 : 0;
  }
}

// The first slot with a value wins, not the largest: 200 on the first joystick hides 900 on the
// second, and a held key hides both.
int cMapper::GetValue(int action) {
  if (int v = GetSlotValue(action, 0)) return v;
  for (int s = 1; s <= 3; ++s)
    if (int v = GetSlotValue(action, s); v > 0) return v;
  if (int v = GetSlotValue(action, 4); v > 0) return v;
  return 0;
}

// Joystick counts stop at 255, key counts go on. Axes and the mouse slot give 0, since no counter
// is kept for them.
int cMapper::GetSlotHeldFrames(int action, int slot) {
  if (action < 0 || action >= kMapperActions || slot < 0 || slot >= kMapperSlots) return 0;
  const MapperSlot& m = actions[action].slots[slot];
  if (!m.bound) return 0;
  if (slot == 0) return (m.number >= 0 && m.number < kKeyCount) ? gKeyFrames[m.number] : 0;
  if (slot == kMapperSlots - 1) return 0;
  int j = slot - 1;
  if (!IsJoystickAttached(j)) return 0;
  const JoystickRecord& r = JoystickState[j];
  if (m.part == BUTTON) return m.number < r.buttonCount ? r.buttons[m.number] : 0;
  if (m.part < POV_U || m.part > POV_L || m.number >= r.povCount) return 0;
  const JoystickPov& p = r.povs[m.number];
  switch (m.part) {
    case POV_U: return p.up;
    case POV_R: return p.right;
    case POV_D: return p.down;
    default: return p.left;
  }
}

// The first held slot answers, so a joystick press made while the bound key is held does not show
// up as 1. The mouse slot is left out, as it gives 0 anyway.
int cMapper::GetHeldFrames(int action) {
  if (int n = GetSlotHeldFrames(action, 0)) return n;
  for (int s = 1; s <= 3; ++s)
    if (int n = GetSlotHeldFrames(action, s); n > 0) return n;
  return 0;
}
