/*
 * Draws the menu's pictures pixel by pixel, builds its small scenes from boxes and a torus, and
 * adds both to the output. The helpers paint through Put, which clips, with colours from Argb,
 * which clamps. AddMenuData runs it all, and at its end copies map textures and a race script that
 * were collected earlier, so the order of calls in the program matters to it.
 */
#include "mkdemo/menu_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "mkdemo/cars.h"
#include "mkdemo/scene_mesh.h"
#include "mkdemo/text_sources.h"
#include "vehicles/car_settings.h"
#include "writers/write_dds.h"

namespace mkdemo {
namespace {

using writers::Image;

constexpr float kPi = 3.14159265f;

// Clamping keeps an overshoot inside its own channel: mmGold's red reaches 248 + 12 = 260 and
// becomes 255 instead of spilling into alpha.
std::uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Drops points outside the image, so callers may draw across its edges. It replaces the pixel,
// alpha included, and does not blend.
void Put(Image& img, int x, int y, std::uint32_t c) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.pixels[size_t(y) * size_t(img.width) + size_t(x)] = c;
}

void FillRect(Image& img, int x0, int y0, int w, int h, std::uint32_t c) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) Put(img, x, y, c);
}

// Block capitals of a 5 x 7 grid, enough for the game's name and the edition marks.
const char* Glyph(char c) {
  // The seven rows of five follow each other without separators, and Letters reads row r, column c
  // at r * 5 + c, so each string needs exactly 35 characters. A character without a case comes out
  // as a blank of the same width.
  switch (c) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'D': return "#### #   ##   ##   ##   ##   #### ";
    case 'E': return "######    #    #### #    #    #####";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    case 'X': return "#   ##   # # #   #   # # #   ##   #";
    case '9': return " ### #   ##   # ####    #    # ### ";
    default: return "                                   ";
  }
}

// A letter advances by six cells, five for the glyph and one for the gap, so text takes size * 6 *
// cell pixels including a gap after the last letter.
void Letters(Image& img, const std::string& text, int x0, int y0, int cell, std::uint32_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char* g = Glyph(text[i]);
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (g[r * 5 + c] == '#') FillRect(img, x0 + int(i) * cell * 6 + c * cell, y0 + r * cell, cell, cell, colour);
  }
}

// A band of brushed dark metal that ends in a bright rim; beyond the rim it is
// clear, so that what the pages print near the screen's edges shows.
void Band(Image& img, int y0, int h, bool rimAtBottom) {
  // A height of 158 gives 94 rows of metal, 3 of rim and 6 of glow, whose alpha falls from 90 to
  // 15 in steps of 15; the remaining rows are written as clear.
  const int solid = h * 3 / 5;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < img.width; ++x) {
      const int d = rimAtBottom ? y : h - 1 - y;  // rows from the band's outer edge
      // The remainder runs from 0 to 22, so the streak adds 0 to 3 to each colour channel.
      const int streak = int((x * 7 + y * 3) % 23) / 6;
      const float t = float(d) / float(solid);
      std::uint32_t c = 0;
      if (d < solid) c = Argb(235, 22 + streak + int(24 * t), 30 + streak + int(34 * t), 52 + streak + int(60 * t));
      else if (d < solid + 3) c = Argb(255, 110, 190, 240);
      else if (d < solid + 9) c = Argb(90 - 15 * (d - solid - 3), 90, 170, 230);
      Put(img, x, y0 + y, c);
    }
}

// A nine-part frame piece of 64 x 48: 12-pixel borders, a 40 x 24 middle.
void FramePiece(Image& img, int x0, int y0, std::uint32_t rim, std::uint32_t fill) {
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // d is the distance to the nearest edge: two clear pixels, two of solid rim, two of rim at
      // half alpha, then the fill. The pattern ends after six pixels, well within the 12-pixel
      // border.
      const int dx = std::min(x, 63 - x), dy = std::min(y, 47 - y), d = std::min(dx, dy);
      std::uint32_t c = fill;
      if (d < 2) c = 0;
      else if (d < 4) c = rim;
      else if (d < 6) c = (rim & 0x00FFFFFFu) | 0x80000000u;
      Put(img, x0 + x, y0 + y, c);
    }
}

