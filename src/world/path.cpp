// Paths: the point array, the spline build, evaluation at a distance, and the
// .pth reader and writer.
#include "world/path.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/little_endian.h"
#include "core/math_kernels.h"
#include "core/parse_binaer.h"
#include "core/report.h"
#include "core/utils.h"
#include "world/path_layout.h"

// ---- cPathPointArray ----

void cPathPointArray::Reallocate(std::int32_t newCapacity, bool keep) {
  // Size 0 gives the block back and leaves count alone, so a caller has to have count at 0 by
  // then, as Reset does.
  if (newCapacity <= 0) {
    points.reset();
    capacity = 0;
    return;
  }
  // make_unique value-initialises the block, so slots beyond the copied points hold the defaults
  // of cPathPoint.
  auto block = std::make_unique<cPathPoint[]>(static_cast<std::size_t>(newCapacity));
  if (keep) std::copy(points.get(), points.get() + std::min(count, newCapacity), block.get());
  points = std::move(block);
  capacity = newCapacity;
}

void cPathPointArray::Push(const cPathPoint& point) {
  const cPathPoint copy = point;  // it may live in the block that is replaced
  if (count >= capacity) {
    // Growth is counted in 1/256 units and rounds down: 10 becomes 15, then 22, then 33. The
    // product is taken in 64 bits because capacity times 384 can pass the 32-bit range.
    std::int64_t next = capacity < 1 ? 10 : std::int64_t(capacity) * growth / 256;
    // A block of one point times 1.5 is still one point.
    if (next <= capacity) next = std::int64_t(capacity) + 1;
    Reallocate(std::int32_t(std::min<std::int64_t>(next, INT32_MAX)), true);
  }
  points[count++] = copy;
}

void cPathPointArray::InsertAfter(std::int32_t i, const cPathPoint& point) {
  if (i >= count - 1) {
    Push(point);
    return;
  }
  // With 4 points and i = 1, at is 2: the push puts the copy at index 4, and the rotation moves it
  // to 2 while the old points 2 and 3 go to 3 and 4. The addresses are taken after Push, which may
  // have replaced the block.
  const std::int32_t at = std::max(i + 1, 0);
  Push(point);  // makes room; the copy lands at the end and is moved into place
  std::rotate(points.get() + at, points.get() + count - 1, points.get() + count);
}

void cPathPointArray::Remove(std::int32_t i) {
  if (i < 0 || i >= count) return;
  // Points move by plain copy, so their previous and next pointers travel unchanged; only
  // LinkPoints sets them anew.
  std::copy(points.get() + i + 1, points.get() + count, points.get() + i);
  --count;
}

void cPathPointArray::Assign(const cPathPointArray& other) {
  // Reset below would zero the count of the very array being copied, so self-assignment has to
  // leave here.
  if (&other == this) return;
  Reset(other.capacity);
  std::copy(other.points.get(), other.points.get() + other.count, points.get());
  count = other.count;
}

void cPathPointArray::Reset(std::int32_t newCapacity) {
  count = 0;
  // With the same capacity the block is reused and its old points stay in memory behind a count of
  // 0.
  if (newCapacity != capacity) Reallocate(newCapacity, false);
}

void cPathPointArray::Resize(std::int32_t n) {
  n = std::max(n, 0);
  // Slots gained by raising the count inside a large enough block show whatever they last held;
  // only a new block brings defaults.
  if (capacity < n) Reallocate(n, true);
  count = n;
}

void cPathPointArray::SetSize(std::int32_t n) {
  n = std::max(n, 0);
  if (capacity < n) {
    // Count goes to 0 first because the old points are dropped. If the block is already large
    // enough they remain, so the caller should overwrite each point, as ReadPathBytes does.
    count = 0;
    Reallocate(n, false);
  }
  count = n;
}

void cPathPointArray::Free() {
  points.reset();
  count = 0;
  capacity = 0;
}

// ---- the spline ----

