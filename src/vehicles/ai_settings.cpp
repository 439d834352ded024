/*
 * Fills a settings object for traffic, transports, cops and the machine types from a parsed ini
 * file. ReadKISettings resets the output first, then sends each float key through one FloatReader,
 * which overwrites the field on a hit and reports the key on a miss. ReadMachineType shares that
 * reader for its floats but reads the rotation and the name list directly, so gaps in those two
 * are not reported.
 */
#include "vehicles/ai_settings.h"

#include <cstdio>

#include "core/crt.h"
#include "core/parse_text.h"

KISettings gKISettings;

bool KIMachineType::Lists(const char* typeName) const {
  if (typeName == nullptr) return false;
  for (int i = 0; i < objectTypeCount; ++i)
    if (crt::stricmp(objectTypes[i], typeName) == 0) return true;
  return false;
}

namespace {

struct FloatReader {
  cParseText& ini;
  std::string* missing;
  int* count;
  void operator()(const char* section, const char* key, float& value) {
    char text[kParseLineSize];
    if (ini.ReadScriptWinStyle(section, 0, key, 0, "", text) == 1) {
      value = float(crt::atof(text));
      return;
    }
    // Counting comes before the null test on missing, so a caller may ask for the number alone.
    if (count != nullptr) ++*count;
    if (missing == nullptr) return;
    if (!missing->empty()) missing->append(", ");
    missing->append("[").append(section).append("] ").append(key);
  }
};

void ReadMachineType(cParseText& ini, const char* section, KIMachineType& type, FloatReader& read) {
  read(section, "pullback_force", type.pullbackForce);
  read(section, "pullback_damp", type.pullbackDamp);
  read(section, "rollback_x", type.rollbackX);
  read(section, "rollback_z", type.rollbackZ);
  read(section, "rollback_damp", type.rollbackDamp);
  char text[kParseLineSize];
  ini.ReadScriptWinStyle(section, 0, "rotation", 0, "-", text);
  float x = 0, y = 0, z = 0;
  // Parsed into locals first, so a line with only one or two numbers leaves the rotation
  // unchanged.
  if (crt::sscanf(text, "%f,%f,%f", &x, &y, &z) == 3) type.rotation = {x, y, z};
  read(section, "rotation_damp", type.rotationDamp);
  type.objectTypeCount = 0;
  for (int k = 0; k < kKIMachineTypeNames; ++k) {
    // The first index k without a value ends the list, so names after a gap are not read.
    if (ini.ReadScriptWinStyle(section, 0, "objecttype", k, "-", text) != 1) break;
    // Cut to 31 characters, which with the terminator fill the 32-byte entry.
    std::snprintf(type.objectTypes[k], sizeof type.objectTypes[k], "%.31s", text);
    type.objectTypeCount = k + 1;
  }
}

}  // namespace

void ReadKISettings(cParseText& ini, KISettings& out, std::string* missing, int* count) {
  out = KISettings{};
  FloatReader read{ini, missing, count};
  KITrafficSettings& t = out.traffic;
  read("Traffic", "speed_fast", t.speedFast);
  read("Traffic", "speed_medium", t.speedMedium);
  read("Traffic", "speed_slow", t.speedSlow);
  read("Traffic", "tilt_left_right", t.tiltLeftRight);
  read("Traffic", "rollback_x", t.rollbackX);
  read("Traffic", "rollback_z", t.rollbackZ);
  read("Transport", "force_forward", out.transport.forceForward);
  read("Transport", "tilt_left_right", out.transport.tiltLeftRight);
  KICopSettings& c = out.cops;
  read("Cops", "a_forward", c.aForward);
  // The file gives km/h but the field holds mm/s, so the default is converted down to serve as the
  // fallback and the result back up: 200 becomes 55556.
  float vmax = c.vmaxForward / kKmhToMmPerS;
  read("Cops", "vmax_forward", vmax);
  c.vmaxForward = vmax * kKmhToMmPerS;
  read("Cops", "a_tilt_left_right", c.aTiltLeftRight);
  read("Cops", "left_right_damp", c.leftRightDamp);
  read("Cops", "a_rollback_x", c.aRollbackX);
  read("Cops", "a_rollback_z", c.aRollbackZ);
  read("Cops", "watchout_radius", c.watchoutRadius);
  for (int n = 0; n < kKIMachineTypes; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "Machine%d", n + 1);
    ReadMachineType(ini, section, out.machines[n], read);
  }
}
