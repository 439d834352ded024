/*
 * Turns glyph drawings held as strings into a one-bit image with a lookup table, and draws queued
 * text with it as textured quads. Print calls copy their text into gI3DText; the flush turns the
 * queue into screen-space vertices and issues one draw call, and the reset empties the queue.
 * Texture and buffers live in gFont and are made and dropped by device hooks. A static initialiser
 * installs those hooks and the frame's reset and draw callbacks, so no explicit setup call is
 * needed here.
 */
#include "engine/text_font.h"

#include <cstdarg>
#include <cstring>

#include "core/crt.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/state_cache.h"

using namespace d3d8;

I3D_text_queue gI3DText;

namespace {

// The glyphs in the order of the table, 16 to a row of the image.
constexpr char kGlyphOrder[kI3DFontGlyphs + 1] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()`~-_=+[{]}\\|;:',<.>/? \"";

// Widths count drawn pixels only; the flush adds the gap between characters. They decide both the
// texture rectangle and the advance.
constexpr int kGlyphWidths[kI3DFontGlyphs] = {
    4, 4, 4, 4, 4, 3, 4, 4, 3, 2, 4, 3, 5, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 4,  // a-z
    5, 5, 5, 5, 4, 4, 5, 5, 1, 4, 5, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  // A-Z
    3, 5, 5, 5, 5, 5, 5, 5, 5, 5,                                                  // 1-9 0
    3, 5, 5, 4, 4, 5, 5, 4, 4, 4,                                                  // ! ... )
    2, 5, 5, 5, 5, 5, 2, 4, 2, 4,                                                  // ` ... }
    4, 1, 2, 2, 2, 2, 5, 2, 5, 4, 5, 2, 5,                                         // \ ... "
};