namespace {

// Parabola through samples k to k+2 in Newton's divided-difference form: d1 is the first slope, d2
// the change of slope. For t = 0, 1, 2 and y = 0, 1, 4 both are 1, and at 1.5 the result is 0 +
// 1.5 * (1 + 0.5 * 1) = 2.25.
float Parabola(const float* t, const float* y, int k, float at) {
  const float d1 = (y[k + 1] - y[k]) / (t[k + 1] - t[k]);
  const float d2 = ((y[k + 2] - y[k]) / (t[k + 2] - t[k]) - d1) / (t[k + 2] - t[k + 1]);
  return y[k] + (at - t[k]) * (d1 + (at - t[k + 1]) * d2);
}

}  // namespace

void SPLINE_OVERHAUSER_VAL(int ndata, const float* abscissas, const float* values, float t, float* out) {
  if (ndata < 3) {
    std::printf("SPLINE_OVERHAUSER_VAL - Fatal error!\n");
    std::printf("  NDATA < 3.\n");
    std::exit(1);
  }
  // Equal abscissas would make Parabola divide by zero. The negated test also catches NaN, which
  // compares false with everything.
  for (int k = 1; k < ndata; ++k)
    if (!(abscissas[k - 1] < abscissas[k])) {
      std::printf("SPLINE_OVERHAUSER_VAL - Fatal error!\n");
      std::printf("  The data abscissas are not strictly ascending.\n");
      std::exit(1);
    }
  // The last interval is the default, so a t at or past abscissas[ndata - 2] uses it, and a t
  // below abscissas[1] uses the first. Values outside the samples are therefore extrapolated from
  // the end parabola.
  int left = ndata - 2, right = ndata - 1;
  for (int k = 1; k <= ndata - 2; ++k)
    if (t < abscissas[k]) {
      left = k - 1;
      right = k;
      break;
    }
  float yl = 0, yr = 0;
  // yl is the parabola starting one sample before the interval, yr the one starting at its left
  // end. Each needs a third sample, which is missing for yl in the first interval and for yr in
  // the last.
  if (left > 0) yl = Parabola(abscissas, values, left - 1, t);
  if (right < ndata - 1) yr = Parabola(abscissas, values, left, t);
  // An end interval has just one parabola. Inside, the two are blended by distance: a quarter of
  // the way along, the result is 0.75 yl + 0.25 yr. Both pass through the samples at left and
  // right, so the curve does too.
  if (left == 0)
    *out = yr;
  else if (right == ndata - 1)
    *out = yl;
  else
    *out = ((abscissas[right] - t) * yl + (t - abscissas[left]) * yr) / (abscissas[right] - abscissas[left]);
}

// ---- cPath ----

void cPath::Reset() {
  flags = 0;
  speed = 100.0f;
  speedClass = 1;
  rotationSmoothing = 50.0f;
  fourthParameter = 50.0f;
  arrowLoaded = 0;
  control.count = 0;
}

void cPath::Free() {
  control.Free();
  built.Free();
}

void cPath::OrientPointToNext(std::int32_t i, cPathPointArray& array) {
  // The last point wraps round to point 0.
  const std::int32_t next = i + 1 < array.count ? i + 1 : 0;
  OrientPointToward(i, array, array.At(next)->position);
}

void cPath::OrientPointToward(std::int32_t i, cPathPointArray& array, const cVector& position) {
  cPathPoint* p = array.At(i);
  cMatrix m;
  m.SetDirection(position.Minus(p->position));
  p->orientation.SetFromMatrix(m);
}

void cPath::SetPointRotation(std::int32_t i, cPathPointArray& array, const cMatrix& matrix) {
  array.At(i)->orientation.SetFromMatrix(matrix);
}

