#pragma once
// The one game camera `gCamera`: it follows a level object (normally the
// player's car) and writes the view matrix the engine renders with. Positions
// are millimetres. The followed matrix has the car's up axis in its second
// column and its nose along minus its third column, so +Z is "behind".
#include <cfloat>
#include <cstdint>

#include "core/math.h"

class cGameCell;

enum CameraType : std::int32_t {
  kCameraInside = 0,
  kCameraChaseNear = 1,
  kCameraChase = 2,     // distance and height from the camera's parameters
  kCameraFreeView = 3,  // a view point found by sweeps, chosen once
  kCameraInsideHigh = 4,
  kCameraFrozen = 5,     // a chase position taken once, then held
  kCameraFixed = 6,      // SetFixedPosition's point
  kCameraUntouched = 7,  // someone else writes the view matrix
};

constexpr float kChaseDistanceDefault = 9500.0f;
constexpr float kChaseHeightDefault = 2000.0f;

constexpr int kFreeViewCandidates = 27;
// Rows 16 to 23 are millimetres on purpose, and the last three are zero:
// the close-up candidates sit almost on the object.
extern const cVector kFreeViewOffsets[kFreeViewCandidates];

// Type 3's moving view point and look point, their goals, and the values of
// the frame before (restored when the new sight line is blocked).
struct cFreeViewPoint {
  cVector position, look;
  cVector positionGoal, lookGoal;
  cVector lastPosition, lastLook;
};
extern cFreeViewPoint gFreeView;

class cCamera {
 public:
  // Where every update is written; the engine's camera matrix unless changed.
  void SetViewMatrix(cMatrix* view);
  // Empties the cached target; the physics focus follows the cell's body.
  void SetTarget(cGameCell* cell);
  // Empties the cached target, clears look-back, parameters back to 9500 and
  // 2000, and restarts the player's engine sounds for the new view.
  void SetType(int cameraType);
  // The next chase update snaps to the object instead of smoothing.
  void ResetTargetCache();
  // Types 5 to 7 only; returns the type.
  int SetFixedPosition(const cVector& position);
  void GetTargetPosition(cVector* out) const;
  void GetTargetMatrix(cMatrix* out) const;
  // One update from the object matrix m (the game steer combines the followed
  // object's matrix with `matrix` first).
  void Update(const cMatrix& m, float frameTime);
  // The menu's loop: Update with the followed object's matrix, except type 7.
  void Compute(float frameTime);
  // 1 with the candidate's offset and the offset the camera drifts toward;
  // 0 when every candidate is blocked. Either output may be null.
  int FindFreeViewPoint(const cMatrix& m, cVector* offset, cVector* goalOffset);

  bool HasFixedPosition() const { return position.x != FLT_MAX; }
  bool HasCachedTarget() const { return cachedTarget.m[0] != FLT_MAX; }

  std::int32_t type = kCameraInside;
  float distance = kChaseDistanceDefault;  // parameter 1: chase distance of types 2 and 3
  float height = kChaseHeightDefault;      // parameter 2: chase height of types 2 and 3
  std::int32_t lookBack = 0;               // 1 while LOOKBACK is held
  cVector position{FLT_MAX, 0.0f, 0.0f};   // chase position; the fixed point of types 5 to 7
  cMatrix cachedTarget{{FLT_MAX}, {}};     // smoothed object matrix; FLT_MAX first: empty
  cMatrix* viewMatrix = nullptr;           // null: the engine's camera matrix
  cGameCell* target = nullptr;
  // The camera offset matrix the game steer applies to the followed object;
  // identity unless the developer tools turn it.
  cMatrix matrix = gIdentityMatrix;

 private:
  cMatrix& View();
  void Inside(const cMatrix& m, float up, float forward);
  void Chase(const cMatrix& m, float frameTime, float h, float d);
  void FreeView(const cMatrix& m, float frameTime);
  void LookAt(const cVector& eye, const cVector& point);
};
extern cCamera gCamera;

// The level sounds' engine layers: the group the player hears (1 inside the
// car, 0 outside, -1 none) and the calls that restart them on a view change.
extern std::int32_t gEngineSoundGroup;
void StopCarEngineSounds();
void StartPlayerEngineSounds();
