#pragma once
// Vector and matrix helpers of the physics engine over the game's cVector and
// cMatrix. Positions inside the engine are metres.
#include <cmath>

#include "core/math.h"
#include "core/math_kernels.h"

namespace tamotion {

inline cVector V(float x, float y, float z) { return cVector{x, y, z}; }
inline cVector Add(const cVector& a, const cVector& b) { return V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline cVector Sub(const cVector& a, const cVector& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline cVector Scale(float s, const cVector& a) { return V(s * a.x, s * a.y, s * a.z); }
inline float Dot(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline cVector Cross(const cVector& a, const cVector& b) {
  return V(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline bool IsZero(const cVector& a) { return a.x == 0 && a.y == 0 && a.z == 0; }
// Lengths, normalisation and the integration's products go through the
// engine's kernel table, as everywhere in the game.
inline float Length(const cVector& a) { return I3D_kernels->I3D_length(a.x, a.y, a.z); }
// Scales to unit length; the caller makes sure the vector is not zero.
inline void NormalizeInPlace(cVector& a) { I3D_kernels->I3D_normalize(a.x, a.y, a.z); }
// Normalised copy; a zero vector stays zero.
inline cVector Normalized(cVector a) {
  if (!IsZero(a)) NormalizeInPlace(a);
  return a;
}

// Unit conversion at the interface, in double as the x87 did it: whole
// millimetres give the nearest float in metres.
inline float MmToM(float mm) { return static_cast<float>(static_cast<double>(mm) * 0.001); }
inline float MToMm(float m) { return static_cast<float>(static_cast<double>(m) * 1000.0); }
inline cVector MmToM(const cVector& v) { return V(MmToM(v.x), MmToM(v.y), MmToM(v.z)); }
inline cVector MToMm(const cVector& v) { return V(MToMm(v.x), MToMm(v.y), MToMm(v.z)); }

// Rotation element (row r, column c) and the translation.
inline float& R(cMatrix& m, int r, int c) { return m.m[3 * r + c]; }
inline float R(const cMatrix& m, int r, int c) { return m.m[3 * r + c]; }
inline cVector& Pos(cMatrix& m) { return m.t; }
inline const cVector& Pos(const cMatrix& m) { return m.t; }

inline cMatrix Identity() { return gIdentityMatrix; }
inline cMatrix ZeroMatrix() { return cMatrix{}; }
inline cVector Column(const cMatrix& m, int c) { return V(R(m, 0, c), R(m, 1, c), R(m, 2, c)); }
inline void SetColumn(cMatrix& m, int c, const cVector& v) {
  R(m, 0, c) = v.x;
  R(m, 1, c) = v.y;
  R(m, 2, c) = v.z;
}
// Rotation part times a vector.
inline cVector Rotate(const cMatrix& m, const cVector& v) {
  return V(R(m, 0, 0) * v.x + R(m, 0, 1) * v.y + R(m, 0, 2) * v.z,
           R(m, 1, 0) * v.x + R(m, 1, 1) * v.y + R(m, 1, 2) * v.z,
           R(m, 2, 0) * v.x + R(m, 2, 1) * v.y + R(m, 2, 2) * v.z);
}
// Transposed rotation part times a vector.
inline cVector RotateInverse(const cMatrix& m, const cVector& v) {
  return V(R(m, 0, 0) * v.x + R(m, 1, 0) * v.y + R(m, 2, 0) * v.z,
           R(m, 0, 1) * v.x + R(m, 1, 1) * v.y + R(m, 2, 1) * v.z,
           R(m, 0, 2) * v.x + R(m, 1, 2) * v.y + R(m, 2, 2) * v.z);
}
inline cMatrix RotationOnly(const cMatrix& m) {
  cMatrix r = m;
  r.t = V(0, 0, 0);
  return r;
}
// Rotation parts A B; translation zero.
inline cMatrix MulRot(const cMatrix& a, const cMatrix& b) {
  cMatrix o{};
  I3D_kernels->I3D_mul_matrix(a.m, b.m, o.m);
  return o;
}
// Rotation parts A B^T; translation zero.
inline cMatrix MulRotTransposed(const cMatrix& a, const cMatrix& b) {
  cMatrix o{};
  I3D_kernels->I3D_mul_matrix_transposed(a.m, b.m, o.m);
  return o;
}
inline cMatrix Transposed(const cMatrix& a) {
  cMatrix o = a;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R(o, r, c) = R(a, c, r);
  }
  return o;
}
// Re-orthonormalises the rotation by its columns: X keeps its direction, Y is
// turned into the plane of X and the old Y, the old Z is ignored.
inline void Orthonormalize(cMatrix& m) { I3D_kernels->I3D_orthonormalize(m.m); }

}  // namespace tamotion
