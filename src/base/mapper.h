#pragma once
// The twelve game actions, each bound to one key, one part of each joystick
// and one mouse axis; read from [ActionMapping] of config.ini.
#include <cstdint>
#include <string>

constexpr int kMapperActions = 12;
constexpr int kMapperSlots = 5;  // 0 keyboard, 1-3 joystick 1-3, 4 mouse

struct MapperSlot {
  std::int32_t bound;   // 0/1
  std::int32_t part;    // cMapper::DevicePart (joystick and mouse slots)
  std::int32_t number;  // key index, axis/POV/button index, or mouse axis (0 X, else Y)
};

struct MapperAction {
  MapperSlot slots[kMapperSlots];
};

class cMapper {
 public:
  enum Action : int { ACCELERATE, BREAK, UP, DOWN, LEFT, RIGHT, TURBO, ANTIGRAV, ACTION, LOOKBACK, RECOVER, MAP };
  enum DevicePart : int { AXE_PLUS, AXE_MINUS, POV_U, POV_R, POV_D, POV_L, BUTTON, kPartCount };
  static const char* const kActionNames[kMapperActions];  // "ACCELERATE" ...
  static const char* const kPartNames[kPartCount];        // "AXE+", "AXE-", "POV_U" ...

  cMapper();

  // 1 when read; 0 when the file cannot be read or a value is refused (the
  // message names it; the bindings read before it stay).
  int ReadIni(const char* path);

  // One binding value of the given slot, as [ActionMapping] holds it: a key
  // name, "PART,number" (or "PART=number"), or "-" to unbind. On refusal the
  // slot is unchanged and error holds the message.
  static bool ParseBinding(int slot, const char* value, MapperSlot& out, std::string& error);

  int GetSlotValue(int action, int slot);
  int GetValue(int action);
  int GetSlotHeldFrames(int action, int slot);
  int GetHeldFrames(int action);

  MapperAction actions[kMapperActions];
  std::int32_t upWasFull;    // UP was at 1000 in the previous menu query
  std::int32_t downWasFull;  // the same for DOWN
  std::int32_t SteerSensivity;
};

extern cMapper gMapper;
