/*
 * Paints the demo's pictures in code and hands them to DemoOutput as DDS or VIS textures. The
 * painters return 32-bit images with alpha in the top byte, then red, green and blue; AddTextures
 * calls them and passes each result to AddTexture, which encodes it and files it in
 * Data\Textures.lib or loose under Textures\. HudImage fills the cells laid out in headup_layout.h
 * and gets its lettering from FontImage through Label. Painting replaces pixels without blending,
 * so the later shape wins and the order of the drawing steps matters.
 */
#include "mkdemo/textures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "writers/write_dds.h"
#include "writers/write_font.h"
#include "writers/write_image.h"
#include "writers/write_vis.h"
#include "writers/write_vision.h"
#include "missions/headup_layout.h"

namespace mkdemo {
namespace {

using writers::Image;

// Value noise from an integer hash: the same picture on every run.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  // Unsigned arithmetic wraps by definition, so the overflow in these products is intended and
  // gives the same value on each platform.
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps the low 8 bits, giving 0 to 1 in steps of 1/255. Nothing is interpolated between
// neighbours; callers that want patches divide the coordinates first, so x / 8 holds one value for
// 8 pixels.
float Noise(int x, int y, std::uint32_t seed) { return float(Hash(std::uint32_t(x), std::uint32_t(y), seed) & 0xFF) / 255.0f; }

// Takes channels from 0 to 1 and clamps after rounding, so painters may add noise past 1 without
// spilling into the next channel: 1.01 gives 258, stored as 255.
std::uint32_t Rgb(float r, float g, float b, float a = 1.0f) {
  auto c = [](float v) { return std::uint32_t(std::clamp(int(std::lround(v * 255.0f)), 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

Image Blank(int size) { return writers::solid_image(size, size, 0); }
// No bounds check: the caller must keep x and y inside the image. FillRect and Label clip before
// they call it; Shape does not.
void Put(Image& img, int x, int y, std::uint32_t c) { img.pixels[size_t(y) * img.width + x] = c; }


// Which files a texture gets.
// kVisPicture: VIS type I, every level a compressed 16-bit picture.
enum Files { kDds = 1, kVis = 2, kVisPicture = 4 };

// files is a mask of the Files bits. kVis and kVisPicture both write name.VIS, so a texture should
// ask for one of them at most. code affects the DDS file alone, and levels counts the full-size
// picture as the first.
void AddTexture(DemoOutput& out, const std::string& folder, bool packed, const std::string& name, const Image& img,
                int levels, int files, writers::Dxt code = writers::Dxt::dxt1) {
  auto add = [&](const std::string& file, Bytes bytes) {
    if (packed)
      out.AddPacked("Data\\Textures.lib", folder + file, std::move(bytes));
    else
      out.AddLoose(folder + file, std::move(bytes));
  };
  if (files & kDds) add(name + ".DDS", writers::write_dds(img, code, levels));
  if (files & kVis) add(name + ".VIS", writers::write_vis_raw(img, 'B', levels, 3));
  if (files & kVisPicture) {
    std::vector<Bytes> pictures;
    Image level = img;
    // The level is halved after it has been encoded, so the first picture is the full image; 4
    // levels mean the original followed by three successive halvings.
    for (int i = 0; i < levels; ++i, level = writers::half_image(level)) pictures.push_back(writers::write_vision(level));
    add(name + ".VIS", writers::write_vis_levels('I', img.width, img.height, pictures));
  }
}

}  // namespace

namespace {

// Start coordinates are cut down and end coordinates rounded up, so partly covered pixels are
// filled whole: 14.5 to 17.5 fills columns 14 to 17. The end is exclusive and the result is
// clipped to the image, so an oversized box is harmless.
void FillRect(Image& img, float x0, float y0, float x1, float y1, std::uint32_t c) {
  for (int y = std::max(0, int(y0)); y < std::min(img.height, int(std::ceil(y1))); ++y)
    for (int x = std::max(0, int(x0)); x < std::min(img.width, int(std::ceil(x1))); ++x) Put(img, x, y, c);
}

// A shape inside a cell: inside(u, v) with u, v from 0 to 1 across the cell.
template <class Inside>
void Shape(Image& img, const hud::Cell& c, std::uint32_t colour, Inside inside) {
  // The test is made at pixel centres, so in a 16-pixel cell u runs from 0.03125 to 0.96875 and
  // symmetric shapes stay symmetric. Pixels that fail it keep their old colour, which lets several
  // shapes share one cell. The cell must lie wholly inside the image.
  for (int y = 0; y < int(c.h); ++y)
    for (int x = 0; x < int(c.w); ++x)
      if (inside((float(x) + 0.5f) / c.w, (float(y) + 0.5f) / c.h)) Put(img, int(c.x) + x, int(c.y) + y, colour);
}

// Seven-segment digits (and the segments of "G", "O") inside a box.
void Segments(Image& img, float x, float y, float w, float h, float t, unsigned mask, std::uint32_t c) {
  // The upper and lower side segments meet at this height, and the middle bar is centred on it
  // with half its thickness t on either side.
  const float m = y + h / 2;
  if (mask & 1) FillRect(img, x, y, x + w, y + t, c);                      // top
  if (mask & 2) FillRect(img, x + w - t, y, x + w, m, c);                  // upper right
  if (mask & 4) FillRect(img, x + w - t, m, x + w, y + h, c);              // lower right
  if (mask & 8) FillRect(img, x, y + h - t, x + w, y + h, c);              // bottom
  if (mask & 16) FillRect(img, x, m, x + t, y + h, c);                     // lower left
  if (mask & 32) FillRect(img, x, y, x + t, m, c);                         // upper left
  if (mask & 64) FillRect(img, x, m - t / 2, x + w, m + t / 2, c);         // middle
}
// Indexed by the digit, each entry is the sum of the segment bits tested in Segments. 6 is 2 + 4,
// the two right segments, for a 1; 91 is 64 + 16 + 8 + 2 + 1, leaving out lower right and upper
// left, for a 2.
constexpr unsigned kDigit[10] = {63, 6, 91, 79, 102, 109, 125, 7, 127, 111};

}  // namespace

// Words in the font's letters, white on clear, left-aligned from x with the
// cell's top at y: each letter trimmed to its inked columns, one pixel apart.
void Label(Image& img, const Image& font, int x, int y, const char* text) {
  const writers::FontTextureSpec spec = writers::StandardFontSpec();
  for (const char* p = text; *p != 0; ++p) {
    // The cast keeps characters above 127 from turning negative, and adding 256 before the
    // remainder wraps codes below firstChar round to the end of the table instead of giving a
    // negative cell.
    const int cell = (static_cast<unsigned char>(*p) - spec.firstChar + 256) % 256;
    const int cx = cell % spec.cellsPerRow * spec.cellWidth, cy = cell / spec.cellsPerRow * spec.cellHeight;
    // These start values describe an empty span. If no pixel of the cell has alpha, right stays
    // below left, which is how a blank is recognised further down.
    int left = spec.cellWidth, right = -1;
    for (int r = 0; r < spec.cellHeight; ++r)
      for (int c = 0; c < spec.cellWidth; ++c)
        if (font.pixels[std::size_t(cy + r) * font.width + cx + c] >> 24) left = std::min(left, c), right = std::max(right, c);
    if (right < left) {  // a blank
      // A blank has no inked columns to measure, so it advances by a fixed third of the cell
      // width.
      x += spec.cellWidth / 3;
      continue;
    }
    for (int r = 0; r < spec.rows; ++r)
      for (int c = left; c <= right; ++c) {
        const int tx = x + c - left, ty = y + r;
        // Letters may run over the edge of the image: the outside pixels are skipped here because
        // Put would write out of bounds.
        if (tx < 0 || ty < 0 || tx >= img.width || ty >= img.height) continue;
        const std::uint32_t a = font.pixels[std::size_t(cy + spec.top + r) * font.width + cx + c] >> 24;
        // Only the alpha comes from the font; the colour is forced to white, so soft letter edges
        // survive and can be tinted later. Clear pixels are skipped to leave the background alone.
        if (a) Put(img, tx, ty, a << 24 | 0xFFFFFFu);
      }
    // The inked width is right - left + 1, and one more makes the gap: columns 3 to 9 are 7 wide
    // and advance x by 8.
    x += right - left + 2;
  }
}

// Draws the whole HUD sheet on a clear 256 by 256 image. The two languages differ only in the four
// race labels; the cells are the same, so one layout serves both sheets.
Image HudImage(bool english) {
  Image img = writers::solid_image(256, 256, 0);
  const Image font = FontImage();
  static const char* const kEnglish[4] = {"Time", "Best", "Gates", "Lap"};
  static const char* const kGerman[4] = {"Zeit", "Rekord", "Tore", "Runde"};
  for (int i = 0; i < 4; ++i)
    Label(img, font, int(hud::kRaceLabels.x) + 2, int(hud::kRaceLabels.y + hud::kLabelRow * float(i)),
          english ? kEnglish[i] : kGerman[i]);
  const std::uint32_t white = 0xFFFFFFFFu;
  // The frame: a bright edge around a dark see-through middle (the HUD colour tints both).
  const hud::Cell f = hud::kFrame;
  // Three nested boxes, painted from the outside in because each replaces what lies under it. The
  // edge is opaque, the ring inside it has alpha 0xC0 and the middle 0x90.
  FillRect(img, f.x, f.y, f.x + f.w, f.y + f.h, 0xFFFFFFFFu);
  FillRect(img, f.x + 1, f.y + 1, f.x + f.w - 1, f.y + f.h - 1, 0xC0A0A0A0u);
  FillRect(img, f.x + hud::kFrameBorder, f.y + hud::kFrameBorder, f.x + f.w - hud::kFrameBorder,
           f.y + f.h - hud::kFrameBorder, 0x90303030u);
  FillRect(img, hud::kFill.x, hud::kFill.y, hud::kFill.x + hud::kFill.w, hud::kFill.y + hud::kFill.h, white);
  // Makes a test for a disc with its radius as a fraction of the cell. r is captured by value
  // because the inner function outlives the call that made it.
  auto disc = [](float r) { return [r](float u, float v) { return std::hypot(u - 0.5f, v - 0.5f) < r; }; };
  Shape(img, hud::kLamp, white, disc(0.45f));
  Shape(img, hud::kBlip, white, disc(0.4f));
  // A dot inside a ring, with a clear gap between 0.15 and 0.3, so this blip differs from the
  // plain disc in shape and not just in place.
  Shape(img, hud::kBlipBelow, white, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    return r < 0.15f || (r > 0.3f && r < 0.45f);
  });
  // North marker and the player's arrow point up; so does the height arrow.
  auto up = [](float u, float v) { return std::abs(u - 0.5f) < v * 0.5f; };
  // The triangle's half width is v / 2: a point at the top, u from 0.25 to 0.75 halfway down and
  // the full cell at the bottom.
  Shape(img, hud::kNorth, white, up);
  // The same triangle with a notch cut from its base. The notch starts at v = 0.7 and reaches a
  // half width of 0.36 at the bottom, leaving a tail on each side.
  Shape(img, hud::kPlayerArrow, white,
        [up](float u, float v) { return up(u, v) && !(v > 0.7f && std::abs(u - 0.5f) < (v - 0.7f) * 1.2f); });
  Shape(img, hud::kCircle, white, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    return r > 0.42f && r < 0.49f;
  });
  // Above v = 0.45 the head widens to nearly the full cell, 0.45 * 1.1 = 0.495 on each side; below
  // it a shaft of half width 0.18 remains.
  Shape(img, hud::kHeightArrow, white,
        [](float u, float v) { return v < 0.45f ? std::abs(u - 0.5f) < v * 1.1f : std::abs(u - 0.5f) < 0.18f; });
  // The triangle turned on its side: the point is at the left edge and the wide end at the right.
  Shape(img, hud::kAltitudeMarker, white, [](float u, float v) { return std::abs(v - 0.5f) < u * 0.5f; });
  Shape(img, hud::kItem, 0xFFE0A040u, [](float u, float v) { return u > 0.08f && u < 0.92f && v > 0.08f && v < 0.92f; });
  // The bar brightens to the right; the gauge is a row of blocks.
  for (int x = 0; x < int(hud::kBar.w); ++x) {
    // Dividing by the width less one makes the last column reach full white; the first starts at
    // 0.55.
    const float t = 0.55f + 0.45f * float(x) / (hud::kBar.w - 1);
    FillRect(img, hud::kBar.x + float(x), hud::kBar.y + 1, hud::kBar.x + float(x) + 1, hud::kBar.y + hud::kBar.h - 1,
             Rgb(t, t, t));
  }
  for (int x = 0; x < int(hud::kGauge.w); ++x) {
    // Of each 8 columns 6 are drawn and 2 stay clear, which makes the blocks. The brightness still
    // follows x, so it rises across the gaps.
    if (x % 8 >= 6) continue;
    const float t = 0.6f + 0.4f * float(x) / (hud::kGauge.w - 1);
    FillRect(img, hud::kGauge.x + float(x), hud::kGauge.y + 2, hud::kGauge.x + float(x) + 1,
             hud::kGauge.y + hud::kGauge.h - 2, Rgb(t, t, t));
  }
  // The cop alarm: a blue light over a red one; its arresting look: both red; the anticop shield.
  auto siren = [&](const hud::Cell& c, std::uint32_t top, std::uint32_t bottom) {
    // The vertical factor flattens the disc to about v 0.03 to 0.57, so it ends above the lower
    // light, which starts at 0.62, and neither paints over the other.
    Shape(img, c, top, [](float u, float v) { return std::hypot(u - 0.5f, (v - 0.3f) * 1.46f) < 0.4f; });
    Shape(img, c, bottom, [](float u, float v) { return v > 0.62f && v < 0.92f && std::abs(u - 0.5f) < 0.42f; });
  };
  siren(hud::kCopAlarm, 0xFF3060FFu, 0xFFE02020u);
  siren(hud::kCopArrest, 0xFFE02020u, 0xFFE02020u);
  // Full width down to v = 0.55, then narrowing in a straight line to a point at 0.92; 0.37 is the
  // distance between the two. At v = 0.735 the half width is down to 0.21.
  Shape(img, hud::kAnticop, 0xFF30D050u, [](float u, float v) {
    return v > 0.08f && v < 0.92f && std::abs(u - 0.5f) < 0.42f * (v < 0.55f ? 1.0f : (0.92f - v) / 0.37f);
  });
  // Place badges 1 to 7, the first in gold.
  for (int i = 0; i < hud::kPlaceCells; ++i) {
    const hud::Cell c = hud::Nth(hud::kPlace, i);
    FillRect(img, c.x + 1, c.y + 1, c.x + c.w - 1, c.y + c.h - 1, i == 0 ? 0xFFD0A020u : 0xFF505860u);
    // Cell i shows the digit i + 1, so kPlaceCells must not exceed 9 or the index leaves kDigit.
    Segments(img, c.x + 10, c.y + 3, 8, 14, 2, kDigit[i + 1], white);
  }
  // The countdown: 3, 2, 1 and a chequered start flag.
  for (int i = 0; i < 3; ++i) {
    const hud::Cell c = hud::Nth(hud::kCountdown, i);
    // The cells run in counting order: cell 0 holds 3, cell 1 holds 2 and cell 2 holds 1. The flag
    // follows in cell 3.
    Segments(img, c.x + 16, c.y + 6, 32, 52, 8, kDigit[3 - i], white);
  }
  const hud::Cell go = hud::Nth(hud::kCountdown, 3);
  // The flag covers 48 pixels each way, leaving a margin of 8, in four by four squares of 12
  // pixels with a dark one at the top left. Put does not clip, so the cell must be at least 56
  // pixels wide and high.
  for (int y = 8; y < 56; ++y)
    for (int x = 8; x < 56; ++x) Put(img, int(go.x) + x, int(go.y) + y, ((x - 8) / 12 + (y - 8) / 12) % 2 ? white : 0xFF202020u);
  return img;
}

// A radio portrait: head and shoulders with a headset on a coloured ground.
Image RadioHeadImage(std::uint32_t ground, std::uint32_t jacket) {
  const int size = 64;
  Image img = writers::solid_image(size, size, ground);
  // Tells whether a point lies in the ellipse around (cx, cy) with half axes rx and ry, all in
  // pixels.
  auto inside = [](float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      std::uint32_t c = img.pixels[std::size_t(y) * size + x];
      // From here each test may replace the colour chosen before it, so the order is back to
      // front: shoulders, face, hair, eyes, mouth, headset. The shoulders' centre lies below the
      // picture, so just the top of that ellipse shows, from about row 48.
      if (inside(fx, fy, 32, 66, 26, 18)) c = jacket;
      if (inside(fx, fy, 32, 30, 13, 16)) c = 0xFFC89878;
      // The cut at row 21 turns the ellipse into a cap of hair; without it the hair would hang
      // down to row 27 over the forehead.
      if (inside(fx, fy, 32, 19, 14, 8) && fy < 21) c = 0xFF201810;
      if (inside(fx, fy, 26.5f, 30, 2, 2) || inside(fx, fy, 37.5f, 30, 2, 2)) c = 0xFF202020;
      if (fy > 38 && fy < 40 && fx > 27 && fx < 37) c = 0xFF703838;
      // The headset: a band over the hair, a cup at the ear and its microphone.
      const float band = std::hypot(fx - 32, fy - 30);
      // The upper half of a ring around the middle of the face. It ends at row 30, where the ear
      // cup at the left takes over.
      if (band > 15 && band < 17.5f && fy < 30) c = 0xFF303030;
      if (inside(fx, fy, 17, 31, 3, 5)) c = 0xFF303030;
      // The microphone arm starts below the ear cup and stops at column 27, where the mouth
      // begins.
      if (fy > 40 && fy < 42 && fx > 17 && fx < 27) c = 0xFF303030;
      img.pixels[std::size_t(y) * size + x] = c;
    }
  return img;
}

Image BrickImage(int size) {
  Image img = Blank(size);
  // At size 128 a row is 16 pixels high and a brick 32 wide, so 8 rows of 4 bricks. A size below 8
  // would make the row height zero and the divisions below fail.
  const int rowH = size / 8, brickW = size / 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Odd rows are shifted by half a brick, 16 pixels at size 128, so the upright joints do not
      // line up.
      const int row = y / rowH, shifted = x + (row % 2) * brickW / 2;
      const bool mortar = y % rowH < 2 || shifted % brickW < 2;
      // n varies from pixel to pixel, while tone is looked up by brick and row, so a whole brick
      // shares one shade of red.
      const float n = Noise(x, y, 1) * 0.15f, tone = Noise(shifted / brickW, row, 2) * 0.2f;
      Put(img, x, y, mortar ? Rgb(0.62f + n, 0.60f + n, 0.56f + n) : Rgb(0.55f + tone + n, 0.22f + n, 0.16f + n));
    }
  return img;
}

Image AsphaltImage(int size, bool markings) {
  Image img = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float n = 0.20f + Noise(x, y, 3) * 0.10f;
      std::uint32_t c = Rgb(n, n, n + 0.01f);
      if (markings) {
        // At size 128 the centre line covers columns 62 to 66, painted for 32 rows and broken for
        // 32. The picture holds whole periods, so the dashes continue evenly when it repeats along
        // the road.
        const bool centre = std::abs(x - size / 2) < size / 64 + 1 && (y % (size / 2)) < size / 4;
        // The two edge lines mirror each other: at size 128 they are columns 8 to 10 and 117 to
        // 119.
        const bool edge = (x >= size / 16 && x < size / 16 + size / 48 + 1) ||
                          (x < size - size / 16 && x >= size - size / 16 - size / 48 - 1);
        if (centre) c = Rgb(0.92f, 0.92f, 0.88f);
        if (edge) c = Rgb(0.90f, 0.78f, 0.25f);
      }
      Put(img, x, y, c);
    }
  return img;
}

Image GlassImage(int size) {
  Image img = Blank(size);
  const int cell = size / 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The frame runs along the top and left of each cell only, so when the texture repeats, the
      // next copy closes the last pane.
      const bool frame = x % cell < 3 || y % cell < 3;
      const float sheen = float(x + y) / float(2 * size) * 0.25f;
      // The panes have alpha 0.70 and the frame is opaque. This needs a format with graded alpha,
      // so the texture is stored as DXT5.
      Put(img, x, y, frame ? Rgb(0.35f, 0.38f, 0.42f) : Rgb(0.30f + sheen, 0.50f + sheen, 0.65f + sheen, 0.70f));
    }
  return img;
}

