#pragma once
// What the options pages decide apart from their drawing.
#include <cstdint>

// The view preset (0-4) whose six distances all lie within 0.25 of the
// settings, else 5 (custom).
int TickedViewPreset();
// Binds the first input of this frame to the action: a key (F1-F10 only tell
// that they cannot be bound, Escape unbinds), else a joystick button, POV
// direction or full axis; another action on the same key or joystick part
// gets the action's old binding. 1 when the capture ended.
int CaptureBinding(std::int32_t action);
