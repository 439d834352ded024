/*
 * Does the arithmetic behind rotations, directions and orientation blending, mostly in plain
 * single precision; normalizing, point transforms and orthonormalizing go through the active
 * kernel table instead. Rotations are written row by row, and products pass through a local buffer
 * so that a matrix can be its own operand. The setters change the rotation and leave the
 * translation alone. Blending two orientations runs from matrix to quaternion, through slerp and
 * back to a matrix.
 */
#include "core/math.h"

#include <algorithm>
#include <cmath>

namespace {

void SetRows(cMatrix& r, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
             float m8) {
  r.m[0] = m0, r.m[1] = m1, r.m[2] = m2;
  r.m[3] = m3, r.m[4] = m4, r.m[5] = m5;
  r.m[6] = m6, r.m[7] = m7, r.m[8] = m8;
}

// Plain single-precision R(a) R(b) of the rotation parts.
void MulRotation(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
}

// m becomes rot times m. The product is finished in out first because later entries still need the
// old values of m; the translation is not rotated.
void RotateLeft(cMatrix& m, const cMatrix& rot) {
  float out[9];
  MulRotation(rot.m, m.m, out);
  std::copy(out, out + 9, m.m);
}

void NormalizeUnlessZero(float& x, float& y, float& z) {
  if (x != 0 || y != 0 || z != 0) I3D_kernels->I3D_normalize(x, y, z);
}

float Dot(const cQuaternion& a, const cQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// out = w0 a + w1 b; a and b are copies, so out may be either of them.
cQuaternion& Blend(cQuaternion& out, const cQuaternion a, float w0, const cQuaternion b, float w1) {
  out.x = w0 * a.x + w1 * b.x;
  out.y = w0 * a.y + w1 * b.y;
  out.z = w0 * a.z + w1 * b.z;
  out.w = w0 * a.w + w1 * b.w;
  return out;
}

void Normalize2(float& a, float& b) {
  if (a == 0 && b == 0) return;
  const float f = 1.0f / std::sqrt(a * a + b * b);
  a *= f;
  b *= f;
}

}  // namespace

const cVector& cVector::Normalize() {
  if (x == 0 && y == 0 && z == 0) return gZeroVector;
  I3D_kernels->I3D_normalize(x, y, z);
  return *this;
}

cVector& cVector::Lerp(const cVector& a, const cVector& b, float t) {
  return Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

cVector& cVector::MoveToward(const cVector& target, float t) {
  // A negative t passes through and moves away from the target: from x = 10 toward 20, t = 1.5
  // gives 20 but t = -0.5 gives 5.
  t = std::min(t, 1.0f);
  return Set(x + (target.x - x) * t, y + (target.y - y) * t, z + (target.z - z) * t);
}

cVector TransformPoint(const cMatrix& m, const cVector& p) {
  const float v[3] = {p.x, p.y, p.z};
  float out[3];
  I3D_kernels->I3D_mul_matrix_vector(v, m.m, out);
  return {out[0] + m.t.x, out[1] + m.t.y, out[2] + m.t.z};
}

cMatrix& cMatrix::SetIdentity() {
  std::copy(gIdentityMatrix.m, gIdentityMatrix.m + 9, m);
  return *this;
}

cMatrix& cMatrix::SetProduct(const cMatrix& a, const cMatrix& b) {
  float out[9];
  MulRotation(a.m, b.m, out);
  std::copy(out, out + 9, m);
  return *this;
}

cMatrix cMatrix::GetTransposed() const { return TransposeMatrix(*this); }

cMatrix& cMatrix::MoveLeft(float d) {
  t.Set(t.x - d * m[0], t.y - d * m[3], t.z - d * m[6]);
  return *this;
}

cMatrix& cMatrix::MoveUp(float d) {
  t.Set(t.x + d * m[1], t.y + d * m[4], t.z + d * m[7]);
  return *this;
}

cMatrix& cMatrix::MoveForward(float d) {
  t.Set(t.x + d * m[2], t.y + d * m[5], t.z + d * m[8]);
  return *this;
}

cMatrix& cMatrix::SetRotationX(float a) {
  const float c = std::cos(a), s = std::sin(a);
  SetRows(*this, 1, 0, 0, 0, c, -s, 0, s, c);
  return *this;
}

cMatrix& cMatrix::SetRotationZ(float a) {
  const float c = std::cos(a), s = std::sin(a);
  SetRows(*this, c, -s, 0, s, c, 0, 0, 0, 1);
  return *this;
}

cMatrix& cMatrix::RotateX(float a) {
  cMatrix r;
  RotateLeft(*this, r.SetRotationX(a));
  return *this;
}

cMatrix& cMatrix::RotateY(float a) {
  const float c = std::cos(a), s = std::sin(a);
  cMatrix r;
  SetRows(r, c, 0, s, 0, 1, 0, -s, 0, c);
  RotateLeft(*this, r);
  return *this;
}

cMatrix& cMatrix::RotateZ(float a) {
  cMatrix r;
  RotateLeft(*this, r.SetRotationZ(a));
  return *this;
}

cMatrix& cMatrix::SetEulerYXZ(float a, float b, float c) {
  const float ca = std::cos(a), sa = std::sin(a);
  const float cb = std::cos(b), sb = std::sin(b);
  const float cc = std::cos(c), sc = std::sin(c);
  // The three factors are multiplied out by hand; with a = c = 0 the rows reduce to (cb, 0, sb),
  // (0, 1, 0), (-sb, 0, cb), the plain turn about Y.
  SetRows(*this,
          cb * cc + sb * sa * sc, sb * sa * cc - cb * sc, sb * ca,
          ca * sc, ca * cc, -sa,
          cb * sa * sc - sb * cc, sb * sc + cb * sa * cc, cb * ca);
  return *this;
}

cMatrix& cMatrix::SetRotationXYZ(float a, float b, float c) {
  const float cb = std::cos(b), sb = std::sin(b);
  cMatrix rx, ry, rz;
  rx.SetRotationX(a);
  SetRows(ry, cb, 0, sb, 0, 1, 0, -sb, 0, cb);
  rz.SetRotationZ(c);
  // The partial product is kept in this matrix and read back as the left operand, which works
  // because SetProduct buffers its result.
  SetProduct(rx, ry);
  return SetProduct(*this, rz);
}

cVector cMatrix::TransformVector(float x, float y, float z) const {
  return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z, m[6] * x + m[7] * y + m[8] * z};
}

// Multiplies by the transpose, which undoes TransformVector only while R is orthonormal: with R
// twice the identity, a vector would come back four times as long.
cVector cMatrix::TransformVectorInverse(float x, float y, float z) const {
  return {m[0] * x + m[3] * y + m[6] * z, m[1] * x + m[4] * y + m[7] * z, m[2] * x + m[5] * y + m[8] * z};
}

cMatrix& cMatrix::SetFromQuaternion(const cQuaternion& q) {
  // Expects a unit q, since nothing here divides by its length. For y = w = 0.7071 the third
  // column becomes (1, 0, 0), so local Z points along world X.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  SetRows(*this,
          1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w,
          2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,
          2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y);
  return *this;
}

