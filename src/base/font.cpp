/*
 * Draws text from a grid of character cells spread over up to four textures, as textured quads
 * handed to the 2D layer. Init must come first, because the spacing and width adjustments are
 * percentages of the character width it stores. Cell finds a character's texture area and Advance
 * its pen step; the print methods combine the two. The wrapped variants first let Layout mark the
 * line starts in a buffer, then walk the text by those marks.
 */
#include "base/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "core/report.h"
#include "base/two_d_stuff.h"
#include "base/saturated_round.h"
#include "base/user_textures.h"

namespace {

// The line-break buffers, grown as needed.
std::vector<char> gWrapBreaks;
// Shared by all fonts and never shrunk; a call's marks are valid only until the next scrolled
// print.
std::vector<char> gScrollBreaks;

}  // namespace

int cFont::Init(const char* const* maps, int perRow, int perColumn, float width, float height, char first,
                int materialMode) {
  firstChar = first;
  cellsPerRow = perRow;
  cellsPerColumn = perColumn;
  charWidth = width;
  charHeight = height;
  texOriginX = 0.0f;
  texOriginY = 1.0f;
  extraCellWidth = 0.0f;
  extraCellHeight = -1.0f;
  spacing = -0.35f * width;
  textureSize = 256.0f;
  halfAdjust = 0;
  // Spacing, adjustments and texture origin go back to defaults here, so a caller's own values
  // must be set after Init.
  std::fill(std::begin(adjust), std::end(adjust), cFontAdjust{0, 0});
  mapCount = 0;
  if (!maps || !maps[0] || !maps[0][0]) {
    ErrorDialog("cFont: No Maps defined");
    return 0;
  }
  // The list of names ends at a null or an empty string. A fifth name fails the call, but the four
  // materials already created stay in place and counted.
  for (int i = 0; maps[i] && maps[i][0]; ++i) {
    if (i == kFontMaxMaps) {
      ErrorDialog("cFont: Only 4 Maps MAximum allowed");
      return 0;
    }
    char name[kUserTextureNameSize];
    std::snprintf(name, sizeof name, "!%s_MAT!", maps[i]);
    CreateMat(&materials[i], maps[i], name, materialMode);
    mapCount = i + 1;
  }
  return 1;
}

void cFont::SetSpacing(float percent) { spacing = percent * charWidth / 100.0f; }

// Relative to the normal step: 26 percent of a width of 16 adds 4.16 to the character's advance,
// and a negative percentage narrows it.
void cFont::SetCharAdjust(std::uint8_t code, float percent) {
  adjust[code].width = percent * charWidth / 100.0f;
}

cFontCell cFont::Cell(char c) const {
  cFontCell cell{-1, 0, 0, 0, 0};
  const int cells = cellsPerRow * cellsPerColumn;
  if (cells <= 0 || textureSize == 0) return cell;
  // Codes below firstChar wrap round to the end of the grid. With a first character of ' ' and 16
  // by 16 cells, 'A' (65) gives 33, thus map 0, column 1, row 2, while code 10 gives 234.
  const int code = (int(std::uint8_t(c)) - int(std::uint8_t(firstChar)) + 256) % 256;
  const int map = code / cells, n = code % cells;
  // A cell past the loaded maps has no material to draw with.
  if (map >= mapCount) return cell;
  const int column = n % cellsPerRow, row = n / cellsPerRow;
  const float b = float(cellsPerRow) * charWidth / textureSize;
  cell.map = map;
  cell.uLeft = texOriginX / textureSize + b * float(column) / float(cellsPerRow);
  cell.vTop = texOriginY / textureSize +
              (float(cellsPerColumn) * charHeight / textureSize) * float(row) / float(cellsPerColumn);
  cell.uRight = cell.uLeft + b * (charWidth + extraCellWidth) / textureSize;
  cell.vBottom = cell.vTop + b * (charHeight + extraCellHeight) / textureSize;
  return cell;
}

// The step is rounded per character, so the pen moves in whole units. With the standard font at
// scale 1, a plain letter takes 16 - 8 = 8.
int cFont::Advance(char c, float scale) const {
  return SaturatedRound(scale * (adjust[std::uint8_t(c)].width + spacing + charWidth));
}

// Measured at scale 1; the centring callers multiply the sum by their scale. Null text gives 0.
int cFont::GetTextWidth(const char* text) const {
  int width = 0;
  for (; text && *text; ++text)
    width += SaturatedRound(spacing + charWidth + adjust[std::uint8_t(*text)].width);
  return width;
}

