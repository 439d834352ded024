// Paths: the point array, the spline build against the Overhauser formula,
// evaluation at a distance, and the .pth files written by the fixture writer.
#include "world/path.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/parse_binaer.h"
#include "core/utils.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "world/path_layout.h"
#include "writers/write_path.h"

namespace {

// The orientation is the identity quaternion in the order x, y, z, w. The remaining fields keep
// the defaults of cPathPoint.
cPathPoint At(float x, float y, float z) {
  cPathPoint p;
  p.position.Set(x, y, z);
  p.orientation = {0, 0, 0, 1};
  return p;
}

// Sets up the control points alone. The caller must still run Compute before it uses built points
// or the length.
void Fill(cPath& path, std::int32_t flags, const std::vector<cVector>& points) {
  path.Reset();
  path.flags = flags;
  for (const cVector& v : points) path.AddControlPoint(At(v.x, v.y, v.z));
}

// Points with uneven spacing so that every parabola differs from a line.
std::vector<cVector> Wiggly(int n) {
  // The values depend on k alone, so each run sees the same points. For k = 1 the point is (12500,
  // 2919, 1229), and the steps in x are 12500, 12500 and then 5000.
  std::vector<cVector> v;
  for (int k = 0; k < n; ++k)
    v.push_back(
        {float(k * 10000 + (k % 3) * 2500), float((k * 7919) % 5000), float(((k * 104729) % 9000) - 4500)});
  return v;
}

// The Overhauser curve over evenly spaced abscissas: a parabola through the
// first and last three points on the end segments, the Catmull-Rom cubic in
// between. Computed in double precision from the control points.
double ParabolaAt(double y0, double y1, double y2, double u) {  // through u = 0, 1, 2
  // The first two terms are the line through y0 and y1. The last one vanishes at u = 0 and 1 and
  // bends the line so that u = 2 gives y2.
  return y0 + u * (y1 - y0) + u * (u - 1) * (y2 - 2 * y1 + y0) / 2;
}
// Runs from p1 at u = 0 to p2 at u = 1; p0 and p3 only shape the tangents.
double CatmullRom(double p0, double p1, double p2, double p3, double u) {
  return 0.5 * (2 * p1 + (p2 - p0) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                (3 * p1 - p0 - 3 * p2 + p3) * u * u * u);
}
// Position on the curve through samples y (abscissas 0..m-1) at segment i, fraction u.
double Overhauser(const std::vector<double>& y, int i, double u) {
  // The formulas need at least three samples.
  const int m = int(y.size());
  if (i == 0) return ParabolaAt(y[0], y[1], y[2], u);
  // The last segment is the second half of its parabola: i = m - 2 gives u + 1, which runs from 1
  // to 2. With three samples both segments lie on one and the same parabola.
  if (i >= m - 2) return ParabolaAt(y[m - 3], y[m - 2], y[m - 1], u + (i - (m - 3)));
  return CatmullRom(y[i - 1], y[i], y[i + 1], y[i + 2], u);
}

// Recomputes the curve from the control points and compares it with path.built, which must already
// be computed. A counter runs through the built points, so their order is checked as well as their
// positions.
void ExpectOnOverhauserCurve(const cPath& path, const std::vector<cVector>& control, bool open) {
  const int n = int(control.size());
  // The samples: the control points, or for a closed path the last point, all points, then the first.
  std::vector<cVector> samples;
  if (open)
    samples = control;
  else {
    // The extra samples at both ends give the curve neighbours across the seam of a closed path.
    samples.push_back(control[n - 1]);
    samples.insert(samples.end(), control.begin(), control.end());
    samples.push_back(control[0]);
  }
  std::vector<double> axis[3];
  for (const cVector& s : samples) {
    axis[0].push_back(s.x);
    axis[1].push_back(s.y);
    axis[2].push_back(s.z);
  }
  int k = 0;
  // A closed path skips the segment from the added first sample and has n segments, including the
  // way back. That last one has i = n = m - 2, so it follows the end parabola through the last two
  // control points and the first, while the other segments are cubics.
  const int first = open ? 0 : 1, segments = open ? n - 1 : n;
  for (int i = first; i < first + segments; ++i)
    for (int s = 0; s < 16; ++s, ++k) {
      // Steps run from 0 to 15 sixteenths. The end of a segment is the start of the next one and
      // is not stored twice.
      const cVector& got = path.built.At(k)->position;
      const float values[3] = {got.x, got.y, got.z};
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(values[a], Overhauser(axis[a], i, s / 16.0), 0.05) << "segment " << i << " step " << s;
    }
  // An open path has no next segment to supply its end, so one closing point follows. A closed
  // path ends where it began and does not repeat the first point.
  if (open) {
    EXPECT_FLOAT_EQ(path.built.At(k)->position.x, control.back().x);
    ++k;
  }
  // No built points may be left over after the last expected one.
  EXPECT_EQ(k, path.built.count);
}

TEST(PathPointArray, GrowsByHalfAndNeverStaysFull) {
  cPathPointArray a;
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 23; ++i) {
    a.Push(At(float(i), 0, 0));
    if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
  }
  // Half of the capacity is added in integers: 10 + 5 = 15, 15 + 7 = 22, 22 + 11 = 33.
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{10, 15, 22, 33}));
  for (int i = 0; i < 23; ++i) EXPECT_EQ(a.At(i)->position.x, float(i));

  // A block of one point (a loaded one-point path) must still grow.
  cPathPointArray one;
  one.SetSize(1);
  // Half of 1 is 0 in integers, so growth by half alone would add no room here.
  one.Push(At(7, 0, 0));
  // The argument refers to a point inside the block. If the push has to move to a larger block,
  // the point's value must be taken before the old block goes.
  one.Push(*one.At(1));  // a point of the block itself
  EXPECT_EQ(one.count, 3);
  EXPECT_GE(one.capacity, 3);
  EXPECT_EQ(one.At(2)->position.x, 7);
}

