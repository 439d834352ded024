#pragma once
// The engine's own small bitmap font for debug and status text. Text is
// queued during a frame and drawn in one batch at the end of the scene, on
// top of everything else.
#include <cstdint>

#include "platform/win32/types.h"

namespace d3d8 {
class IDirect3DVertexBuffer8;
}

constexpr int kI3DFontImageSize = 128;  // pixels square, 1 bit each, 16 bytes a row
constexpr int kI3DFontRowBytes = kI3DFontImageSize / 8;
constexpr int kI3DFontGlyphs = 95;
constexpr int kI3DGlyphCellWidth = 8;
constexpr int kI3DGlyphHeight = 12;
constexpr int kI3DTextChars = 4096;
constexpr int kI3DTextStrings = 4096;
constexpr int kI3DTextVertexBytes = 28;       // x, y, z, 1/w, diffuse, u, v
constexpr std::uint32_t kI3DFvfText = 0x144;  // XYZRHW | DIFFUSE | TEX1

struct I3D_glyph {
  float left_u, top_v, right_u, bottom_v;
  float width, height;  // pixels
};

struct I3D_text_entry {
  int first;  // index of its first character in the buffer
  std::int32_t x, y;
  float scale;
  int length;
  std::uint32_t colour;  // ARGB
};

struct I3D_text_queue {
  char chars[kI3DTextChars];
  int char_count = 0;
  I3D_text_entry entries[kI3DTextStrings];
  int count = 0;
  int out_of_text_reported = 0;  // the overflow report comes once per run
};
extern I3D_text_queue gI3DText;

// The glyph of a character; characters without one draw as glyph 0 (a).
const I3D_glyph& I3D_char_glyph(char character);
// The font image: 128 rows of 16 bytes, most significant bit leftmost; a set bit is opaque white.
const std::uint8_t* I3D_font_image();

void E3D_print(int x, int y, const char* text, float scale, std::uint32_t colour);
// Formats follow crt::snprintf: "%ld" takes a 32-bit int.
void E3D_printf(int x, int y, const char* format, ...);
void E3D_printf_color(int x, int y, float scale, std::uint32_t colour, const char* format, ...);
// Sum of the glyph widths (no spacing, no scale).
int E3D_get_text_width(const char* text);
int E3D_get_char_width(char character);

void I3D_queue_text(int x, int y, const char* text, float scale, std::uint32_t colour);
void I3D_text_reset();
void I3D_text_flush();
// Device objects: the font texture and the text buffers.
win32::HRESULT I3D_create_font();
void I3D_release_font();
// The text vertex buffer, so the drawn quads can be read back.
d3d8::IDirect3DVertexBuffer8* I3D_text_vertices();
