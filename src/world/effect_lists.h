#pragma once
// The short-lived and weather effects, each in its own global list and drawn
// through the 2D layer: ring flashes on the screen where something was
// collected, vapour trails behind racing cars, growing box markers, lightning
// bolts between two points, and rain around the camera. Positions are
// millimetres, times seconds.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"
#include "engine/materials.h"

// Tri-sprite kinds of the 2D layer.
constexpr int kTriStreak = 0;
constexpr int kTriLightning = 1;
constexpr int kTriTrail = 2;
constexpr int kTriBoxMarker = 4;
constexpr int kTriRain = 5;

constexpr float kRingFlashLife = 0.75f;

struct cRingFlash {
  const cVector* followed;  // the caller's, read every frame; kept alive for kRingFlashLife
  const void* owner;        // stored only
  float age;
  std::int32_t kind;  // 0 large, other values small
};

constexpr int kTrailPoints = 32;
constexpr int kMaxTrails = 6;
constexpr float kTrailHalfWidth = 1500;
constexpr float kTrailHalfHeight = 1000;
constexpr float kTrailRecordDistanceSq = 4000000;  // a point every 2000 mm
constexpr float kTrailPointLife = 1.25f;
// A car that moved farther than this since its last point was put somewhere
// (teleport, respawn): its trail starts anew there instead of spanning the gap.
constexpr float kTrailJumpDistance = 50000;

struct cTrailPoint {
  cVector position;
  cVector horizontal;  // offset of the band's edges
  cVector vertical;
  float life;
};

class cTrail {
 public:
  void Init(cColor colour);
  // Every point without life; the next update starts from the car.
  void Reset();
  // Records, ages and queues the trail behind the car matrix's position.
  void Update(float dt, const cMatrix& car);

  cGrowArray<cTrailPoint> points;  // always kTrailPoints
  std::int32_t firstUpdate = 1;
  cVector lastRecorded;
  cColor colour;  // its alpha is the full opacity
  float halfWidth = kTrailHalfWidth;
  float halfHeight = kTrailHalfHeight;
  float recordDistanceSq = kTrailRecordDistanceSq;
  float pointLife = kTrailPointLife;

 private:
  void Fill(const cVector& p, float life);
};

struct cTrails {
  cTrail trails[kMaxTrails];
  std::int32_t count = 0;
};

struct cBoxMarker {
  cVector centre;
  cVector halfSize;
  float duration;
  float age;
};

constexpr int kRainDrops = 512;
constexpr float kRainBox = 50000;  // drops stay within this of the camera on each axis

extern cGrowArray<cRingFlash> gRingFlashes;
extern cTrails gTrails;
extern cGrowArray<cBoxMarker> gBoxMarkers;
extern cVector gRainDrops[kRainDrops];
extern float gLightningPhase;  // [0, 1)
// The HUD's additive material "NHeadupMatAlphaPlus"; level loading fills it.
extern E3D_material NHeadupMatAlphaPlus;

void AddRingFlash(const cVector* followed, const void* owner, int kind);
// Ages, removes and draws the ring flashes with the current camera.
void UpdateRingFlashes(float dt);
void ClearRingFlashes();

// A marker with no duration is not added.
void AddBoxMarker(float x, float y, float z, float halfX, float halfY, float halfZ, float duration);
void UpdateBoxMarkers(float dt);
void ClearBoxMarkers();
void DrawBoxMarker(const cBoxMarker& marker);

// Queues one bolt for this frame; each bolt moves the texture phase on.
void DrawLightningBolt(const cVector& a, const cVector& b);

// amount 0-100 (more is 100); firstFrame places every drop anew. Returns 1.
int UpdateRain(float dt, int amount, int firstFrame);

// Level load and exit: the lists emptied and the trails reset and, at load,
// given the level's colour (kTrailColour, or kTutorialTrailColour in the
// level "Tutorial").
constexpr std::uint32_t kTrailColour = 0x808080FF;
constexpr std::uint32_t kTutorialTrailColour = 0x8080FF80;
void InitTrails(cColor colour);
void ResetEffectLists();
