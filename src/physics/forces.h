#pragma once
// The force sum of a body before it is integrated, and the per-handle arrays.
struct TAMotion_BodyRecord;

namespace tamotion {

// Gravity, damping, the friction of the last step and the game's force and torque.
void SumForces(TAMotion_BodyRecord* b);
void ClearForceArrays();

}  // namespace tamotion
