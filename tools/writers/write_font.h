#pragma once
// Font textures for cFont: a free TrueType font rasterised into a grid of
// equal cells, one Windows-1252 character per cell, white with the coverage
// as alpha. The check boxes and scroll arrows of the menus are drawn in
// their cells by code.
#include <cstdint>
#include <string>
#include <vector>

#include "writers/write_image.h"

namespace writers {

// The face the build found for the demo's font (DejaVu Sans Condensed Bold,
// package fonts-dejavu-extra).
const char* StandardFontFile();

struct FontTextureSpec {
  std::string fontFile = StandardFontFile();
  int textureSize = 256;
  int cellsPerRow = 16, cellsPerColumn = 16;
  int cellWidth = 16, cellHeight = 16;
  int firstChar = 32;  // code of cell 0; the codes run on modulo 256
  // The rows of a cell the game shows: from `top`, `rows` high ("font_16_earth": 2 and 14).
  int top = 2;
  int rows = 14;
  int pixelSize = 0;  // 0: the largest size whose ascender and descender fit the rows
};

// The standard game font "font_16_earth".
FontTextureSpec StandardFontSpec();

// Cells hold the glyph with its advance centred on the cell. False with a
// reason when the font cannot be read or the grid does not fit the texture.
bool RenderFontImage(const FontTextureSpec& spec, Image& out, std::string* error = nullptr);

// The texture as a one-level DDS file (DXT5, so the coverage keeps its alpha).
bool FontTextureFile(const FontTextureSpec& spec, std::vector<uint8_t>& out, std::string* error = nullptr);

// Writes the DDS file through a temporary file renamed over `path`.
bool WriteFontTexture(const std::string& path, const FontTextureSpec& spec, std::string* error = nullptr);

}  // namespace writers