Image GrassImage(int size) {
  Image img = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // n is fine grain per pixel; m is constant over blocks of 8 by 8 and feeds the green channel
      // alone, giving lighter and darker patches.
      const float n = Noise(x, y, 4), m = Noise(x / 8, y / 8, 5);
      Put(img, x, y, Rgb(0.20f + 0.10f * n, 0.40f + 0.15f * n + 0.10f * m, 0.15f + 0.05f * n));
    }
  return img;
}

Image SkyImage(int size) {
  Image img = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Texture v runs down the sky box sides: deep blue on top, pale at the horizon.
      const float t = float(y) / float(size - 1), cloud = Noise(x / 16, y / 16, 6) * 0.06f;
      // The colour goes from (0.25, 0.45, 0.85) in the top row to (0.75, 0.85, 0.95) in the bottom
      // one. The cloud noise can lift blue to 1.01 there, which Rgb clamps.
      Put(img, x, y, Rgb(0.25f + 0.50f * t + cloud, 0.45f + 0.40f * t + cloud, 0.85f + 0.10f * t + cloud));
    }
  return img;
}

// cells is the number of squares along one side and must not exceed size, or the square size
// becomes zero. Colour a takes the top left square; 64 pixels with 8 cells give squares of 8.
Image CheckerImage(int size, int cells, std::uint32_t a, std::uint32_t b) {
  Image img = Blank(size);
  const int cell = size / cells;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put(img, x, y, ((x / cell) + (y / cell)) % 2 ? b : a);
  return img;
}

