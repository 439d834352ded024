// The 2D elements of c2DStuff: quads on the virtual screen, their layers,
// clipping and batching.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/e3d_device.h"
#include "base/game_state.h"
#include "base/two_d_batch.h"
#include "base/two_d_stuff.h"
#include "base/saturated_round.h"

namespace {

// Keeps the colour and zeroes the alpha, so a gradient to it fades without darkening: 0xFF804020
// becomes 0x00804020.
cColor Transparent(cColor c) { return cColor{c.argb & 0x00FFFFFFu}; }

// The distinct materials of a flush, kept between frames.
cGrowArray<E3D_material*> gFlushMaterials;
cGrowArray<std::int32_t> gFlushLayers;

}  // namespace

void c2DStuff::SetVirtualScreen(float width, float height) {
  virtualWidth = width;
  virtualHeight = height;
  UpdateScale();
}

// Screen pixels per virtual unit: 1280 pixels over a virtual width of 640 give 2, and a size of
// zero or less gives 1. Elements already queued keep the factors they were scaled with.
void c2DStuff::UpdateScale() {
  scaleX = virtualWidth > 0 ? float(gScreenWidth) / virtualWidth : 1.0f;
  scaleY = virtualHeight > 0 ? float(gScreenHeight) / virtualHeight : 1.0f;
}

void c2DStuff::ClearElements() {
  elements.count = 0;
  clippingOn = 0;
}

// Scales the corners from virtual units to pixels in place. The layer and clip rectangle are
// copied, so later changes affect only later elements. The pointer leads into the queue itself,
// which the flush reorders and empties, so it must not be kept past that.
Element2D* c2DStuff::Push(Element2D& e) {
  for (int i = 0; i < 4; ++i) {
    e.x[i] *= scaleX;
    e.y[i] *= scaleY;
  }
  e.layer = currentLayer;
  e.clipped = clippingOn;
  if (clippingOn) {
    e.clip[0] = clipRect[0] * scaleX, e.clip[1] = clipRect[1] * scaleY;
    e.clip[2] = clipRect[2] * scaleX, e.clip[3] = clipRect[3] * scaleY;
  }
  const std::int32_t before = elements.count;
  if (elements.Push(e) == before) return nullptr;
  return &elements[elements.count - 1];
}

Element2D* c2DStuff::AddQuadColors(E3D_material* material, float x, float y, float w, float h, float u,
                                   float v, float du, float dv, cColor c0, cColor c1, cColor c2, cColor c3) {
  Element2D e{};
  e.material = material;
  // Corners run top left, top right, bottom right, bottom left; the flush's indices and
  // ClipElement rely on this order.
  const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
  const float us[4] = {u, u + du, u + du, u}, vs[4] = {v, v, v + dv, v + dv};
  const cColor cs[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 4; ++i)
    e.x[i] = xs[i], e.y[i] = ys[i], e.u[i] = us[i], e.v[i] = vs[i], e.colour[i] = cs[i];
  return Push(e);
}

// Drops the pointer, so a piece that could not be stored is skipped and the rest of the shape goes
// on.
void c2DStuff::AddPiece(E3D_material* material, float x, float y, float w, float h, float u, float v,
                        float du, float dv, cColor c0, cColor c1, cColor c2, cColor c3) {
  AddQuadColors(material, x, y, w, h, u, v, du, dv, c0, c1, c2, c3);
}

Element2D* c2DStuff::AddQuad(E3D_material* material, float x, float y, float w, float h, cColor colour) {
  return AddQuadColors(material, x, y, w, h, 0, 0, 1, 1, colour, colour, colour, colour);
}

Element2D* c2DStuff::AddQuadUV(E3D_material* material, float x, float y, float w, float h, float u, float v,
                               float du, float dv, cColor colour) {
  return AddQuadColors(material, x, y, w, h, u, v, du, dv, colour, colour, colour, colour);
}