Image Solid(int size, std::uint32_t c) { return writers::solid_image(size, size, c); }

// DXT5 is the default because it stores graded alpha. The fully opaque pictures pass dxt1, which
// takes half the space.
void AddPicture(DemoOutput& out, const std::string& name, const Image& img, writers::Dxt code = writers::Dxt::dxt5) {
  out.AddLoose("Textures\\" + name + ".DDS", writers::write_dds(img, code, 1));
}

Image PatternSwirl() {
  Image img = Solid(256, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float u = float(x) / 256 * 2 * kPi, v = float(y) / 256 * 2 * kPi;
      // u and v enter with whole multiples only, so the pattern continues across the picture's
      // edges without a seam. s stays between 0 and 1.
      const float s = 0.5f + 0.25f * std::sin(u * 2 + std::sin(v * 3)) + 0.25f * std::sin(v * 2 + std::cos(u));
      Put(img, x, y, Argb(255, int(20 + 40 * s), int(40 + 80 * s), int(90 + 140 * s)));
    }
  return img;
}

Image PatternLines() {
  Image img = Solid(256, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) Put(img, x, y, (y % 8) < 2 ? Argb(90, 120, 200, 255) : Argb(0, 0, 0, 0));
  return img;
}

Image PatternDots() {
  Image img = Solid(256, 0);
  for (int y = 0; y < 256; y += 32)
    for (int x = 0; x < 256; x += 32) {
      // Every second row is shifted by half the spacing. A dot at x = 0 reaches to -2, which the
      // wrap below moves to column 254, so the picture repeats cleanly sideways.
      const int ox = x + ((y / 32) % 2) * 16;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (dx * dx + dy * dy <= 4) Put(img, (ox + dx + 256) % 256, y + dy + 4, Argb(200, 200, 230, 255));
    }
  return img;
}

Image Picture(int size, int r, int g, int b, const std::string& mark) {
  Image img = Solid(size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float t = float(y) / float(size);
      // Eight squares a side; size has to be at least 8, or size / 8 is zero and the division
      // fails.
      const int checker = ((x / (size / 8)) + (y / (size / 8))) % 2 ? 12 : 0;
      Put(img, x, y, Argb(255, int(r * (0.5f + 0.5f * t)) + checker, int(g * (0.5f + 0.5f * t)) + checker,
                          int(b * (0.5f + 0.5f * t)) + checker));
    }
  // The minimum of 2 keeps letters legible on small pictures. At size 256 a cell is 4, so
  // "DROVANE" is 7 * 4 * 6 = 168 wide and starts at x = 44.
  const int cell = std::max(2, size / 64);
  const int width = int(mark.size()) * cell * 6;
  Letters(img, mark, (size - width) / 2, size / 2 - cell * 4, cell, Argb(255, 250, 250, 250));
  return img;
}

// A torus around the z axis, both windings so that it shows from every side while it turns.
Mesh TorusMesh(float major, float minor, int around, int tube) {
  Mesh m;
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tube; ++j) {
      auto at = [&](int a, int b) {
        // The remainder makes the last ring land exactly on the first, leaving no crack. The
        // texture coordinates below use a and b unreduced, so they run on to the end instead of
        // jumping back to 0 in the last segment.
        const float u = 2 * kPi * float(a % around) / float(around), v = 2 * kPi * float(b % tube) / float(tube);
        const float r = major + minor * std::cos(v);
        writers::Scene3diVertex p;
        p.x = r * std::cos(u), p.y = r * std::sin(u), p.z = minor * std::sin(v);
        p.u = float(a) / float(around) * 8, p.v = float(b) / float(tube);
        const int shade = 150 + int(100 * (0.5f + 0.5f * std::cos(v)));
        p.diffuse = Argb(255, shade, shade, 255);
        return p;
      };
      // Taken before the four vertices are added, since the indices count from it. They have 16
      // bits, which limits around * tube to 16384; the menu's torus uses 36 * 10.
      const auto first = std::uint16_t(m.vertices.size());
      m.vertices.push_back(at(i, j));
      m.vertices.push_back(at(i + 1, j));
      m.vertices.push_back(at(i + 1, j + 1));
      m.vertices.push_back(at(i, j + 1));
      for (std::uint16_t k : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) m.indices.push_back(std::uint16_t(first + k));
    }
  return m;
}

}  // namespace

