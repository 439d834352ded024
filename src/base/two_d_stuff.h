#pragma once
// The 2D layer g2DStuff: everything the game overlays on a frame is queued
// here during the frame and drawn and forgotten at its end: zoom sprites and
// tri-sprites at world positions, 2D elements on the 640 x 480 virtual screen,
// screen boxes with texts, and the editor's 3D lines, circles and labels.
#include <cstdint>

#include "core/containers.h"
#include "core/math.h"
#include "engine/materials.h"

constexpr int kZoomKinds = 17;
constexpr int kTriKinds = 6;
// Per kind and frame; they follow from the 4096-index batch reservation.
constexpr int kMaxZoomSpritesDrawn = 680;
constexpr int kMaxTriSpritesDrawn = 1363;
constexpr int kMaxElementsPerBatch = 677;
constexpr int kBoxTextSize = 256;  // at most 255 characters kept
constexpr int kLabel3DTextSize = 256;

struct cZoomSprite {
  cVector position;             // world, millimetres
  float halfWidth, halfHeight;  // pixels when fixedSize, else world units
  cColor colour;
  std::int32_t fixedSize;
  std::int32_t keepDepth;  // 0: depth 0, drawn in front of everything
};

struct cTriSprite {
  cVector origin;  // billboard centre; unused in world mode
  // World mode: world positions. Billboard mode: offsets in world units, x right, y down on the screen.
  cVector corner[3];
  float uA, vA, uB, vB;
  cColor colour;
  std::int32_t worldMode;
  // 0: texture corners (uA, vA), (uB, vA), (uB, vB); 1: (uA, vA), (uB, vB), (uA, vB).
  std::int32_t secondTriangle;
};

template <class Sprite>
struct cSpriteKind {
  cGrowArray<Sprite> queue;
  E3D_material material;
  std::int32_t materialReady = 0;
};

struct Element2D {
  E3D_material* material;
  // Screen pixels and texture corners: top left, top right, bottom right, bottom left.
  float x[4], y[4];
  float u[4], v[4];
  cColor colour[4];
  std::int32_t layer;
  std::int32_t clipped;
  float clip[4];  // left, top, right, bottom in screen pixels, when clipped
};

struct Box2D {
  std::int32_t x, y, width, height;  // screen pixels
  std::uint32_t fillColour, textColour;
  std::int32_t hasText;
  char text[kBoxTextSize];  // a copy: the caller's buffer may be gone by the flush
};

struct Line3D {
  float x0, y0, z0, x1, y1, z1;
  std::uint32_t colour0, colour1;
};
struct Circle3D {
  float x, y, z, radius;
  std::uint32_t colour;
};
struct Label3D {
  std::uint32_t colour;
  float x, y, z;
  char text[kLabel3DTextSize];
};

class c2DStuff {
 public:
  c2DStuff();

  // ---- sprites ----
  void AddZoomSprite(int kind, const cVector& position, float halfWidth, float halfHeight, cColor colour,
                     int fixedSize, int keepDepth);
  void AddTriSpriteRect(int kind, const cVector& origin, float b, float c, float d, float e, cColor colour);
  void AddTriSpriteQuad(int kind, const cVector& c0, const cVector& c1, const cVector& c2, const cVector& c3,
                        cColor colour);
  void AddTriSpriteQuadUV(int kind, const cVector& c0, const cVector& c1, const cVector& c2,
                          const cVector& c3, cColor colour, float uA, float vA, float uB, float vB);
  void RenderZoomSprites(const cMatrix& camera);
  void RenderTriSprites(const cMatrix& camera);
  // Frames since the level was loaded (the game's counter, installed by the
  // shell): sprites queued in the first two are dropped. None installed: drawn.
  const std::int32_t* framesSinceLevelLoad = nullptr;

  // ---- virtual screen and 2D elements ----
  void SetVirtualScreen(float width, float height);
  void UpdateScale();
  void ClearElements();
  Element2D* AddQuad(E3D_material* material, float x, float y, float w, float h, cColor colour);
  Element2D* AddQuadUV(E3D_material* material, float x, float y, float w, float h, float u, float v, float du,
                       float dv, cColor colour);
  Element2D* AddQuadUVLayer(E3D_material* material, float x, float y, float w, float h, float u, float v,
                            float du, float dv, cColor colour, int layer);
  Element2D* AddQuadColors(E3D_material* material, float x, float y, float w, float h, float u, float v,
                           float du, float dv, cColor c0, cColor c1, cColor c2, cColor c3);
  Element2D* AddRotatedQuad(E3D_material* material, float u, float v, float du, float dv, float x, float y,
                            float w, float h, cColor colour, float angle);
  void AddRevealQuad(E3D_material* material, float x, float y, float w, float h, float u, float v,
                     float progress, cColor colour, int flags, float textureScale);
  void AddFrame(E3D_material* material, int x, int y, int w, int h, float bx, float by, float tx, float ty,
                float sw, float sh, float textureSize, cColor colour, int flags);
  void AddFrameEdges(E3D_material* material, int x, int y, int w, int h, float bx, float by, float tx,
                     float ty, float sw, float sh, float textureSize, cColor colour, int flags);

  // ---- boxes and the editor's 3D marks ----
  void InitCharWidths();
  void AddBox(int x, int y, int w, int h, const char* text, std::uint32_t fillColour,
              std::uint32_t textColour);
  void Flush2DStuff();
  void Add3DLine(float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t colour);
  void Add3DCircle(float x, float y, float z, float radius, std::uint32_t colour);
  void Add3DText(float x, float y, float z, const char* format, ...);
  void Add3DTextColor(float x, float y, float z, std::uint32_t colour, const char* format, ...);
  void Flush3DStuff(const cMatrix& camera);

  // Width of character i in the engine's built-in font plus 1, by the unsigned code.
  std::int32_t charWidths[256] = {};
  cGrowArray<Box2D> boxes;
  std::int32_t lastElementCount = 0;
  cGrowArray<Line3D> lines3D;
  cGrowArray<Circle3D> circles3D;
  cGrowArray<Label3D> labels3D;
  cSpriteKind<cZoomSprite> zoomKinds[kZoomKinds];
  cSpriteKind<cTriSprite> triKinds[kTriKinds];
  cGrowArray<std::int32_t> layerStack;
  std::int32_t currentLayer = 0;  // given to new elements; users set it directly
  cGrowArray<Element2D> elements;
  float virtualWidth = 640.0f, virtualHeight = 480.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float clipRect[4] = {};  // left, top, right, bottom in virtual pixels; users set it directly
  std::int32_t clippingOn = 0;
  // The lock-failure flags of the last sprite render, shown as "locki,v".
  std::int32_t lockFailedIndices = 0, lockFailedVertices = 0;

 private:
  Element2D* Push(Element2D& e);
  void AddPiece(E3D_material* material, float x, float y, float w, float h, float u, float v, float du,
                float dv, cColor c0, cColor c1, cColor c2, cColor c3);
};

extern c2DStuff g2DStuff;

// Create the materials of the 17 zoom kinds and the 6 tri kinds (level loading).
void FlushZoomSprites();
void InitTriSprites();
// Draws and empties the element queue; once per game, menu, loading or movie frame.
void Flush2DMenuElements();