TEST(PathPointArray, InsertsRemovesAndResizes) {
  cPathPointArray a;
  for (int i = 0; i < 4; ++i) a.Push(At(float(i), 0, 0));
  a.InsertAfter(1, At(10, 0, 0));   // 0 1 10 2 3
  a.InsertAfter(99, At(20, 0, 0));  // appended
  a.InsertAfter(-5, At(30, 0, 0));  // at the front
  // At this stage the array is 30 0 1 10 2 3 20, so index 2 is the 1. Inserting with an index out
  // of range puts the point at the nearer end, while removing with one changes nothing.
  a.Remove(2);                      // the 1
  a.Remove(42);                     // nothing
  std::vector<float> xs;
  for (int i = 0; i < a.count; ++i) xs.push_back(a.At(i)->position.x);
  EXPECT_EQ(xs, (std::vector<float>{30, 0, 10, 2, 3, 20}));

  a.Resize(40);  // contents kept, new points default
  // Resize sets the capacity to exactly the size asked for, without the extra room that Push
  // leaves.
  EXPECT_EQ(a.capacity, 40);
  EXPECT_EQ(a.At(5)->position.x, 20);
  EXPECT_EQ(a.At(39)->speed, 100.0f);
  EXPECT_EQ(a.At(39)->parameterA, 50.0f);
  // The same index 5 that held 20 after Resize now reads 0. Code that needs the old points must
  // call Resize.
  a.SetSize(80);  // a new block, contents not kept
  EXPECT_EQ(a.count, 80);
  EXPECT_EQ(a.At(5)->position.x, 0);

  cPathPointArray b;
  b.Assign(a);
  EXPECT_EQ(b.count, 80);
  EXPECT_EQ(b.capacity, 80);
}

TEST(PathBuild, SplinePointsLieOnTheOverhauserCurve) {
  // Three points are the fewest that give a spline. Open, they have just the two end segments;
  // four points are the first open case with a cubic in the middle.
  for (int n : {3, 4, 7}) {
    for (bool open : {true, false}) {
      cPath path;
      const std::vector<cVector> control = Wiggly(n);
      Fill(path, kPathSpline | (open ? kPathOpen : 0), control);
      path.Compute();
      // For n = 4 an open path has 16 * 3 + 1 = 49 built points and a closed one 16 * 4 = 64. The
      // comparison below reads the built points by index, so a wrong count must stop the test
      // here.
      ASSERT_EQ(path.built.count, open ? 16 * (n - 1) + 1 : 16 * n) << n << (open ? " open" : " closed");
      ExpectOnOverhauserCurve(path, control, open);
    }
  }
}