// Works in three passes: fill built by sampling or copying control, turn its points if kPathAlign
// is set, then measure the segments. The later passes read the positions of the first, so the
// order is fixed. GetTransformAt sees changed control points only after another call.
int cPath::Compute() {
  const std::int32_t n = control.count;
  const bool open = (flags & kPathOpen) != 0;
  // SPLINE_OVERHAUSER_VAL ends the program below 3 samples, so a shorter path is copied as it
  // stands even with kPathSpline set.
  const bool spline = (flags & kPathSpline) != 0 && n >= 3;
  if (!spline) {
    built.Assign(control);
  } else {
    // Channels: abscissa, position x y z, orientation x y z w. A closed path
    // is sampled from its last point round to its first again.
    const int ndata = open ? n : n + 2;
    std::vector<float> channel[8];
    for (auto& c : channel) c.resize(std::size_t(ndata));
    for (int k = 0; k < ndata; ++k) {
      // For a closed path of 4 points, k = 0 to 5 picks points 3, 0, 1, 2, 3, 0. Sampling starts
      // at abscissa 1, which is point 0, and the leading point 3 only shapes the curve there.
      const cPathPoint& p = *control.At(open ? k : (n - 1 + k) % n);
      const float values[8] = {float(k),        p.position.x,    p.position.y,    p.position.z,
                               p.orientation.x, p.orientation.y, p.orientation.z, p.orientation.w};
      for (int c = 0; c < 8; ++c) channel[c][std::size_t(k)] = values[c];
    }
    auto value = [&](int c, float t) {
      float v;
      SPLINE_OVERHAUSER_VAL(ndata, channel[0].data(), channel[c].data(), t, &v);
      return v;
    };
    // Clearing only the count keeps the block for the next build.
    built.count = 0;
    for (int i = open ? 0 : 1; i < ndata; ++i) {
      // The last sample has no interval after it. An open path adds it as a single end point; a
      // closed path adds nothing, since it is the first point again. Four control points give 3 *
      // 16 + 1 = 49 built points when open and 4 * 16 = 64 when closed.
      const int steps = i < ndata - 1 ? kPathSplineSteps : (open ? 1 : 0);
      for (int s = 0; s < steps; ++s) {
        const float t = float(i) + float(s) * kPathSplineStep;
        // Only position and orientation are sampled; speed, flags and parameters of a splined
        // point stay at their defaults, whereas a copied chain keeps those of the control points.
        cPathPoint p;
        p.position.Set(value(1, t), value(2, t), value(3, t));
        // The four components are interpolated separately, so the quaternion need not have unit
        // length. With kPathAlign it is skipped, because the pass below sets every orientation.
        if (!(flags & kPathAlign)) p.orientation = {value(4, t), value(5, t), value(6, t), value(7, t)};
        built.Push(p);
      }
    }
  }

  const std::int32_t count = built.count;
  if (flags & kPathAlign) {
    if (open && spline) {
      // The end point of an open chain has no successor and would turn back toward the start, so
      // both ends take the orientation of their neighbour. That has to follow the loop which sets
      // those neighbours.
      for (std::int32_t i = 1; i < count - 1; ++i) OrientPointToNext(i, built);
      if (count >= 2) {
        built.At(0)->orientation = built.At(1)->orientation;
        built.At(count - 1)->orientation = built.At(count - 2)->orientation;
      }
    } else {
      for (std::int32_t i = 0; i < count; ++i) OrientPointToNext(i, built);
    }
  }

  length = 0;
  // A closed chain has one more segment, from the last point to the first. The max keeps an empty
  // open chain at 0 instead of -1.
  const std::int32_t segments = std::max(open ? count - 1 : count, 0);
  for (std::int32_t i = 0; i < segments; ++i) {
    cPathPoint* p = built.At(i);
    const cVector d = built.At((i + 1) % count)->position.Minus(p->position);
    p->length = I3D_kernels->I3D_length(d.x, d.y, d.z);
    length += p->length;
  }
  return segments;
}

