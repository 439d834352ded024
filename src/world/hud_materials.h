#pragma once
// The materials and fonts that level loading builds for the HUD, the mouse
// pointer, the flares and the benchmark logos; the HUD and the effects draw
// with them. They hold until the next level load rebuilds them.
#include "base/font.h"
#include "engine/materials.h"

struct cHudMaterials {
  cFont fonts[2];  // material modes 4 and 2
  E3D_material mousePtr;
  E3D_material flareStreak;
  E3D_material electroshock;
  E3D_material x9logo, reeflineLogo, talmiraLogo;  // benchmark only
  E3D_material nHeadup, nHeadupAlpha;  // NHeadupMatAlphaPlus is the effect lists'
  E3D_material movingMap;
};
extern cHudMaterials gHudMaterials;