Image SpotImage(int size, std::uint32_t rgb, float hardness, int rays) {
  Image img = Blank(size);
  // The centre falls between pixels for an even size, 31.5 at 64, so the spot is symmetric.
  // Distances are scaled so that r is 1 at the middle of each side.
  const float c = float(size - 1) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) - c) / c, dy = (float(y) - c) / c, r = std::sqrt(dx * dx + dy * dy);
      // The corners have r above 1, and max keeps them at 0 instead of raising a negative number
      // to a power. A larger hardness narrows the spot: halfway out, 1 gives alpha 0.5 and 3 gives
      // 0.125.
      float a = std::pow(std::max(0.0f, 1.0f - r), hardness);
      if (rays > 0) {
        // Halving the angle's factor and taking the absolute value gives exactly rays peaks per
        // turn, for odd counts too, with one pointing right. The power of 24 makes them thin.
        const float ray = std::pow(std::abs(std::cos(std::atan2(dy, dx) * float(rays) / 2)), 24.0f);
        a = std::min(1.0f, a + ray * std::max(0.0f, 1.0f - r) * 0.6f);
      }
      // The colour is written even where alpha is 0, so filtering at the rim fades the spot out
      // without mixing in black.
      img.pixels[size_t(y) * size + x] = (std::uint32_t(std::lround(a * 255.0f)) << 24) | (rgb & 0xFFFFFF);
    }
  return img;
}

