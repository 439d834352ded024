/*
 * Rasterises a font into a grid of cells with FreeType and hands the picture to the DDS writer.
 * WriteFontTexture calls FontTextureFile, which calls RenderFontImage; a failure in any of them
 * comes back as false, with the reason in `error` if the caller passed one. RenderFontImage checks
 * the grid, settles the pixel size and then walks the cells: seven codes go to DrawMenuGlyph, the
 * others are mapped by Cp1252 and drawn from the font. Both paths put their ink down through
 * Blend.
 */
#include "writers/write_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <memory>

#include "writers/write_dds.h"

namespace writers {

namespace {

// Unicode of a Windows-1252 byte; 0 where the code page has no character.
std::uint32_t Cp1252(int code) {
  static constexpr std::uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code < 0x20 || code == 0x7F) return 0;
  if (code >= 0x80 && code < 0xA0) return k80[code - 0x80];
  // Outside 0x80 to 0x9F the code page agrees with Latin-1, so the byte is already the Unicode
  // value: 0xE9 is U+00E9.
  return std::uint32_t(code);
}

// The menus' own glyphs: scroll arrows up and down, check box ticked and empty;
// a tick (won, fitted here), a ring (fitted to another car), a dash (not fitted).
constexpr int kArrowUp = 0x81, kArrowDown = 0x82, kBoxTicked = 0x86, kBoxEmpty = 0x87;
constexpr int kTick = 0x85, kRing = 0x88, kDash = 0x8A;

// Owns the FreeType handles, so the early returns of RenderFontImage release whatever was opened
// by then. The face goes first because FT_Done_FreeType also destroys the faces of its library.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

void Blend(Image& img, int x, int y, unsigned coverage) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height || coverage == 0) return;
  std::uint32_t& p = img.pixels[size_t(y) * size_t(img.width) + size_t(x)];
  // The higher coverage wins instead of the sum, so strokes that overlap or draw a pixel twice do
  // not grow denser where they meet.
  const unsigned a = std::max(p >> 24, std::min(coverage, 255u));
  p = (a << 24) | 0xFFFFFFu;
}

// A menu glyph inside the cell's shown rows, about a capital letter's size.
void DrawMenuGlyph(Image& img, int code, int cellX, int cellY, const FontTextureSpec& s) {
  // With the default spec the size is 14 * 5 / 7 = 10, which starts 3 pixels from the cell's left
  // edge and 2 + 2 = 4 from its top.
  const int size = std::max(6, s.rows * 5 / 7);
  const int x0 = cellX + (s.cellWidth - size) / 2, y0 = cellY + s.top + (s.rows - size) / 2;
  if (code == kBoxTicked || code == kBoxEmpty) {
    for (int i = 0; i < size; ++i)
      for (int t = 0; t < 2; ++t) {
        Blend(img, x0 + i, y0 + t, 255), Blend(img, x0 + i, y0 + size - 1 - t, 255);
        Blend(img, x0 + t, y0 + i, 255), Blend(img, x0 + size - 1 - t, y0 + i, 255);
      }
    if (code == kBoxTicked) {
      // A tick: down from the left to a third of the way, then up to the top right.
      const int inner = size - 6, bx = x0 + 3, by = y0 + 3;
      auto line = [&](int ax, int ay, int cx, int cy) {
        const int steps = std::max(std::abs(cx - ax), std::abs(cy - ay));
        for (int i = 0; i <= steps; ++i) {
          // At the smallest size, 6, the inner box has size 0 and both lines shrink to a point.
          // The lower bound of 1 then avoids a division by zero, and the point is still drawn.
          const int x = ax + (cx - ax) * i / std::max(steps, 1), y = ay + (cy - ay) * i / std::max(steps, 1);
          Blend(img, x, y, 255), Blend(img, x + 1, y, 255);
        }
      };
      line(bx, by + inner / 2, bx + inner / 3, by + inner);
      line(bx + inner / 3, by + inner, bx + inner, by);
    }
    return;
  }
  if (code == kTick || code == kRing || code == kDash) {
    const int c = size / 2;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        bool on = false;
        if (code == kTick) {
          // Down from the left to a third of the way, then up to the top right, two pixels thick.
          const int third = size / 3;
          // For size 10, c is 5 and third is 3: the stroke goes from row 5 at column 0 down to row
          // 8 at column 3, then climbs to row 0 at column 9.
          on = (x <= third && std::abs(y - (c + x)) <= 1) || (x >= third && std::abs(y - (c + third - (x - third) * (c + third) / std::max(size - 1 - third, 1))) <= 1);
        } else if (code == kRing) {
          const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
          // Compares squared distances, so no root is needed: for size 10 the ring covers
          // distances 3 to 5 from the centre.
          on = d2 <= c * c && d2 >= (c - 2) * (c - 2);
        } else {
          on = std::abs(y - c) <= 1 && x >= 1 && x < size - 1;
        }
        if (on) Blend(img, x0 + x, y0 + y, 255);
      }
    return;
  }
  // Filled triangles pointing up or down.
  for (int row = 0; row < size; ++row) {
    const int r = code == kArrowUp ? row : size - 1 - row;
    const int half = r / 2;
    // An even size has no middle column, so the right end gives up one pixel to keep the triangle
    // symmetrical: at size 10, r = 9 covers columns 1 to 8.
    for (int x = size / 2 - half; x <= size / 2 + half - (size % 2 == 0); ++x)
      Blend(img, x0 + x, y0 + row, 255);
  }
}

}  // namespace

