// The OpenGL backend, headless: pixels read back through locks of the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/recording.h"

using namespace d3d8;

namespace {

// Draws small scenes through the OpenGL backend and compares pixels read back from the back buffer
// with colours worked out by hand. A typical test calls Open, sets states, draws between Frame and
// EndFrame, then takes a copy of the picture with Pixels32 and looks up points with At. The vertex
// structs must match, field by field, the vertex format passed to SetVertexShader before each
// draw. Most geometry is given directly in screen pixels, so positions in the tests can be read as
// pixel coordinates. States persist between draws on a device, which is why several tests change
// just a few of them from one frame to the next.
struct TlVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
};
// The field order is that of XYZRHW, DIFFUSE, SPECULAR and TEX1: 16 + 4 + 4 + 8 = 32 bytes without
// padding.
struct TlTexVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u, v;
};
// Matches XYZ and NORMAL, 24 bytes. It holds no colour, so lit draws take theirs from the
// material.
struct LitVertex {
  float x, y, z, nx, ny, nz;
};

// Tests call Open themselves instead of relying on SetUp, because back buffer format and size
// differ between them.
class GLDevice : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this function but not the calling test. Both pointers start as null, so
  // TearDown copes with an Open that stopped halfway.
  void Open(D3DFORMAT format = D3DFMT_X8R8G8B8, UINT w = 64, UINT h = 64) {
    UseOpenGLBackend();
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w, pp.BackBufferHeight = h, pp.BackBufferFormat = format;
    // The 32-bit format opens a window, and any other format a full-screen device.
    pp.Windowed = format == D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = 1, pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              S_OK);
    width = w, height = h;
    // Direct3D starts with lighting on and counter-clockwise triangles culled. Both are turned off
    // here, so a test that needs either has to enable it.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }
  void TearDown() override {
    if (dev) dev->Release();
    if (d3d) d3d->Release();
  }
  // The back buffer as 32-bit words (X8R8G8B8) or 16-bit values.
  std::vector<DWORD> Pixels32() {
    std::vector<DWORD> out(width * height);
    IDirect3DSurface8* bb = nullptr;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
    // Rows are copied one at a time because the pitch of a locked surface may be larger than width
    // * 4.
    for (UINT y = 0; y < height; ++y)
      std::memcpy(&out[y * width], static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, width * 4);
    bb->UnlockRect();
    bb->Release();
    // The top byte of X8R8G8B8 carries no colour, so it is cleared and expected values are written
    // as 0xRRGGBB.
    for (DWORD& p : out) p &= 0xFFFFFF;
    return out;
  }
  DWORD At(const std::vector<DWORD>& px, UINT x, UINT y) { return px[y * width + x]; }
  void Frame() { ASSERT_EQ(dev->BeginScene(), S_OK); }
  void EndFrame() { ASSERT_EQ(dev->EndScene(), S_OK); }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* dev = nullptr;
  UINT width = 0, height = 0;
};

TEST_F(GLDevice, ClearsTheViewportOrOneRectangle) {
  Open();
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), S_OK);
  auto px = Pixels32();
  for (DWORD p : px) ASSERT_EQ(p, 0x336699u);
  // Right and bottom are exclusive: the rectangle covers columns 8 to 15 and rows 4 to 11. The
  // four checks below sit just inside and just outside these edges.
  D3DRECT r{8, 4, 16, 12};
  dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  px = Pixels32();
  EXPECT_EQ(At(px, 8, 4), 0xFF0000u);
  EXPECT_EQ(At(px, 15, 11), 0xFF0000u);
  EXPECT_EQ(At(px, 16, 11), 0x336699u);
  EXPECT_EQ(At(px, 8, 12), 0x336699u);
  // A viewport limits a whole-target clear.
  D3DVIEWPORT8 vp{32, 32, 16, 16, 0, 1};
  // Position 32, 32 and size 16x16 give columns 32 to 47, so x = 31 and x = 48 must keep the old
  // colour.
  dev->SetViewport(&vp);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  px = Pixels32();
  EXPECT_EQ(At(px, 32, 32), 0x00FF00u);
  EXPECT_EQ(At(px, 31, 32), 0x336699u);
  EXPECT_EQ(At(px, 48, 40), 0x336699u);
}