TEST(PathBuild, ChainCountsAndLengths) {
  cPath open, closed, copied;
  Fill(open, kPathSpline | kPathOpen, {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}});
  Fill(closed, kPathSpline, {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}});
  Fill(copied, kPathSpline, {{0, 0, 0}, {3000, 0, 4000}});
  // Compute returns the number of segments, not of points. An open path has one less than it has
  // points; for a closed path the two are equal, since the last point leads back to the first.
  EXPECT_EQ(open.Compute(), 32);
  EXPECT_EQ(open.built.count, 33);
  // Points on a line stay on it: the length is the line's.
  EXPECT_NEAR(open.length, 2000, 0.01);

  EXPECT_EQ(closed.Compute(), 48);
  EXPECT_EQ(closed.built.count, 48);
  // Each built point holds the distance to the next one. The length of a closed path is the sum
  // over all of them, with the last point's way back to the first included.
  float sum = 0;
  for (int i = 0; i < 47; ++i) sum += closed.built.At(i)->length;
  const cVector back = closed.built.At(0)->position.Minus(closed.built.At(47)->position);
  EXPECT_NEAR(closed.built.At(47)->length, std::sqrt(LengthSquared(back)), 1e-3);
  EXPECT_NEAR(closed.length, sum + closed.built.At(47)->length, 0.05);

  // Two points with the spline flag are copied; closed, the way back counts.
  EXPECT_EQ(copied.Compute(), 2);
  EXPECT_EQ(copied.built.count, 2);
  // The points are 5000 apart (3000 and 4000 on the axes), and the way back doubles it.
  EXPECT_FLOAT_EQ(copied.length, 10000);
}

TEST(PathBuild, MoreControlPointsThanTheOriginalSampleArraysHeld) {
  cPath path;
  std::vector<cVector> ring;
  for (int k = 0; k < 600; ++k) {
    // The last point lies one step before the full circle, so the closed path joins it to the
    // first without a coincident pair.
    const float a = float(k) * 6.2831853f / 600;
    ring.push_back({100000 * std::cos(a), 0, 100000 * std::sin(a)});
  }
  Fill(path, kPathSpline | kPathAlign, ring);
  EXPECT_EQ(path.Compute(), 16 * 600);
  // The expected length is the circumference for a radius of 100000, about 628319.
  EXPECT_NEAR(path.length, 2 * 3.14159265 * 100000, 150);  // a float sum over 9600 segments
}

// Local Z of an orientation.
cVector Forward(const cQuaternion& q) {
  cMatrix m;
  m.SetFromQuaternion(q);
  // The matrix is stored row by row, so entries 2, 5 and 8 are its third column, the image of the
  // Z axis.
  return {m.m[2], m.m[5], m.m[8]};
}

TEST(PathBuild, AlignTurnsPointsTowardTheNext) {
  cPath closed, open;
  Fill(closed, kPathAlign, {{0, 0, 0}, {1000, 0, 0}, {1000, 0, 1000}});
  closed.Compute();
  // Without the spline flag the three points are copied, so built point 0 looks straight at
  // control point 1 along X.
  const cVector toSecond = Forward(closed.built.At(0)->orientation);
  EXPECT_NEAR(toSecond.x, 1, 1e-5);
  // On a closed path the last point turns toward the first: (-1000, 0, -1000) divided by its
  // length of about 1414.2 gives -0.7071 on both axes.
  const cVector lastToFirst = Forward(closed.built.At(2)->orientation);
  EXPECT_NEAR(lastToFirst.x, -0.70710678, 1e-5);
  EXPECT_NEAR(lastToFirst.z, -0.70710678, 1e-5);

  Fill(open, kPathAlign | kPathSpline | kPathOpen, {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 1000}});
  open.Compute();
  const int last = open.built.count - 1;
  const cQuaternion &first = open.built.At(0)->orientation, &second = open.built.At(1)->orientation;
  // The end points of an open path take over the orientation of their only neighbour. Comparing
  // the bytes shows that it is copied and not computed again.
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  const cQuaternion &end = open.built.At(last)->orientation, &before = open.built.At(last - 1)->orientation;
  EXPECT_EQ(std::memcmp(&end, &before, sizeof end), 0);
}

