#pragma once
// Procedural textures (pixels 0xAARRGGBB) and the files made from them: DDS
// for the compressed path, raw VIS (type B) for the uncompressed one, each
// with mip levels.
#include <string>
#include <vector>

#include "mkdemo/city.h"
#include "mkdemo/demo_output.h"
#include "writers/write_image.h"

namespace mkdemo {

writers::Image BrickImage(int size);
writers::Image AsphaltImage(int size, bool markings);
writers::Image GlassImage(int size);
writers::Image GrassImage(int size);
writers::Image SkyImage(int size);
writers::Image CheckerImage(int size, int cells, std::uint32_t a, std::uint32_t b);
// A soft round spot: white, its alpha falling from the centre.
writers::Image SpotImage(int size, std::uint32_t rgb, float hardness, int rays);
writers::Image FontImage();
writers::Image TitleImage(int size);
writers::Image RadioHeadImage(std::uint32_t ground, std::uint32_t jacket);
// The HUD's cells (missions/headup_layout.h) in a 256 x 256 picture, its
// labels in English or German.
writers::Image HudImage(bool english);

// Every texture the demo needs: the city's into Data\Textures\ (packed), the
// sprites, HUD, font and maps of the cities loose into Textures\.
void AddTextures(DemoOutput& out, const std::vector<CityLayout>& cities);

}  // namespace mkdemo
