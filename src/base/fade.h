#pragma once
// cFade: a timed ramp that menus, the HUD, missions and the movie player use to
// fade texts, pictures, colours and volumes. Its owner advances it by the
// frame time; registered ramps can be asked as a group whether any still runs.
#include <cstdint>

#include "core/containers.h"

class cFade {
 public:
  float t = 0.0f;         // seconds, 0 ... T
  float T = 1.0f;         // duration; 1.0 while idle
  std::int32_t mode = 0;  // 0 idle, 1 one-way ramp, 2 rise-hold-fall ramp
  // One-way: 0 rising, 1 falling. Idle: the end the ramp rests at (0 full, 1 zero).
  std::int32_t down = 0;
  std::int32_t running = 0;
  std::int32_t finished = 0;
  std::int32_t phase = 0;  // rise-hold-fall: 1 rising, 2 holding, 3 falling, 4 ended

  // A ramp registered in gActiveFades must leave it before it goes away.
  ~cFade();

  void FadeIn(float duration, int registerIt);
  void FadeOut(float duration, int registerIt);
  void FadeInHoldOut(float duration);
  void EndHold();
  void Reset(int downAtRest);
  // 1 in the call in which a phase or the ramp ends.
  int Advance(float dt);

  float Linear(float x) const;
  float LinearInverse(float x) const;
  float SquareRoot(float x) const;
  float InverseSquared(float x) const;
};

extern cPtrArray gActiveFades;

// 1 when any registered ramp has its running flag set.
int AnyFadeRunning();
// Forgets every registration; the ramps keep their state.
void ClearFades();