// The glyph shapes, one text row per pixel row: each image row of glyphs is
// 12 text rows, the glyphs separated by '|', each as wide as its width; '#'
// is a set pixel. Glyph i sits at the left of its 8 x 12 cell.
constexpr const char* kGlyphStrips[6 * kI3DGlyphHeight] = {
    // a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p
    "....|....|....|....|....|...|....|....|...|..|....|...|.....|....|....|....",
    "....|....|....|....|....|...|....|....|...|..|....|...|.....|....|....|....",
    "....|#...|....|...#|....|.##|....|#...|.#.|.#|#...|##.|.....|....|....|....",
    "....|#...|....|...#|....|#..|....|#...|...|..|#...|.#.|.....|....|....|....",
    ".##.|###.|.###|.###|.##.|###|.###|###.|##.|##|#..#|.#.|####.|###.|.##.|###.",
    "...#|#..#|#...|#..#|#..#|#..|#..#|#..#|.#.|.#|#.#.|.#.|#.#.#|#..#|#..#|#..#",
    ".###|#..#|#...|#..#|####|#..|#..#|#..#|.#.|.#|##..|.#.|#.#.#|#..#|#..#|#..#",
    "#..#|#..#|#...|#..#|#...|#..|#..#|#..#|.#.|.#|#.#.|.#.|#.#.#|#..#|#..#|#..#",
    ".###|###.|.###|.###|.###|#..|.###|#..#|###|.#|#..#|###|#.#.#|#..#|.##.|###.",
    "....|....|....|....|....|...|...#|....|...|.#|....|...|.....|....|....|#...",
    "....|....|....|....|....|...|.##.|....|...|#.|....|...|.....|....|....|#...",
    "....|....|....|....|....|...|....|....|...|..|....|...|.....|....|....|....",
    // q  r  s  t  u  v  w  x  y  z  A  B  C  D  E  F
    "....|....|....|....|....|.....|.....|.....|.....|....|.....|.....|.....|.....|....|....",
    "....|....|....|....|....|.....|.....|.....|.....|....|.....|.....|.....|.....|....|....",
    "....|....|....|.#..|....|.....|.....|.....|.....|....|..#..|####.|.####|####.|####|####",
    "....|....|....|.#..|....|.....|.....|.....|.....|....|.#.#.|#...#|#....|#...#|#...|#...",
    ".###|#.##|.###|###.|#..#|#...#|#...#|#...#|#...#|####|#...#|#...#|#....|#...#|#...|#...",
    "#..#|##..|#...|.#..|#..#|#...#|#.#.#|.#.#.|#...#|..#.|#...#|####.|#....|#...#|###.|###.",
    "#..#|#...|.##.|.#..|#..#|.#.#.|#.#.#|..#..|.#.#.|.#..|#####|#...#|#....|#...#|#...|#...",
    "#..#|#...|...#|.#..|#..#|.#.#.|#.#.#|.#.#.|.#.#.|#...|#...#|#...#|#....|#...#|#...|#...",
    ".###|#...|###.|..##|.###|..#..|.#.#.|#...#|..#..|####|#...#|####.|.####|####.|####|#...",
    "...#|....|....|....|....|.....|.....|.....|..#..|....|.....|.....|.....|.....|....|....",
    "...#|....|....|....|....|.....|.....|.....|##...|....|.....|.....|.....|.....|....|....",
    "....|....|....|....|....|.....|.....|.....|.....|....|.....|.....|.....|.....|....|....",
    // G  H  I  J  K  L  M  N  O  P  Q  R  S  T  U  V
    ".....|.....|.|....|.....|....|.....|.....|.....|.....|.....|.....|.....|.....|.....|.....",
    ".....|.....|.|....|.....|....|.....|.....|.....|.....|.....|.....|.....|.....|.....|.....",
    ".####|#...#|#|...#|#...#|#...|#...#|#...#|.###.|####.|.###.|####.|.####|#####|#...#|#...#",
    "#....|#...#|#|...#|#..#.|#...|##.##|##..#|#...#|#...#|#...#|#...#|#....|..#..|#...#|#...#",
    "#....|#...#|#|...#|#.#..|#...|#.#.#|#.#.#|#...#|#...#|#...#|#...#|#....|..#..|#...#|#...#",
    "#..##|#####|#|...#|##...|#...|#.#.#|#.#.#|#...#|####.|#...#|####.|.###.|..#..|#...#|.#.#.",
    "#...#|#...#|#|...#|#.#..|#...|#...#|#..##|#...#|#....|#.#.#|#.#..|....#|..#..|#...#|.#.#.",
    "#...#|#...#|#|#..#|#..#.|#...|#...#|#...#|#...#|#....|#..#.|#..#.|....#|..#..|#...#|.#.#.",
    ".####|#...#|#|.##.|#...#|####|#...#|#...#|.###.|#....|.##.#|#...#|####.|..#..|.###.|..#..",
    ".....|.....|.|....|.....|....|.....|.....|.....|.....|.....|.....|.....|.....|.....|.....",
    ".....|.....|.|....|.....|....|.....|.....|.....|.....|.....|.....|.....|.....|.....|.....",
    ".....|.....|.|....|.....|....|.....|.....|.....|.....|.....|.....|.....|.....|.....|.....",
    // W  X  Y  Z  1  2  3  4  5  6  7  8  9  0  !  @
    ".....|.....|.....|.....|...|.....|.....|.....|.....|.....|.....|.....|.....|.....|...|.....",
    ".....|.....|.....|.....|...|.....|.....|.....|.....|.....|.....|.....|.....|.....|...|.....",
    "#...#|#...#|#...#|#####|.#.|.###.|####.|...#.|#####|.###.|#####|.###.|.###.|.###.|.#.|.###.",
    "#...#|.#.#.|.#.#.|....#|##.|#...#|....#|..##.|#....|#....|....#|#...#|#...#|#...#|.#.|#...#",
    "#...#|.#.#.|.#.#.|...#.|.#.|....#|....#|.#.#.|####.|#....|...#.|#...#|#...#|#..##|.#.|#.###",
    "#.#.#|..#..|..#..|..#..|.#.|...#.|.###.|#..#.|....#|####.|..#..|.###.|.####|#.#.#|.#.|#.#.#",
    "#.#.#|.#.#.|..#..|.#...|.#.|..#..|....#|#####|....#|#...#|..#..|#...#|....#|##..#|.#.|#.###",
    "##.##|.#.#.|..#..|#....|.#.|.#...|....#|...#.|#...#|#...#|.#...|#...#|....#|#...#|...|#....",
    "#...#|#...#|..#..|#####|###|#####|####.|...#.|.###.|.###.|.#...|.###.|.###.|.###.|.#.|.###.",
    ".....|.....|.....|.....|...|.....|.....|.....|.....|.....|.....|.....|.....|.....|...|.....",
    ".....|.....|.....|.....|...|.....|.....|.....|.....|.....|.....|.....|.....|.....|...|.....",
    ".....|.....|.....|.....|...|.....|.....|.....|.....|.....|.....|.....|.....|.....|...|.....",
    // #  $  %  ^  &  *  (  )  `  ~  -  _  =  +  [  {
    ".....|....|....|.....|.....|....|....|....|..|.....|.....|.....|.....|.....|..|....",
    ".....|....|....|.....|.....|....|....|....|..|.....|.....|.....|.....|.....|..|....",
    ".#.#.|..#.|#..#|..#..|.##..|....|..##|##..|#.|.....|.....|.....|.....|.....|##|..##",
    ".#.#.|.###|...#|.#.#.|#..#.|#..#|.#..|..#.|.#|.....|.....|.....|.....|..#..|#.|.#..",
    "#####|#.#.|..#.|#...#|#.#..|.##.|#...|...#|..|.#..#|.....|.....|#####|..#..|#.|.#..",
    ".#.#.|.##.|.#..|.....|.#...|####|#...|...#|..|#.#.#|#####|.....|.....|#####|#.|.#..",
    "#####|..##|.#..|.....|#.#.#|.##.|#...|...#|..|#..#.|.....|.....|#####|..#..|#.|#...",
    ".#.#.|..##|#...|.....|#..#.|#..#|#...|...#|..|.....|.....|.....|.....|..#..|#.|.#..",
    ".#.#.|###.|#..#|.....|.##.#|....|#...|...#|..|.....|.....|.....|.....|.....|#.|.#..",
    ".....|..#.|....|.....|.....|....|.#..|..#.|..|.....|.....|#####|.....|.....|#.|.#..",
    ".....|....|....|.....|.....|....|..##|##..|..|.....|.....|.....|.....|.....|##|..##",
    ".....|....|....|.....|.....|....|....|....|..|.....|.....|.....|.....|.....|..|....",
    // ]  }  \  |  ;  :  '  ,  <  .  >  /  ?     "
    "..|....|....|.|..|..|..|..|.....|..|.....|....|.....|..|.....",
    "..|....|....|.|..|..|..|..|.....|..|.....|....|.....|..|.....",
    "##|##..|#...|#|..|..|#.|..|.....|..|.....|...#|.###.|..|.#.#.",
    ".#|..#.|#...|#|..|..|#.|..|...##|..|##...|...#|#...#|..|.#.#.",
    ".#|..#.|.#..|#|.#|#.|..|..|.##..|..|..##.|..#.|....#|..|.....",
    ".#|..#.|.#..|#|..|..|..|..|#....|..|....#|..#.|...#.|..|.....",
    ".#|...#|..#.|#|..|..|..|..|.##..|..|..##.|.#..|..#..|..|.....",
    ".#|..#.|..#.|#|.#|..|..|..|...##|..|##...|.#..|.....|..|.....",
    ".#|..#.|...#|#|.#|#.|..|.#|.....|#.|.....|#...|..#..|..|.....",
    ".#|..#.|....|#|#.|..|..|#.|.....|..|.....|....|.....|..|.....",
    "##|##..|....|#|..|..|..|..|.....|..|.....|....|.....|..|.....",
    "..|....|....|.|..|..|..|..|.....|..|.....|....|.....|..|.....",

};

