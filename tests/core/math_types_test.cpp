/*
 * Checks the vector, matrix, quaternion and colour types against numbers worked out by hand or
 * against matrices built another way. Small builders make rotations with MakeMatrix or the
 * setters, and the two Near helpers compare results within a tolerance. Rotation and translation
 * are compared separately, because many matrix operations change the nine elements and leave t
 * alone. The tests also pin conventions that callers depend on: multiplication order, handedness,
 * what degenerate input yields, and which calls may write over their own operands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "core/math.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Compares the nine elements of m and ignores t, so a test that cares about translation has to
// check t itself.
void ExpectRotationNear(const cMatrix& actual, const cMatrix& expected, float tol = 1e-5f) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tol) << "element " << i;
}

void ExpectVectorNear(const cVector& actual, const cVector& expected, float tol = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Written out by hand, unlike RotX and RotZ, which go through the setters. The columns are the
// local axes: at a = pi/2 the third column is (1, 0, 0), so local Z points along world +X.
cMatrix RotY(float a) { return MakeMatrix(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)); }
cMatrix RotX(float a) { return cMatrix{}.SetRotationX(a); }
cMatrix RotZ(float a) { return cMatrix{}.SetRotationZ(a); }
// With column vectors the right factor acts first: Product(a, b) applies b, then a.
cMatrix Product(const cMatrix& a, const cMatrix& b) { return cMatrix{}.SetProduct(a, b); }

// A rotation by 180 degrees about the unit axis n: R = 2 n n^T - I.
cMatrix HalfTurn(float nx, float ny, float nz) {
  // The axis must have unit length. Negating it gives the same matrix, since each term multiplies
  // two components, so a quaternion recovered from this matrix has no sign of its own.
  return MakeMatrix(2 * nx * nx - 1, 2 * nx * ny, 2 * nx * nz, 2 * ny * nx, 2 * ny * ny - 1, 2 * ny * nz,
                    2 * nz * nx, 2 * nz * ny, 2 * nz * nz - 1);
}

// Zero input has no direction, so Normalize hands back gZeroVector instead of the vector it was
// called on. Code that keeps the returned reference may therefore be looking at another object.
TEST(MathVector, NormalizeScalesInPlaceAndZeroYieldsSharedReadOnlyZero) {
  cVector v{3, 0, 4};
  const cVector& r = v.Normalize();
  EXPECT_EQ(&r, &v);
  ExpectVectorNear(v, {0.6f, 0, 0.8f});

  cVector zero{0, 0, 0};
  const cVector& z = zero.Normalize();
  EXPECT_EQ(&z, &gZeroVector);
  EXPECT_NE(&z, &zero);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.z, 0);
  // The shared constant cannot be written through the result.
  static_assert(std::is_const_v<std::remove_reference_t<decltype(zero.Normalize())>>);
}

TEST(MathVector, MoveTowardClampsFromAboveOnlyAndLerpIsUnclamped) {
  const cVector target{10, -20, 30};
  cVector v{1, 2, 3};
  // A factor of 2 would overshoot to (19, -42, 57). It is cut to 1, and the result must equal the
  // target exactly, not just nearly.
  v.MoveToward(target, 2);
  EXPECT_EQ(v.x, target.x);
  EXPECT_EQ(v.y, target.y);
  EXPECT_EQ(v.z, target.z);

  // Negative factors are not clamped: 1 + (-0.5) * (3 - 1) = 0.
  v.Set(1, 0, 0).MoveToward({3, 0, 0}, -0.5f);
  EXPECT_FLOAT_EQ(v.x, 0);  // moved away from the target

  v.Lerp({0, 0, 0}, {2, 4, 6}, 1.5f);
  ExpectVectorNear(v, {3, 6, 9});
}

TEST(MathVector, ProductsAndChaining) {
  // Left-handed axes: up crossed with forward gives right.
  ExpectVectorNear(CrossProduct({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
  ExpectVectorNear(CrossProduct({1, 2, 3}, {4, 5, 6}), {-3, 6, -3});
  EXPECT_FLOAT_EQ(DotProduct({1, 2, 3}, {4, 5, 6}), 32);
  EXPECT_FLOAT_EQ(LengthSquared({1, 2, 3}), 14);
  cVector v;
  // The calls run left to right on v itself: (1, 2, 3) becomes (2, 3, 4), then (4, 6, 8).
  v.Set(1, 2, 3).Add({1, 1, 1}).Scale(2);
  ExpectVectorNear(v, {4, 6, 8});
  ExpectVectorNear(v.Plus({1, 1, 1}).Minus({2, 2, 2}).Times(0.5f), {1.5f, 2.5f, 3.5f});
  ExpectVectorNear(ScaleVector(2, {1, 2, 3}), {2, 4, 6});
}

// The matrix is deliberately not a rotation, so that rows and columns give different answers. For
// (1, 0, -1) the first row gives 1 - 3 = -2, and adding t gives 98. TransformVectorInverse uses
// the columns instead, 1 - 7 = -6: it multiplies by the transpose, which is the inverse only for a
// pure rotation.
TEST(MathMatrix, TransformsTakeColumnVectorsAndMovesFollowLocalAxes) {
  cMatrix m = MakeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 10);
  m.t = {100, 200, 300};
  ExpectVectorNear(TransformPoint(m, {1, 0, -1}), {98, 198, 297});
  ExpectVectorNear(m.TransformVector(1, 0, -1), {-2, -2, -3});
  ExpectVectorNear(m.TransformVectorInverse(1, 0, -1), {-6, -6, -7});

  cMatrix r = RotY(kPi / 2);  // local Z points along world +X
  r.MoveForward(10);
  ExpectVectorNear(r.t, {10, 0, 0});
  // The local X column is (0, 0, -1) here, so moving left by 5 adds 5 to world Z.
  r.MoveLeft(5).MoveUp(2);
  ExpectVectorNear(r.t, {10, 2, 5});
}

TEST(MathMatrix, RotationConventions) {
  const float a = 0.3f, b = -1.1f, c = 2.0f;
  // An arbitrary matrix rather than a rotation, so that a factor multiplied on the wrong side or a
  // skipped element changes the result.
  const cMatrix any = MakeMatrix(0.2f, -0.7f, 0.4f, 1.5f, 0.1f, -0.3f, 0.9f, 0.6f, -1.2f);

  cMatrix m = gIdentityMatrix;
  m.RotateY(a);
  ExpectRotationNear(m, cMatrix{}.SetEulerYXZ(0, a, 0));

  // SetEulerYXZ takes its angles in x, y, z order although the product is Ry Rx Rz. Applied to a
  // column vector, the Z turn comes first and the Y turn last.
  struct Case { const char* name; cMatrix actual, expected; };
  const Case cases[] = {
      {"RotateX on the left", cMatrix(any).RotateX(a), Product(RotX(a), any)},
      {"RotateY on the left", cMatrix(any).RotateY(a), Product(RotY(a), any)},
      {"RotateZ on the left", cMatrix(any).RotateZ(a), Product(RotZ(a), any)},
      {"SetEulerYXZ = Ry Rx Rz", cMatrix{}.SetEulerYXZ(a, b, c), Product(Product(RotY(b), RotX(a)), RotZ(c))},
      {"SetRotationXYZ = Rx Ry Rz", cMatrix{}.SetRotationXYZ(a, b, c),
       Product(Product(RotX(a), RotY(b)), RotZ(c))},
      {"Rx", RotX(a), MakeMatrix(1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a))},
      {"Rz", RotZ(a), MakeMatrix(std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ExpectRotationNear(k.actual, k.expected);
  }
}

TEST(MathMatrix, SetKeepsTranslationAndProductMayAliasItsOperands) {
  const cMatrix a = MakeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const cMatrix b = MakeMatrix(-1, 0, 2, 3, 1, -2, 0, 4, 1);
  const cMatrix expected = Product(a, b);

  cMatrix left = a;
  left.t = {7, 8, 9};
  // The destination is also an operand. Writing elements before all the inputs were read would
  // spoil the later sums, so both the left and the right position are tried.
  left.SetProduct(left, b);
  ExpectRotationNear(left, expected);
  ExpectVectorNear(left.t, {7, 8, 9});
  cMatrix right = b;
  right.SetProduct(a, right);
  ExpectRotationNear(right, expected);

  cMatrix m = a;
  m.t = {1, 2, 3};
  m.SetIdentity();
  ExpectRotationNear(m, gIdentityMatrix);
  ExpectVectorNear(m.t, {1, 2, 3});
  // SetEulerYXZ changes m in place, so the product below pairs the transpose with the new
  // rotation. GetTransposed carries t over as it is, which makes it no inverse for a matrix with
  // translation.
  const cMatrix tr = m.SetEulerYXZ(1, 2, 3).GetTransposed();
  ExpectVectorNear(tr.t, {1, 2, 3});
  ExpectRotationNear(Product(tr, m), gIdentityMatrix);
}

// The third column becomes the normalized direction, so (0, 0, 5) gives the same result as (0, 0,
// 1). A vertical direction leaves no horizontal part to build the X axis from, and the result is
// then not a rotation.
TEST(MathMatrix, SetDirection) {
  struct Case { cVector d; cMatrix expected; };
  const float h = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, 1}, gIdentityMatrix},
      {{0, 0, 5}, gIdentityMatrix},
      {{0, 1, 0}, MakeMatrix(0, 0, 0, 0, 0, 1, 0, 0, 0)},  // vertical: X and Y columns zero
      {{0, 0, 0}, MakeMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {{3, 0, 0}, RotY(kPi / 2)},
      // 45 degrees up, looking along +Z.
      {{0, 1, 1}, MakeMatrix(1, 0, 0, 0, h, h, 0, -h, h)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.d.x << "," << k.d.y << "," << k.d.z);
    ExpectRotationNear(cMatrix{}.SetDirection(k.d), k.expected);
  }
}

TEST(MathMatrix, YawHeadingAndInverseRoll) {
  const float pitch = 0.4f, yaw = -2.2f, roll = 0.9f;
  const cMatrix m = cMatrix{}.SetEulerYXZ(pitch, yaw, roll);
  // The source has pitch and yaw but no roll, and only the yaw remains.
  ExpectRotationNear(cMatrix{}.SetYawOf(cMatrix{}.SetEulerYXZ(pitch, yaw, 0)), RotY(yaw));
  ExpectRotationNear(cMatrix{}.SetInverseRollOf(m), RotZ(-roll));
  // Nothing horizontal to keep: only the middle 1 survives.
  ExpectRotationNear(cMatrix{}.SetYawOf(MakeMatrix(1, 0, 0, 0, 0, 1, 0, -1, 0)),
                     MakeMatrix(0, 0, 0, 0, 1, 0, 0, 0, 0));
  // The identity has yaw 0 but heading pi/2, so the two angles are not interchangeable.
  EXPECT_FLOAT_EQ(gIdentityMatrix.GetHeading(), kPi / 2);
}

TEST(MathMatrix, InverseCrossAndElementwise) {
  cMatrix m = MakeMatrix(2, 1, 0, -1, 3, 2, 0.5f, 0, 1);
  m.t = {5, 6, 7};
  // The determinant is 8 and the rows are not orthogonal, so a mere transpose would fail here. The
  // inverse covers the nine elements only and comes back with a zero t.
  const cMatrix inv = InverseMatrix(m);
  ExpectRotationNear(Product(inv, m), gIdentityMatrix);
  ExpectVectorNear(inv.t, {0, 0, 0});

  const cVector v{1, -2, 3};
  const cMatrix cp = CrossProductMatrix(v, m);
  // The cross product is taken column by column, and a column lies at indices col, col + 3 and col
  // + 6.
  for (int col = 0; col < 3; ++col)
    ExpectVectorNear({cp.m[col], cp.m[3 + col], cp.m[6 + col]},
                     CrossProduct(v, {m.m[col], m.m[3 + col], m.m[6 + col]}));
  ExpectVectorNear(cp.t, {0, 0, 0});

  cMatrix b = gIdentityMatrix;
  b.t = {-1, -1, -1};
  const cMatrix sum = AddMatrix(m, b), diff = SubtractMatrix(m, b), scaled = ScaleMatrix(2, m);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(sum.m[i], m.m[i] + b.m[i]);
    EXPECT_FLOAT_EQ(diff.m[i], m.m[i] - b.m[i]);
    EXPECT_FLOAT_EQ(scaled.m[i], 2 * m.m[i]);
  }
  // The translation comes from m unchanged: it stays (5, 6, 7), neither summed with b.t to (4, 5,
  // 6) nor doubled by the scale.
  for (const cMatrix* r : {&sum, &diff, &scaled}) ExpectVectorNear(r->t, m.t);
}

TEST(MathQuaternion, SetFromMatrixCandidates) {
  const float h = std::sqrt(0.5f);
  // The squares 0.1, 0.5 and 0.4 sum to 1 and give a diagonal of -0.8, 0 and -0.2. Starting from y
  // instead would make y positive and flip the signs of x and z.
  const float nx = std::sqrt(0.1f), ny = -std::sqrt(0.5f), nz = std::sqrt(0.4f);
  struct Case { const char* name; cMatrix m; cQuaternion expected; };
  const Case cases[] = {
      {"identity", gIdentityMatrix, {0, 0, 0, 1}},
      {"half turn about Y takes the y candidate", RotY(kPi), {0, 1, 0, 0}},
      {"half turn about X", RotX(kPi), {1, 0, 0, 0}},
      {"half turn about Z", RotZ(kPi), {0, 0, 1, 0}},
      // m0 > m8 and m0 > m4: x first, so x comes out positive.
      {"x candidate", HalfTurn(h, 0, -h), {h, 0, -h, 0}},
      // m0 < m8 < m4: m8 is compared with m0 only, so z is tried first and comes out positive.
      {"z before the larger m4", HalfTurn(nx, ny, nz), {nx, ny, nz, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cQuaternion q;
    q.SetFromMatrix(k.m);
    EXPECT_NEAR(q.x, k.expected.x, 1e-3f);
    EXPECT_NEAR(q.y, k.expected.y, 1e-3f);
    EXPECT_NEAR(q.z, k.expected.z, 1e-3f);
    EXPECT_NEAR(q.w, k.expected.w, 1e-3f);
    // q and -q give the same matrix, so this check cannot see the sign; the component checks above
    // pin it.
    ExpectRotationNear(cMatrix{}.SetFromQuaternion(q), k.m, 1e-3f);
  }
}

// Compares matrices because the sign of q is free. The angles run close to a half turn, where w
// nears 0 and cannot serve as a divisor.
TEST(MathQuaternion, RoundTripThroughMatrix) {
  for (float a : {0.0f, 0.5f, 1.5f, 2.5f, 3.0f})
    for (float b : {-2.8f, -0.3f, 1.2f, 3.1f}) {
      const cMatrix m = cMatrix{}.SetEulerYXZ(a, b, a - b);
      cQuaternion q;
      q.SetFromMatrix(m);
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4f);
      ExpectRotationNear(cMatrix{}.SetFromQuaternion(q), m, 1e-4f);
    }
}

TEST(MathQuaternion, SlerpAndLerpTakeTheShortWay) {
  const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
  const cQuaternion id{0, 0, 0, 1}, negQuarterY{0, -s, 0, -c};  // -(90 degrees about Y)
  cQuaternion q;
  // The dot product of the inputs is -c, so one input is negated first. Halfway is then 45 degrees
  // about Y; the long way would give y = -sin(3 pi / 8).
  q.Slerp(id, negQuarterY, 0.5f);
  EXPECT_NEAR(q.x, 0, 1e-6f);
  EXPECT_NEAR(q.y, std::sin(kPi / 8), 1e-5f);
  EXPECT_NEAR(q.z, 0, 1e-6f);
  EXPECT_NEAR(q.w, std::cos(kPi / 8), 1e-5f);

  // Equal inputs take the linear weights: a non-unit input shows no renormalizing.
  const cQuaternion big{0, 2, 0, 0};
  q.Slerp(big, big, 0.25f);
  EXPECT_FLOAT_EQ(q.y, 2);

  q.Lerp(id, negQuarterY, 0.5f);
  EXPECT_FLOAT_EQ(q.y, 0.5f * s);
  EXPECT_FLOAT_EQ(q.w, 0.5f + 0.5f * c);  // not renormalized

  // The output may be one of the inputs.
  q = id;
  // At t = 1 the result is (0, s, 0, c), the negated second input: the same rotation, but not the
  // same numbers.
  q.Slerp(q, negQuarterY, 1);
  EXPECT_NEAR(q.y, s, 1e-5f);
  EXPECT_NEAR(q.w, c, 1e-5f);
}

TEST(MathMatrix, SetInterpolatedSlerpsAndKeepsTranslation) {
  cMatrix m;
  m.t = {1, 2, 3};
  m.SetInterpolated(RotY(0.2f), RotY(1.4f), 0.5f);
  ExpectRotationNear(m, RotY(0.8f));
  ExpectVectorNear(m.t, {1, 2, 3});
  const cMatrix a = cMatrix{}.SetEulerYXZ(0.3f, 1, -0.5f), b = cMatrix{}.SetEulerYXZ(-1, 2, 0.7f);
  ExpectRotationNear(m.SetInterpolated(a, b, 0), a);
  ExpectRotationNear(m.SetInterpolated(a, b, 1), b);
}

TEST(MathColor, BytesInMemoryAreBlueGreenRedAlpha) {
  cColor c;
  c.Set(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(c.argb, 0x44112233u);
  unsigned char bytes[4];
  // The byte order in memory follows from a little-endian machine; the value 0x44112233 above does
  // not depend on it.
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x11);
  EXPECT_EQ(bytes[3], 0x44);
  EXPECT_EQ(c.Red(), 0x11);
  EXPECT_EQ(c.Alpha(), 0x44);
}

}  // namespace