int cPath::GetTransformAt(float distance, cVector* position, cMatrix* matrix) {
  const int result = distance >= length ? 1 : 0;
  // A distance equal to the length becomes 0 and starts over at the first point, with 1 returned.
  // A negative distance keeps its sign and gives a position before the first point. With a length
  // of 0, fmod yields NaN, which no sum exceeds, so the FLT_MAX answer below is used.
  const float d = std::fmod(distance, length);
  const std::int32_t count = built.count;
  const std::int32_t segments = (flags & kPathOpen) ? count - 1 : count;
  float sum = 0;
  std::int32_t i = 0;
  for (; i < segments; ++i) {
    sum += built.At(i)->length;
    // With segments of 100, 50 and 80 and d = 120, the sum passes d at 150, so i is 1. For a d of
    // 0 or more, the strict comparison steps over zero-length segments, so the division by
    // p.length below has a nonzero divisor.
    if (sum > d) break;
  }
  // Reached when the chain has no segment, or no sum exceeds d. The position is then FLT_MAX in
  // each axis, which callers can test for.
  if (i >= segments) {
    if (position) position->Set(FLT_MAX, FLT_MAX, FLT_MAX);
    if (matrix) matrix->SetIdentity();
    return result;
  }
  const cPathPoint& p = *built.At(i);
  const cPathPoint& next = *built.At((i + 1) % count);
  // Distance into the segment: in the example above, 120 - (150 - 100) = 20.
  const float e = d - (sum - p.length);
  if (position) {
    cVector unit = next.position.Minus(p.position);
    I3D_kernels->I3D_normalize(unit.x, unit.y, unit.z);
    *position = p.position.Plus(unit.Times(e));
  }
  if (matrix) {
    cQuaternion q;
    if (flags & kPathSpline) {
      q.Lerp(p.orientation, next.orientation, e / p.length);
    } else {
      // The rotation is carried between calls and eased toward the next point.
      if (i == 0) matrix->SetFromQuaternion(built.At(0)->orientation);
      // The matrix is input as well as output here, so the caller passes the one from its previous
      // call; in segment 0 it is restarted from the first point. At a smoothing of 50, 1000 mm
      // into a segment gives k = 0.1, and from 10000 mm on k stays at 1.
      const float k = std::min(rotationSmoothing * 2e-6f * e, 1.0f);
      cQuaternion current;
      current.SetFromMatrix(*matrix);
      q.Slerp(current, next.orientation, k);
    }
    matrix->SetFromQuaternion(q);
    // Removes the scale and skew that a quaternion not of unit length leaves in the matrix.
    I3D_kernels->I3D_orthonormalize(matrix->m);
  }
  return result;
}

// Must run again whenever a block has been replaced, as the links are raw addresses into it. A
// single point becomes its own neighbour on both sides.
void cPath::LinkPoints() {
  for (cPathPointArray* array : {&control, &built}) {
    const std::int32_t n = array->count;
    for (std::int32_t k = 0; k < n; ++k) {
      cPathPoint* p = array->At(k);
      p->previous = array->At(k == 0 ? n - 1 : k - 1);
      p->next = array->At((k + 1) % n);
      // Built points get neighbours only; their length belongs to Compute.
      if (array != &control) continue;
      p->toNext = p->next->position.Minus(p->position);
      p->length = I3D_kernels->I3D_length(p->toNext.x, p->toNext.y, p->toNext.z);
      // Two points at the same place have no direction, so the earlier one is kept and a zero
      // vector is never normalised.
      if (LengthSquared(p->toNext) != 0) {
        p->direction = p->toNext;
        I3D_kernels->I3D_normalize(p->direction.x, p->direction.y, p->direction.z);
      }
    }
  }
}

// ---- .pth files ----