const char* StandardFontFile() { return DROVANE_FONT_FILE; }

FontTextureSpec StandardFontSpec() { return FontTextureSpec{}; }

bool RenderFontImage(const FontTextureSpec& s, Image& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (s.cellsPerRow <= 0 || s.cellsPerColumn <= 0 || s.cellWidth <= 0 || s.cellHeight <= 0 ||
      s.cellsPerRow * s.cellWidth > s.textureSize || s.cellsPerColumn * s.cellHeight > s.textureSize ||
      s.top < 0 || s.rows <= 0 || s.top + s.rows > s.cellHeight)
    return fail("font grid does not fit the texture");
  Library ft;
  if (FT_Init_FreeType(&ft.lib) != 0) return fail("FreeType does not start");
  if (FT_New_Face(ft.lib, s.fontFile.c_str(), 0, &ft.face) != 0)
    return fail("cannot read font " + s.fontFile);
  FT_Face face = ft.face;
  // The largest size whose ascender and descender fit the shown rows.
  int size = s.pixelSize;
  if (size <= 0) {
    // Searching downwards makes the first fit the largest. Metrics are in 1/64 pixel and the
    // descender is negative, so the subtraction adds the two heights, and + 63 rounds up so that a
    // partly used row counts as a whole one. If nothing above 4 fits, 4 is taken without this
    // test.
    for (size = s.rows + 4; size > 4; --size) {
      if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) continue;
      const long extent = (face->size->metrics.ascender - face->size->metrics.descender + 63) / 64;
      if (extent <= s.rows) break;
    }
  }
  // Needed even after the search: a size given in the spec, or the fallback of 4, has not been set
  // on the face yet.
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0)
    return fail("font has no size " + std::to_string(size));
  const int ascender = int((face->size->metrics.ascender + 32) / 64);

  // Transparent pixels are white too, so filtering at the edge of a glyph blends in no dark
  // fringe.
  out = solid_image(s.textureSize, s.textureSize, 0x00FFFFFF);
  const int cells = s.cellsPerRow * s.cellsPerColumn;
  for (int n = 0; n < cells; ++n) {
    // With firstChar 32 and 256 cells, the codes wrap at cell 224, which holds code 0.
    const int code = (s.firstChar + n) % 256;
    const int cellX = (n % s.cellsPerRow) * s.cellWidth, cellY = (n / s.cellsPerRow) * s.cellHeight;
    if (code == kArrowUp || code == kArrowDown || code == kBoxTicked || code == kBoxEmpty || code == kTick ||
        code == kRing || code == kDash) {
      DrawMenuGlyph(out, code, cellX, cellY, s);
      continue;
    }
    const std::uint32_t unicode = Cp1252(code);
    if (unicode == 0 || unicode == ' ') continue;
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    // Index 0 is the font's missing-glyph picture. Such a character, or one that fails to load or
    // render, leaves its cell empty and does not fail the texture.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
      continue;
    const FT_GlyphSlot g = face->glyph;
    const double advance = double(g->advance.x) / 64.0;
    // An advance of 9 in a cell 16 wide puts the pen at 8 - 4.5 = 3.5, rounded to 4.
    const int penX = cellX + int(std::lround(s.cellWidth / 2.0 - advance / 2.0));
    const int baseline = cellY + s.top + ascender;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        // bitmap_top counts upwards from the baseline while image rows count downwards, hence the
        // subtraction.
        const int x = penX + g->bitmap_left + int(col), y = baseline - g->bitmap_top + int(row);
        // Ink stays inside its own cell's shown rows.
        if (x < cellX || x >= cellX + s.cellWidth || y < cellY + s.top || y >= cellY + s.top + s.rows)
          continue;
        Blend(out, x, y, bm.buffer[size_t(row) * size_t(std::abs(bm.pitch)) + col]);
      }
  }
  return true;
}

bool FontTextureFile(const FontTextureSpec& spec, std::vector<uint8_t>& out, std::string* error) {
  Image img;
  if (!RenderFontImage(spec, img, error)) return false;
  out = write_dds(img, Dxt::dxt5, 1);
  return true;
}

bool WriteFontTexture(const std::string& path, const FontTextureSpec& spec, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!FontTextureFile(spec, bytes, error)) return false;
  if (!write_file_atomic(path, bytes)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace writers
