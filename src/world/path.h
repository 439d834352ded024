#pragma once
// cLevel field: paths, its 512 path slots of this type (the path count is the level's).
//
// Paths: named chains of control points laid in a level (driving lines of
// racers, traffic and transports, walking lines of pedestrians, flight lines
// of cameras and animated objects), built into a smooth chain of points with
// an Overhauser spline and evaluated at a distance along it. Stored as .pth
// files (path_layout.h). Positions are millimetres.
// Missions and the shell keep paths of their own. The vehicles and the AI
// drive along them; the level owns them, so they live with the world.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/math.h"

class cPath;
class cParseBinaer;

// cPath flags.
constexpr std::int32_t kPathOpen = 0x1;    // the last point does not lead back to the first
constexpr std::int32_t kPathSpline = 0x2;  // built with the Overhauser spline
constexpr std::int32_t kPathAlign = 0x4;   // each built point is turned toward the next
constexpr std::int32_t kPathUnread = 0x8;  // read by nothing; the editor clears it on the path it edits
constexpr std::int32_t kPathSlow = 0x10;
constexpr std::int32_t kPathFast = 0x20;
// Set on the paths of a level's "Mission\" folder; such paths are drawn grey.
constexpr std::int32_t kPathMission = 0x40;

// cPathPoint point flags: 0x1 to 0x80 belong to the editor's toggles.
constexpr std::int32_t kPathPointHalt = 0x1;  // a transport stops here

// Sub-steps of one spline segment, and the spacing of their abscissas.
constexpr int kPathSplineSteps = 16;
constexpr float kPathSplineStep = 0.0625f;

// One control point or one built point.
struct cPathPoint {
  std::int32_t flags = 0;
  cQuaternion orientation;
  cVector position;
  cPath* owner = nullptr;  // set when the AI registers the point
  cVector toNext;          // to the next point, set after loading
  cVector direction;       // toNext normalised; unchanged when toNext is zero
  float speed = 100.0f;
  std::int32_t number = 0;              // along a race's ranking path; not stored
  std::int32_t occupant[2] = {-1, -1};  // bodies of the AI cars on this waypoint
  float parameterA = 50.0f;
  float parameterB = 50.0f;
  float length = 0;                // to the next point; in the built chain the segment's length
  cPathPoint* previous = nullptr;  // neighbours in the same array, wrapping
  cPathPoint* next = nullptr;
};

// Growable block of points. Storage moves when it grows, so pointers into it
// (previous, next, the AI's waypoints) hold only until the next growth.
class cPathPointArray {
 public:
  std::unique_ptr<cPathPoint[]> points;
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  std::int32_t growth = 384;  // 1/256 units: 1.5

  cPathPointArray() = default;
  cPathPointArray(const cPathPointArray&) = delete;
  cPathPointArray& operator=(const cPathPointArray&) = delete;

  // Appends a copy; a full block grows to capacity x growth / 256 (10 from
  // empty, at least one more).
  void Push(const cPathPoint& point);
  // Inserts a copy after index i; at or past the last index it appends, and
  // an index below 0 inserts at the front.
  void InsertAfter(std::int32_t i, const cPathPoint& point);
  // Removes point i (nothing when i is out of range); later points move down.
  void Remove(std::int32_t i);
  // No bound check: the caller passes a valid index.
  cPathPoint* At(std::int32_t i) { return &points[i]; }
  const cPathPoint* At(std::int32_t i) const { return &points[i]; }
  // A copy of the other array, at the other's capacity.
  void Assign(const cPathPointArray& other);
  // Count 0; a block of another capacity is replaced by a default one of that capacity.
  void Reset(std::int32_t newCapacity);
  // Count n, contents kept; a smaller block grows to exactly n.
  void Resize(std::int32_t n);
  // Count n; a smaller block is replaced by n default points (contents not kept).
  void SetSize(std::int32_t n);
  void Free();

 private:
  void Reallocate(std::int32_t newCapacity, bool keep);
};

// Why a .pth file was refused.
enum class PathFileError {
  kNone,
  kNoVersion,  // shorter than its version field
  kVersion,    // a version other than 1001, 1002, 1003
  kHeadCut,    // shorter than the head of its version
  kNoPoints,   // fewer than one control point
  kPointsCut,  // shorter than its control points
};
const char* PathFileErrorText(PathFileError error);

class cPath {
 public:
  cPath() = default;
  cPath(const cPath&) = delete;
  cPath& operator=(const cPath&) = delete;

  std::int32_t flags = 0;
  char name[32] = {};  // the file name without folder and extension
  std::int32_t reserved = 0;
  float speed = 100.0f;         // "Speed" in the editor; the rate factor of a path animation
  std::int32_t speedClass = 1;  // 0 slow, 1 medium, 2 fast
  float rotationSmoothing = 50.0f;
  float fourthParameter = 50.0f;  // stored, not read
  float length = 0;               // of the built chain, mm
  std::int32_t arrowLoaded = 0;   // DisplayPath found the "Arrow" object
  cPathPointArray built;          // the chain that is evaluated
  cPathPointArray control;        // the points that are edited, stored and registered with the AI

  // Head fields to their defaults and no control points (blocks kept); name and length stay.
  void Reset();
  void Free();
  void AddControlPoint(const cPathPoint& point) { control.Push(point); }
  void OrientPointToNext(std::int32_t i, cPathPointArray& array);
  void OrientPointToward(std::int32_t i, cPathPointArray& array, const cVector& position);
  void SetPointRotation(std::int32_t i, cPathPointArray& array, const cMatrix& matrix);

  // Builds the chain from the control points; returns the segments summed into the length.
  int Compute();
  // Position and rotation at a distance along the chain (taken modulo the
  // length); 1 when the distance is at or beyond the length. Either output
  // may be null; the matrix's translation is left alone.
  int GetTransformAt(float distance, cVector* position, cMatrix* matrix);

  // Reads a .pth file into the control points (the chain is built by
  // Compute); 1 on success. An unreadable file leaves the path as it was; a
  // refused one leaves default head fields and no control points. The load
  // flag of the level's path lookup is accepted and not read.
  int LoadPath(const char* filePath, int flag = 0);
  // The reader behind LoadPath, without messages: fills the head fields and
  // control points from the bytes and links the points.
  PathFileError ReadPathBytes(std::span<const std::uint8_t> bytes);
  // Writes version 1003 through the atomic file write; 0 with a message when
  // the points do not fit the save buffer or the file cannot be written (the
  // old file then stays as it was).
  int SavePath(const char* filePath);
  // The bytes SavePath writes, in out's buffer (allocated here); 0 when they do not fit.
  int WritePathBytes(cParseBinaer& out);

 private:
  void LinkPoints();
};

// Editor drawing of a path for the current frame: its control points as
// arrows tagged with the path id and the point index, and its lines.
void DisplayPath(cPath* path, int pathId, int linesOnly);

// Value at t of the Overhauser spline through (abscissas[k], values[k]),
// k < ndata. Fewer than 3 samples, or abscissas not strictly ascending, end
// the program as the build never passes them.
void SPLINE_OVERHAUSER_VAL(int ndata, const float* abscissas, const float* values, float t, float* out);
