// Car light flares and streaks, and the sun flare with its occlusion test.
#include "world/flares.h"

#include <cmath>

#include "base/config.h"
#include "base/two_d_stuff.h"
#include "engine/collision_queries.h"
#include "engine/e3d.h"
#include "physics/tamotion.h"
#include "world/game.h"
#include "world/level.h"
#include "world/level_ini.h"
#include "world/world_state.h"

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2.
int Round(float v) { return int(std::nearbyint(v)); }
// Clamped after rounding because the cast to 8 bits would wrap: 300 would come out as 44 instead
// of 255.
std::uint8_t Channel(float v) {
  const int r = Round(v);
  return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}
cColor Rgba(int r, int g, int b, int a) {
  cColor c;
  c.Set(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(a));
  return c;
}
// The matrix is stored by rows, so its third column is elements 2, 5 and 8.
cVector Forward(const cMatrix& m) { return {m.m[2], m.m[5], m.m[8]}; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// R o + t + k f + w, and its twin with o's x negated.
void LightPair(const cCarLightSource& car, const cVector& o, float k, const cVector& f, cVector& a,
               cVector& b) {
  // Both lights share this part; only the rotated offset differs between them.
  const cVector along = f.Times(k).Plus(car.shift).Plus(car.body.t);
  a = car.body.TransformVector(o.x, o.y, o.z).Plus(along);
  b = car.body.TransformVector(-o.x, o.y, o.z).Plus(along);
}

// Only l1 is tracked on the screen; l2 borrows its motion. The car is const, but the two floats
// behind smoothed belong to the caller and are rewritten on each call.
void BackLightStreak(const cCarLightSource& car, const cVector& l1, const cVector& l2) {
  float* pair = car.smoothed;
  const cVector& c = gCameraMatrix.t;
  // Squared lengths spare a square root: 2.5e9 is 50000 mm squared. Dropping the pair here keeps
  // an old position from producing a false jump later.
  if (LengthSquared(car.shift.Minus(c)) >= kStreakDistanceSq) {
    pair[0] = pair[1] = -1;
    return;
  }
  E3D_screen_point s{};
  const float at[3] = {l1.x, l1.y, l1.z};
  E3D_project_point(gCameraMatrix.m, &c.x, at, &s);
  // Behind the eye the screen point means nothing: no streak, and none to
  // start from when the light shows again.
  if (!(s.rhw > 0)) {
    pair[0] = pair[1] = -1;
    return;
  }
  // A pair without a position is seeded before the motion is taken, so a
  // light that comes into range starts without a jump.
  const float now[2] = {s.x, s.y};
  float m[2];
  for (int k = 0; k < 2; ++k) {
    if (pair[k] == -1) pair[k] = now[k];
    // The motion must be taken before the next line moves the stored position. With 100 stored and
    // 110 now, m is 10, the pair becomes 109.5 and m is then clamped to 8; a light that stays put
    // gives 0.5 on the next call.
    m[k] = now[k] - pair[k];
    pair[k] += (now[k] - pair[k]) * 0.95f;
    m[k] = Clamp(m[k], -8, 8);
  }
  // The sprites shrink while their offsets grow, by a fifth per step from the third on. The
  // negative factors trail them against the motion: at m = 8 the first is at -80 and the last at
  // about -216.
  static constexpr float kHalf[6] = {150, 140, 130, 125, 100, 90};
  static constexpr float kOffset[6] = {-10, -13, -15.6f, -18.72f, -22.464f, -26.9568f};
  const cColor red = Rgba(255, 20, 0, 255);
  for (const cVector* l : {&l1, &l2})
    for (int i = 0; i < 6; ++i)
      g2DStuff.AddTriSpriteRect(0, *l, kHalf[i], kHalf[i], m[0] * kOffset[i], m[1] * kOffset[i], red);
}

// The body's rotation and position, and the unit direction from the camera
// to it; false for a cell without a body.
bool BodyView(const cGameCell& cell, cMatrix& r, cVector& p, cVector& u) {
  // The outputs are left untouched here, so callers must not read them after false.
  if (cell.body < 0) return false;
  TAMotion_GetRotation(cell.body, r);
  TAMotion_GetPosition(cell.body, p);
  u = p.Minus(gCameraMatrix.t);
  // With the camera exactly at the body u stays zero, and the callers' shift toward the camera
  // vanishes instead of dividing by zero.
  if (LengthSquared(u) > 0) u = u.Normalize();
  return true;
}

// Two short flashes per countdown. A timer falling from 0.7 passes the upper window first, then
// the lower one; a step longer than 0.05 can jump over either.
bool InWindow(float t) { return (t > 0.2f && t < 0.25f) || (t > 0.05f && t < 0.1f); }

}  // namespace

