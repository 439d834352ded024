#pragma once
// Pieces the SSE and 3DNow! families share; each TU instantiates them with
// its own normalization, so each family keeps its own rounding.

namespace I3D_kernel_parts {

inline void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Rebuilds the rotation's columns from the first one and the second one's
// direction, normalized by the family's Normalize.
template <void (*Normalize)(float& x, float& y, float& z)>
void Orthonormalize(float* m) {
  float c0[3] = {m[0], m[3], m[6]};
  const float c1_old[3] = {m[1], m[4], m[7]};
  float c1[3], c2[3];
  Normalize(c0[0], c0[1], c0[2]);
  Cross(c0, c1_old, c2);
  Normalize(c2[0], c2[1], c2[2]);
  Cross(c2, c0, c1);
  Normalize(c1[0], c1[1], c1[2]);
  for (int r = 0; r < 3; ++r) {
    m[3 * r] = c0[r];
    m[3 * r + 1] = c1[r];
    m[3 * r + 2] = c2[r];
  }
}

}  // namespace I3D_kernel_parts