TEST(PathTransform, PositionAlongTheChain) {
  cPath closed;
  Fill(closed, 0, {{0, 0, 0}, {4000, 0, 0}, {4000, 0, 3000}});
  closed.Compute();  // 4000 + 3000 + 5000
  ASSERT_FLOAT_EQ(closed.length, 12000);
  cVector p;
  // The offset lies 1000 past the corner at 4000. The result is 0 while the offset is within the
  // path and 1 from its end on. Either output may be null when the caller does not need it.
  EXPECT_EQ(closed.GetTransformAt(5000, &p, nullptr), 0);
  EXPECT_FLOAT_EQ(p.x, 4000);
  EXPECT_FLOAT_EQ(p.z, 1000);
  // The first two segments take 7000, which leaves 2500 of the 5000 long diagonal.
  EXPECT_EQ(closed.GetTransformAt(9500, &p, nullptr), 0);  // half-way back along the diagonal
  EXPECT_FLOAT_EQ(p.x, 2000);
  EXPECT_FLOAT_EQ(p.z, 1500);
  // At exactly the length: the end is reported and the position is the start again.
  EXPECT_EQ(closed.GetTransformAt(12000, &p, nullptr), 1);
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.z, 0);

  // A zero segment between two coincident points is skipped over.
  cPath twice;
  Fill(twice, kPathOpen, {{0, 0, 0}, {0, 0, 0}, {1000, 0, 0}});
  twice.Compute();
  // The first segment has length 0, and a fraction of it has no value; the position must come from
  // a neighbouring segment.
  EXPECT_EQ(twice.GetTransformAt(0, &p, nullptr), 0);
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_EQ(twice.GetTransformAt(1500, &p, nullptr), 1);

  // No built points: the far-away position and an identity rotation.
  cPath empty;
  empty.Compute();
  // A rotation other than the identity and a translation of (1, 2, 3) go in. The call must replace
  // the first and leave the second alone, because the position goes to its own output.
  cMatrix m = MakeMatrix(0, 1, 0, 1, 0, 0, 0, 0, 1);
  m.t = {1, 2, 3};
  EXPECT_EQ(empty.GetTransformAt(10, &p, &m), 1);
  EXPECT_EQ(p.x, FLT_MAX);
  EXPECT_EQ(p.z, FLT_MAX);
  EXPECT_EQ(std::memcmp(m.m, gIdentityMatrix.m, sizeof m.m), 0);
  EXPECT_EQ(m.t.y, 2);
}

TEST(PathTransform, OrientationBlendsOrEasesTowardTheNextPoint) {
  // Quaternions hold the half angle, so a yaw of 90 degrees takes the sine and cosine of 45.
  const float s45 = std::sin(3.14159265f / 4), c45 = std::cos(3.14159265f / 4);
  const cQuaternion yaw90{0, s45, 0, c45};
  auto yaw = [](const cMatrix& m) { return std::atan2(m.m[2], m.m[8]) * 180 / 3.14159265f; };
  // Builds an open path of n points along X, 10000 apart. The last point alone is turned by 90
  // degrees, so just the last segment has a rotation to pass through.
  auto path = [&](std::int32_t flags, int n) {
    auto p = std::make_unique<cPath>();
    p->flags = flags | kPathOpen;
    for (int k = 0; k < n; ++k) {
      cPathPoint point = At(10000.0f * k, 0, 0);
      if (k == n - 1) point.orientation = yaw90;
      p->AddControlPoint(point);
    }
    p->Compute();
    return p;
  };
  // Spline flag (two points: the chain is a copy): the plain linear blend of
  // the quaternions, half-way, not renormalised. A quaternion of squared
  // length L turns into I + L (R - I), and the orthonormalisation keeps its
  // first column, (1 + L (cos 45 - 1), 0, -L sin 45).
  const auto blended = path(kPathSpline, 2);
  cMatrix m = gIdentityMatrix;
  m.t = {5, 6, 7};
  blended->GetTransformAt(5000, nullptr, &m);
  // Half-way, the quaternion has y = 0.354 and w = 0.854, so L is about 0.854. The expected yaw is
  // then about 38.8 degrees and not the 45 of an evenly turning rotation.
  const float L = (s45 / 2) * (s45 / 2) + ((1 + c45) / 2) * ((1 + c45) / 2);
  EXPECT_NEAR(yaw(m), std::atan2(L * s45, 1 + L * (c45 - 1)) * 180 / 3.14159265f, 0.01);
  EXPECT_EQ(m.t.z, 7);

  // No spline flag: the rotation is carried between calls and eased by
  // rotation smoothing x 2e-6 x offset = 50 x 2e-6 x 5000 = 0.5 toward the next point.
  const auto eased = path(0, 3);
  // The matrix is input as well as output on this path, so it must start from a known rotation.
  m = gIdentityMatrix;
  // The offset lies 5000 into segment 1, whose end is the turned point. Half of the way from 0 to
  // 90 is 45; the same call again goes half of the remaining 45, to 67.5.
  eased->GetTransformAt(15000, nullptr, &m);
  EXPECT_NEAR(yaw(m), 45, 0.01);
  eased->GetTransformAt(15000, nullptr, &m);
  EXPECT_NEAR(yaw(m), 67.5, 0.01);
  // Segment 0 starts again from point 0's orientation.
  eased->GetTransformAt(0, nullptr, &m);
  EXPECT_NEAR(yaw(m), 0, 0.01);
}