void cFont::PrintChar(float x, float y, char c, cColor colour, float scale) {
  const cFontCell cell = Cell(c);
  if (cell.map < 0) return;
  const cFontAdjust& a = adjust[std::uint8_t(c)];
  // Half of the width adjustment goes in front of the character, so a widened letter sits in the
  // middle of its step instead of at its left edge.
  const float h = halfAdjust ? scale * a.width / 2.0f : 0.0f;
  g2DStuff.AddQuadUV(&materials[cell.map], x + h, y + scale * a.offset, scale * charWidth, scale * charHeight,
                     cell.uLeft, cell.vTop, cell.uRight - cell.uLeft, cell.vBottom - cell.vTop, colour);
}

void cFont::Print(float x, float y, const char* text, cColor colour, float scale) {
  float penX = x;
  for (; text && *text; ++text) {
    if (*text == '\n') {
      penX = x;
      y = float(SaturatedRound(y + charHeight));
      continue;
    }
    PrintChar(penX, y, *text, colour, scale);
    // The pen moves on even when the character has no cell to draw, which leaves a gap of its
    // usual width.
    penX += float(Advance(*text, scale));
  }
}

void cFont::PrintCentered(const char* text, cColor colour, float scale) {
  const float tw = float(GetTextWidth(text));
  Print(float(SaturatedRound(g2DStuff.virtualWidth / 2 - scale * tw / 2)),
        float(SaturatedRound(g2DStuff.virtualHeight / 2 - scale * charHeight / 2)), text, colour, scale);
}

void cFont::PrintCenteredInBox(float x, float y, float w, float h, const char* text, cColor colour,
                               float scale) {
  const float tw = float(GetTextWidth(text));
  Print(float(SaturatedRound(w / 2 - scale * tw / 2 + x)),
        float(SaturatedRound(h / 2 - scale * charHeight / 2 + y)), text, colour, scale);
}

// Sets breaks[i] to 1 where character i starts a new line. The buffer needs length + 1 entries, as
// the clearing covers one past the text.
void cFont::Layout(const char* text, int length, float w, float scale, char* breaks) const {
  std::fill(breaks, breaks + length + 1, 0);
  int lineWidth = 0, lastBlank = -1, widthAtBlank = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == ' ') {
      lastBlank = i;
      widthAtBlank = lineWidth;
    }
    const float h = halfAdjust ? scale * adjust[std::uint8_t(c)].width / 2.0f : 0.0f;
    // Two character widths are held back from the box. With w = 200 and a width of 16 the limit is
    // 168, so at steps of 8 a line takes 22 characters before the next one forces a break.
    if (w - 2.0f * scale * charWidth >= h + float(lineWidth)) {
      lineWidth += Advance(c, scale);
      continue;
    }
    // Break after the line's last blank, or inside a word that fills the line.
    breaks[lastBlank >= 0 && widthAtBlank > 0 ? lastBlank + 1 : i] = 1;
    lineWidth = 0;
    lastBlank = -1;
    widthAtBlank = 0;
  }
}

namespace {

// Sum of the advances from `from` up to the next break mark.
int LineWidth(const cFont& f, const char* text, int length, const char* breaks, int from, float scale) {
  // The mark at the starting position is the one that opened this line, so it must not end the sum
  // at once.
  int width = 0;
  for (int i = from; i < length && (i == from || !breaks[i]); ++i) width += f.Advance(text[i], scale);
  return width;
}

}  // namespace

int cFont::PrintWrapped(float x, float y, float w, float h, const char* text, cColor colour, int flags,
                        float scale) {
  if (!text) text = "";
  const int length = int(std::strlen(text));
  if (gWrapBreaks.size() < std::size_t(length) + 1) gWrapBreaks.resize(std::size_t(length) + 1);
  char* breaks = gWrapBreaks.data();
  Layout(text, length, w, scale, breaks);
  // Bit 1 centres the lines; bit 2 runs the same layout without drawing, to learn the height.
  const bool centre = flags & 1, measure = flags & 2;
  auto lineStart = [&](int from) {
    return centre ? float(SaturatedRound((w - scale * charWidth) / 2 + x -
                                float(LineWidth(*this, text, length, breaks, from, scale) / 2)))
                  : x;
  };
  const float top = y;
  float penX = lineStart(0), penY = y;
  for (int i = 0; i < length; ++i) {
    if (breaks[i]) {
      penX = lineStart(i);
      penY = float(SaturatedRound(scale * charHeight + penY));
      const float used = extraCellHeight + scale * charHeight + (penY - top) + 4;
      // Text that no longer fits stops before the line is drawn, and the result is then greater
      // than h, which tells the caller of the overflow. In the standard font at scale 1, one line
      // needs 16 - 2 + 4 = 18 and two need 34.
      if (h < used) return SaturatedRound(used);
    }
    const char c = text[i];
    if (c == '\n') {
      penX = x;
      penY = float(SaturatedRound(penY + charHeight));
      continue;
    }
    if (!measure) PrintChar(penX, penY, c, colour, scale);
    penX += float(Advance(c, scale));
  }
  return SaturatedRound(extraCellHeight + scale * charHeight + (penY - top) + 4);
}

