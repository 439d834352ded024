// e3dview --text "TEXT" [--font NAME [--textures DIR]] [--size WxH] [--out FILE.tga]
// Draws the text in the engine's built-in font and, with --font, in a cFont
// made from the font texture NAME (a .DDS or .VIS file in DIR), together with
// a box, a framed bar and a reveal bar on the virtual screen, and writes the
// frame as a screenshot.
#include "e3dview/text_overlay.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/e3d.h"
#include "engine/screenshot.h"
#include "engine/text_font.h"
#include "engine/texture_slots.h"
#include "base/font.h"
#include "world/game.h"
#include "base/two_d_stuff.h"
#include "base/user_textures.h"

namespace {

std::string gTextureFolder = ".";

// Texture names are file names without extension in the folder.
int LoadFromFolder(E3D_texture_slot* slot) {
  if (!slot || !slot->name) return -1;
  for (const char* ext : {".DDS", ".dds", ".VIS", ".vis"}) {
    const std::string path =
        (std::filesystem::path(gTextureFolder) / (std::string(slot->name) + ext)).string();
    if (std::filesystem::exists(path)) return E3D_load_texture(path.c_str(), slot);
  }
  return -1;
}

// The game's text is Windows-1252; the command line is UTF-8.
std::string ToCp1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned code = c;
    int extra = 0;
    if (c >= 0xF0)
      code = c & 0x07, extra = 3;
    else if (c >= 0xE0)
      code = c & 0x0F, extra = 2;
    else if (c >= 0xC0)
      code = c & 0x1F, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) code = code << 6 | (unsigned(utf8[i]) & 0x3F);
    out.push_back(code < 0x100 && (code < 0x80 || code >= 0xA0) ? char(code)
                  : code == 0x20AC                              ? char(0x80)
                                                                : '?');
  }
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: e3dview --text TEXT [--font NAME] [--textures DIR] [--size WxH] [--out FILE.tga]\n");
  return 2;
}

}  // namespace

int e3dview_text_overlay(int argc, char** argv) {
  std::string text, fontName, out = "e3dview_text.tga";
  int width = 640, height = 480;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--text" && more) {
      text = ToCp1252(argv[++i]);
    } else if (a == "--font" && more) {
      fontName = argv[++i];
    } else if (a == "--textures" && more) {
      gTextureFolder = argv[++i];
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return Usage();
    } else if (a == "--out" && more) {
      out = argv[++i];
    } else {
      return Usage();
    }
  }

  if (E3D_init(nullptr, nullptr) != 0) {
    std::fprintf(stderr, "e3dview: the engine does not start\n");
    return 1;
  }
  E3D_device_properties props{};
  E3D_get_device_properties(&props);
  E3D_device_settings settings{};
  settings.width = width;
  settings.height = height;
  settings.bits = 32;
  if (E3D_set_device_properties(&settings) != 0) {
    std::fprintf(stderr, "e3dview: mode %dx%d is not available\n", width, height);
    E3D_exit();
    return 1;
  }
  E3D_set_view(0, 0, width, height, 0.7f, 100000.0f);
  E3D_set_texture_loader(LoadFromFolder);
  gScreenWidth = width;
  gScreenHeight = height;
  g2DStuff.SetVirtualScreen(640, 480);
  g2DStuff.InitCharWidths();
  ClearMaterials();
  ClearUserTextures();

  // An unknown texture draws with the engine's white stand-in.
  E3D_material plain{};
  CreateMat(&plain, "e3dview_white", "e3dview_white_mat", 2);
  cFont font;
  const bool withFont = !fontName.empty();
  if (withFont) {
    font.InitStandard(2);
    char name[kUserTextureNameSize];
    std::snprintf(name, sizeof name, "!%s_MAT!", fontName.c_str());
    CreateMat(&font.materials[0], fontName.c_str(), name, 2);
  }

  int status = 0;
  if (E3D_start_scene() == 0) {
    E3D_clear(0xFF202830u, 1.0f, 0, 1, 1);
    // The built-in font twice its size, and a box with its own line.
    E3D_print(16, 16, text.c_str(), 2.0f, 0xFFFFFFFFu);
    g2DStuff.AddBox(16, height - 40, 200, 18, text.c_str(), 0xFF405070u, 0xFFFFFF00u);
    g2DStuff.Flush2DStuff();
    // Elements on the virtual screen: a frame, a bar revealed to 70 %, a rotated quad.
    g2DStuff.AddFrame(&plain, 40, 300, 560, 40, 4, 4, 0, 0, 16, 16, 16, cColor{0xFF6080A0u}, 1);
    g2DStuff.AddRevealQuad(&plain, 40, 300, 560, 40, 0, 0, 0.7f, cColor{0xC0E08020u}, 8, 512);
    g2DStuff.AddRotatedQuad(&plain, 0, 0, 1, 1, 560, 60, 40, 40, cColor{0xFF30C060u}, 0.5f);
    if (withFont) {
      font.Print(40, 160, text.c_str(), cColor{0xFFFFFFFFu}, 2.0f);
      font.PrintWrapped(40, 220, 560, 60, text.c_str(), cColor{0xFFFFD040u}, 1, 1.0f);
    }
    Flush2DMenuElements();
    E3D_end_scene();
    E3D_show_frame();
    if (I3D_save_screenshot_as(out.c_str()) != 0) {
      std::fprintf(stderr, "e3dview: %s could not be written\n", out.c_str());
      status = 1;
    } else {
      std::printf("%s\n", out.c_str());
    }
  } else {
    std::fprintf(stderr, "e3dview: the frame could not start\n");
    status = 1;
  }
  ClearMaterials();
  ClearUserTextures();
  E3D_delete_all_user_textures();
  E3D_exit();
  return status;
}