// Replaces the display of message boxes by a list of their texts, so a test can check what the
// user would see.
class PathFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { boxes.push_back(text); });
  }
  // The observer holds a pointer to this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { win32::SetMessageBoxObserver({}); }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }

  // Three points whose values differ from each other, so that a mixed-up index or field shows.
  // Speed class 0 differs from the 1 that the older versions read as. The orientation is a turn of
  // 0.6 radians about Y, stored as the sine and cosine of half of it.
  static writers::PathFileSpec Sample(std::int32_t version) {
    writers::PathFileSpec spec;
    spec.version = version;
    spec.flags = kPathSpline | kPathSlow;
    spec.speed = 80;
    spec.speedClass = 0;
    spec.rotationSmoothing = 30;
    spec.fourthParameter = 40;
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    for (int k = 0; k < 3; ++k) {
      writers::PathPointSpec p;
      p.x = 1000.0f * k;
      p.y = 50;
      p.z = -200.0f * k;
      p.orientation[1] = s;
      p.orientation[3] = c;
      p.flags = k == 1 ? kPathPointHalt : 0;
      p.speed = 90.0f + k;
      p.parameterA = 10.0f + k;
      p.parameterB = 20.0f + k;
      spec.points.push_back(p);
    }
    return spec;
  }

  fixtures::WorkingFolder folder;
  std::vector<std::string> boxes;
};