writers::Scene3di BuildMenuScene() {
  writers::Scene3di s;
  const int metal = AddMaterial(s, "menu_torus_mat", "mmTorus");
  const int gold = AddMaterial(s, "menu_gold_mat", "mmGold");
  // The torus faces the menu camera, which stands at z = -100000 looking along +z.
  const Vec3 torusAt{0, 0, 20000};
  AddObject(s, "BigTorus1", AddLeaf(s, TorusMesh(42000, 5000, 36, 10), metal, "", &torusAt));
  // Trophy and platform stand where the pages put them in front of the game camera.
  Mesh cup;
  // Foot, stem and bowl: each box starts at the height where the one below ends, -1400 and then
  // 200.
  cup.Box({-1200, -2000, -1200}, {1200, -1400, 1200}, 1000, true, true);
  cup.Box({-300, -1400, -300}, {300, 200, 300}, 1000, true, true);
  cup.Box({-1500, 200, -1500}, {1500, 2600, 1500}, 1000, true, true);
  const Vec3 trophyAt{-8600, 0, 0};
  AddObject(s, "Pokal", AddLeaf(s, cup, gold, "", &trophyAt));
  Mesh platform;
  platform.Box({-4000, -300, -4000}, {4000, 300, 4000}, 2000, true, true);
  const Vec3 platformAt{0, -2500, 12000};
  AddObject(s, "CarPlatform", AddLeaf(s, platform, metal, "", &platformAt));
  return s;
}

// The shape is the same for every extra; the name changes only the object, which carries the "_nf"
// ending that the file name lacks.
writers::Scene3di BuildExtraScene(const std::string& name) {
  writers::Scene3di s;
  const int gold = AddMaterial(s, "extra_mat", "mmGold");
  Mesh m;
  m.Box({-600, -400, -900}, {600, 400, 900}, 1000, true, true);
  m.Box({-300, 400, -300}, {300, 800, 300}, 1000, true, false);
  const Vec3 at{0, 0, 0};
  AddObject(s, name + "_nf", AddLeaf(s, m, gold, "", &at));
  return s;
}

