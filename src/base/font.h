#pragma once
// cFont: text from bitmap fonts of up to four texture maps, each a grid of
// equal character cells, with per-character width and height adjustments.
// Every character becomes one 2D element, so text takes part in the layers,
// clipping and batching of the 2D layer and scales with the virtual screen.
#include <cstdint>

#include "core/math.h"
#include "engine/materials.h"

constexpr int kFontMaxMaps = 4;

struct cFontAdjust {
  float width;   // added to the advance, pixels
  float offset;  // vertical offset, pixels
};

// A cell's texture rectangle.
struct cFontCell {
  int map;
  float uLeft, vTop, uRight, vBottom;
};

class cFont {
 public:
  // maps: texture names ended by an empty name (or null). 1, or 0 after an error dialog.
  int Init(const char* const* maps, int cellsPerRow, int cellsPerColumn, float charWidth, float charHeight,
           char firstChar, int materialMode);
  void InitStandard(int materialMode);
  void SetSpacing(float percent);
  void SetCharAdjust(std::uint8_t code, float percent);

  int GetTextWidth(const char* text) const;
  void Print(float x, float y, const char* text, cColor colour, float scale);
  void PrintCentered(const char* text, cColor colour, float scale);
  void PrintCenteredInBox(float x, float y, float w, float h, const char* text, cColor colour, float scale);
  // Flag 1 centres each line, flag 2 only measures. Returns the height used.
  int PrintWrapped(float x, float y, float w, float h, const char* text, cColor colour, int flags,
                   float scale);
  // The part of the wrapped text that shows when it is scrolled up by offset
  // pixels: 1 when the text ends inside the box, 0 when it goes on below.
  int PrintWrappedScrolled(float x, float y, float w, float h, int offset, const char* text, cColor colour,
                           int flags, float scale);

  // The map and texture rectangle of a character; map is -1 when the
  // character lies in a map the font does not have.
  cFontCell Cell(char c) const;
  // round(scale x (width adjustment + spacing + character width)).
  int Advance(char c, float scale) const;

  char firstChar = 0;
  std::int32_t cellsPerRow = 0, cellsPerColumn = 0;
  float charWidth = 0, charHeight = 0;
  float texOriginX = 0, texOriginY = 0;
  float extraCellWidth = 0, extraCellHeight = 0;
  std::int32_t mapCount = 0;
  float spacing = 0;
  float textureSize = 256.0f;
  std::int32_t halfAdjust = 0;
  cFontAdjust adjust[256] = {};
  E3D_material materials[kFontMaxMaps] = {};

 private:
  // Break marks of the word wrap: 1 on the first character of every new line.
  void Layout(const char* text, int length, float w, float scale, char* breaks) const;
  void PrintChar(float x, float y, char c, cColor colour, float scale);
};

void InitStandardFont(cFont& font, int materialMode);