cMatrix& cMatrix::SetDirection(const cVector& d) {
  float zx = d.x, zy = d.y, zz = d.z;
  NormalizeUnlessZero(zx, zy, zz);
  // x = up x z; y = z x x from the x before it is normalized.
  float xx = zz, xy = 0, xz = -zx;
  float yx = -zx * zy, yy = zz * zz + zx * zx, yz = -zy * zz;
  NormalizeUnlessZero(xx, xy, xz);
  NormalizeUnlessZero(yx, yy, yz);
  SetRows(*this, xx, yx, zx, xy, yy, zy, xz, yz, zz);
  return *this;
}

cMatrix& cMatrix::SetYawOf(const cMatrix& o) {
  // Only the horizontal part of the forward column counts: m2 = 0.3 and m8 = 0.4 give s = 0.6 and
  // c = 0.8. A vertical forward axis leaves both zero, and the result is then no rotation.
  float h0 = o.m[8], h1 = -o.m[2];
  Normalize2(h0, h1);
  const float c = h0, s = -h1;
  SetRows(*this, c, 0, s, 0, 1, 0, -s, 0, c);
  return *this;
}

cMatrix& cMatrix::SetInverseRollOf(const cMatrix& o) {
  // With Y the yaw of o, transpose(transpose(Y) R(o)) has (m4, m3) of o at
  // elements 4 and 1, so the roll pair is read from o directly.
  float c = o.m[4], ns = -o.m[3];
  Normalize2(c, ns);
  const float s = -ns;
  SetRows(*this, c, s, 0, -s, c, 0, 0, 0, 1);
  return *this;
}