TEST_F(GLDevice, SixteenBitBackBufferKeepsItsBits) {
  Open(D3DFMT_R5G6B5);
  // The colour fits 5-6-5 without loss of meaning: 0x84 >> 3 = 16, 0x82 >> 2 = 32 and 0x84 >> 3 =
  // 16. Packed, that is 16 << 11 | 32 << 5 | 16 = 0x8410.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF848284, 1.0f, 0);
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), S_OK);
  WORD v;
  // Reads one 16-bit pixel at row 5, byte 6, which is column 3. A place away from the corner also
  // depends on the pitch being right.
  std::memcpy(&v, static_cast<BYTE*>(lr.pBits) + 5 * lr.Pitch + 6, 2);
  EXPECT_EQ(v, 0x8410);
  bb->UnlockRect();
  bb->Release();
}

TEST_F(GLDevice, PreTransformedLinesHitIntegerPixelCentres) {
  Open();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Frame();
  TlVertex line[4] = {{4, 10, 0, 1, 0xFFFFFFFF},
                      {40, 10, 0, 1, 0xFFFFFFFF},
                      {20, 20, 0, 1, 0xFF00FF00},
                      {20, 50, 0, 1, 0xFF00FF00}};
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // Two separate lines, one horizontal at y = 10 and one vertical at x = 20. Direct3D 8 puts pixel
  // centres at whole coordinates and OpenGL at halves, so without an adjustment a line could land
  // on the neighbouring row or column.
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINELIST, 2, line, sizeof(TlVertex)), S_OK);
  EndFrame();
  auto px = Pixels32();
  // The end pixels are left out, so the test does not depend on which ends of a line are drawn.
  // The rows and columns on both sides must stay black.
  for (UINT x = 5; x < 39; ++x) ASSERT_EQ(At(px, x, 10), 0xFFFFFFu) << x;
  EXPECT_EQ(At(px, 20, 9), 0u);
  EXPECT_EQ(At(px, 20, 11), 0u);
  for (UINT y = 21; y < 49; ++y) ASSERT_EQ(At(px, 20, y), 0x00FF00u) << y;
  EXPECT_EQ(At(px, 19, 30), 0u);
  EXPECT_EQ(At(px, 21, 30), 0u);
}

// Fills the whole 64x64 target with two triangles of `colour`, wound clockwise on screen.
void ScreenQuad(IDirect3DDevice8* dev, D3DCOLOR colour, float z = 0.5f, bool clockwise = true) {
  // Screen y grows downwards, so (0, 0), (64, 0), (0, 64) runs clockwise. The call must be made
  // between Frame and EndFrame, and it leaves its vertex format set on the device.
  TlVertex cw[6] = {{0, 0, z, 1, colour},  {64, 0, z, 1, colour},  {0, 64, z, 1, colour},
                    {64, 0, z, 1, colour}, {64, 64, z, 1, colour}, {0, 64, z, 1, colour}};
  if (!clockwise) {
    // Exchanging the last two corners of each triangle reverses its winding and covers the same
    // area.
    std::swap(cw[1], cw[2]);
    std::swap(cw[4], cw[5]);
  }
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, cw, sizeof(TlVertex));
}

TEST_F(GLDevice, CullingFollowsScreenWinding) {
  Open();
  // The cull mode names the winding that is removed: D3DCULL_CCW keeps the clockwise quad and
  // D3DCULL_CW drops it.
  struct Case {
    DWORD cull;
    bool clockwise;
    bool drawn;
  } cases[] = {{D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CCW, true, true},
               {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},   {D3DCULL_CW, false, true}};
  for (const Case& c : cases) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, c.cull);
    Frame();
    ScreenQuad(dev, 0xFFFF00FF, 0.5f, c.clockwise);
    EndFrame();
    auto px = Pixels32();
    EXPECT_EQ(At(px, 32, 32), c.drawn ? 0xFF00FFu : 0u) << c.cull << " " << c.clockwise;
    // The two opposite corners show that the quad reaches the first and the last pixel, so a
    // half-pixel shift or a flipped picture cannot leave a gap there unnoticed.
    EXPECT_EQ(At(px, 0, 0), c.drawn ? 0xFF00FFu : 0u);
    EXPECT_EQ(At(px, 63, 63), c.drawn ? 0xFF00FFu : 0u);
  }
}

