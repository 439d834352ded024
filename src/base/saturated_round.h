#pragma once
#include <cmath>
#include <limits>

// To the nearest int, ties to even; values past the int range stop at its
// ends and NaN gives 0, so no caller's number converts out of range.
inline int SaturatedRound(float v) {
  const float r = std::nearbyint(v);
  if (!(r == r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (r < -2147483648.0f) return std::numeric_limits<int>::min();
  return int(r);
}