namespace {

std::int32_t I32(const std::uint8_t* p) { return std::int32_t(LoadLe32(p)); }
float F32(const std::uint8_t* p) {
  const std::uint32_t u = LoadLe32(p);
  float f;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The speed class is stored as a float; one beyond the integers is no class the editor gives.
std::int32_t SpeedClassFromFloat(float f) {
  // Written as a negated range so that NaN also ends up as class 1. Whatever passes fits 32 bits
  // after rounding.
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return 1;
  return std::int32_t(std::lround(f));
}

}  // namespace

const char* PathFileErrorText(PathFileError error) {
  switch (error) {
    case PathFileError::kNone:
      return "no error";
    case PathFileError::kNoVersion:
      return "file shorter than its version";
    case PathFileError::kVersion:
      return "unknown version";
    case PathFileError::kHeadCut:
      return "file shorter than its head";
    case PathFileError::kNoPoints:
      return "no control points";
    case PathFileError::kPointsCut:
      return "file shorter than its control points";
  }
  return "unknown error";
}

PathFileError cPath::ReadPathBytes(std::span<const std::uint8_t> bytes) {
  Reset();
  const std::uint8_t* b = bytes.data();
  const std::size_t size = bytes.size();
  // Each size check comes before the first read it covers, so a short file is refused without
  // reading past its end.
  if (size < kPathFileVersion + 4) return PathFileError::kNoVersion;
  const std::int32_t version = I32(b + kPathFileVersion);
  if (version != kPathVersion1001 && version != kPathVersion1002 && version != kPathVersion1003)
    return PathFileError::kVersion;
  const bool v1003 = version == kPathVersion1003;
  const std::size_t head = v1003 ? kPath1003Points : kPath1002Points;
  if (size < head) return PathFileError::kHeadCut;
  const std::int32_t n = I32(b + (v1003 ? kPath1003Count : kPath1002Count));
  if (n < 1) return PathFileError::kNoPoints;
  // Version 1001 shares the head of 1002 and differs only in its larger points.
  const std::size_t pointSize = version == kPathVersion1001 ? kPath1001PointSize : kPathPointSize;
  // Dividing the remaining bytes avoids an overflow from multiplying a count taken from the file.
  // A 1003 file of 148 bytes has room for (148 - 60) / 44 = 2 points. Extra bytes at the end are
  // accepted.
  if (std::size_t(n) > (size - head) / pointSize) return PathFileError::kPointsCut;

  // Nothing is stored until all checks have passed, so a refused file leaves just the values set
  // by Reset.
  flags = I32(b + kPathFileFlags);
  speed = F32(b + kPathFileSpeed);
  if (v1003) {
    speedClass = SpeedClassFromFloat(F32(b + kPath1003SpeedClass));
    rotationSmoothing = F32(b + kPath1003RotationSmoothing);
    fourthParameter = F32(b + kPath1003FourthParameter);
  } else {
    // These versions store no speed class, so it stays at the 1 set by Reset.
    rotationSmoothing = F32(b + kPath1002RotationSmoothing);
    fourthParameter = F32(b + kPath1002FourthParameter);
  }
  control.SetSize(n);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint8_t* r = b + head + std::size_t(k) * pointSize;
    // A fresh point gives defaults to the fields the file lacks, such as owner, occupant and, in
    // version 1001, flags. Nothing survives from a point that used the slot before.
    cPathPoint p;
    if (version == kPathVersion1001) {
      cMatrix m;
      for (int i = 0; i < 9; ++i) m.m[i] = F32(r + kPath1001PointRotation + 4 * i);
      p.orientation.SetFromMatrix(m);
      p.position.Set(F32(r + kPath1001PointPosition), F32(r + kPath1001PointPosition + 4),
                     F32(r + kPath1001PointPosition + 8));
      p.speed = F32(r + kPath1001PointSpeed);
      p.parameterA = F32(r + kPath1001PointParameterA);
      p.parameterB = F32(r + kPath1001PointParameterB);
    } else {
      p.flags = I32(r + kPathPointFlags);
      const std::uint8_t* q = r + kPathPointOrientation;
      p.orientation = {F32(q), F32(q + 4), F32(q + 8), F32(q + 12)};
      p.position.Set(F32(r + kPathPointPosition), F32(r + kPathPointPosition + 4),
                     F32(r + kPathPointPosition + 8));
      p.speed = F32(r + kPathPointSpeed);
      p.parameterA = F32(r + kPathPointParameterA);
      p.parameterB = F32(r + kPathPointParameterB);
    }
    *control.At(k) = p;
  }
  // Comes last because SetSize may have moved the block and the links need the final positions.
  LinkPoints();
  return PathFileError::kNone;
}