TEST_F(GLDevice, FillAndShadeModes) {
  Open();
  TlVertex tri[3] = {{4, 4, 0.5f, 1, 0xFFFF0000}, {60, 4, 0.5f, 1, 0xFF00FF00}, {4, 60, 0.5f, 1, 0xFF0000FF}};
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  // Flat shading takes the first vertex's colour.
  dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Frame();
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TlVertex));
  EndFrame();
  auto px = Pixels32();
  EXPECT_EQ(At(px, 20, 20), 0xFF0000u);
  // This point lies close to the green second vertex. Smooth shading would make it mostly green,
  // so pure red proves that the first vertex decides.
  EXPECT_EQ(At(px, 50, 8), 0xFF0000u);
  // Wireframe draws the edges only.
  dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Frame();
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TlVertex));
  EndFrame();
  px = Pixels32();
  // Flat shading is still on, so the edges are red as well. (30, 4) lies on the top edge, (4, 30)
  // on the left one and (20, 20) well inside.
  EXPECT_EQ(At(px, 20, 20), 0u);
  EXPECT_EQ(At(px, 30, 4), 0xFF0000u);
  EXPECT_EQ(At(px, 4, 30), 0xFF0000u);
}

TEST_F(GLDevice, DepthTestAndWrites) {
  Open();
  // Depth starts at 1.0, the far end, so the first quad at 0.3 passes the less-or-equal test.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  dev->SetRenderState(D3DRS_ZENABLE, 1);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  Frame();
  ScreenQuad(dev, 0xFF0000FF, 0.3f);
  ScreenQuad(dev, 0xFFFF0000, 0.6f);  // behind: hidden
  EndFrame();
  EXPECT_EQ(At(Pixels32(), 10, 10), 0x0000FFu);
  // With depth writes off, both new quads are compared with the stored 0.3 and the later one wins.
  // Had green written its 0.1, red at 0.2 would have failed and green would remain.
  dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  Frame();
  ScreenQuad(dev, 0xFF00FF00, 0.1f);  // in front, but leaves depth at 0.3
  ScreenQuad(dev, 0xFFFF0000, 0.2f);
  EndFrame();
  EXPECT_EQ(At(Pixels32(), 10, 10), 0xFF0000u);
}

// A 2x2 texture: red, green / blue, white, in `format`.
IDirect3DTexture8* Checker(IDirect3DDevice8* dev) {
  // The texels go through a system memory texture and UpdateTexture into the default pool one. The
  // caller owns the returned reference. The white texel has alpha 0, which the alpha test relies
  // on; the other three are opaque.
  IDirect3DTexture8* sys = nullptr;
  IDirect3DTexture8* tex = nullptr;
  EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys), S_OK);
  EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex), S_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(sys->LockRect(0, &lr, nullptr, 0), S_OK);
  DWORD rows[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0x00FFFFFF}};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, rows[y], 8);
  sys->UnlockRect(0);
  EXPECT_EQ(dev->UpdateTexture(sys, tex), S_OK);
  sys->Release();
  return tex;
}

// Covers the 64x64 target with the texture stretched once across it, so each texel of a 2x2
// texture fills 32x32 pixels. The default specular alpha of 255 means no vertex fog. `rhw` is the
// same at all corners, so it sets the eye depth for table fog without bending the texture.
void TexturedQuad(IDirect3DDevice8* dev, D3DCOLOR diffuse, D3DCOLOR specular = 0xFF000000, float rhw = 1) {
  float w = 1 / rhw;
  TlTexVertex v[6] = {
      {0, 0, 0.5f, rhw, diffuse, specular, 0, 0},   {64, 0, 0.5f, rhw, diffuse, specular, 1, 0},
      {0, 64, 0.5f, rhw, diffuse, specular, 0, 1},  {64, 0, 0.5f, rhw, diffuse, specular, 1, 0},
      {64, 64, 0.5f, rhw, diffuse, specular, 1, 1}, {0, 64, 0.5f, rhw, diffuse, specular, 0, 1}};
  (void)w;
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TlTexVertex));
}