// For a pure turn by b about Y, m0 is cos b and m2 is sin b, so the result is pi/2 - b: the
// identity gives pi/2, a quarter turn gives 0.
float cMatrix::GetHeading() const { return std::atan2(m[0], m[2]); }

cMatrix& cMatrix::SetInterpolated(const cMatrix& a, const cMatrix& b, float t) {
  // Both start as the identity because SetFromMatrix can return without writing.
  cQuaternion qa{0, 0, 0, 1}, qb{0, 0, 0, 1}, q;
  qa.SetFromMatrix(a);
  qb.SetFromMatrix(b);
  q.Slerp(qa, qb, t);
  SetFromQuaternion(q);
  // Slerp does not renormalize and the conversions round, so the axes are squared up again here.
  I3D_kernels->I3D_orthonormalize(m);
  return *this;
}

cMatrix TransposeMatrix(const cMatrix& o) {
  const float* m = o.m;
  cMatrix r = MakeMatrix(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
  // The translation is carried over unchanged, so the result is not the inverse of the whole
  // transform.
  r.t = o.t;
  return r;
}

cMatrix MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8) {
  cMatrix r;
  SetRows(r, m0, m1, m2, m3, m4, m5, m6, m7, m8);
  return r;
}

cMatrix InverseMatrix(const cMatrix& o) {
  const float* m = o.m;
  const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                    m[2] * (m[3] * m[7] - m[4] * m[6]);
  // Each entry below is a cofactor, already transposed, times 1/det: for the diagonal (2, 4, 5),
  // det is 40 and m0 becomes 20 / 40 = 0.5.
  const float f = 1 / det;
  return MakeMatrix((m[4] * m[8] - m[7] * m[5]) * f, (m[7] * m[2] - m[8] * m[1]) * f, (m[5] * m[1] - m[4] * m[2]) * f,
                    (m[5] * m[6] - m[8] * m[3]) * f, (m[8] * m[0] - m[2] * m[6]) * f, (m[3] * m[2] - m[0] * m[5]) * f,
                    (m[7] * m[3] - m[4] * m[6]) * f, (m[1] * m[6] - m[0] * m[7]) * f, (m[4] * m[0] - m[3] * m[1]) * f);
}

cMatrix CrossProductMatrix(const cVector& v, const cMatrix& o) {
  const cMatrix skew = MakeMatrix(0, -v.z, v.y, v.z, 0, -v.x, -v.y, v.x, 0);
  cMatrix r;
  MulRotation(skew.m, o.m, r.m);
  return r;
}

cMatrix AddMatrix(const cMatrix& a, const cMatrix& b) {
  cMatrix r = a;
  for (int i = 0; i < 9; ++i) r.m[i] += b.m[i];
  return r;
}

