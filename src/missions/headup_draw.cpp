/*
 * Binds the HUD's drawing helpers to one material and font.
 */
#include "missions/headup_draw.h"

#include "world/hud_materials.h"

namespace hud {

E3D_material* Material() { return &gHudMaterials.nHeadup; }
cFont& Font() { return gHudMaterials.fonts[0]; }

}  // namespace hud
