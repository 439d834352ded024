/*
 * Moves a time value up or down within a duration and turns it into a scaled amount through four
 * curves. Starting a ramp sets its state and may enter it in a shared list; the owner then calls
 * Advance with the frame time until a 1 marks the end, which also takes the ramp off that list.
 * The curves only read the state, so they give a value at rest too.
 */
#include "base/fade.h"

#include <cmath>

cPtrArray gActiveFades;

namespace {

// Released at exit before the list itself, leaving it empty for ramps that
// other files destroy later.
struct ReleaseAtExit {
  ~ReleaseAtExit() { gActiveFades.Free(); }
} gReleaseAtExit;

void Unregister(cFade* fade) {
  // Overwrite by the last entry and look at the same place again: a ramp may be in the list twice.
  for (std::int32_t i = 0; i < gActiveFades.count;) {
    if (gActiveFades[i] == fade) {
      gActiveFades[i] = gActiveFades[gActiveFades.count - 1];
      --gActiveFades.count;
    } else {
      ++i;
    }
  }
}

}  // namespace

cFade::~cFade() { Unregister(this); }

void cFade::Reset(int downAtRest) {
  Unregister(this);
  t = 0.0f;
  T = 1.0f;
  mode = 0;
  running = 0;
  finished = 0;
  phase = 0;
  down = downAtRest;
}

void cFade::FadeIn(float duration, int registerIt) {
  // A ramp still under way is taken off the list here, so that starting it again does not leave it
  // registered twice.
  if (mode != 0) Reset(0);
  t = 0.0f;
  T = duration;
  mode = 1;
  down = 0;
  running = 1;
  finished = 0;
  if (registerIt) gActiveFades.Push(this);
}

void cFade::FadeOut(float duration, int registerIt) {
  if (mode != 0) Reset(0);
  t = duration;
  T = duration;
  mode = 1;
  down = 1;
  running = 1;
  finished = 0;
  if (registerIt) gActiveFades.Push(this);
}

void cFade::FadeInHoldOut(float duration) {
  if (mode != 0) Reset(0);
  t = 0.0f;
  T = duration;
  mode = 2;
  phase = 1;
  down = 0;
  running = 1;
  gActiveFades.Push(this);
}

// Called while the ramp still rises, this makes it fall from wherever t stands, not from T.
void cFade::EndHold() { phase = 3; }

int cFade::Advance(float dt) {
  if (mode == 1) {
    if (!running) return 0;
    if (down == 0) {
      if (t >= T) return 0;
      t += dt;
      if (t < T) return 0;
      // Overshoot is cut off: with T = 1 and steps of 0.3 the fourth call reaches 1.2, stores 1
      // and returns 1.
      t = T;
    } else {
      if (t <= 0.0f) return 0;
      t -= dt;
      if (t > 0.0f) return 0;
      t = 0.0f;
    }
    running = 0;
    finished = 1;
    mode = 0;
    Unregister(this);
    return 1;
  }
  if (mode == 2) {
    if (phase == 1) {
      if (t >= T) return 0;
      t += dt;
      if (t < T) return 0;
      t = T;
      // Holding leaves t at T, and further calls return 0 until EndHold sets phase 3.
      phase = 2;
      return 1;
    }
    if (phase == 3 && t > 0.0f) {
      t -= dt;
      if (t > 0.0f) return 0;
      // The running flag stays: the curves keep reading t = 0.
      t = 0.0f;
      phase = 4;
      mode = 0;
      Unregister(this);
      return 1;
    }
  }
  return 0;
}

float cFade::Linear(float x) const {
  if (running) return x * t / T;
  return down == 0 ? x : 0.0f;
}

float cFade::LinearInverse(float x) const {
  if (running) return x * (T - t) / T;
  return down == 0 ? 0.0f : x;
}

// Rises fast at first: a quarter of the way through, the value is already half of x.
float cFade::SquareRoot(float x) const {
  if (running) return x * std::sqrt(t / T);
  return down == 0 ? x : 0.0f;
}

float cFade::InverseSquared(float x) const {
  if (running) {
    const float r = (T - t) / T;
    return x * r * r;
  }
  return down == 0 ? 0.0f : x;
}

int AnyFadeRunning() {
  for (std::int32_t i = 0; i < gActiveFades.count; ++i)
    if (static_cast<const cFade*>(gActiveFades[i])->running) return 1;
  return 0;
}

void ClearFades() { gActiveFades.count = 0; }