cMatrix SubtractMatrix(const cMatrix& a, const cMatrix& b) {
  cMatrix r = a;
  for (int i = 0; i < 9; ++i) r.m[i] -= b.m[i];
  return r;
}

cMatrix ScaleMatrix(float s, const cMatrix& a) {
  cMatrix r = a;
  for (float& e : r.m) e *= s;
  return r;
}

cQuaternion& cQuaternion::SetFromMatrix(const cMatrix& o) {
  const float* m = o.m;
  const float s = m[4] + m[8];
  const float trace = s + m[0];
  // For a rotation, trace + 1 equals 4 w w, so a positive trace means w is large enough to divide
  // by: the identity has trace 3, r = 2 and w = 1.
  if (trace > 0) {
    const float r = std::sqrt(trace + 1);
    const float f = 0.5f / r;
    w = r / 2;
    x = (m[7] - m[5]) * f;
    y = (m[2] - m[6]) * f;
    z = (m[3] - m[1]) * f;
    return *this;
  }
  enum Axis { kX, kY, kZ };
  // m8 is compared with m0 in both branches, not with the larger of m0 and m4.
  const Axis first = m[8] > m[0] ? kZ : (m[0] <= m[4] ? kY : kX);
  static constexpr Axis kOrder[3][3] = {{kX, kZ, kY}, {kY, kZ, kX}, {kZ, kX, kY}};
  // The first choice can be a poor one, so the other axes follow. A rotation with diagonal (-1,
  // 0.9995, -0.9995) tries Z first (r about 0.03), then X (r about 0), and settles on Y with r
  // about 2.
  for (Axis axis : kOrder[first]) {
    float r;
    switch (axis) {
      case kX: r = std::sqrt(m[0] - s + 1); break;
      case kY: r = std::sqrt(m[4] - (m[0] + m[8]) + 1); break;
      default: r = std::sqrt(m[8] - (m[4] + m[0]) + 1); break;
    }
    // Written as a negated test so that the NaN from the root of a negative number is skipped too.
    if (!(r > 0.1f)) continue;
    const float f = 0.5f / r;
    switch (axis) {
      case kX:
        x = r / 2, w = (m[7] - m[5]) * f, y = (m[3] + m[1]) * f, z = (m[6] + m[2]) * f;
        break;
      case kY:
        y = r / 2, w = (m[2] - m[6]) * f, z = (m[7] + m[5]) * f, x = (m[3] + m[1]) * f;
        break;
      default:
        z = r / 2, w = (m[3] - m[1]) * f, x = (m[6] + m[2]) * f, y = (m[7] + m[5]) * f;
        break;
    }
    return *this;
  }
  return *this;
}

cQuaternion& cQuaternion::Slerp(const cQuaternion& q0, const cQuaternion& q1, float t) {
  float d = Dot(q0, q1);
  float sign = 1;
  // q and -q are the same rotation; flipping one sign picks the shorter of the two arcs.
  if (d < 0) {
    d = -d;
    sign = -1;
  }
  float w0, w1;
  // Nearly equal inputs make sin(a) vanish, so linear weights take over. That branch also catches
  // a d that rounding pushed above 1, where acos has no value.
  if (1 - d > 0.00001f) {
    const float a = std::acos(d);
    const float sa = std::sin(a);
    w0 = std::sin((1 - t) * a) / sa;
    w1 = std::sin(t * a) / sa;
  } else {
    w0 = 1 - t;
    w1 = t;
  }
  w1 *= sign;
  return Blend(*this, q0, w0, q1, w1);
}

cQuaternion& cQuaternion::Lerp(const cQuaternion& q0, const cQuaternion& q1, float t) {
  const float d = Dot(q0, q1);
  // The sign goes on the weight instead of the quaternion: d = -0.5 and t = 0.25 give weights 0.75
  // and -0.25.
  const float w1 = d < 0 ? -t : t, w0 = 1 - t;
  return Blend(*this, q0, w0, q1, w1);
}
