/*
 * Collects sprites, boxes and 3D marks in queues and turns each queue into draw calls when its
 * render or flush method runs; adding alone shows nothing. The sprite renderers project world
 * points through the camera, fill one batch per kind and empty that queue once drawn. Sprite
 * materials must be created through FlushZoomSprites and InitTriSprites, and character widths
 * through InitCharWidths, before the methods that use them run.
 */
#include "base/two_d_stuff.h"
#include "base/saturated_round.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/crt.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/text_font.h"
#include "base/game_state.h"
#include "base/two_d_batch.h"
#include "base/user_textures.h"

c2DStuff g2DStuff;

namespace {

// An entry's place in the tables below is the sprite kind it serves, so reordering them changes
// what existing kinds show.
struct KindTexture {
  const char* texture;
  int mode;
};

constexpr KindTexture kZoomTextures[kZoomKinds] = {
    {"smoke001", 2}, {"smoke002", 2}, {"smoke003", 2},  {"smoke004", 2},  {"expl001", 2},   {"expl002", 2},
    {"flare001", 2}, {"flare002", 2}, {"flare003", 2},  {"flare004", 2},  {"flare005", 2},  {"flare006", 2},
    {"flare007", 2}, {"flare008", 2}, {"fxglow001", 2}, {"fxglow002", 2}, {"fxglow003", 0},
};
constexpr KindTexture kTriTextures[kTriKinds] = {
    {"flare001", 2}, {"blitz3t", 2}, {"kondens", 2}, {"tsegment", 2}, {"boxeffect", 2}, {"Regen", 2},
};

template <class Sprite, int N>
void CreateKindMaterials(cSpriteKind<Sprite> (&kinds)[N], const KindTexture (&textures)[N],
                         const char* caller) {
  // All flags are cleared first and the loop stops at the first failure, so the failing kind and
  // those after it stay at 0.
  for (auto& k : kinds) k.materialReady = 0;
  for (int i = 0; i < N; ++i) {
    char name[kUserTextureNameSize];
    std::snprintf(name, sizeof name, "%s_zmat", textures[i].texture);
    if (!CreateMat(&kinds[i].material, textures[i].texture, name, textures[i].mode)) {
      ErrorDialog("%s: Couldnt Create Material with Texture '%s'", caller, textures[i].texture);
      return;
    }
    kinds[i].materialReady = 1;
  }
}

E3D_screen_point Project(const cMatrix& camera, const cVector& p) {
  E3D_screen_point out{};
  const float point[3] = {p.x, p.y, p.z};
  E3D_project_point(camera.m, &camera.t.x, point, &out);
  return out;
}

template <class Sprite, int N>
void EmptyQueues(cSpriteKind<Sprite> (&kinds)[N]) {
  for (auto& k : kinds) k.queue.count = 0;
}

}  // namespace

c2DStuff::c2DStuff() {
  boxes.growth = lines3D.growth = circles3D.growth = labels3D.growth = layerStack.growth = elements.growth =
      384;
  for (auto& k : zoomKinds) k.queue.growth = 384;
  for (auto& k : triKinds) k.queue.growth = 384;
}

// Creates the zoom sprite materials; it neither draws nor empties a queue.
void FlushZoomSprites() { CreateKindMaterials(g2DStuff.zoomKinds, kZoomTextures, "FlushZoomSprites"); }
void InitTriSprites() { CreateKindMaterials(g2DStuff.triKinds, kTriTextures, "InitTriSprites"); }

// The half sizes are pixels when fixedSize is set, else world sizes scaled by distance when drawn.
// A kind out of range is ignored.
void c2DStuff::AddZoomSprite(int kind, const cVector& position, float halfWidth, float halfHeight,
                             cColor colour, int fixedSize, int keepDepth) {
  if (kind < 0 || kind >= kZoomKinds) return;
  zoomKinds[kind].queue.Push({position, halfWidth, halfHeight, colour, fixedSize, keepDepth});
}