// The sign of d picks the side: above 0 the back lights show, below -0.2 the front lights, and in
// between no flare is queued. car.smoothed must point to two floats, as either branch writes them.
void DrawCarLightFlares(const cCarLightSource& car, const cVector& front, const cVector& back,
                        int lightMode) {
  const cVector f = Forward(gCameraMatrix);
  const float d = DotProduct(f, car.axis);
  if (d > 0) {
    cVector l1, l2;
    // f points away from the camera, so the negative factor pulls the flares toward it. At d = 0.5
    // they move 100 mm and have size 400.
    LightPair(car, back, -200 * d, f, l1, l2);
    BackLightStreak(car, l1, l2);
    const float size = 800 * d;
    cColor colour = Rgba(255, 0, 0, 160);
    int each = 1;
    // Braking queues each flare twice and at full alpha; modes without a case here keep the single
    // red at alpha 160.
    if (lightMode == kCarLightsBraking) colour = Rgba(255, 0, 0, 255), each = 2;
    if (lightMode == kCarLightsWhite) colour = Rgba(255, 255, 255, 200);
    for (int k = 0; k < each; ++k) {
      g2DStuff.AddZoomSprite(8, l1, size, size, colour, 0, 1);
      g2DStuff.AddZoomSprite(8, l2, size, size, colour, 0, 1);
    }
  } else {
    // The back lights are out of view, so the next streak has to be seeded afresh.
    car.smoothed[0] = car.smoothed[1] = -1;
  }
  if (d < -0.2f) {
    const cColor white = Rgba(255, 255, 255, 255);
    cVector h1, h2;
    // d is negative here, so 500 * d again moves toward the camera and -1200 * d is a positive
    // size: d = -0.5 gives 250 mm and size 600.
    LightPair(car, front, 500 * d, f, h1, h2);
    g2DStuff.AddZoomSprite(9, h1, -1200 * d, -1200 * d, white, 0, 1);
    g2DStuff.AddZoomSprite(9, h2, -1200 * d, -1200 * d, white, 0, 1);
    if (d < -0.99f) {
      // The glare of lights pointing at the camera.
      const float e = (d + 0.99f) * 300 - 0.99f;
      LightPair(car, front, 500 * e, f, h1, h2);
      g2DStuff.AddZoomSprite(6, h1, -1200 * e, -1200 * e, white, 0, 1);
      g2DStuff.AddZoomSprite(6, h2, -1200 * e, -1200 * e, white, 0, 1);
    }
  }
}

// Queues the lens chain and glow only when the sun is near the view centre and unobstructed; the
// disc itself is queued in both sun modes regardless of that test.
void DrawSunFlare(E3D_node* landscape) {
  if (gSunMode != kSunDay && gSunMode != kSunEvening) return;
  const bool evening = gSunMode == kSunEvening;
  const cVector& sun = gSunPosition;
  const cVector& camera = gCameraMatrix.t;
  const cVector f = Forward(gCameraMatrix);
  const cVector toSun = sun.Minus(camera);
  cVector g = toSun;
  if (LengthSquared(g) > 0) g = g.Normalize();
  // Cosine of the angle between the view direction and the sun: 1 when looking straight at it.
  const float c = DotProduct(g, f);

  bool visible = false;
  if (c > 0.6f && gConfig.EnviromentDetail > 1) {
    visible = true;
    if (landscape) {
      const float start[3] = {camera.x, camera.y, camera.z}, direction[3] = {toSun.x, toSun.y, toSun.z};
      // The set-up must precede the test, which receives only the landscape node. The direction is
      // the whole vector to the sun, not the unit g.
      E3D_sphere_setup(start, direction, 100);
      visible = !E3D_sphere_test(landscape);
    }
  }
  if (visible) {
    // Runs from 0 at c = 0.6 to 100 at c = 1, so the chain fades in from nothing at the edge of
    // the test; evening halves it.
    float s = (c - 0.6f) * 250;
    if (evening) s /= 2;
    // From the sun to a point 20000 mm ahead on the view axis. A link with k = 0 sits on the sun,
    // k = 1 on the axis, and k above 1 beyond it.
    const cVector v = camera.Plus(f.Times(20000)).Minus(sun);
    struct Link {
      float k;
      int kind;
      float size;
      int r, g, b;
      float alpha;  // times s
    };
    static constexpr Link kChain[] = {
        {0, 11, 120, 255, 0, 0, 2},        {0.94f, 10, 40, 0, 0, 255, 1},
        {0.95f, 10, 20, 0, 0, 255, 1},     {0.96f, 10, 20, 255, 255, 0, 1},
        {0.97f, 13, 5, 255, 255, 255, 3},  {0.98f, 13, 5, 255, 255, 255, 3},
        {0.99f, 12, 40, 255, 0, 0, 1},     {0.991f, 12, 20, 255, 0, 0, 1},
        {0.99f, 12, 10, 255, 0, 0, 1},     {0.993f, 12, 80, 0, 0, 255, 0.3f},
        {1.005f, 12, 80, 0, 255, 0, 0.3f}, {1.006f, 11, 160, 255, 255, 255, 0.3f},
    };
    for (const Link& l : kChain) {
      cColor colour;
      // Channel is needed for the links with alpha 3: at s = 100 they ask for 300 and get 255.
      colour.Set(std::uint8_t(l.r), std::uint8_t(l.g), std::uint8_t(l.b), Channel(l.alpha * s));
      g2DStuff.AddZoomSprite(l.kind, sun.Plus(v.Times(l.k)), l.size, l.size, colour, 1, 0);
    }
    if (c > 0.83f) {
      // Grows from 0 at c = 0.83 to 2720 at c = 1, so the glow does not pop in.
      const float size = (c - 0.83f) * 200 * 80;
      g2DStuff.AddZoomSprite(6, sun, size, size, evening ? Rgba(236, 136, 0, 128) : Rgba(255, 255, 200, 160),
                             1, 0);
    }
  }
  if (evening)
    g2DStuff.AddZoomSprite(7, sun, 240, 240, Rgba(212, 93, 0, 255), 1, 1);
  else
    g2DStuff.AddZoomSprite(7, sun, 80, 80, Rgba(255, 255, 200, 255), 1, 1);
}