// Every strip row must hold its 16 (or 15) glyphs at exactly their widths.
constexpr bool StripsMatchWidths() {
  // Runs at compile time over the strips. A row that is too short meets its terminator, which is
  // neither '.' nor '#', and fails before the pointer runs past the end.
  for (int row = 0; row < 6 * kI3DGlyphHeight; ++row) {
    const char* s = kGlyphStrips[row];
    // Twelve text rows make one band of 16 glyphs: row 25 is in band 2, whose first glyph is 32.
    const int first = row / kI3DGlyphHeight * 16;
    for (int g = first; g < first + 16 && g < kI3DFontGlyphs; ++g) {
      // The separator stands between glyphs, so the first one of a row has none before it.
      if (g != first && *s++ != '|') return false;
      for (int i = 0; i < kGlyphWidths[g]; ++i, ++s)
        if (*s != '.' && *s != '#') return false;
    }
    // Leftover characters mean a row that is too long.
    if (*s != '\0') return false;
  }
  return true;
}
// Font() trusts the strips and does not check widths itself, so a wrong row would set pixels
// outside the rectangle its glyph is drawn from.
static_assert(StripsMatchWidths(), "a glyph strip disagrees with the width table");

struct FontData {
  std::uint8_t image[kI3DFontImageSize * kI3DFontRowBytes] = {};
  I3D_glyph glyphs[kI3DFontGlyphs] = {};
  // Starts as zeros, so a character without a glyph of its own maps to glyph 0 and shows as 'a'.
  std::uint8_t map[256] = {};
};

