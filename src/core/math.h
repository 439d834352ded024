#pragma once
// The game's value types for positions, directions, orientations and colours.
// Positions and sizes are millimetres. A cMatrix takes a point as R p + t
// (column vector); its columns are the local axes X right, Y up, Z forward.

#include <bit>
#include <cstdint>

#include "core/math_kernels.h"

struct cMatrix;

struct cVector {
  float x = 0, y = 0, z = 0;

  cVector& Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
    return *this;
  }
  cVector& Copy(const cVector& v) { return *this = v; }
  cVector& Add(const cVector& v) { return Set(x + v.x, y + v.y, z + v.z); }
  cVector& Scale(float s) { return Set(x * s, y * s, z * s); }
  cVector Plus(const cVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
  cVector Minus(const cVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
  cVector Times(float s) const { return {x * s, y * s, z * s}; }

  // A zero vector stays as it is and the result is the shared zero vector,
  // read-only: callers must not be able to write through it.
  const cVector& Normalize();
  // this = a + (b - a) t; t is not clamped.
  cVector& Lerp(const cVector& a, const cVector& b, float t);
  // this += (target - this) min(t, 1); t is clamped from above only.
  cVector& MoveToward(const cVector& target, float t);
};
static_assert(sizeof(cVector) == 12);

inline constexpr cVector gZeroVector{};

inline cVector ScaleVector(float s, const cVector& v) { return {s * v.x, s * v.y, s * v.z}; }
inline cVector CrossProduct(const cVector& a, const cVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float DotProduct(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float LengthSquared(const cVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

struct cQuaternion;

// Rotation R row by row (m[0] m[1] m[2] is the first row), then translation t.
// Operations named Set... replace R and keep t unless they say otherwise.
struct cMatrix {
  float m[9] = {};
  cVector t;

  cMatrix& Copy(const cMatrix& other) { return *this = other; }
  cMatrix& SetIdentity();
  // R = R(A) R(B); this may be A or B.
  cMatrix& SetProduct(const cMatrix& a, const cMatrix& b);
  cMatrix GetTransposed() const;

  cMatrix& MoveLeft(float d);
  cMatrix& MoveUp(float d);
  cMatrix& MoveForward(float d);

  cMatrix& SetRotationX(float a);
  cMatrix& SetRotationZ(float a);
  // Each applies the new rotation on the left, about the world axis.
  cMatrix& RotateX(float a);
  cMatrix& RotateY(float a);
  cMatrix& RotateZ(float a);
  // R = Ry(b) Rx(a) Rz(c).
  cMatrix& SetEulerYXZ(float a, float b, float c);
  // R = Rx(a) Ry(b) Rz(c).
  cMatrix& SetRotationXYZ(float a, float b, float c);

  cVector TransformVector(float x, float y, float z) const;
  cVector TransformVectorInverse(float x, float y, float z) const;

  cMatrix& SetFromQuaternion(const cQuaternion& q);
  // Local Z along d, local X horizontal; a vertical or zero d leaves X and Y zero.
  cMatrix& SetDirection(const cVector& d);
  // The rotation about Y that keeps only the heading of m.
  cMatrix& SetYawOf(const cMatrix& m);
  // The rotation about Z that undoes the roll of m.
  cMatrix& SetInverseRollOf(const cMatrix& m);
  float GetHeading() const;
  // R between R(A) at t = 0 and R(B) at t = 1, by slerp, orthonormalized.
  cMatrix& SetInterpolated(const cMatrix& a, const cMatrix& b, float t);
};
static_assert(sizeof(cMatrix) == 48);

inline constexpr cMatrix gIdentityMatrix{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}};

// R p + t; R p comes from the active kernel table.
cVector TransformPoint(const cMatrix& m, const cVector& p);
cMatrix TransposeMatrix(const cMatrix& m);
cMatrix MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);
// (R inverse, translation 0); there is no test for a zero determinant.
cMatrix InverseMatrix(const cMatrix& m);
// ([v]x R(m), translation 0): each column is v crossed with that column of R(m).
cMatrix CrossProductMatrix(const cVector& v, const cMatrix& m);
// Element-wise on R; the result keeps the translation of a.
cMatrix AddMatrix(const cMatrix& a, const cMatrix& b);
cMatrix SubtractMatrix(const cMatrix& a, const cMatrix& b);
cMatrix ScaleMatrix(float s, const cMatrix& a);

// Vector part first, scalar part w last; orientations are unit quaternions.
struct cQuaternion {
  float x = 0, y = 0, z = 0, w = 0;

  // Left unchanged when no candidate axis is large enough (never for a rotation).
  cQuaternion& SetFromMatrix(const cMatrix& m);
  // Shortest-way spherical interpolation; not renormalized.
  cQuaternion& Slerp(const cQuaternion& q0, const cQuaternion& q1, float t);
  // Shortest-way linear interpolation; not renormalized.
  cQuaternion& Lerp(const cQuaternion& q0, const cQuaternion& q1, float t);
};
static_assert(sizeof(cQuaternion) == 16);

static_assert(std::endian::native == std::endian::little, "cColor relies on the byte order");

// 0xAARRGGBB read as a little-endian word: blue, green, red, alpha in memory.
struct cColor {
  uint32_t argb = 0;

  cColor& Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    argb = uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    return *this;
  }
  uint8_t Red() const { return uint8_t(argb >> 16); }
  uint8_t Green() const { return uint8_t(argb >> 8); }
  uint8_t Blue() const { return uint8_t(argb); }
  uint8_t Alpha() const { return uint8_t(argb >> 24); }
};
static_assert(sizeof(cColor) == 4);