Image TitleImage(int size) {
  // A night sky over a glowing horizon and a road running into it.
  Image img = Blank(size);
  const float horizon = 0.55f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float fx = float(x) / float(size - 1), fy = float(y) / float(size - 1);
      float r, g, b;
      if (fy < horizon) {
        // The sixth power keeps the glow near the horizon: halfway up it is below 0.02, at the
        // horizon almost 1. Channels here run from 0 to 255, not from 0 to 1 as in Rgb.
        const float h = fy / horizon, glow = std::pow(h, 6.0f);
        r = 10 + 40 * h + 200 * glow, g = 12 + 30 * h + 90 * glow, b = 40 + 60 * h;
      } else {
        // Depth on the ground: 0 at the horizon and 1 in the bottom row, where the road's half
        // width of 0.54 fills the picture.
        const float d = (fy - horizon) / (1 - horizon);
        // The road's edges meet at the horizon's middle; its stripes come closer with distance.
        const float half = 0.04f + 0.5f * d, off = std::abs(fx - 0.5f);
        const bool road = off < half, edge = road && off > half * 0.92f;
        // Stripe k begins at d = (k / 14) squared, so the first ones are at 0, 0.005 and 0.02 and
        // the last at 0.86. The square root is what packs them together towards the horizon.
        const bool stripe = off < half * 0.03f && std::fmod(std::sqrt(d) * 14.0f, 1.0f) < 0.5f;
        r = g = b = road ? 40 + 30 * d : 18 + 20 * d;
        if (!road) g += 10 * d;
        if (edge || stripe) r = 230, g = 200, b = 60;
      }
      auto c = [](float v) { return std::uint32_t(std::lround(std::clamp(v, 0.0f, 255.0f))); };
      img.pixels[size_t(y) * size + x] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
    }
  return img;
}