// The tables are built on the first call and then shared, which makes the returned references and
// the image pointer valid for the rest of the run.
const FontData& Font() {
  static const FontData data = [] {
    FontData d;
    for (int row = 0; row < 6 * kI3DGlyphHeight; ++row) {
      const char* s = kGlyphStrips[row];
      int x = 0;
      for (int g = row / kI3DGlyphHeight * 16; *s; ++s) {
        if (*s == '|') {
          ++g;
          // Moves to the left edge of the next cell, whatever the width of the glyph just read:
          // glyph 1 starts at x = 8 although glyph 0 is 4 wide.
          x = (g % 16) * kI3DGlyphCellWidth;
          continue;
        }
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in the second byte
        // of the row. I3D_create_font reads the bits back with the same formula.
        if (*s == '#') d.image[row * kI3DFontRowBytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
        ++x;
      }
    }
    for (int i = 0; i < kI3DFontGlyphs; ++i) {
      // Glyph 17, 'r', is in column 1 of band 1: left 8, top 12, right 12, bottom 24, before the
      // division by the image size.
      const float left = float(kI3DGlyphCellWidth * (i % 16)), top = float(kI3DGlyphHeight * (i / 16));
      const float right = left + float(kGlyphWidths[i]), bottom = top + float(kI3DGlyphHeight);
      const float size = float(kI3DFontImageSize);
      d.glyphs[i] = {left / size, top / size, right / size, bottom / size, right - left, bottom - top};
      // The cast keeps the index non-negative where char is signed; I3D_char_glyph looks up the
      // same way.
      d.map[std::uint8_t(kGlyphOrder[i])] = std::uint8_t(i);
    }
    return d;
  }();
  return data;
}

struct FontObjects {
  IDirect3DTexture8* texture = nullptr;
  IDirect3DVertexBuffer8* vertices = nullptr;
  IDirect3DIndexBuffer8* indices = nullptr;
};
// Filled by I3D_create_font and given back by I3D_release_font. The flush draws nothing while
// either buffer pointer is null.
FontObjects gFont;

}  // namespace

const I3D_glyph& I3D_char_glyph(char character) {
  // By the unsigned code: bytes above 127 (umlauts, sharp s) stay inside the map.
  const FontData& f = Font();
  return f.glyphs[f.map[std::uint8_t(character)]];
}