// The pieces sit at fixed pixel positions in one 512 x 512 picture, and the rest stays clear.
// Moving a piece means changing whatever reads it at its old place.
Image MenuElementsImage() {
  Image img = Solid(512, 0);
  // Portraits: 128-pixel tiles of the top half, a head and shoulders each.
  const std::uint32_t tints[8] = {Argb(255, 200, 80, 60),  Argb(255, 60, 140, 220), Argb(255, 80, 190, 90),
                                  Argb(255, 220, 190, 60), Argb(255, 170, 90, 200), Argb(255, 90, 200, 200),
                                  Argb(255, 200, 120, 160), Argb(255, 150, 150, 150)};
  for (int tile = 0; tile < 8; ++tile) {
    // Four tiles a row: tile 5 starts at (128, 128).
    const int tx = (tile % 4) * 128, ty = (tile / 4) * 128;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const float hx = float(x - 64), hy = float(y - 50), sx = float(x - 64), sy = float(y - 140);
        std::uint32_t c = Argb(255, 24, 30, 48);
        // Later tests paint over earlier ones. The shoulders are an ellipse centred below the
        // tile, with its top at y = 140 - 60 = 80, just where the head's circle ends at 50 + 30.
        if (sx * sx / 2.2f + sy * sy < 3600) c = tints[tile];
        if (hx * hx + hy * hy < 900) c = Argb(255, 230, 190, 160);
        Put(img, tx + x, ty + y, c);
      }
  }
  FramePiece(img, 0, 336, Argb(255, 120, 200, 255), Argb(170, 10, 24, 48));
  FramePiece(img, 0, 384, Argb(255, 255, 170, 60), Argb(170, 48, 24, 8));
  FramePiece(img, 75, 412, Argb(255, 240, 240, 240), Argb(40, 255, 255, 255));
  // Bars: cap, segment, cap across, and the same upright beside them.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 48; ++x) {
      const int a = (x < 4 || x >= 44) ? 180 : 255;
      Put(img, 160 + x, 336 + y, Argb(a, 90 + 30 * y, 190 + 10 * y, 255));
      Put(img, 216 + y, 336 + x, Argb(a, 90 + 30 * y, 190 + 10 * y, 255));
    }
  // The focus frame's dot and its line block.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Distance from the centre, 1 at 32 pixels. Alpha is the square of 1 - d, about a quarter at
      // 16 pixels; without the max the square would grow again in the corners, where d exceeds 1.
      const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32))) / 32;
      Put(img, 384 + x, 448 + y, Argb(int(255 * std::max(0.0f, 1 - d) * std::max(0.0f, 1 - d)), 255, 255, 255));
    }
  FillRect(img, 448, 448, 64, 64, Argb(255, 255, 255, 255));
  return img;
}

Image LogoBigImage() {
  Image img = Solid(512, 0);
  Band(img, 0, 158, true);
  Band(img, 162, 160, false);
  // The logo row (322 to 403): the game's name, centred.
  const std::string name = "DROVANE";
  // Leaves out the gap after the last letter so that the name is truly centred: 7 * 36 - 6 = 246
  // pixels, starting at x = 133.
  const int cell = 6, width = int(name.size()) * cell * 6 - cell;
  // The shadow goes first, two pixels down and right, because the letters have to overwrite it.
  Letters(img, name, (512 - width) / 2 + 2, 342 + 2, cell, Argb(160, 0, 0, 0));
  Letters(img, name, (512 - width) / 2, 342, cell, Argb(255, 255, 210, 80));
  return img;
}