TEST_F(GLDevice, TextureStagesCombineTextureAndDiffuse) {
  Open();
  IDirect3DTexture8* tex = Checker(dev);
  dev->SetTexture(0, tex);
  // Point sampling gives each quadrant one flat colour, so the probes at 8 and 56 read exact texel
  // values.
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  // Expected colours are for the red, green and white texels. Modulating with cyan 0x00FFFF leaves
  // black, green and cyan. Adding 0x000080 gives 0xFF0080 and 0x00FF80, while white saturates at
  // 0xFFFFFF. The complement turns red into cyan, green into magenta and white into black.
  struct Case {
    DWORD op, arg1, arg2;
    D3DCOLOR diffuse;
    DWORD top_left, top_right, bottom_right;
  } cases[] = {
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF808080, 0xFF0000, 0x00FF00, 0xFFFFFF},
      {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF00FFFF, 0x000000, 0x00FF00, 0x00FFFF},
      {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF123456, 0x123456, 0x123456, 0x123456},
      {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF000080, 0xFF0080, 0x00FF80, 0xFFFFFF},
      {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0, 0x00FFFF, 0xFF00FF, 0x000000},
      {D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, 0x204060, 0x204060, 0x204060},
  };
  // The factor is read by the last case alone, so one setting serves the whole loop.
  dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204060);
  for (const Case& c : cases) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Frame();
    TexturedQuad(dev, c.diffuse);
    EndFrame();
    auto px = Pixels32();
    EXPECT_EQ(At(px, 8, 8), c.top_left) << c.op;
    EXPECT_EQ(At(px, 56, 8), c.top_right) << c.op;
    EXPECT_EQ(At(px, 56, 56), c.bottom_right) << c.op;
  }
  tex->Release();
}

TEST_F(GLDevice, AlphaTestAndBlending) {
  Open();
  IDirect3DTexture8* tex = Checker(dev);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // The red texel has alpha 255 and passes 255 >= 8. The white texel has alpha 0, so its pixels
  // are dropped and the clear colour stays.
  dev->SetRenderState(D3DRS_ALPHAREF, 8);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  auto px = Pixels32();
  EXPECT_EQ(At(px, 8, 8), 0xFF0000u);
  EXPECT_EQ(At(px, 56, 56), 0x102030u);  // alpha 0: discarded

  dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  // There is no clear before this frame, since the sum needs the earlier picture: 0xFF0000 +
  // 0x101010 gives 0xFF1010, with red held at 255.
  Frame();
  TexturedQuad(dev, 0xFF101010);
  EndFrame();
  EXPECT_EQ(At(Pixels32(), 8, 8), 0xFF1010u);
  tex->Release();
}

TEST_F(GLDevice, FogFromSpecularAlphaAndFromDepth) {
  Open();
  dev->SetRenderState(D3DRS_FOGENABLE, 1);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
  // Selecting the second argument takes the diffuse colour, so no texture is needed and the
  // unfogged quad is plain red.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Vertex fog: the factor is the specular alpha of pre-transformed vertices.
  dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
  dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  Frame();
  TexturedQuad(dev, 0xFFFF0000, 0x00000000);
  EndFrame();
  // Specular alpha 0 means full fog, so the fog colour replaces red entirely. Alpha 255 in the
  // next frame means none.
  EXPECT_EQ(At(Pixels32(), 32, 32), 0x00FF00u);
  Frame();
  TexturedQuad(dev, 0xFFFF0000, 0xFF000000);
  EndFrame();
  EXPECT_EQ(At(Pixels32(), 32, 32), 0xFF0000u);
  // Table fog: from the eye depth 1 / rhw, linear between start and end.
  dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  // Render states are 32-bit integers, so float values are passed as their bit pattern.
  dev->SetRenderState(D3DRS_FOGSTART, FloatBits(100.0f));
  dev->SetRenderState(D3DRS_FOGEND, FloatBits(300.0f));
  // The share of the object's own colour is (end - depth) / (end - start), clamped to 0 and 1.
  // Depth 50 gives 1 and stays red, 400 gives 0 and is all fog, and 200 gives (300 - 200) / 200 =
  // 0.5, half red and half green.
  struct Case {
    float depth;
    DWORD colour;
  } cases[] = {{50, 0xFF0000}, {400, 0x00FF00}, {200, 0x808000}};
  for (const Case& c : cases) {
    Frame();
    TexturedQuad(dev, 0xFFFF0000, 0xFF000000, 1.0f / c.depth);
    EndFrame();
    DWORD p = At(Pixels32(), 32, 32);
    // Blending may round differently from one driver to another, so each channel may be off by two
    // steps.
    EXPECT_NEAR(int(p >> 16), int(c.colour >> 16), 2) << c.depth;
    EXPECT_NEAR(int((p >> 8) & 255), int((c.colour >> 8) & 255), 2) << c.depth;
  }
}

