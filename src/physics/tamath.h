#pragma once
// Vector and matrix helpers of the physics engine over the game's cVector and
// cMatrix. Positions inside the engine are metres.
#include <cmath>

#if __has_include("core/math.h")
#include "core/math.h"
#define TAMOTION_CORE_MATH 1
#else
struct cVector {
  float x, y, z;
};
struct cMatrix {
  float m[9];
  cVector t;
};
#endif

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
inline float Length(const cVector& a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y +
                                      static_cast<double>(a.z) * a.z));
}
// Scales to unit length; the caller makes sure the vector is not zero.
inline void NormalizeInPlace(cVector& a) {
  double s = static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y + static_cast<double>(a.z) * a.z;
  double f = 1.0 / std::sqrt(s);
  a.x = static_cast<float>(a.x * f);
  a.y = static_cast<float>(a.y * f);
  a.z = static_cast<float>(a.z * f);
}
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

inline cMatrix Identity() {
  cMatrix m{};
  m.m[0] = m.m[4] = m.m[8] = 1;
  return m;
}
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
inline cVector TransformPoint(const cMatrix& m, const cVector& p) { return Add(Rotate(m, p), Pos(m)); }
inline cMatrix RotationOnly(const cMatrix& m) {
  cMatrix r = m;
  r.t = V(0, 0, 0);
  return r;
}
// Rotation parts A B; translation zero.
inline cMatrix MulRot(const cMatrix& a, const cMatrix& b) {
  cMatrix o{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      R(o, r, c) = R(a, r, 0) * R(b, 0, c) + R(a, r, 1) * R(b, 1, c) + R(a, r, 2) * R(b, 2, c);
    }
  }
  return o;
}
inline cMatrix Transposed(const cMatrix& a) {
  cMatrix o = a;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R(o, r, c) = R(a, c, r);
  }
  return o;
}
// Columns of the result are v crossed with the columns of m; translation zero.
inline cMatrix CrossProductMatrix(const cVector& v, const cMatrix& m) {
  cMatrix o{};
  for (int c = 0; c < 3; ++c) SetColumn(o, c, Cross(v, Column(m, c)));
  return o;
}
// 3x3 inverse by cofactors; callers pass rotations or inertia tensors.
inline cMatrix InverseMatrix(const cMatrix& a) {
  const float* m = a.m;
  float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
              m[2] * (m[3] * m[7] - m[4] * m[6]);
  float f = 1.0f / det;
  cMatrix o{};
  o.m[0] = (m[4] * m[8] - m[7] * m[5]) * f;
  o.m[1] = (m[7] * m[2] - m[8] * m[1]) * f;
  o.m[2] = (m[5] * m[1] - m[4] * m[2]) * f;
  o.m[3] = (m[5] * m[6] - m[8] * m[3]) * f;
  o.m[4] = (m[8] * m[0] - m[2] * m[6]) * f;
  o.m[5] = (m[3] * m[2] - m[0] * m[5]) * f;
  o.m[6] = (m[7] * m[3] - m[4] * m[6]) * f;
  o.m[7] = (m[1] * m[6] - m[0] * m[7]) * f;
  o.m[8] = (m[4] * m[0] - m[3] * m[1]) * f;
  return o;
}
// Re-orthonormalises the rotation by its columns: X keeps its direction, Y is
// turned into the plane of X and the old Y, the old Z is ignored.
inline void Orthonormalize(cMatrix& m) {
  cVector c0 = Column(m, 0), c1 = Column(m, 1);
  c0 = Normalized(c0);
  cVector c2 = Normalized(Cross(c0, c1));
  c1 = Normalized(Cross(c2, c0));
  SetColumn(m, 0, c0);
  SetColumn(m, 1, c1);
  SetColumn(m, 2, c2);
}

}  // namespace tamotion