void AddMenuData(DemoOutput& out) {
  Place(out, "Data\\Menu\\MainMenu.3di", SceneBytes(BuildMenuScene()));
  // The table ends at an entry with an empty name.
  for (int i = 0; gExtraSettings[i].name[0] != '\0'; ++i) {
    const std::string name = gExtraSettings[i].name;
    Place(out, "Data\\Extras\\" + name + ".3di", SceneBytes(BuildExtraScene(name)));
  }
  AddPicture(out, "mmElements", MenuElementsImage());
  AddPicture(out, "LogoBig", LogoBigImage());
  AddPicture(out, "mclayer1", PatternSwirl(), writers::Dxt::dxt1);
  // Pictures are as small as they can be: every demo test writes the folder anew. The title
  // picture and the edition logos come with the other textures.
  AddPicture(out, "mclayer2", PatternLines());
  AddPicture(out, "mclayer3", PatternDots());
  AddPicture(out, "mmTorus", Picture(64, 120, 160, 220, ""), writers::Dxt::dxt1);
  AddPicture(out, "mmGold", Picture(64, 250, 200, 80, ""), writers::Dxt::dxt1);
  const char* const chapters[] = {"scrTest",  "scrItaly1", "scrItaly2", "scrChina1", "scrChina2", "scrDown1",
                                  "scrDown2", "scrEast1",  "scrEast2",  "scrHarlem", "scrTutorial"};
  int n = 0;
  for (const char* chapter : chapters) {
    // n gives each chapter its own tint, from (60, 90, 160) for the first to (210, 108, 80) for
    // the eleventh.
    AddPicture(out, chapter, Picture(128, 60 + 15 * n, 90 + 9 * (n % 4), 160 - 8 * n, ""), writers::Dxt::dxt1);
    ++n;
  }
  AddPicture(out, "load_east1", Picture(256, 120, 90, 60, "EA"), writers::Dxt::dxt1);
  // The other cities' loading pictures, smaller: they are stretched to the screen anyway.
  const struct {
    const char* name;
    const char* mark;
  } loading[] = {{"load_italy2", "IT"}, {"load_china1", "CH"}, {"load_china2", "CH"}, {"load_down1", "DT"},
                 {"load_down2", "DT"},  {"load_east2", "EA"},  {"load_harlem", "HA"}, {"load_tutorial", "TU"}};
  int k = 0;
  for (const auto& l : loading) {
    AddPicture(out, l.name, Picture(128, 70 + 20 * k, 110 - 8 * k, 60 + 12 * k, l.mark), writers::Dxt::dxt1);
    ++k;
  }
  AddPicture(out, "loading", Picture(256, 40, 60, 90, "DROVANE"), writers::Dxt::dxt1);
  AddPicture(out, "mmback1", Solid(32, Argb(255, 255, 255, 255)), writers::Dxt::dxt1);

  // The cars a new career owns, for the car pages' turntable: the racer's body in their colours.
  const struct {
    const char* name;
    std::uint32_t paint, stripe;
  } showroom[] = {{"PizzaCar", 0xFFE06010, 0xFFF0E0C0}, {"Gangsta02", 0xFF6A3A90, 0xFFD8B040},
                  {"Ruskie03", 0xFF2A6A3A, 0xFFE0E0E0}, {"Spaghetti04", 0xFFC02828, 0xFF20A040},
                  {"Sushi05", 0xFFF0F0F0, 0xFFD02020}};
  for (const auto& car : showroom) {
    // A copy, so the shared design stays as it is. Shape, size and lights carry over from the
    // second demo car, which therefore has to exist; only name and colours change.
    CarDesign design = DemoCars()[1];
    design.name = car.name, design.paint = car.paint, design.stripe = car.stripe;
    AddShowroomCar(out, design);
  }

  // The cities the demo's two levels stand in for share their moving map.
  const auto& loose = out.loose();
  const struct {
    const char* city;
    const char* level;
  } twins[] = {{"LITTLE2", "DEMO2"},  {"CHINATOWN1", "DEMO1"}, {"CHINATOWN2", "DEMO2"}, {"DOWNTOWN1", "DEMO1"},
               {"DOWNTOWN2", "DEMO2"}, {"EAST2", "DEMO2"},     {"Harlem", "DEMO1"},     {"Tutorial", "DEMO2"}};
  for (const auto& t : twins) {
    // CHINATOWN1, for example, gets the bytes of DEMO1map.DDS under its own name. A level whose
    // map has not been collected is passed over.
    const auto map = loose.find(std::string("Textures\\") + t.level + "map.DDS");
    if (map != loose.end()) out.AddLoose(std::string("Textures\\") + t.city + "map.DDS", map->second);
  }

  // The championship's race: the campaign's race with the city the standings page reads.
  const auto race = loose.find("Missions\\Chapter1\\demo1_race.scr");
  if (race != loose.end()) {
    std::string text(race->second.begin(), race->second.end());
    const std::string head = "[MissionParameter]\r\n";
    const std::string::size_type at = text.find(head);
    // The key goes directly behind the section's heading so that it belongs to that section. The
    // search includes the CR LF; if the heading is not found, the script is copied unchanged.
    if (at != std::string::npos) text.insert(at + head.size(), "CityName=DEMO1\r\n");
    out.AddLoose("Missions\\Chapter1\\demo1_champ.scr", text);
  }
}

}  // namespace mkdemo