TEST_F(GLDevice, TransformedTrianglesWithPointLights) {
  Open();
  D3DMATRIX id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  // The engine's projection: focal length f = 32 on a 64-wide view, far plane at infinity.
  D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -32, 0}}};
  // Vectors are rows multiplied from the left, so the projection yields w = z and depth (z - 32) /
  // z. At z = 100 a point's screen position is x / 100 in the range -1 to 1: x = 0 falls on the
  // middle column, and x = -1000 far off the left edge.
  dev->SetTransform(D3DTS_WORLD, &id);
  dev->SetTransform(D3DTS_VIEW, &id);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
  dev->SetRenderState(D3DRS_LIGHTING, 1);
  dev->SetRenderState(D3DRS_ZENABLE, 0);
  D3DMATERIAL8 m{};
  // A white material passes the light's colour through unchanged.
  m.Diffuse = {1, 1, 1, 1};
  m.Ambient = {1, 1, 1, 1};
  dev->SetMaterial(&m);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // A wall facing the camera at z = 100, covering the left half of the screen only.
  LitVertex wall[3] = {{-1000, -1000, 100, 0, 0, -1}, {-1000, 1000, 100, 0, 0, -1}, {0, 1000, 100, 0, 0, -1}};
  // The second triangle shares the diagonal from (-1000, -1000) to (0, 1000) with the first.
  // Together they fill x from -1000 to 0.
  LitVertex wall2[3] = {{-1000, -1000, 100, 0, 0, -1}, {0, 1000, 100, 0, 0, -1}, {0, -1000, 100, 0, 0, -1}};
  // The blue clear colour tells an empty pixel from a wall that is drawn but unlit, which is
  // black. Light settings made between calls carry over to the next one.
  auto draw = [&] {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Frame();
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, wall, sizeof(LitVertex));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, wall2, sizeof(LitVertex));
    EndFrame();
    return Pixels32();
  };
  // No light, no ambient: black where the wall is.
  auto px = draw();
  EXPECT_EQ(At(px, 10, 32), 0u);
  EXPECT_EQ(At(px, 50, 32), 0x0000FFu);  // the right half is empty

  D3DLIGHT8 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = {1, 0.5f, 0, 0};
  l.Position = {-500, 0, -10000};  // far behind the camera: every vertex sees it head-on (per-vertex light)
  l.Range = 1e6f;
  // A constant attenuation of 1 with the other terms at zero keeps the brightness independent of
  // distance.
  l.Attenuation0 = 1;
  dev->SetLight(0, &l);
  dev->LightEnable(0, 1);
  px = draw();
  DWORD lit = At(px, 10, 32);
  // Brightness depends on the angle at each vertex, so only a lower bound is set. The light's
  // green is half its red, and that ratio must survive.
  EXPECT_GT(int(lit >> 16), 100);
  EXPECT_NEAR(int((lit >> 8) & 255), int(lit >> 16) / 2, 3);

  // A negative light takes away what another adds, and is not clamped first.
  D3DLIGHT8 dark = l;
  // The copy keeps position, range and attenuation, so at each vertex it cancels the first light:
  // 1 - 1 = 0. If the negative light were clamped to zero on its own, the wall would stay lit.
  dark.Diffuse = {-1, -0.5f, 0, 0};
  dev->SetLight(1, &dark);
  dev->LightEnable(1, 1);
  px = draw();
  EXPECT_EQ(At(px, 10, 32), 0u);
}