Element2D* c2DStuff::AddQuadUVLayer(E3D_material* material, float x, float y, float w, float h, float u,
                                    float v, float du, float dv, cColor colour, int layer) {
  layerStack.Push(currentLayer);
  currentLayer = layer;
  Element2D* e = AddQuadUV(material, x, y, w, h, u, v, du, dv, colour);
  if (layerStack.count > 0) currentLayer = layerStack[--layerStack.count];
  return e;
}

// Turns the quad about its own centre: the corner offsets are rotated around zero and then moved
// to x + w / 2, y + h / 2. This happens in virtual units, before Push scales the axes.
Element2D* c2DStuff::AddRotatedQuad(E3D_material* material, float u, float v, float du, float dv, float x,
                                    float y, float w, float h, cColor colour, float angle) {
  cMatrix r;
  r.SetRotationZ(angle);
  const float ox[4] = {-w / 2, w / 2, w / 2, -w / 2}, oy[4] = {-h / 2, -h / 2, h / 2, h / 2};
  const float us[4] = {u, u + du, u + du, u}, vs[4] = {v, v, v + dv, v + dv};
  Element2D e{};
  e.material = material;
  for (int i = 0; i < 4; ++i) {
    const cVector p = r.TransformVector(ox[i], oy[i], 0);
    e.x[i] = x + w / 2 + p.x;
    e.y[i] = y + h / 2 + p.y;
    e.u[i] = us[i], e.v[i] = vs[i], e.colour[i] = colour;
  }
  return Push(e);
}

// Uncovers a quad as progress goes from 0 to 1, with a solid part up to s and a blended band from
// s to r. At 0.5, p is 0.6, so 40% is solid and the next 20% is the band. Bit 1 grows from the
// bottom, 2 from the top, 4 from the right and 8 from the left; 1 wins over 2 and 4 over 8.
// Dividing by k turns sizes into texture coordinates, so 64 with k = 256 spans 0.25.
void c2DStuff::AddRevealQuad(E3D_material* material, float x, float y, float w, float h, float u, float v,
                             float progress, cColor colour, int flags, float k) {
  const float p = progress * 1.2f;
  float r = std::min(p, 1.0f), s = std::max(p - 0.2f, 0.0f);
  const cColor c = colour, t = Transparent(colour);
  const bool mirrored = flags & 0x100;
  const float sign = mirrored ? -1.0f : 1.0f;
  if (flags & 1) {
    AddPiece(material, x, y + h - h * s, w, h * s, u, v + (h - h * s) / k, sign * w / k, h * s / k, c, c, c,
             c);
    AddPiece(material, x, y + h - h * r, w, h * r - h * s, u, v + (h - h * r) / k, sign * w / k,
             (h * r - h * s) / k, t, t, c, c);
  } else if (flags & 2) {
    AddPiece(material, x, y, w, h * s, u, v, sign * w / k, h * s / k, c, c, c, c);
    AddPiece(material, x, y + h * s, w, h * r - h * s, u, v + h * s / k, sign * w / k, (h * r - h * s) / k, c,
             c, t, t);
  }
  if (!(flags & (4 | 8))) return;
  const bool plain = flags & 0x400;
  // Without the band both edges sit at progress itself; the vertical pieces above are already
  // queued and not affected.
  if (plain) r = s = progress;
  if (flags & 4) {
    // The texture start moves with the visible part, so the picture stays still while it is
    // uncovered: w = 64 and s = 0.5 start 32 / k further on, or back when mirrored.
    const float su = mirrored ? u + (w * s - w) / k : u + (w - w * s) / k;
    AddPiece(material, x + w - w * s, y, w * s, h, su, v, sign * w * s / k, h / k, c, c, c, c);
    const float bu = mirrored ? u + (w * r - w) / k : u + (w - w * r) / k;
    const cColor left = mirrored ? t : c, right = mirrored ? c : t;
    AddPiece(material, x + w - w * r, y, w * r - w * s, h, bu, v, sign * (w * r - w * s) / k, h / k, left,
             right, right, left);
  } else {
    AddPiece(material, x, y, w * s, h, u, v, sign * w * s / k, h / k, c, c, c, c);
    if (!plain)
      AddPiece(material, x + w * s, y, w * r - w * s, h, u + w * s / k, v, sign * (w * r - w * s) / k, h / k,
               c, t, t, c);
  }
}

