#pragma once
// The built-in car-settings and extras tables and the rule that turns a row
// and the fitted extras into a car's eighteen driving values. The tables are
// constant for the whole run; only BASIC may be edited (by the tuning panel).
#include <cstdint>

#include "core/math.h"
#include "physics/tamotion.h"

constexpr int kCarParameterCount = 18;
constexpr int kCarSettingsRows = 41;
constexpr int kExtraSettingsRows = 19;

// The driving parameters, in table order.
enum CarParameter : int {
  kAForward,
  kABackward,
  kAutobrake,
  kBrake,
  kVmaxForward,
  kVmaxBackward,
  kAUp,
  kADown,
  kUpDownDamp,
  kTiltUp,
  kTiltDown,
  kALeftRight,
  kATiltLeftRight,
  kLeftRightDamp,
  kARollbackX,
  kARollbackZ,
  kRollbackDamp,
  kATracking,
};

// The tuning panel's label of each parameter.
extern const char* const kCarParameterLabels[kCarParameterCount];

// One row; BASIC and ADJUST use the same layout.
struct CarSettings {
  char id[64];  // empty ends the table
  char displayName[128];
  std::int32_t carClass;                  // 1 to 5 (0 in BASIC and ADJUST)
  float percentages[kCarParameterCount];  // 100 = the base value
  std::int32_t flag;                      // kCarHiddenInFirstSelection
  char group[16];                         // engine-sound group
  float heights[3];                       // ride heights in mm: lowest, normal, highest
};
constexpr std::int32_t kCarHiddenInFirstSelection = 0x1;

struct ExtraSettings {
  char name[64];          // empty ends the table
  std::int32_t nameText;  // text-table numbers
  std::int32_t level;     // 0 to 3
  std::int32_t descriptionText;
  std::int32_t bits;  // item bit | level bit
};

// Item bits.
constexpr std::int32_t kExtraAccel = 0x1;
constexpr std::int32_t kExtraAirA = 0x2;
constexpr std::int32_t kExtraCarosserie = 0x10;
constexpr std::int32_t kExtraSpeed = 0x20;
constexpr std::int32_t kExtraTurbo = 0x40;
constexpr std::int32_t kExtraGPSA = 0x80;
constexpr std::int32_t kExtraGPSB = 0x100;
constexpr std::int32_t kExtraGPSC = 0x200;
constexpr std::int32_t kExtraWasch = 0x400;
// Level bits.
constexpr std::int32_t kExtraLevel0 = 0x4000000;
constexpr std::int32_t kExtraLevel1 = 0x8000000;
constexpr std::int32_t kExtraLevel2 = 0x10000000;
constexpr std::int32_t kExtraLevel3 = 0x20000000;

// Each table is followed by an empty row.
extern const CarSettings gCarSettings[kCarSettingsRows + 1];
extern const ExtraSettings gExtraSettings[kExtraSettingsRows + 1];
// The base values (writable through the tuning panel) and the multipliers
// applied after the conversion to physical units.
extern CarSettings gBasicSettings;
extern const CarSettings gAdjustSettings;
// BASIC as compiled, for putting the tuning panel's edits back.
extern const CarSettings kBasicSettingsDefault;

// The OR of the bits of the extras fitted to the player's car for this game.
extern std::int32_t gExtrasMask;

// Row of the first entry whose id (name) equals the text ignoring case, -1
// when none does (or for a null text). BASIC and ADJUST are not rows.
int FindCarSettings(const char* carId);
int FindExtraSettings(const char* extraName);
// The row, or null for an index outside the table: indices read from data
// (savegames, missions, replays) are checked here before use.
const CarSettings* CarSettingsAt(int row);
const ExtraSettings* ExtraSettingsAt(int row);

// value x (1/15 + (limit - speed) / limit): 16/15 at rest, 1/15 at the limit.
float SpeedFactor(float limit, float speed, float value);

// What the conversion to physical units reads of the car's physics body.
struct CarBodyScales {
  float mass = 1.0f;
  // Per body axis: that component of TAMotion_InverseInertiaTimes of the axis,
  // which answers the body-frame inertia (the inverse of the inverse).
  cVector inertia{1.0f, 1.0f, 1.0f};
};
// Through TAMotion_ScaleByMass and TAMotion_InverseInertiaTimes.
CarBodyScales CarBodyScalesOf(TAMotion_body body);

// The percentage bonus that the fitted extras give parameter k.
float ExtraBonus(int parameter, std::int32_t extrasMask);
// The eighteen values of a row: BASIC x (percentage + bonus) / 100, converted
// for the body, times ADJUST. 0 (out untouched) for a row outside the table.
int DeriveCarParameters(int row, std::int32_t extrasMask, const CarBodyScales& body,
                        float (&out)[kCarParameterCount]);