TEST_F(GLDevice, IndexedDrawsFromBuffersWithABaseVertex) {
  Open();
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(TlVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                    D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb),
            S_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), S_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), S_OK);
  // The first four vertices all lie at the origin and have no colour. The visible quad is in
  // vertices 4 to 7, so it appears only if the base vertex is added to the indices.
  TlVertex v[8] = {{0, 0, 0, 1, 0},
                   {0, 0, 0, 1, 0},
                   {0, 0, 0, 1, 0},
                   {0, 0, 0, 1, 0},
                   {0, 0, 0.5f, 1, 0xFFFFFF00},
                   {32, 0, 0.5f, 1, 0xFFFFFF00},
                   {0, 32, 0.5f, 1, 0xFFFFFF00},
                   {32, 32, 0.5f, 1, 0xFFFFFF00}};
  std::memcpy(p, v, sizeof v);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), S_OK);
  // Two triangles share the edge between vertices 1 and 2. The values are relative to the base
  // given to SetIndices.
  WORD idx[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  Frame();
  dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  dev->SetStreamSource(0, vb, sizeof(TlVertex));
  dev->SetIndices(ib, 4);
  // With base 4 the indices 0 to 3 reach vertices 4 to 7. The arguments are lowest index 0, four
  // vertices, first index 0 and two triangles.
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), S_OK);
  // An index past the stream is refused, not read.
  dev->SetIndices(ib, 6);
  // With base 6 the highest index, 3, would reach vertex 9, but the buffer ends at vertex 7.
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
  EndFrame();
  auto px = Pixels32();
  // The first point lies inside the 32x32 quad and the second outside. The refused draw must have
  // left the picture alone.
  EXPECT_EQ(At(px, 16, 16), 0xFFFF00u);
  EXPECT_EQ(At(px, 40, 40), 0u);
  // The device lets go of both buffers before the test releases its own references.
  dev->SetStreamSource(0, nullptr, 0);
  dev->SetIndices(nullptr, 0);
  vb->Release();
  ib->Release();
}

TEST_F(GLDevice, CompressedTexturesDecode) {
  Open();
  IDirect3DTexture8* tex = nullptr;
  // A 4x4 DXT1 texture is a single block of 8 bytes, which is all the copy below writes.
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), S_OK);
  // One block: both end colours pure blue (0x001F), all texels index 0.
  BYTE block[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
  std::memcpy(lr.pBits, block, 8);
  tex->UnlockRect(0);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  // All texels are equal, so the result does not depend on filtering. Five-bit blue 31 must expand
  // to the full 255.
  EXPECT_EQ(At(Pixels32(), 20, 20), 0x0000FFu);
  tex->Release();
}

// Each level keeps its own texels and alpha, whether the driver samples the
// blocks or they are decoded for it at upload.
TEST_F(GLDevice, CompressedLevelsKeepTheirColourAndAlpha) {
  Open();
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 2, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &tex), S_OK);
  // Alpha end points, alpha indices (all 0), colour end points, colour indices (all 0).
  const BYTE levels[2][16] = {{0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0},
                              {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}};
  // Level 1 measures 2x2 pixels but still occupies a whole 16-byte block. Level 0 is red (0xF800)
  // with alpha 0x80, level 1 green (0x07E0) with alpha 0xFF, so colour and alpha both tell which
  // level was sampled.
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), S_OK);
    std::memcpy(lr.pBits, levels[level], 16);
    tex->UnlockRect(level);
  }
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Blending over black turns the texture's alpha into brightness that can be read back: 255 * 128
  // / 255 = 128 for level 0, and the full 255 for level 1.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  struct Case {
    DWORD base_level;
    int red, green;
  } cases[] = {{0, 128, 0}, {1, 0, 255}};  // half-transparent red over black; opaque green
  for (const Case& c : cases) {
    // This state names the largest level that may be used. Setting it to 1 forces the small level,
    // although the quad is far bigger than the texture and would otherwise use level 0.
    dev->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, c.base_level);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), S_OK);
    Frame();
    TexturedQuad(dev, 0xFFFFFFFF);
    EndFrame();
    const DWORD px = At(Pixels32(), 20, 20);
    EXPECT_NEAR(int((px >> 16) & 255), c.red, 1) << "level " << c.base_level;
    EXPECT_NEAR(int((px >> 8) & 255), c.green, 1) << "level " << c.base_level;
    EXPECT_EQ(px & 255, 0u) << "level " << c.base_level;
  }
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  tex->Release();
}

// A 1x1 texture of one colour in `format`, managed pool.
IDirect3DTexture8* Solid(IDirect3DDevice8* dev, D3DFORMAT format, DWORD texel) {
  // Four bytes are written, so `format` must be a 32-bit one. A managed texture can be locked
  // directly and needs no staging copy as in Checker. The caller releases the result.
  IDirect3DTexture8* t = nullptr;
  EXPECT_EQ(dev->CreateTexture(1, 1, 1, 0, format, D3DPOOL_MANAGED, &t), S_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), S_OK);
  std::memcpy(lr.pBits, &texel, 4);
  t->UnlockRect(0);
  return t;
}