const std::uint8_t* I3D_font_image() { return Font().image; }

// Copies the text, so the caller's string may go away before the flush. A string that does not fit
// is dropped whole, not cut, and null is ignored.
void I3D_queue_text(int x, int y, const char* text, float scale, std::uint32_t colour) {
  if (!text) return;
  const std::size_t n = std::strlen(text);
  // The comparison is >= so that the terminator also fits: with 3 bytes left a string of 2 is
  // taken and one of 3 is refused.
  if (gI3DText.count >= kI3DTextStrings ||
      std::size_t(gI3DText.char_count) + n >= std::size_t(kI3DTextChars)) {
    if (!gI3DText.out_of_text_reported) {
      // The error box appears once. I3D_text_reset does not clear this flag, so later frames drop
      // text silently.
      gI3DText.out_of_text_reported = 1;
      I3D_error_box(" Internal Error 217: out of text chars");
    }
    return;
  }
  // The terminator becomes the start of the next string.
  std::memcpy(gI3DText.chars + gI3DText.char_count, text, n + 1);
  // Each entry stores its offset and length, since no terminators remain between strings: "hi" and
  // "you" are stored as "hiyou" with offsets 0 and 2.
  gI3DText.entries[gI3DText.count++] = {gI3DText.char_count, x, y, scale, int(n), colour};
  // The terminator is left out of the count, so char_count equals the number of quads to draw. The
  // flush sizes its lock by it.
  gI3DText.char_count += int(n);
}

void E3D_print(int x, int y, const char* text, float scale, std::uint32_t colour) {
  I3D_queue_text(x, y, text, scale, colour);
}

// Formats into a fixed stack buffer, whose size is passed along as the limit, and queues the
// result at scale 1 in one fixed colour.
void E3D_printf(int x, int y, const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  crt::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  I3D_queue_text(x, y, text, 1.0f, 0x00FFFF00u);
}

void E3D_printf_color(int x, int y, float scale, std::uint32_t colour, const char* format, ...) {
  char text[512];
  std::va_list args;
  va_start(args, format);
  crt::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  I3D_queue_text(x, y, text, scale, colour);
}

int E3D_get_char_width(char character) { return int(I3D_char_glyph(character).width); }

// Adds up bare glyph widths at scale 1, without the pixel of space after each character: "ab"
// gives 8, while the flush advances by 10. Null gives 0.
int E3D_get_text_width(const char* text) {
  int width = 0;
  for (; text && *text; ++text) width += E3D_get_char_width(*text);
  return width;
}

// Only the counters go back; old characters stay in the buffer until they are overwritten.
void I3D_text_reset() {
  gI3DText.count = 0;
  gI3DText.char_count = 0;
}