void DrawSunFlare() {
  // Only the first landscape cell can hide the sun; without a level or cells nullptr skips the
  // sweep.
  const bool ground = gLevel && gLevel->landscape.cells.count > 0;
  DrawSunFlare(ground ? &gLevel->landscape.cells[0].node : nullptr);
}

// The counter moves by fixed steps per call, not by time. Under thrust 0 goes to 2500, then 5000
// and holds; without it 5000 fades through 3700, 2400 and 1100 to -200, which returns 0.
int DrawBodyFlare(const cGameCell& object, std::int32_t& counter, int thrust) {
  if (counter < 0) return 0;
  if (!thrust) {
    counter -= 1300;
    if (counter < 0) return 0;
  } else if (counter < 5000) {
    counter += 2500;
  }
  cMatrix r;
  cVector p, u;
  // Still 1 without a body: the counter has already changed and the object stays alive for the
  // caller.
  if (!BodyView(object, r, p, u)) return 1;
  // Without a type record the offset is zero and both flares fall on the same point.
  const cVector o = object.typeRecord ? object.typeRecord->frontLights : cVector{};
  const cVector back = u.Times(-500).Plus(p);
  const float size = float(counter);
  const cColor white = Rgba(255, 255, 255, 255);
  g2DStuff.AddZoomSprite(6, r.TransformVector(o.x, o.y, o.z).Plus(back), size, size, white, 0, 1);
  g2DStuff.AddZoomSprite(6, r.TransformVector(-o.x, o.y, o.z).Plus(back), size, size, white, 0, 1);
  return 1;
}

// The timers restart from different lengths, 0.7 and 0.6, so the two lights drift against each
// other. They also run on for a car without a body; a negative start value begins a countdown.
void DrawCopFlashLights(const cGameCell& car, const cVector& o, float& timer1, float& timer2, float dt) {
  if (timer1 < 0) timer1 = 0.7f;
  if (timer2 < 0) timer2 = 0.6f;
  timer1 -= dt;
  timer2 -= dt;
  cMatrix r;
  cVector p, u;
  if (!BodyView(car, r, p, u)) return;
  // Moves both lights 900 mm from the car toward the camera.
  const cVector back = u.Times(-900).Plus(p);
  if (InWindow(timer1))
    g2DStuff.AddZoomSprite(6, r.TransformVector(o.x, o.y, o.z).Plus(back), 3000, 3000,
                           Rgba(100, 100, 255, 255), 0, 1);
  if (InWindow(timer2))
    g2DStuff.AddZoomSprite(6, r.TransformVector(-o.x, o.y, o.z).Plus(back), 3000, 3000, Rgba(255, 0, 0, 255),
                           0, 1);
}