TEST_F(PathFiles, ReadsEveryVersionAndTheNameComesFromTheFileName) {
  for (std::int32_t version : {kPathVersion1001, kPathVersion1002, kPathVersion1003}) {
    writers::PathFileSpec spec = Sample(version);
    // The reader does not check the tag, so a file with another text there still loads.
    spec.tag = "not a path tag";
    Write("Route7.pth", writers::path_bytes(spec));
    cPath path;
    ASSERT_EQ(path.LoadPath("Route7.pth"), 1) << version;
    EXPECT_STREQ(path.name, "Route7");
    EXPECT_EQ(path.flags, kPathSpline | kPathSlow);
    EXPECT_EQ(path.speed, 80);
    EXPECT_EQ(path.speedClass, version == kPathVersion1003 ? 0 : 1);
    EXPECT_EQ(path.rotationSmoothing, 30);
    EXPECT_EQ(path.fourthParameter, 40);
    ASSERT_EQ(path.control.count, 3);
    const cPathPoint& p = *path.control.At(1);
    EXPECT_EQ(p.position.x, 1000);
    EXPECT_EQ(p.position.z, -200);
    // Version 1001 has no field for the point flags, so the halt mark of point 1 is lost and reads
    // as 0.
    EXPECT_EQ(p.flags, version == kPathVersion1001 ? 0 : kPathPointHalt);
    // Version 1001 stores a matrix, so its quaternion is recomputed and matches only within a
    // tolerance.
    EXPECT_NEAR(p.orientation.y, std::sin(0.3f), 1e-6) << version;
    EXPECT_NEAR(p.orientation.w, std::cos(0.3f), 1e-6) << version;
    EXPECT_EQ(p.speed, 91);
    EXPECT_EQ(p.parameterA, 11);
    EXPECT_EQ(p.parameterB, 21);
    // Linked in a ring, with the way to the next point.
    EXPECT_EQ(p.previous, path.control.At(0));
    EXPECT_EQ(p.next, path.control.At(2));
    EXPECT_EQ(path.control.At(2)->next, path.control.At(0));
    // The way to point 2 is (1000, 0, -200), about 1019.8 long. The direction is that vector
    // divided by its length.
    EXPECT_FLOAT_EQ(p.length, std::sqrt(1000.0f * 1000 + 200 * 200));
    EXPECT_NEAR(p.direction.x, 1000 / p.length, 1e-6);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PathFiles, SavedFileIsVersion1003AndReadsBackTheSame) {
  Write("old.pth", writers::path_bytes(Sample(kPathVersion1002)));
  cPath path;
  ASSERT_EQ(path.LoadPath("old.pth"), 1);
  ASSERT_EQ(path.SavePath("new.pth"), 1);
  const std::string saved = folder.Read("new.pth");
  // An old file grows to the current layout on saving: the head gains the speed class. The
  // sample's class 0 is not in a 1002 file, so 1 is what gets written and read back below.
  ASSERT_EQ(saved.size(), kPath1003Points + 3 * kPathPointSize);
  EXPECT_EQ(std::uint8_t(saved[0]) | std::uint8_t(saved[1]) << 8, kPathVersion1003);
  EXPECT_STREQ(saved.c_str() + kPathFileTag, "*PATH*");
  cPath again;
  ASSERT_EQ(again.LoadPath("new.pth"), 1);
  EXPECT_EQ(again.speedClass, 1);
  EXPECT_EQ(again.rotationSmoothing, 30);
  ASSERT_EQ(again.control.count, 3);
  for (int k = 0; k < 3; ++k) {
    const cPathPoint &a = *path.control.At(k), &b = *again.control.At(k);
    // Compared with the loaded path and not with the sample: saving and reading back must not
    // change a single bit.
    EXPECT_EQ(std::memcmp(&a.orientation, &b.orientation, sizeof a.orientation), 0);
    EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.speed, b.speed);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PathFiles, RefusesTruncatedAndCorruptedFiles) {
  const std::vector<std::uint8_t> good = writers::path_bytes(Sample(kPathVersion1003));
  const std::vector<std::uint8_t> old = writers::path_bytes(Sample(kPathVersion1001));
  auto cut = [](std::vector<std::uint8_t> b, std::size_t size) {
    b.resize(size);
    return b;
  };
  // Overwrites four bytes at an offset, low byte first as the file stores its numbers.
  auto patched = [](std::vector<std::uint8_t> b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    return b;
  };
  // Each case damages one spot of a file that would otherwise load, so the reported error belongs
  // to that spot. The largest count must be caught by comparing with the file size, in arithmetic
  // that does not overflow: so many points times their size exceed 32 bits.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    PathFileError why;
  } cases[] = {
      {"three bytes", cut(good, 3), PathFileError::kNoVersion},
      {"version 1004", patched(good, kPathFileVersion, 1004), PathFileError::kVersion},
      {"version 0", patched(good, kPathFileVersion, 0), PathFileError::kVersion},
      {"head cut", cut(good, kPath1003Count + 3), PathFileError::kHeadCut},
      {"old head cut", cut(old, kPath1002Points - 1), PathFileError::kHeadCut},
      {"no points", patched(good, kPath1003Count, 0), PathFileError::kNoPoints},
      {"negative count", patched(good, kPath1003Count, -3), PathFileError::kNoPoints},
      {"last point cut", cut(good, good.size() - 1), PathFileError::kPointsCut},
      {"count beyond the file", patched(good, kPath1003Count, 0x7FFFFFFF), PathFileError::kPointsCut},
      {"old points cut", cut(old, old.size() - 4), PathFileError::kPointsCut},
  };
  for (const auto& c : cases) {
    cPath path;
    // A value other than the default, to tell a reset head from one that was left as it was.
    path.speed = 7;
    EXPECT_EQ(path.ReadPathBytes(c.bytes), c.why)
        << c.what << ": " << PathFileErrorText(path.ReadPathBytes(c.bytes));
    // Refused: default head fields and no control points.
    EXPECT_EQ(path.control.count, 0) << c.what;
    EXPECT_EQ(path.speed, 100.0f) << c.what;
  }
  // A speed class beyond the integers reads as medium.
  cPath path;
  std::vector<std::uint8_t> huge = good;
  // Converting a float this large to an integer is undefined in C++, so the range must be checked
  // before the conversion.
  const float big = 1e30f;
  std::memcpy(huge.data() + kPath1003SpeedClass, &big, 4);
  EXPECT_EQ(path.ReadPathBytes(huge), PathFileError::kNone);
  EXPECT_EQ(path.speedClass, 1);
}