int cPath::LoadPath(const char* filePath, int /*flag*/) {
  cFile file;
  if (!file.ReadFile(filePath, -1, 1)) return 0;
  const PathFileError error = ReadPathBytes({file.data.get(), file.size});
  // Once the version is accepted the name is set, even if the file is then refused for its head or
  // points.
  if (error != PathFileError::kNoVersion && error != PathFileError::kVersion)
    CopyName(name, GetFileName(filePath));
  switch (error) {
    case PathFileError::kNone:
      return 1;
    case PathFileError::kVersion:
      // Reading the version again is within bounds, as kVersion is returned only after the size
      // check for that field.
      ErrorDialog("unknown Version %ld of Path File (%s)", I32(file.data.get()), filePath);
      return 0;
    case PathFileError::kNoPoints:
      ErrorDialog("cPath::LoadPath: Path %s has no Pathpoints", filePath);
      return 0;
    default:
      ErrorDialog("cPath::LoadPath: Path File %s is cut short (%s)", filePath, PathFileErrorText(error));
      return 0;
  }
}

int cPath::WritePathBytes(cParseBinaer& out) {
  if (control.count < 1) {
    ErrorDialog("cPath::SavePath: Path %s has no Pathpoints", name);
    return 0;
  }
  // The limit keeps the file inside the buffer: 60 + 2977 * 44 = 131048 of 131072 bytes, and
  // another point would need 131092.
  if (std::size_t(control.count) > kPathMaxSavedPoints) {
    ErrorDialog("cPath::SavePath: Path %s has %ld Pathpoints, more than the %ld a Path File holds", name,
                control.count, std::int32_t(kPathMaxSavedPoints));
    return 0;
  }
  if (!out.AllocateBuffer(std::uint32_t(kPathSaveBufferSize))) return 0;
  // The order of the puts is the file layout, and the chain stops at the first that fails. The
  // version and the 32-byte tag fill 36 bytes, which is where the flags belong.
  bool ok = out.PutULong(std::uint32_t(kPathVersion1003)) && out.PutString("*PATH*", int(kPathTagSize)) &&
            out.PutULong(std::uint32_t(flags)) && out.PutFloat(speed) && out.PutFloat(float(speedClass)) &&
            out.PutFloat(rotationSmoothing) && out.PutFloat(fourthParameter) &&
            out.PutULong(std::uint32_t(control.count));
  for (std::int32_t k = 0; ok && k < control.count; ++k) {
    const cPathPoint& p = *control.At(k);
    // Eleven values of 4 bytes make the 44 bytes of kPathPointSize; a change here has to match
    // path_layout.h and ReadPathBytes.
    ok = out.PutULong(std::uint32_t(p.flags)) && out.PutFloat(p.orientation.x) &&
         out.PutFloat(p.orientation.y) && out.PutFloat(p.orientation.z) && out.PutFloat(p.orientation.w) &&
         out.PutFloat(p.position.x) && out.PutFloat(p.position.y) && out.PutFloat(p.position.z) &&
         out.PutFloat(p.speed) && out.PutFloat(p.parameterA) && out.PutFloat(p.parameterB);
  }
  return ok ? 1 : 0;
}

int cPath::SavePath(const char* filePath) {
  cParseBinaer out;
  // A path that cannot be serialised returns before any file is written.
  if (!WritePathBytes(out)) return 0;
  return out.WriteFile(filePath);
}

// Stand-in: the editor's path drawing needs the level's Misc objects and its display list.
void DisplayPath(cPath*, int, int) {}