int cFont::PrintWrappedScrolled(float x, float y, float w, float h, int offset, const char* text,
                                cColor colour, int flags, float scale) {
  if (!text) text = "";
  const int length = int(std::strlen(text));
  if (gScrollBreaks.size() < std::size_t(length) + 64) gScrollBreaks.resize(std::size_t(length) + 64);
  char* breaks = gScrollBreaks.data();
  Layout(text, length, w, scale, breaks);
  const int lineHeight = SaturatedRound(scale * charHeight);
  // Guards the division and remainder by the line height below.
  if (lineHeight <= 0) return 1;
  if (offset < 0) offset = 0;
  const bool centre = flags & 1, measure = flags & 2;
  const float bottom = y + h;
  int line = 0;
  for (int start = 0; start < length;) {
    int end = start + 1;
    while (end < length && !breaks[end]) ++end;
    // The offset splits into whole lines skipped and a rest that shifts the others up. With an
    // offset of 40 and a line height of 16, two lines are skipped and the third starts 8 above the
    // box top.
    const int visible = line - offset / lineHeight;
    ++line;
    if (visible >= 0) {
      const float lineTop = y - float(offset % lineHeight) + float(visible) * float(lineHeight);
      // A 0 means that text remains below the box; 1 means the end of the text was reached.
      if (lineTop >= bottom) return 0;
      float penX = centre ? float(SaturatedRound((w - scale * charWidth) / 2 + x -
                                        float(LineWidth(*this, text, length, breaks, start, scale) / 2)))
                          : x;
      for (int i = start; i < end; ++i) {
        const char c = text[i];
        if (!measure && c != '\n') {
          const cFontCell cell = Cell(c);
          if (cell.map >= 0) {
            const cFontAdjust& a = adjust[std::uint8_t(c)];
            const float hx = halfAdjust ? scale * a.width / 2.0f : 0.0f;
            float y0 = lineTop + scale * a.offset, y1 = y0 + scale * charHeight;
            float v0 = cell.vTop, v1 = cell.vBottom;
            // Cut at the box edges; the texture follows the cut.
            const float dvdy = (v1 - v0) / (y1 - y0);
            // A glyph of height 16 that starts 8 above the box loses its upper half, and v0 moves
            // half a cell down, so the visible part is not squeezed.
            if (y0 < y) v0 += (y - y0) * dvdy, y0 = y;
            if (y1 > bottom) v1 -= (y1 - bottom) * dvdy, y1 = bottom;
            // False for a glyph that lies wholly outside the box after the cuts.
            if (y1 > y0)
              g2DStuff.AddQuadUV(&materials[cell.map], penX + hx, y0, scale * charWidth, y1 - y0, cell.uLeft,
                                 v0, cell.uRight - cell.uLeft, v1 - v0, colour);
          }
        }
        penX += float(Advance(c, scale));
      }
    }
    start = end;
  }
  return 1;
}

void cFont::InitStandard(int materialMode) {
  const char* const maps[] = {"font_16_earth", ""};
  Init(maps, 16, 16, 16.0f, 16.0f, ' ', materialMode);
  SetSpacing(-50.0f);
  for (char c : {'I', 'i', 'L', 'l'}) SetCharAdjust(std::uint8_t(c), -10.0f);
  SetCharAdjust(':', -20.0f);
  for (char c : {'M', 'm', 'W', 'w'}) SetCharAdjust(std::uint8_t(c), 26.0f);
  for (char c : {'N', 'n'}) SetCharAdjust(std::uint8_t(c), 15.0f);
  for (char c : {'O', 'o', 'U', 'u', 'E', 'e'}) SetCharAdjust(std::uint8_t(c), -5.0f);
  for (int code : {133, 136, 137, 138}) SetCharAdjust(std::uint8_t(code), 50.0f);
  for (int code : {134, 135}) SetCharAdjust(std::uint8_t(code), 30.0f);
  // Set after Init, which would overwrite them. Sampling starts 2 texels below the cell's top and
  // covers 16 - 2 = 14, so it ends exactly at the cell's lower edge and takes nothing from the row
  // beneath.
  texOriginX = 0.0f;
  texOriginY = 2.0f;
  extraCellWidth = 0.0f;
  extraCellHeight = -2.0f;
  halfAdjust = 1;
}

void InitStandardFont(cFont& font, int materialMode) { font.InitStandard(materialMode); }