namespace {

// Texture ranges of a frame's three columns or rows, in texture pixels.
struct FrameCells {
  float start[3];
  float size[3];
};

FrameCells Cells(float origin, float border, float segment) {
  return {{origin, origin + border, origin + border + segment}, {border, segment, border}};
}

}  // namespace

// Builds a frame from a 3 by 3 grid of texture cells: corners keep their size, edges and centre
// repeat in segments. The border lies outside x, y, w, h unless bit 8 is set. Bit 1 leaves out the
// centre and bit 2 stretches instead of repeating.
void c2DStuff::AddFrame(E3D_material* material, int x, int y, int w, int h, float bx, float by, float tx,
                        float ty, float sw, float sh, float textureSize, cColor colour, int flags) {
  // Moves the border inside the given rectangle: x = 100, w = 200 and bx = 8 become 108 and 184.
  if (flags & 8) {
    x = SaturatedRound(float(x) + bx), y = SaturatedRound(float(y) + by);
    w = SaturatedRound(float(w) - 2 * bx), h = SaturatedRound(float(h) - 2 * by);
  }
  const int segW = SaturatedRound(sw - 2 * bx), segH = SaturatedRound(sh - 2 * by);
  // These tests must come before the divisions below, which need positive segments and a nonzero
  // texture size.
  if (segW <= 0 || segH <= 0 || textureSize == 0) return;
  // Whole segments and what is left over: sw = 64 and bx = 8 give segW 48, so w = 184 holds 3
  // segments and 40 pixels.
  const int nX = w / segW, nY = h / segH, rX = w % segW, rY = h % segH;
  const float t = 1.0f / textureSize;
  const FrameCells col = Cells(tx, bx, float(segW)), row = Cells(ty, by, float(segH));
  const bool stretch = flags & 2;
  const cColor c = colour;
  // A piece showing `tw` x `th` texture pixels of cell (ci, ri).
  auto piece = [&](float px, float py, float pw, float ph, int ci, int ri, float tw, float th) {
    AddPiece(material, px, py, pw, ph, col.start[ci] * t, row.start[ri] * t, tw * t, th * t, c, c, c, c);
  };
  const float X = float(x), Y = float(y), W = float(w), H = float(h), SW = float(segW), SH = float(segH);
  // A horizontal run of tiles along the top or bottom.
  auto runX = [&](float py, float ph, int ri) {
    if (stretch) {
      piece(X, py, float(nX) * SW, ph, 1, ri, SW, row.size[ri]);
    } else {
      for (int i = 0; i < nX; ++i) piece(X + float(i) * SW, py, SW, ph, 1, ri, SW, row.size[ri]);
    }
    piece(X + float(nX) * SW, py, float(rX), ph, 1, ri, float(rX), row.size[ri]);
  };
  auto runY = [&](float px, float pw, int ci) {
    if (stretch) {
      piece(px, Y, pw, float(nY) * SH, ci, 1, col.size[ci], SH);
    } else {
      for (int j = 0; j < nY; ++j) piece(px, Y + float(j) * SH, pw, SH, ci, 1, col.size[ci], SH);
    }
    piece(px, Y + float(nY) * SH, pw, float(rY), ci, 1, col.size[ci], float(rY));
  };
  piece(X - bx, Y - by, bx, by, 0, 0, bx, by);
  runX(Y - by, by, 0);
  piece(X + W, Y - by, bx, by, 2, 0, bx, by);
  runY(X + W, bx, 2);
  piece(X + W, Y + H, bx, by, 2, 2, bx, by);
  runX(Y + H, by, 2);
  piece(X - bx, Y + H, bx, by, 0, 2, bx, by);
  runY(X - bx, bx, 0);
  if (flags & 1) return;
  if (stretch) {
    piece(X, Y, W, H, 1, 1, SW, SH);
    return;
  }
  for (int j = 0; j < nY; ++j)
    for (int i = 0; i < nX; ++i) piece(X + float(i) * SW, Y + float(j) * SH, SW, SH, 1, 1, SW, SH);
  // The leftover column, the leftover row and the corner where they meet show only rX or rY
  // texture pixels, so the pattern is cut off, not squeezed.
  for (int j = 0; j < nY; ++j)
    piece(X + float(nX) * SW, Y + float(j) * SH, float(rX), SH, 1, 1, float(rX), SH);
  for (int i = 0; i < nX; ++i)
    piece(X + float(i) * SW, Y + float(nY) * SH, SW, float(rY), 1, 1, SW, float(rY));
  piece(X + float(nX) * SW, Y + float(nY) * SH, float(rX), float(rY), 1, 1, float(rX), float(rY));
}