// Queues two triangles that face the viewer: b and c are half sizes, d and e shift the centre from
// the projected origin. With b = 2, c = 1 and no shift the corners span -2 to 2 and -1 to 1, y
// pointing down the screen.
void c2DStuff::AddTriSpriteRect(int kind, const cVector& origin, float b, float c, float d, float e,
                                cColor colour) {
  if (kind < 0 || kind >= kTriKinds) return;
  const cVector tl{d - b, e - c, 0}, tr{d + b, e - c, 0}, br{d + b, e + c, 0}, bl{d - b, e + c, 0};
  triKinds[kind].queue.Push({origin, {tl, tr, br}, 0, 0, 1, 1, colour, 0, 0});
  triKinds[kind].queue.Push({origin, {tl, br, bl}, 0, 0, 1, 1, colour, 0, 1});
}

void c2DStuff::AddTriSpriteQuad(int kind, const cVector& c0, const cVector& c1, const cVector& c2,
                                const cVector& c3, cColor colour) {
  AddTriSpriteQuadUV(kind, c0, c1, c2, c3, colour, 0, 0, 1, 1);
}

// The corners go round the quad, which is split along c0 to c2. uA, vA belong to c0 and uB, vB to
// c2; the last value tells the renderer which half it has.
void c2DStuff::AddTriSpriteQuadUV(int kind, const cVector& c0, const cVector& c1, const cVector& c2,
                                  const cVector& c3, cColor colour, float uA, float vA, float uB, float vB) {
  if (kind < 0 || kind >= kTriKinds) return;
  triKinds[kind].queue.Push({gZeroVector, {c0, c1, c2}, uA, vA, uB, vB, colour, 1, 0});
  triKinds[kind].queue.Push({gZeroVector, {c0, c2, c3}, uA, vA, uB, vB, colour, 1, 1});
}

void c2DStuff::RenderZoomSprites(const cMatrix& camera) {
  c2DBatch& batch = Get2DBatch();
  batch.StartObjects();
  // While the counter is below 2 the queued sprites are thrown away, not kept for later; a null
  // pointer skips this wait.
  if (framesSinceLevelLoad && *framesSinceLevelLoad < 2) {
    EmptyQueues(zoomKinds);
    return;
  }
  lockFailedIndices = lockFailedVertices = 0;
  const float viewScale = g2DAspectWidth;
  for (auto& kind : zoomKinds) {
    const int count = kind.queue.count;
    if (count <= 0) continue;
    const int n = std::min(count, kMaxZoomSpritesDrawn);
    std::uint16_t* index = batch.LockIndices(6 * n);
    if (!index) {
      // Leaves this kind's queue as it is, so its sprites are tried again at the next call.
      lockFailedIndices = 1;
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const std::uint16_t b = std::uint16_t(4 * i);
      *index++ = b, *index++ = std::uint16_t(b + 1), *index++ = std::uint16_t(b + 2);
      *index++ = b, *index++ = std::uint16_t(b + 2), *index++ = std::uint16_t(b + 3);
    }
    c2DVertex* v = batch.LockVertices(4 * n);
    if (!v) {
      lockFailedVertices = 1;
      batch.UnlockIndices();
      continue;
    }
    // From the last queued: over the limit, the newest sprites are the ones drawn.
    for (int i = count - 1; i >= count - n; --i) {
      const cZoomSprite& s = kind.queue[i];
      const E3D_screen_point p = Project(camera, s.position);
      // World sizes shrink with distance through rhw: a half width of 2 at rhw 0.1 and viewScale
      // 640 gives 128 pixels.
      const float hw = s.fixedSize ? s.halfWidth : s.halfWidth * p.rhw * viewScale;
      const float hh = s.fixedSize ? s.halfHeight : s.halfHeight * p.rhw * viewScale;
      const float z = s.keepDepth ? p.z : 0.0f, rhw = p.rhw * gE3DDepthScale;
      const std::uint32_t c = s.colour.argb;
      *v++ = {p.x - hw, p.y - hh, z, rhw, c, 0, 0, 0};
      *v++ = {p.x + hw, p.y - hh, z, rhw, c, 0, 1, 0};
      *v++ = {p.x + hw, p.y + hh, z, rhw, c, 0, 1, 1};
      *v++ = {p.x - hw, p.y + hh, z, rhw, c, 0, 0, 1};
    }
    batch.UnlockVertices();
    batch.UnlockIndices();
    batch.Draw(4 * n, 6 * n, &kind.material);
    kind.queue.count = 0;
  }
}

