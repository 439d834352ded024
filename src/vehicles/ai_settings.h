#pragma once
// KI.ini: the constants of the computer-driven cars and the machine types.
// Every float key has a default; the missing ones are gathered so that one
// message names them all.
#include <cstdint>
#include <string>

#include "core/math.h"

class cParseText;

struct KITrafficSettings {
  float speedFast = 0.03f;    // step interval of speed class 0, seconds
  float speedMedium = 0.02f;  // class 1
  float speedSlow = 0.01f;    // class 2
  float tiltLeftRight = 1;
  float rollbackX = 1;
  float rollbackZ = 1;
};

struct KITransportSettings {
  float forceForward = 1;
  float tiltLeftRight = 1;
};

constexpr float kKmhToMmPerS = 277.78f;

struct KICopSettings {
  float aForward = 100;
  float vmaxForward = 200 * kKmhToMmPerS;  // kept in mm/s
  float aTiltLeftRight = 100;
  float leftRightDamp = 1;
  float aRollbackX = 100;
  float aRollbackZ = 100;
  float watchoutRadius = 100;
};

constexpr int kKIMachineTypes = 6;
constexpr int kKIMachineTypeNames = 10;

struct KIMachineType {
  char objectTypes[kKIMachineTypeNames][32] = {};
  std::int32_t objectTypeCount = 0;
  cVector rotation;
  float rotationDamp = 1;
  float pullbackForce = 1;
  float pullbackDamp = 1;
  float rollbackX = 1;
  float rollbackZ = 1;
  float rollbackDamp = 1;

  // Case-insensitive, over the listed names.
  bool Lists(const char* typeName) const;
};

struct KISettings {
  KITrafficSettings traffic;
  KITransportSettings transport;
  KICopSettings cops;
  KIMachineType machines[kKIMachineTypes];
};
extern KISettings gKISettings;

// Fills out from a parsed KI.ini, from the defaults up. A missing float key
// keeps its default, adds "[section] key" to missing and counts in count
// (either may be null); a rotation that does not parse stays zero.
void ReadKISettings(cParseText& ini, KISettings& out, std::string* missing, int* count = nullptr);
