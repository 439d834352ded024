#pragma once
// The front end's data: the menu scene (trophy, car platform, the turning
// torus), the extras' turntable models, and the menu's pictures: header band
// and logo, the element atlas, the three background patterns, the edition
// logos, the title, chapter and loading pictures.
#include "mkdemo/demo_output.h"
#include "writers/write_3di.h"
#include "writers/write_image.h"

namespace mkdemo {

writers::Scene3di BuildMenuScene();
// One extra's model "<name>_nf", as the menu's turntable loads it.
writers::Scene3di BuildExtraScene(const std::string& name);
// The element atlas (512 x 512): portraits, frame pieces at (0, 336),
// (0, 384) and (75, 412), bars, the focus frame's line and dot.
writers::Image MenuElementsImage();
writers::Image LogoBigImage();

void AddMenuData(DemoOutput& out);

}  // namespace mkdemo
