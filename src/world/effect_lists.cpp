// Ring flashes, vapour trails, box markers, lightning bolts and rain: each
// ages its own list and queues quads on the 2D layer for this frame. The
// world-space quads go in twice, once per winding, so they show from both
// sides whatever the culling.
#include "world/effect_lists.h"

#include <array>
#include <cmath>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "core/crt.h"
#include "core/utils.h"
#include "engine/e3d.h"
#include "world/game.h"

// Effects keep their state in the globals below and turn it into quads when their update or draw
// function is called, reading the camera from gCameraMatrix where they need it. Ring flashes and
// box markers share one pattern: an Add function pushes an entry, and the update ages it, drops it
// once past its life, and otherwise draws it. Trails hold a fixed number of points that shift
// along behind a car matrix. Lightning has no list, only a texture phase shared by all bolts, and
// rain reuses one array of drops kept around the camera.
cGrowArray<cRingFlash> gRingFlashes;
cTrails gTrails;
cGrowArray<cBoxMarker> gBoxMarkers;
cVector gRainDrops[kRainDrops];
float gLightningPhase = 0;
E3D_material NHeadupMatAlphaPlus;

namespace {

int Round(float v) { return int(std::nearbyint(v)); }
// Clamps before narrowing, since a plain cast would wrap 256 to 0. The ring and marker formulas
// rely on it at their peaks.
std::uint8_t Channel(float v) {
  const int r = Round(v);
  return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

void QuadBothWays(int kind, const cVector& a, const cVector& b, const cVector& c, const cVector& d,
                  cColor colour) {
  g2DStuff.AddTriSpriteQuad(kind, a, b, c, d, colour);
  g2DStuff.AddTriSpriteQuad(kind, d, c, b, a, colour);
}

void QuadBothWaysUV(int kind, const cVector& a, const cVector& b, const cVector& c, const cVector& d,
                    cColor colour, float uA, float vA, float uB, float vB) {
  g2DStuff.AddTriSpriteQuadUV(kind, a, b, c, d, colour, uA, vA, uB, vB);
  g2DStuff.AddTriSpriteQuadUV(kind, d, c, b, a, colour, uA, vA, uB, vB);
}

// Removes element i keeping the order of the later ones.
template <class T>
void RemoveKeepingOrder(cGrowArray<T>& list, int i) {
  // After this, index i already holds the next entry, so a loop that removes must not advance i.
  for (int k = i + 1; k < list.count; ++k) list[k - 1] = list[k];
  --list.count;
}

struct RingStyle {
  int rings;
  float sizeFactor, alphaFactor;
  float u, v, du, dv;
};
constexpr RingStyle kLargeRing{5, 1.25f, 0.85f, 0.005859375f, 0.48828125f, 0.3125f, 0.3125f};
constexpr RingStyle kSmallRing{3, 0.3f, 0.65f, 0.271484375f, 0.29296875f, 0.146484375f, 0.146484375f};

void DrawRingFlash(const cRingFlash& flash) {
  E3D_screen_point s{};
  const float at[3] = {flash.followed->x, flash.followed->y, flash.followed->z};
  E3D_project_point(gCameraMatrix.m, &gCameraMatrix.t.x, at, &s);
  // A point without a positive rhw is not drawn this frame, but the caller has already aged the
  // flash, so it still ends on time.
  if (!(s.rhw > 0)) return;
  // The projection is divided by the layer's scale because the sizes below are fractions of its
  // virtual width, so position and size share one unit.
  const float x = s.x / g2DStuff.scaleX, y = s.y / g2DStuff.scaleY;
  const float vw = g2DStuff.virtualWidth;
  const RingStyle& r = flash.kind == 0 ? kLargeRing : kSmallRing;
  for (int i = 0; i < r.rings; ++i) {
    // Rings are staggered in time by life / rings. A large flash has steps of 0.15 s: ring 0 lasts
    // the full 0.75 s, while ring 4 starts at 0.6 and is gone after 0.15 s.
    const float w = flash.age + float(i) * kRingFlashLife / float(r.rings);
    if (w >= kRingFlashLife) continue;
    // Rings shrink as they age. The first large ring starts at 0.75 * 1.25 + 0.05 = 0.9875 of the
    // virtual width and closes to 0.05.
    const float side = (kRingFlashLife - w) * vw * r.sizeFactor + vw * 0.05f;
    // h falls from 512 to 0 and is folded at its middle, so it rises and then falls: 0 at w = 0,
    // 256 at 0.375 s, 0 again at 0.75 s. Alpha follows it, and the colour goes from yellow to cyan
    // and back.
    float h = (kRingFlashLife - w) * 512 / kRingFlashLife;
    if (h > 255) h = 512 - h;
    cColor colour;
    colour.Set(Channel(255 - h), 255, Channel(h), Channel(h * r.alphaFactor));
    g2DStuff.AddQuadUV(&NHeadupMatAlphaPlus, x - side / 2, y - side / 2, side, side, r.u, r.v, r.du, r.dv,
                       colour);
  }
}

cVector RandomAround(const cVector& c) {
  return {c.x + RandomFloat() * 2 * kRainBox - kRainBox, c.y + RandomFloat() * 2 * kRainBox - kRainBox,
          c.z + RandomFloat() * 2 * kRainBox - kRainBox};
}

// Keeps one axis of a drop within kRainBox of the camera.
void KeepNear(float& v, float c) {
  // A drop left behind on one side comes back at a random place on the other side of the camera,
  // which is ahead of a camera moving away from it.
  if (v < c - kRainBox) v = c + RandomFloat() * kRainBox;
  if (v > c + kRainBox) v = c - RandomFloat() * kRainBox;
}

}  // namespace

// ---- ring flashes ----

void AddRingFlash(const cVector* followed, const void* owner, int kind) {
  gRingFlashes.Push({followed, owner, 0, kind});
}

void UpdateRingFlashes(float dt) {
  for (int i = 0; i < gRingFlashes.count;) {
    cRingFlash& f = gRingFlashes[i];
    f.age += dt;
    // The test is strict: a flash exactly at its life stays for one more call, in which
    // DrawRingFlash skips every ring.
    if (f.age > kRingFlashLife) {
      RemoveKeepingOrder(gRingFlashes, i);
      continue;
    }
    DrawRingFlash(f);
    ++i;
  }
}

void ClearRingFlashes() { gRingFlashes.count = 0; }

// ---- trails ----

void cTrail::Fill(const cVector& p, float life) {
  // Rebuilding by pushes gives exactly kTrailPoints entries whatever the list held. The zero edge
  // offsets make bands between such points collapse to nothing.
  points.count = 0;
  for (int i = 0; i < kTrailPoints; ++i) points.Push({p, {}, {}, life});
}

void cTrail::Init(cColor c) {
  halfWidth = kTrailHalfWidth;
  halfHeight = kTrailHalfHeight;
  recordDistanceSq = kTrailRecordDistanceSq;
  pointLife = kTrailPointLife;
  colour = c;
  Fill({}, 0);
  firstUpdate = 1;
}

void cTrail::Reset() {
  Fill({}, 0);
  firstUpdate = 1;
}

void cTrail::Update(float dt, const cMatrix& car) {
  if (points.count != kTrailPoints) Fill({}, 0);  // never initialised
  const cVector& p = car.t;
  const float moved = LengthSquared(p.Minus(lastRecorded));
  // The jump test comes first because a jump also exceeds recordDistanceSq and would otherwise be
  // recorded as an ordinary point. Both compare squares: a 3000 mm move gives 9,000,000, above the
  // 4,000,000 limit, and adds one point.
  if (firstUpdate || moved > kTrailJumpDistance * kTrailJumpDistance) {
    Fill(p, pointLife);
    lastRecorded = p;
    firstUpdate = 0;
  } else if (moved > recordDistanceSq) {
    // Copied from the end so that no point is overwritten before it has moved on. The oldest falls
    // off and index 0 becomes the newest.
    for (int i = kTrailPoints - 1; i > 0; --i) points[i] = points[i - 1];
    points[0] = {p, car.TransformVector(halfWidth, 0, 0), car.TransformVector(0, halfHeight, 0), pointLife};
    lastRecorded = p;
  }
  // The first band starts at the car's present place, which keeps the trail attached between
  // recordings. It runs to points[1] and takes its opacity from points[0]; the life of 0 given
  // here is not read.
  const cTrailPoint carNow{p, car.TransformVector(halfWidth, 0, 0), car.TransformVector(0, halfHeight, 0), 0};
  for (int i = 0; i < kTrailPoints - 1; ++i) {
    cTrailPoint& point = points[i];
    point.life = std::fmax(point.life - dt, 0.0f);
    const cTrailPoint& near = i == 0 ? carNow : point;
    const cTrailPoint& far = points[i + 1];
    cColor c = colour;
    // Opacity falls in step with the remaining life: a colour alpha of 200 with 0.625 s left of
    // 1.25 gives 100. pointLife must not be zero.
    const int alpha = Round(float(colour.Alpha()) * point.life / pointLife);
    // A band without opacity shows nothing; it would only take room in the kind's batch.
    if (alpha <= 0) continue;
    c.Set(colour.Red(), colour.Green(), colour.Blue(), std::uint8_t(alpha > 255 ? 255 : alpha));
    // Two strips cross along the path, one flat and one upright. The corners run round the edge,
    // near plus, near minus, far minus, far plus; swapping the far pair would twist the band.
    QuadBothWays(kTriTrail, near.position.Plus(near.horizontal), near.position.Minus(near.horizontal),
                 far.position.Minus(far.horizontal), far.position.Plus(far.horizontal), c);
    QuadBothWays(kTriTrail, near.position.Plus(near.vertical), near.position.Minus(near.vertical),
                 far.position.Minus(far.vertical), far.position.Plus(far.vertical), c);
  }
}

void InitTrails(cColor colour) {
  gTrails.count = kMaxTrails;
  for (cTrail& t : gTrails.trails) t.Init(colour);
}

// ---- box markers ----

void AddBoxMarker(float x, float y, float z, float halfX, float halfY, float halfZ, float duration) {
  // Its drawing divides by the duration.
  if (!(duration > 0)) return;
  gBoxMarkers.Push({{x, y, z}, {halfX, halfY, halfZ}, duration, 0});
}

void DrawBoxMarker(const cBoxMarker& m) {
  // f must stay within 0 to 1, which UpdateBoxMarkers ensures by removing older markers first. The
  // box grows to 2.2 times its size over that span.
  const float f = m.age / m.duration;
  const cVector h = m.halfSize.Times(1 + 1.2f * f);
  cColor colour;
  // Alpha rises to 128 at f = 0.2, where both branches give 1, then falls evenly: at f = 0.6 it is
  // 128 * 0.5 = 64, and at f = 1 it is 0.
  colour.Set(128, 255, 128, Channel(128 * (f < 0.2f ? 5 * f : 1.25f * (1 - f))));
  auto corner = [&](int sx, int sy, int sz) {
    return cVector{m.centre.x + float(sx) * h.x, m.centre.y + float(sy) * h.y, m.centre.z + float(sz) * h.z};
  };
  // Each pass draws one face per axis on side s, so the two passes make the six faces.
  for (int s = -1; s <= 1; s += 2) {
    QuadBothWays(kTriBoxMarker, corner(s, -1, -1), corner(s, 1, -1), corner(s, 1, 1), corner(s, -1, 1),
                 colour);
    QuadBothWays(kTriBoxMarker, corner(-1, s, -1), corner(1, s, -1), corner(1, s, 1), corner(-1, s, 1),
                 colour);
    QuadBothWays(kTriBoxMarker, corner(-1, -1, s), corner(1, -1, s), corner(1, 1, s), corner(-1, 1, s),
                 colour);
  }
}

void UpdateBoxMarkers(float dt) {
  for (int i = 0; i < gBoxMarkers.count;) {
    cBoxMarker& m = gBoxMarkers[i];
    m.age += dt;
    if (m.age > m.duration) {
      RemoveKeepingOrder(gBoxMarkers, i);
      continue;
    }
    DrawBoxMarker(m);
    ++i;
  }
}

void ClearBoxMarkers() { gBoxMarkers.count = 0; }

// ---- lightning ----

void DrawLightningBolt(const cVector& a, const cVector& b) {
  cVector d = b.Minus(a);
  // Two equal points leave d at zero instead of dividing by a zero length; the side offsets then
  // vanish and only the upright spread remains.
  if (LengthSquared(d) > 0) d = d.Normalize();
  auto spread = [&](float r) {
    // Upper, lower, and the two sides across the bolt.
    return std::array<cVector, 4>{cVector{0, r, 0}, cVector{0, -r, 0}, cVector{-d.z * r, 0, d.x * r},
                                  cVector{d.z * r, 0, -d.x * r}};
  };
  // The far end spreads twice as wide as the near one. Each far coordinate is then shifted by up
  // to 300 either way, afresh on every call, so the bolt flickers.
  const auto nearOffsets = spread(500), farOffsets = spread(1000);
  cVector nearPoints[4], farPoints[4];
  for (int k = 0; k < 4; ++k) {
    nearPoints[k] = a.Plus(nearOffsets[k]);
    farPoints[k] = b.Plus(farOffsets[k]);
    for (float* c : {&farPoints[k].x, &farPoints[k].y, &farPoints[k].z})
      *c += float(crt::rand()) / float(crt::RAND_MAX_VALUE) * 600 - 300;
  }
  cColor colour;
  colour.Set(55, 85, 255, 255);
  const float phase = gLightningPhase;
  QuadBothWaysUV(kTriLightning, nearPoints[1], farPoints[1], farPoints[0], nearPoints[0], colour, phase, 0,
                 phase + 1, 1);
  QuadBothWaysUV(kTriLightning, nearPoints[2], farPoints[2], farPoints[3], nearPoints[3], colour, phase, 0,
                 phase + 1, 1);
  // The step is per bolt, not per second, so two bolts in one frame show different parts of the
  // texture. A phase of 0.9 becomes 1.05 and wraps to 0.05.
  gLightningPhase += 0.15f;
  if (gLightningPhase > 1) gLightningPhase -= 1;
}

// ---- rain ----

int UpdateRain(float dt, int amount, int firstFrame) {
  if (gConfig.EnviromentDetail <= 1 || amount <= 0) return 1;
  if (amount > 100) amount = 100;
  // Multiplying first matters: amount / 100 in integers would be 0 below 100. An amount of 50
  // gives 256 drops, and 1 gives 5.
  const int n = amount * kRainDrops / 100;
  const cVector& c = gCameraMatrix.t;
  // All drops are placed, not just the first n, so those a later, higher amount brings in already
  // have a place.
  if (firstFrame)
    for (cVector& drop : gRainDrops) drop = RandomAround(c);
  cColor white{0xFFFFFFFF};
  for (int i = 0; i < n; ++i) {
    cVector& drop = gRainDrops[i];
    // At full amount drops do not fall; each gets a new random place on every call.
    if (amount == 100) {
      drop = RandomAround(c);
    } else {
      // The drift is a tenth of the fall on x and z, the same slope as the streak drawn below. At
      // dt = 0.02 a drop falls 2000 and drifts 200 on each axis.
      drop.Add({10000 * dt, -100000 * dt, 10000 * dt});
      // A drop below the box returns above its top. The random extra height and sideways shift
      // keep drops that leave together from returning as one sheet, and KeepNear then corrects x
      // and z.
      if (drop.y < c.y - kRainBox) {
        drop.x += RandomFloat() * 2 * kRainBox - kRainBox;
        drop.z += RandomFloat() * 2 * kRainBox - kRainBox;
        drop.y = c.y + kRainBox + 25000 * RandomFloat();
      }
    }
    KeepNear(drop.x, c.x);
    KeepNear(drop.z, c.z);
    // A streak 10000 long and 150 wide, its lower end blown on by (1000, 0, 1000).
    const cVector across = i % 2 ? cVector{75, 0, 0} : cVector{0, 0, 75};
    const cVector top{drop.x, drop.y + 5000, drop.z};
    const cVector bottom{drop.x + 1000, drop.y - 5000, drop.z + 1000};
    QuadBothWaysUV(kTriRain, top.Minus(across), top.Plus(across), bottom.Plus(across), bottom.Minus(across),
                   white, 0.80859375f, 0.0234375f, 0.859375f, 0.92578125f);
  }
  return 1;
}

void ResetEffectLists() {
  ClearRingFlashes();
  ClearBoxMarkers();
  for (cTrail& t : gTrails.trails) t.Reset();
}