void c2DStuff::RenderTriSprites(const cMatrix& camera) {
  c2DBatch& batch = Get2DBatch();
  batch.StartObjects();
  if (framesSinceLevelLoad && *framesSinceLevelLoad < 2) {
    EmptyQueues(triKinds);
    return;
  }
  lockFailedIndices = lockFailedVertices = 0;
  const float viewScale = g2DAspectWidth;
  for (auto& kind : triKinds) {
    const int count = kind.queue.count;
    if (count <= 0) continue;
    const int n = std::min(count, kMaxTriSpritesDrawn);
    std::uint16_t* index = batch.LockIndices(3 * n);
    if (!index) {
      lockFailedIndices = 1;
      continue;
    }
    for (int i = 0; i < 3 * n; ++i) index[i] = std::uint16_t(i);
    c2DVertex* v = batch.LockVertices(3 * n);
    if (!v) {
      lockFailedVertices = 1;
      batch.UnlockIndices();
      continue;
    }
    for (int i = count - 1; i >= count - n; --i) {
      const cTriSprite& s = kind.queue[i];
      E3D_screen_point p[3];
      // World triangles project each corner, so perspective applies to them; the others project
      // only the origin and add scaled screen offsets, which gives all three corners one depth.
      if (s.worldMode) {
        for (int k = 0; k < 3; ++k) p[k] = Project(camera, s.corner[k]);
      } else {
        const E3D_screen_point o = Project(camera, s.origin);
        const float w = o.rhw * viewScale;
        for (int k = 0; k < 3; ++k) p[k] = {o.x + s.corner[k].x * w, o.y + s.corner[k].y * w, o.z, o.rhw};
      }
      const float u[3] = {s.uA, s.uB, s.secondTriangle ? s.uA : s.uB};
      const float tv[3] = {s.vA, s.secondTriangle ? s.vB : s.vA, s.vB};
      for (int k = 0; k < 3; ++k)
        *v++ = {p[k].x, p[k].y, p[k].z, p[k].rhw * gE3DDepthScale, s.colour.argb, 0, u[k], tv[k]};
    }
    batch.UnlockVertices();
    batch.UnlockIndices();
    batch.Draw(3 * n, 3 * n, &kind.material);
    kind.queue.count = 0;
  }
}

// ---- boxes and the editor's 3D marks ----

void c2DStuff::InitCharWidths() {
  // Each width is one more than the engine's, so the sums in Flush2DStuff count an extra pixel per
  // character.
  for (int i = 0; i < 255; ++i) charWidths[i] = E3D_get_char_width(char(i)) + 1;
}

// The text is copied and cut to fit, so the caller's buffer may go at once; null gives a box with
// no text.
void c2DStuff::AddBox(int x, int y, int w, int h, const char* text, std::uint32_t fillColour,
                      std::uint32_t textColour) {
  Box2D b{};
  b.x = x, b.y = y, b.width = w, b.height = h;
  b.fillColour = fillColour;
  b.textColour = textColour;
  b.hasText = text != nullptr;
  if (text) std::snprintf(b.text, sizeof b.text, "%s", text);
  boxes.Push(b);
}