// Queues only the runs that bits 0x10 to 0x80 select, with no corners or centre. Each horizontal
// run is h high and each vertical run w wide.
void c2DStuff::AddFrameEdges(E3D_material* material, int x, int y, int w, int h, float bx, float by, float tx,
                             float ty, float sw, float sh, float textureSize, cColor colour, int flags) {
  const int segW = SaturatedRound(sw - 2 * bx), segH = SaturatedRound(sh - 2 * by);
  if (segW <= 0 || segH <= 0 || textureSize == 0) return;
  const int nX = w / segW, nY = h / segH, rX = w % segW, rY = h % segH;
  const float t = 1.0f / textureSize;
  const FrameCells col = Cells(tx, bx, float(segW)), row = Cells(ty, by, float(segH));
  const bool stretch = flags & 2;
  const cColor c = colour;
  auto piece = [&](float px, float py, float pw, float ph, int ci, int ri, float tw, float th) {
    AddPiece(material, px, py, pw, ph, col.start[ci] * t, row.start[ri] * t, tw * t, th * t, c, c, c, c);
  };
  const float X = float(x), Y = float(y), W = float(w), H = float(h), SW = float(segW), SH = float(segH);
  auto runX = [&](float py, int ri) {
    if (stretch) {
      piece(X, py, float(nX) * SW, H, 1, ri, SW, row.size[ri]);
    } else {
      for (int i = 0; i < nX; ++i) piece(X + float(i) * SW, py, SW, H, 1, ri, SW, row.size[ri]);
    }
    piece(X + float(nX) * SW, py, float(rX), H, 1, ri, float(rX), row.size[ri]);
  };
  auto runY = [&](float px, int ci) {
    if (stretch) {
      piece(px, Y, W, float(nY) * SH, ci, 1, col.size[ci], SH);
    } else {
      for (int j = 0; j < nY; ++j) piece(px, Y + float(j) * SH, W, SH, ci, 1, col.size[ci], SH);
    }
    piece(px, Y + float(nY) * SH, W, float(rY), ci, 1, col.size[ci], float(rY));
  };
  if (flags & 0x10) runX(Y - by, 0);
  if (flags & 0x20) runX(Y, 2);
  if (flags & 0x40) runY(X, 2);
  if (flags & 0x80) runY(X - bx, 0);
}

namespace {

// Cuts an axis-aligned element to its clip rectangle; false when nothing is left.
bool ClipElement(Element2D& e) {
  const float left = e.clip[0], top = e.clip[1], right = e.clip[2], bottom = e.clip[3];
  // Moves corner a onto the line `edge` along the axis towards its partner b.
  auto cutX = [&](int a, int b, float edge) {
    // The texture coordinate is worked out before the corner moves, as the formula needs the old
    // position: x from 0 to 100 with u from 0 to 1, cut at 25, gives u = 0.25.
    if (e.x[b] != e.x[a]) e.u[a] += (e.u[b] - e.u[a]) * (edge - e.x[a]) / (e.x[b] - e.x[a]);
    e.x[a] = edge;
  };
  auto cutY = [&](int a, int b, float edge) {
    if (e.y[b] != e.y[a]) e.v[a] += (e.v[b] - e.v[a]) * (edge - e.y[a]) / (e.y[b] - e.y[a]);
    e.y[a] = edge;
  };
  if (e.x[1] <= left) return false;
  if (e.x[0] < left) cutX(0, 1, left), cutX(3, 2, left);
  if (e.x[0] >= right) return false;
  if (e.x[1] > right) cutX(1, 0, right), cutX(2, 3, right);
  if (e.y[3] <= top) return false;
  if (e.y[0] < top) cutY(0, 3, top), cutY(1, 2, top);
  if (e.y[0] >= bottom) return false;
  if (e.y[3] > bottom) cutY(3, 0, bottom), cutY(2, 1, bottom);
  return true;
}

}  // namespace