TEST_F(PathFiles, LoadPathShowsWhyAndKeepsAnUnreadablePath) {
  std::vector<std::uint8_t> bad = writers::path_bytes(Sample(kPathVersion1003));
  bad[0] = 0xEC;  // 1004
  Write("bad.pth", bad);
  // A spec without points still gives a complete head, so the refusal is about the count and not
  // about a cut file.
  Write("empty.pth", writers::path_bytes(writers::PathFileSpec{}));
  const std::vector<std::uint8_t> good = writers::path_bytes(Sample(kPathVersion1003));
  Write("cut.pth", std::vector<std::uint8_t>(good.begin(), good.end() - 1));
  cPath path;
  // The three failures run on one path object, and each must show exactly one box.
  EXPECT_EQ(path.LoadPath("bad.pth"), 0);
  EXPECT_EQ(path.LoadPath("empty.pth"), 0);
  EXPECT_EQ(path.LoadPath("cut.pth"), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "unknown Version 1004 of Path File (bad.pth)");
  EXPECT_EQ(boxes[1], "cPath::LoadPath: Path empty.pth has no Pathpoints");
  EXPECT_EQ(boxes[2],
            "cPath::LoadPath: Path File cut.pth is cut short (file shorter than its control points)");

  Write("good.pth", good);
  ASSERT_EQ(path.LoadPath("good.pth"), 1);
  boxes.clear();
  // A missing file is different from a refused one: there are no bytes to read, so the loaded path
  // stays whole, while refused bytes reset the head and drop the points.
  EXPECT_EQ(path.LoadPath("missing.pth"), 0);
  EXPECT_EQ(boxes.size(), 1u);  // the file layer's box
  EXPECT_STREQ(path.name, "good");
  EXPECT_EQ(path.control.count, 3);
  EXPECT_EQ(path.speed, 80);
}

TEST_F(PathFiles, SaveThatWouldBeCutShortFailsAndKeepsTheOldFile) {
  Write("keep.pth", writers::path_bytes(Sample(kPathVersion1003)));
  const std::string before = folder.Read("keep.pth");
  cPath path;
  CopyName(path.name, "keep");
  // The loop includes its upper bound and so adds 2978 points, one more than fits.
  for (std::size_t k = 0; k <= kPathMaxSavedPoints; ++k) path.AddControlPoint(At(float(k), 0, 0));
  EXPECT_EQ(path.SavePath("keep.pth"), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "cPath::SavePath: Path keep has 2978 Pathpoints, more than the 2977 a Path File holds");
  path.control.Remove(0);
  cParseBinaer out;
  EXPECT_EQ(path.WritePathBytes(out), 1);  // the most that fit
  // The head takes 60 bytes and a point 44, so the largest file has 60 + 2977 * 44 = 131048 bytes.
  EXPECT_EQ(out.size, kPath1003Points + kPathMaxSavedPoints * kPathPointSize);

  cPath empty;
  CopyName(empty.name, "keep");
  EXPECT_EQ(empty.SavePath("keep.pth"), 0);  // a file no reader would take
  // Checked after both failed saves: each must refuse before it touches the file on disk.
  EXPECT_EQ(folder.Read("keep.pth"), before);
}

}  // namespace