// Draws the queue but does not empty it; that is left to I3D_text_reset. Without a device, buffers
// or queued strings it returns before touching any state.
void I3D_text_flush() {
  if (gI3DText.count == 0 || !gE3DDevice || !gFont.vertices || !gFont.indices) return;
  // Ends whatever temporary states an earlier step left pushed, so the pushes below start from the
  // base values.
  I3D_restore_states();
  if (gI3DFrameSeams.forget_state) gI3DFrameSeams.forget_state();
  // This goes straight to the device and not through the state cache, hence the forget_state calls
  // around the drawing.
  gE3DDevice->SetTexture(0, gFont.texture);
  // With culling off a quad is drawn whichever way its corners run, for example with a negative
  // scale.
  I3D_push_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
  I3D_push_render_state(D3DRS_ALPHABLENDENABLE, 1);
  I3D_push_render_state(D3DRS_SRCBLEND, D3DBLEND_ONE);
  // A source alpha of 255 replaces the target. An alpha of 0 would add the source colour under
  // this blend, so the alpha test against 8 drops such pixels first.
  I3D_push_render_state(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  I3D_push_render_state(D3DRS_ALPHATESTENABLE, 1);
  I3D_push_render_state(D3DRS_ALPHAREF, 8);
  I3D_push_render_state(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Point sampling picks single texels, so neighbouring glyph cells do not blend into the edges of
  // a character.
  I3D_push_stage_state(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  I3D_push_stage_state(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  I3D_push_stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
  // Passes the first alpha argument through unchanged, without multiplying it by the second.
  I3D_push_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  BYTE* locked = nullptr;
  const UINT bytes = UINT(gI3DText.char_count) * 4 * kI3DTextVertexBytes;
  // The zero check matters when only empty strings are queued: Direct3D takes a lock size of 0 as
  // the whole buffer, and there would be nothing to draw. DISCARD lets the driver hand out fresh
  // memory while the previous contents may still be in use.
  if (bytes == 0 || FAILED(gFont.vertices->Lock(0, bytes, &locked, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)) ||
      !locked) {
    // The states are already pushed at this point, so the early exit has to restore them as well.
    I3D_restore_states();
    return;
  }
  struct TextVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
  };
  // Seven fields of 4 bytes make 28. The struct is written over the locked memory, so its field
  // order must follow kI3DFvfText.
  static_assert(sizeof(TextVertex) == kI3DTextVertexBytes);
  TextVertex* v = reinterpret_cast<TextVertex*>(locked);
  int quads = 0;
  for (int s = 0; s < gI3DText.count; ++s) {
    const I3D_text_entry& e = gI3DText.entries[s];
    // Direct3D 8 puts pixel centres at whole coordinates. Moving the quad by half a pixel lines
    // texels up with pixels; without it point sampling could pick the neighbouring texel.
    const float px = float(e.x) - 0.5f, py = float(e.y) - 0.5f;
    float a = 0.0f;
    for (int i = 0; i < e.length; ++i) {
      const I3D_glyph& g = I3D_char_glyph(gI3DText.chars[e.first + i]);
      const float w = e.scale * g.width, h = e.scale * g.height;
      *v++ = {px + a, py, 0.0f, 1.0f, e.colour, g.left_u, g.top_v};
      *v++ = {px + a + w, py, 0.0f, 1.0f, e.colour, g.right_u, g.top_v};
      *v++ = {px + a + w, py + h, 0.0f, 1.0f, e.colour, g.right_u, g.bottom_v};
      *v++ = {px + a, py + h, 0.0f, 1.0f, e.colour, g.left_u, g.bottom_v};
      // One glyph pixel of space follows each character and scales with it: a 4-wide glyph at
      // scale 2 advances by 10.
      a += (g.width + 1.0f) * e.scale;
      ++quads;
    }
  }
  gFont.vertices->Unlock();
  gE3DDevice->SetIndices(gFont.indices, 0);
  // A vertex format code in place of a shader handle selects the fixed pipeline. The vertices
  // carry rhw, so they are taken as screen positions and not transformed.
  gE3DDevice->SetVertexShader(kI3DFvfText);
  gE3DDevice->SetStreamSource(0, gFont.vertices, kI3DTextVertexBytes);
  // All strings go out together. Three characters use 12 vertices and 6 triangles, taken from the
  // front of the prepared index buffer.
  gE3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(quads * 4), 0, UINT(quads * 2));
  I3D_restore_states();
  // The device's texture and stream bindings changed behind the caches.
  if (gI3DFrameSeams.forget_state) gI3DFrameSeams.forget_state();
}

// Builds the texture, the vertex buffer and the index buffer in that order and returns the first
// failing result. The font image is written to a system memory texture and copied from there,
// because a plain default pool texture cannot be locked.
win32::HRESULT I3D_create_font() {
  IDirect3DTexture8* copy = nullptr;
  HRESULT hr = I3D_create_texture(kI3DFontImageSize, kI3DFontImageSize, 1, 0, D3DFMT_A1R5G5B5,
                                  D3DPOOL_DEFAULT, &gFont.texture);
  if (FAILED(hr)) return hr;
  hr = I3D_create_texture(kI3DFontImageSize, kI3DFontImageSize, 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_SYSTEMMEM,
                          &copy);
  if (FAILED(hr)) return hr;
  D3DLOCKED_RECT lr{};
  hr = copy->LockRect(0, &lr, nullptr, 0);
  if (FAILED(hr)) {
    I3D_release_texture(copy);
    return hr;
  }
  const std::uint8_t* image = I3D_font_image();
  for (int y = 0; y < kI3DFontImageSize; ++y) {
    // Rows are stepped by the pitch in bytes, which may be larger than the pixels of a row need.
    auto* row = reinterpret_cast<std::uint16_t*>(static_cast<BYTE*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch);
    // A set bit becomes 0xFFFF, opaque white in A1R5G5B5; a clear bit becomes 0, with alpha 0.
    for (int x = 0; x < kI3DFontImageSize; ++x)
      row[x] = (image[y * kI3DFontRowBytes + x / 8] & (0x80 >> (x % 8))) ? 0xFFFF : 0x0000;
  }
  copy->UnlockRect(0);
  hr = gE3DDevice->UpdateTexture(copy, gFont.texture);
  // The copy is released before the result is checked, so both outcomes free it.
  I3D_release_texture(copy);
  if (FAILED(hr)) return hr;

  // Room for four vertices per character the queue can hold, so the flush cannot outgrow it. The
  // dynamic usage is what permits the DISCARD lock there.
  hr =
      I3D_create_vertex_buffer(kI3DTextChars * 4 * kI3DTextVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               kI3DFvfText, D3DPOOL_DEFAULT, &gFont.vertices);
  if (FAILED(hr)) return hr;
  hr = I3D_create_index_buffer(kI3DTextChars * 6 * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
                               &gFont.indices);
  if (FAILED(hr)) return hr;
  BYTE* locked = nullptr;
  // Offset and size 0 lock the whole buffer. The indices are the same for any text, so they are
  // written once here and not at each flush.
  hr = gFont.indices->Lock(0, 0, &locked, 0);
  // A lock that reports success but gives no pointer is turned into E_FAIL.
  if (FAILED(hr) || !locked) return FAILED(hr) ? hr : E_FAIL;
  auto* index = reinterpret_cast<std::uint16_t*>(locked);
  for (int k = 0; k < kI3DTextChars; ++k) {
    // Two triangles share the diagonal of each quad: k = 2 gives 8, 9, 10 and 8, 10, 11. Indices
    // are 16 bits, so kI3DTextChars must not exceed 16384 or they would wrap.
    const std::uint16_t b = std::uint16_t(4 * k);
    *index++ = b, *index++ = std::uint16_t(b + 1), *index++ = std::uint16_t(b + 2);
    *index++ = b, *index++ = std::uint16_t(b + 2), *index++ = std::uint16_t(b + 3);
  }
  gFont.indices->Unlock();
  return S_OK;
}

IDirect3DVertexBuffer8* I3D_text_vertices() { return gFont.vertices; }

// Default pool resources must be gone before a Direct3D 8 device can be reset, so this runs from
// the invalidate hook; the restore hook builds them again.
void I3D_release_font() {
  I3D_release_texture(gFont.texture);
  I3D_release_vertex_buffer(gFont.vertices);
  I3D_release_index_buffer(gFont.indices);
}

namespace {

win32::HRESULT RestoreFont() { return I3D_create_font(); }
win32::HRESULT InvalidateFont() {
  I3D_release_font();
  return 0;
}

// The variable exists so that its initialiser runs at program start. It registers the functions
// only; no device object is made until the restore hook is called.
const bool gHooked = [] {
  I3D_add_device_hook(I3D_device_step::kRestoreResources, RestoreFont);
  I3D_add_device_hook(I3D_device_step::kInvalidate, InvalidateFont);
  gI3DFrameSeams.text_reset = I3D_text_reset;
  gI3DFrameSeams.text_draw = I3D_text_flush;
  return true;
}();

}  // namespace