TEST_F(GLDevice, MultiStageOperationsOfTheMaterialPresets) {
  Open();
  IDirect3DTexture8* base = Solid(dev, D3DFMT_A8R8G8B8, 0xFF404040);
  IDirect3DTexture8* glow = Solid(dev, D3DFMT_A8R8G8B8, 0x80200000);
  dev->SetTexture(0, base);
  dev->SetTexture(1, glow);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // By default stage 1 reads coordinate set 1, but these vertices carry set 0 only.
  dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF8080FF);
  // The base is 0x40 in each channel, and the glow has red 0x20 and alpha of about one half. Glow
  // added: 0x20 + 0x40 / 2 = 0x40 in red and 0x20 in the others. Product: 32 * 64 / 255 = 8.
  // Signed add: 0.25 + 0.125 - 0.5 is below zero even in red, so black. Alpha replicate spreads
  // 0x80 over all three channels.
  struct Case {
    const char* what;
    DWORD op0, arg01, arg02, op1, arg11, arg12;
    DWORD colour;
  } cases[] = {
      // stage 1 colour = texture + texture alpha x current
      {"glow added", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATEALPHA_ADDCOLOR,
       D3DTA_TEXTURE, D3DTA_CURRENT, 0x402020},
      {"texture times current", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
       D3DTA_TEXTURE, D3DTA_CURRENT, 0x080000},
      // dot product 3 of texture and factor: 4 ((0.25-0.5)(0.5-0.5)*2 + (0.25-0.5)(1-0.5)) -> below 0: black
      {"dot3", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_DISABLE, 0, 0, 0x000000},
      {"signed add", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADDSIGNED, D3DTA_TEXTURE,
       D3DTA_CURRENT, 0x000000},
      {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_CURRENT, 0x808080},
  };
  for (const Case& c : cases) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op0);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg01);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg02);
    // Disabling stage 1 in the dot product case ends the chain there, so stage 0's result is what
    // reaches the screen.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, c.op1);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, c.arg11);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, c.arg12);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Frame();
    TexturedQuad(dev, 0xFFFFFFFF);
    EndFrame();
    DWORD p = At(Pixels32(), 32, 32);
    // The channels are compared one by one, because a tolerance on the packed value would let an
    // error in green or blue pass unevenly.
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int((p >> shift) & 255), int((c.colour >> shift) & 255), 2)
          << c.what << " " << std::hex << p;
  }
  dev->SetTexture(0, nullptr);
  dev->SetTexture(1, nullptr);
  base->Release();
  glow->Release();
}

TEST_F(GLDevice, TextureTransformsScrollAndProject) {
  Open();
  IDirect3DTexture8* tex = Checker(dev);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  // Scrolling: identity with the offsets in the third row, two-coordinate transform.
  D3DMATRIX scroll{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0.5f, 0, 1, 0}, {0, 0, 0, 1}}};
  // A coordinate pair enters the matrix as (u, v, 1), so the third row acts as an offset. At x =
  // 8, u = 0.125 + 0.5 = 0.625 picks green. At x = 56, 0.875 + 0.5 = 1.375 wraps to 0.375 and
  // picks red.
  dev->SetTransform(D3DTS_TEXTURE0, &scroll);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  auto px = Pixels32();
  EXPECT_EQ(At(px, 8, 8), 0x00FF00u);  // red and green swapped by half a texture
  EXPECT_EQ(At(px, 56, 8), 0xFF0000u);
  // Projected: a fourth coordinate of 2 halves u and v, so the quad shows only the top-left texel.
  D3DMATRIX half{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 0}}};
  // The third row puts 2 into the fourth coordinate, and the projected flag divides by it. At
  // pixel 60, 0.94 / 2 = 0.47 is still in the first texel of both axes.
  dev->SetTransform(D3DTS_TEXTURE0, &half);
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  px = Pixels32();
  EXPECT_EQ(At(px, 8, 8), 0xFF0000u);
  EXPECT_EQ(At(px, 60, 60), 0xFF0000u);
  // A coordinate set the vertex lacks reads as (0, 0): the top-left texel everywhere.
  dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // The vertices carry one set, and set 3 does not exist. The transform was switched off just
  // before, so it cannot move the (0, 0).
  dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 3);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  EXPECT_EQ(At(Pixels32(), 60, 60), 0xFF0000u);
  dev->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(GLDevice, BumpMapPerturbsTheNextStage) {
  Open();
  // In memory the bytes are U = 0x7F, V = 0, L = 0xFF, and the last one is unused.
  IDirect3DTexture8* bump = Solid(dev, D3DFMT_X8L8V8U8, 0x00FF007F);  // U = +127: one full unit to the right
  IDirect3DTexture8* env = Checker(dev);
  dev->SetTexture(0, bump);
  dev->SetTexture(1, env);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // The matrix scales the offset: U of one unit times 0.5 moves the next stage's lookup by 0.5 in
  // u. V is zero, so the second diagonal entry adds nothing.
  dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(0.5f));
  dev->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(0.5f));
  dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_POINT);
  dev->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  Frame();
  TexturedQuad(dev, 0xFFFFFFFF);
  EndFrame();
  auto px = Pixels32();
  // At x = 8, u = 0.125 + 0.5 = 0.625 reads the right-hand column: green in the upper row, white
  // in the lower. That the rows stay in place shows v was not disturbed.
  EXPECT_EQ(At(px, 8, 8), 0x00FF00u);  // shifted by half the texture
  EXPECT_EQ(At(px, 8, 56), 0xFFFFFFu);
  dev->SetTexture(0, nullptr);
  dev->SetTexture(1, nullptr);
  bump->Release();
  env->Release();
}