Image FontImage() {
  // The game's standard font, rasterised from the system's free font.
  Image img;
  std::string error;
  // A failure ends the program with status 1, so callers get a usable image and have nothing to
  // check. Each call rasterises the font again.
  if (!writers::RenderFontImage(writers::StandardFontSpec(), img, &error)) {
    std::fprintf(stderr, "mkdemo: font_16_earth: %s\n", error.c_str());
    std::exit(1);
  }
  return img;
}

void AddTextures(DemoOutput& out, const std::vector<CityLayout>& cities) {
  using writers::Dxt;
  // These prefixes must agree with the packed flag in the calls below: city paths go into the
  // library with true, loose ones to disk with false.
  const std::string city = "Data\\Textures\\", loose = "Textures\\";
  // The city: DDS for the compressed path; brick also as VIS (the FastLoad
  // substitute "Brick.VIS"); grass only as a VIS picture (the video codec's
  // format), so every reader is used.
  AddTexture(out, city, true, "brick", BrickImage(128), 4, kDds | kVis);
  AddTexture(out, city, true, "asphalt", AsphaltImage(128, false), 4, kDds);
  AddTexture(out, city, true, "asphalt_marking", AsphaltImage(128, true), 4, kDds);
  AddTexture(out, city, true, "glass", GlassImage(128), 4, kDds, Dxt::dxt5);
  AddTexture(out, city, true, "grass", GrassImage(128), 4, kVisPicture);
  AddTexture(out, city, true, "roof", CheckerImage(64, 2, 0xFF8A8A86, 0xFF7C7C78), 3, kDds);
  AddTexture(out, city, true, "sky", SkyImage(128), 4, kDds);
  AddTexture(out, city, true, "skytop", writers::solid_image(32, 32, 0xFF4070D8), 2, kDds);
  // The sign board's two pictures (its material alternates them) and the turning sign's face.
  AddTexture(out, city, true, "sign", CheckerImage(64, 4, 0xFFF0C020, 0xFF202020), 3, kDds);
  AddTexture(out, city, true, "sign2", CheckerImage(64, 2, 0xFF2080E0, 0xFFF0F0F0), 3, kDds);
  AddTexture(out, city, true, "rotsign", CheckerImage(64, 2, 0xFFE03020, 0xFFF0F0F0), 3, kDds);
  AddTexture(out, city, true, "crate", CheckerImage(64, 8, 0xFF9A6A3A, 0xFF84582E), 3, kDds);
  // The second colour has alpha 0, so every other square is a hole in the fence.
  AddTexture(out, city, true, "fence", CheckerImage(64, 8, 0xFF909090, 0x00000000), 3, kDds, Dxt::dxt5);
  AddTexture(out, city, true, "metal", CheckerImage(32, 2, 0xFF6E7276, 0xFF62666A), 2, kDds);
  AddTexture(out, city, true, "warn", writers::solid_image(32, 32, 0xFFE03020), 2, kDds);
  AddTexture(out, city, true, "arrow", writers::solid_image(32, 32, 0xFFFFFFFF), 2, kDds);
  AddTexture(out, city, true, "people", CheckerImage(32, 2, 0xFF3050A0, 0xFFC08060), 2, kDds);
  // Loose: the debugging checker, uncompressed.
  AddTexture(out, loose, false, "checker", CheckerImage(128, 8, 0xFFFF00FF, 0xFFFFFFFF), 4, kVis);

  // Sprites, HUD and font, with alpha (DXT5), loose.
  for (int i = 1; i <= 4; ++i)
    AddTexture(out, loose, false, "smoke00" + std::to_string(i), SpotImage(64, 0xE0E0E0, 1.5f + 0.5f * i, 0), 3,
               kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "expl001", SpotImage(64, 0xFFA030, 1.0f, 0), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "expl002", SpotImage(64, 0xFF6010, 1.5f, 6), 3, kDds, Dxt::dxt5);
  // Odd numbers are plain spots; even ones get 4 + i rays, so 6, 8, 10 and 12. The hardness rises
  // from 2.25 to 4, making each flare tighter than the one before.
  for (int i = 1; i <= 8; ++i)
    AddTexture(out, loose, false, "flare00" + std::to_string(i), SpotImage(64, 0xFFFFFF, 2.0f + 0.25f * i, i % 2 ? 0 : 4 + i),
               3, kDds, Dxt::dxt5);
  for (int i = 1; i <= 3; ++i)
    AddTexture(out, loose, false, "fxglow00" + std::to_string(i), SpotImage(64, 0xFFF0C0, 1.0f * i, 0), 3, kDds,
               Dxt::dxt5);
  AddTexture(out, loose, false, "blitz1t", SpotImage(64, 0xA0C0FF, 3.0f, 2), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "blitz3t", SpotImage(64, 0xC0D0FF, 3.0f, 3), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "kondens", SpotImage(64, 0xFFFFFF, 1.0f, 0), 3, kDds, Dxt::dxt5);
  // Both ends are white and just the alpha falls to 0, so the segment fades without darkening.
  AddTexture(out, loose, false, "tsegment", writers::gradient_image(64, 64, 0xFFFFFFFF, 0x00FFFFFF), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "boxeffect", CheckerImage(64, 2, 0x80FFFFFF, 0x40FFFFFF), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "Regen", CheckerImage(64, 16, 0x60C0C8FF, 0x00000000), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "mouseptr", SpotImage(32, 0xFFFFFF, 4.0f, 0), 2, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "font_16_earth", FontImage(), 1, kDds, Dxt::dxt5);
  // The attract loop's title picture.
  AddTexture(out, loose, false, "titlescreen", TitleImage(512), 1, kDds);
  // The benchmark overlay's processor, publisher and maker logos.
  AddTexture(out, loose, false, "x9logo", SpotImage(64, 0x40A0FF, 1.0f, 5), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "TalmiraLogo", SpotImage(64, 0xFFC040, 1.0f, 3), 3, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "ReeflineLogo", SpotImage(64, 0x40E080, 1.0f, 4), 3, kDds, Dxt::dxt5);
  // The radio messages' portraits: the mission's description, its win and its loss (the
  // texts name them without their "k").
  AddTexture(out, loose, false, "khead_desc", RadioHeadImage(0xFF284868, 0xFF3060A0), 1, kDds);
  AddTexture(out, loose, false, "khead_won", RadioHeadImage(0xFF285830, 0xFF30A050), 1, kDds);
  AddTexture(out, loose, false, "khead_lost", RadioHeadImage(0xFF602828, 0xFFA03030), 1, kDds);
  AddTexture(out, loose, false, "Nheadup", HudImage(false), 1, kDds, Dxt::dxt5);
  AddTexture(out, loose, false, "Nheadup_engl", HudImage(true), 1, kDds, Dxt::dxt5);
  // The file name is the city's name with "map" added, so two cities with the same name would
  // claim the same path.
  for (const CityLayout& c : cities) AddTexture(out, loose, false, c.name + "map", CityMapImage(c, 256), 1, kDds);
}

}  // namespace mkdemo