// Clips the queued elements, then draws them layer by layer and, within a layer, material by
// material in the order each was first queued. Overlapping elements with different materials
// therefore need different layers if their order matters.
void Flush2DMenuElements() {
  c2DStuff& s = g2DStuff;
  c2DBatch& batch = Get2DBatch();
  batch.StartObjects();
  gFlushMaterials.count = 0;
  gFlushLayers.count = 0;
  for (const Element2D& e : s.elements) {
    if (std::find(gFlushMaterials.begin(), gFlushMaterials.end(), e.material) == gFlushMaterials.end())
      gFlushMaterials.Push(e.material);
  }
  for (std::int32_t i = 0; i < s.elements.count;) {
    Element2D& e = s.elements[i];
    if (e.clipped && !ClipElement(e)) {
      // The last element fills the gap and i stays put, so the moved one is tested too. This can
      // change the order of the elements that remain.
      e = s.elements[s.elements.count - 1];
      --s.elements.count;
      continue;
    }
    ++i;
  }
  // Layers in ascending order; negative layers are never drawn.
  for (const Element2D& e : s.elements)
    if (e.layer >= 0 && std::find(gFlushLayers.begin(), gFlushLayers.end(), e.layer) == gFlushLayers.end())
      gFlushLayers.Push(e.layer);
  std::sort(gFlushLayers.begin(), gFlushLayers.end());

  // One rhw for all vertices keeps the texture mapping free of perspective.
  const float rhw = 0.1f * gE3DDepthScale;
  for (std::int32_t layer : gFlushLayers) {
    for (E3D_material* material : gFlushMaterials) {
      int n = 0;
      for (const Element2D& e : s.elements) n += e.layer == layer && e.material == material;
      // Elements past the limit are not drawn and go when the queue is emptied. The 16-bit indices
      // need 4 * n to stay within 65536.
      n = std::min(n, kMaxElementsPerBatch);
      if (n == 0) continue;
      std::uint16_t* index = batch.LockIndices(6 * n);
      if (!index) return;  // drawn with the next frame's elements
      for (int i = 0; i < n; ++i) {
        const std::uint16_t b = std::uint16_t(4 * i);
        *index++ = b, *index++ = std::uint16_t(b + 1), *index++ = std::uint16_t(b + 2);
        *index++ = b, *index++ = std::uint16_t(b + 2), *index++ = std::uint16_t(b + 3);
      }
      c2DVertex* v = batch.LockVertices(4 * n);
      if (!v) {
        // The index lock must be released before leaving. The queue stays, and elements already
        // clipped pass the next clipping unchanged.
        batch.UnlockIndices();
        return;
      }
      int written = 0;
      for (const Element2D& e : s.elements) {
        // Stops at the reserved count, so a capped group does not write past the locked vertices.
        if (written == n) break;
        if (e.layer != layer || e.material != material) continue;
        for (int k = 0; k < 4; ++k) *v++ = {e.x[k], e.y[k], 0.0f, rhw, e.colour[k].argb, 0, e.u[k], e.v[k]};
        ++written;
      }
      batch.UnlockVertices();
      batch.UnlockIndices();
      batch.Draw(4 * n, 6 * n, material);
    }
  }
  s.lastElementCount = s.elements.count;
  s.elements.count = 0;
}