TEST_F(GLDevice, ReflectionVectorsPickCubeFaces) {
  Open(D3DFMT_X8R8G8B8, 16, 16);  // one shader, few pixels: cube sampling is the costly part
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), S_OK);
  // Each face has its own colour, in the order +x, -x, +y, -y, +z, -z, so the pixel read back
  // names the face that was hit.
  const DWORD faces[6] = {0x110000, 0x220000, 0x003300, 0x004400, 0x000055, 0x000066};
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0), S_OK);
    std::memcpy(lr.pBits, &faces[f], 4);
    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
  }
  D3DMATRIX id{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  D3DMATRIX proj{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -8, 0}}};
  dev->SetTransform(D3DTS_WORLD, &id);
  dev->SetTransform(D3DTS_VIEW, &id);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
  dev->SetRenderState(D3DRS_ZENABLE, 0);
  // Reflection is computed from the actual direction to each vertex instead of one fixed view
  // direction.
  dev->SetRenderState(D3DRS_LOCALVIEWER, 1);
  dev->SetTexture(0, cube);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // `gen` selects which vector serves as texture coordinate. For the plain normal cases the face
  // follows from the vertex: (0, 1, 0) hits +y and (-1, 0, 0) hits -x.
  struct Case {
    DWORD gen;
    float nx, ny, nz;
    DWORD colour;
  } cases[] = {
      // Looking along +z at a wall facing the camera: the view ray comes straight back (-z).
      {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0, 0, -1, 0x000066},
      {D3DTSS_TCI_CAMERASPACENORMAL, 0, 0, -1, 0x000066},
      {D3DTSS_TCI_CAMERASPACENORMAL, 0, 1, 0, 0x003300},
      {D3DTSS_TCI_CAMERASPACENORMAL, -1, 0, 0, 0x220000},
      {D3DTSS_TCI_CAMERASPACEPOSITION, 0, 0, -1, 0x000055},  // points lie at +z
  };
  for (const Case& c : cases) {
    dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.gen);
    // A cube lookup needs three coordinates. The identity matrix passes the generated vector on
    // unchanged.
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    dev->SetTransform(D3DTS_TEXTURE0, &id);
    // At z = 100 the corners at -100 and 100 project exactly to the screen edges. Lighting is off
    // since Open, so the normals matter only as a source of texture coordinates.
    LitVertex wall[6] = {{-100, -100, 100, c.nx, c.ny, c.nz}, {-100, 100, 100, c.nx, c.ny, c.nz},
                         {100, 100, 100, c.nx, c.ny, c.nz},   {-100, -100, 100, c.nx, c.ny, c.nz},
                         {100, 100, 100, c.nx, c.ny, c.nz},   {100, -100, 100, c.nx, c.ny, c.nz}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    Frame();
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, wall, sizeof(LitVertex));
    EndFrame();
    // Pixel (8, 8) is the centre of the 16x16 target. There the sideways parts of the corner
    // vectors cancel out, leaving a direction straight along z for the position and reflection
    // cases.
    EXPECT_EQ(At(Pixels32(), 8, 8), c.colour) << c.gen << " " << c.nx << c.ny << c.nz;
  }
  dev->SetTexture(0, nullptr);
  cube->Release();
}

}  // namespace