// Box edges and text positions are summed wide, so that a box anywhere in
// the int range clears and prints what lies on screen without wrapping.
namespace {
int ClampToInt(std::int64_t v) {
  return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

// Fills and labels the boxes in queue order, so a later box covers an earlier one. A box with zero
// width or height gets no fill, but its text is still printed.
void c2DStuff::Flush2DStuff() {
  for (const Box2D& b : boxes) {
    if (b.width != 0 && b.height != 0 && gE3DDevice) {
      // Cut to the screen: x = -20 and width 50 clear 0 to 30. A box wholly outside gives an empty
      // or reversed rectangle and is skipped.
      d3d8::D3DRECT r{std::max(b.x, 0), std::max(b.y, 0),
                      ClampToInt(std::min<std::int64_t>(std::int64_t(b.x) + b.width, gScreenWidth)),
                      ClampToInt(std::min<std::int64_t>(std::int64_t(b.y) + b.height, gScreenHeight))};
      if (r.x2 > r.x1 && r.y2 > r.y1) gE3DDevice->Clear(1, &r, d3d8::D3DCLEAR_TARGET, b.fillColour, 1.0f, 0);
    }
    if (!b.hasText) continue;
    int textWidth = 0;
    for (const char* c = b.text; *c; ++c) textWidth += charWidths[std::uint8_t(*c)];
    // With a width the text is centred, so x = 100, width 200 and 60 pixels of text start at 170;
    // without one it starts at x, y.
    if (b.width != 0)
      E3D_print(ClampToInt(std::int64_t(b.x) + b.width / 2 - textWidth / 2),
                ClampToInt(std::int64_t(b.y) + 1), b.text, 1.0f, b.textColour);
    else
      E3D_print(b.x, b.y, b.text, 1.0f, b.textColour);
  }
  boxes.count = 0;
}

void c2DStuff::Add3DLine(float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t colour) {
  lines3D.Push({x0, y0, z0, x1, y1, z1, colour, colour});
}

void c2DStuff::Add3DCircle(float x, float y, float z, float radius, std::uint32_t colour) {
  circles3D.Push({x, y, z, radius, colour});
}

void c2DStuff::Add3DText(float x, float y, float z, const char* format, ...) {
  Label3D l{0xFFFF0000u, x, y, z, {}};
  std::va_list args;
  va_start(args, format);
  crt::vsnprintf(l.text, sizeof l.text, format, args);
  va_end(args);
  labels3D.Push(l);
}

void c2DStuff::Add3DTextColor(float x, float y, float z, std::uint32_t colour, const char* format, ...) {
  Label3D l{colour, x, y, z, {}};
  std::va_list args;
  va_start(args, format);
  crt::vsnprintf(l.text, sizeof l.text, format, args);
  va_end(args);
  labels3D.Push(l);
}

void c2DStuff::Flush3DStuff(const cMatrix& camera) {
  Get2DBatch().StartObjects();
  E3D_begin_lines();
  for (const Line3D& l : lines3D) {
    const E3D_screen_point a = Project(camera, {l.x0, l.y0, l.z0}), b = Project(camera, {l.x1, l.y1, l.z1});
    E3D_add_line(&a, l.colour0, &b, l.colour1);
  }
  for (const Circle3D& c : circles3D) {
    const E3D_screen_point centre = Project(camera, {c.x, c.y, c.z});
    // An rhw of 0.01 and a radius of 2 give 20 pixels. The circle is drawn flat on the screen,
    // whichever way the camera looks.
    const float radius = centre.rhw * c.radius * 1000.0f;
    E3D_screen_point previous{};
    // Steps of 15 degrees close the circle at step 24, and step 25 repeats the first chord. Step 0
    // only sets the starting point.
    for (int step = 0; step <= 25; ++step) {
      const float a = float(step) * 15.0f * 3.14159265f / 180.0f;
      const E3D_screen_point p{centre.x + radius * std::sin(a), centre.y + radius * std::cos(a), centre.z,
                               centre.rhw};
      if (step > 0) E3D_add_line(&previous, c.colour, &p, c.colour);
      previous = p;
    }
  }
  E3D_flush_lines();
  for (const Label3D& l : labels3D) {
    const E3D_screen_point p = Project(camera, {l.x, l.y, l.z});
    // Labels without a positive rhw are skipped, as they do not lie in front of the camera.
    if (p.rhw <= 0.0f) continue;
    // Centred on the point: 300 with a text 80 wide starts at 260. Passing the text through "%s"
    // prints its percent signs as they are.
    E3D_printf_color(SaturatedRound(p.x - float(E3D_get_text_width(l.text)) / 2.0f), SaturatedRound(p.y),
                     1.0f, l.colour, "%s", l.text);
  }
  lines3D.count = circles3D.count = labels3D.count = 0;
}
