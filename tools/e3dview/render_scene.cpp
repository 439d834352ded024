/*
 * Turns command-line options into one rendered frame on disk. Options are checked before the
 * engine starts, so a usage error costs no device. The texture search state is built before the
 * scene load: FindTextureFolders fills gTextureFolders, and the engine reaches LoadTexture through
 * a callback that reads it. SceneBounds then supplies the default camera and the far distance, and
 * LookRotation the orientation. Once the engine has started, every way out ends in E3D_exit, and
 * the library archives close after that.
 */
#include "e3dview/render_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/library_archive.h"
#include "core/pak.h"
#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "engine/screenshot.h"
#include "engine/texture_slots.h"
#include "media/media_services.h"

namespace {

// Search order of LoadTexture, scene folder first. It is a global because the callback receives
// nothing but the slot.
std::vector<std::filesystem::path> gTextureFolders;

// Folds ASCII letters only ('r' 114 becomes 'R' 82); other bytes must match exactly, so accented
// letters in different case count as different.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Textures are NAME.DDS or NAME.VIS in any case, next to the scene or in a
// Textures folder beside it or beside one of its parents (an install folder).
int LoadTexture(E3D_texture_slot* slot) {
  if (!slot || !slot->name) return -1;
  std::error_code ec;
  // Folder order outranks extension order: a VIS beside the scene wins over a DDS in a parent's
  // Textures folder. The first name match decides the result, even when loading it fails. A folder
  // that cannot be opened sets ec and yields no entries instead of throwing.
  for (const std::filesystem::path& folder : gTextureFolders)
    for (const char* ext : {".DDS", ".VIS"})
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (SameIgnoringCase(entry.path().filename().string(), std::string(slot->name) + ext))
          return E3D_load_texture(entry.path().string().c_str(), slot);
  // In an install folder the texture may be in a library archive.
  if (gUseLibraries)
    for (const char* folder : {"Data\\Textures\\", "Textures\\"})
      for (const char* ext : {".DDS", ".VIS"})
        if (E3D_load_texture((folder + std::string(slot->name) + ext).c_str(), slot) == 0) return 0;
  return -1;
}

void FindTextureFolders(const char* scene) {
  std::error_code ec;
  // The path is made absolute so that the walk below can climb to the root; a bare file name would
  // have an empty parent and end it at once.
  std::filesystem::path dir = std::filesystem::absolute(scene, ec).parent_path();
  gTextureFolders = {dir};
  for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
    for (const auto& entry : std::filesystem::directory_iterator(p, ec))
      if (entry.is_directory(ec) && SameIgnoringCase(entry.path().filename().string(), "Textures"))
        gTextureFolders.push_back(entry.path());
    // The parent of a root is the root itself, never empty, so without this break the loop would
    // not end.
    if (p == p.parent_path()) break;
  }
}

bool ParseVector(const char* text, float out[3]) {
  char tail = 0;
  // The extra %c catches trailing text: "1,2,3" converts 3 items and passes, "1,2,3x" converts 4
  // and "1,2" only 2, so both fail. A failed parse may already have changed some of out.
  return std::sscanf(text, "%f,%f,%f%c", &out[0], &out[1], &out[2], &tail) == 3;
}

int Usage() {
  std::fprintf(stderr,
               "usage: e3dview SCENE.3di --out FILE.tga [--camera x,y,z --look x,y,z] [--zoom z] [--size WxH]\n"
               "               [--stats] [--install DIR]\n");
  return 2;
}

// The install folder of a scene: the nearest folder at or above it that
// holds Lib.ini. Empty when there is none.
std::filesystem::path FindInstallFolder(const std::filesystem::path& scene) {
  std::error_code ec;
  // Expects an absolute path, as the caller passes, since a relative one would stop at its own
  // first folder. The nearest match wins because the walk goes upwards.
  for (std::filesystem::path p = scene.parent_path(); !p.empty(); p = p.parent_path()) {
    if (std::filesystem::exists(p / "Lib.ini", ec)) return p;
    if (p == p.parent_path()) break;
  }
  return {};
}

// Rotation whose columns are right, up and forward for an eye looking from eye to look.
bool LookRotation(const float eye[3], const float look[3], float r[9]) {
  float f[3] = {look[0] - eye[0], look[1] - eye[1], look[2] - eye[2]};
  float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  // Written as a negation so that a NaN length is refused along with zero; r is then left
  // unwritten.
  if (!(len > 0)) return false;
  for (float& v : f) v /= len;
  // right = up x forward with world up (0, 1, 0); straight up or down takes z as up.
  float up[3] = {0, 1, 0};
  // Within about 2.6 degrees of vertical, the cross product with (0, 1, 0) shrinks towards zero
  // and dividing by its length would be unstable.
  if (std::fabs(f[1]) > 0.999f) up[1] = 0, up[2] = 1;
  float x[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
  // Up and forward are rarely perpendicular, so their product is shorter than 1 (0.707 at 45
  // degrees of pitch) and must be normalised.
  len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (float& v : x) v /= len;
  // Forward x right needs no normalising, both being perpendicular unit vectors. With the eye at
  // (0, 0, -5) and look at the origin, f is (0, 0, 1), x is (1, 0, 0) and y is (0, 1, 0), which
  // gives the identity matrix.
  float y[3] = {f[1] * x[2] - f[2] * x[1], f[2] * x[0] - f[0] * x[2], f[0] * x[1] - f[1] * x[0]};
  for (int i = 0; i < 3; ++i) r[i * 3 + 0] = x[i], r[i * 3 + 1] = y[i], r[i * 3 + 2] = f[i];
  return true;
}

// A sphere around every object's root.
void SceneBounds(const E3D_3di_handle& h, float centre[3], float* radius) {
  // Inverted limits, so the first root replaces them; if they stay inverted, no root contributed
  // and the result is centre 0, radius 0.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int i = 0; i < h.object_count; ++i) {
    const E3D_node* n = h.objects[i].root;
    if (!n) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], n->centre[k] - n->radius);
      hi[k] = std::fmax(hi[k], n->centre[k] + n->radius);
    }
  }
  // The radius is half the diagonal of the box, so it is generous: a single root of radius 1 gives
  // a half extent of 1 on each axis and a radius of 1.73.
  float r2 = 0;
  for (int k = 0; k < 3; ++k) {
    centre[k] = lo[k] <= hi[k] ? (lo[k] + hi[k]) / 2 : 0;
    float e = lo[k] <= hi[k] ? (hi[k] - lo[k]) / 2 : 0;
    r2 += e * e;
  }
  *radius = std::sqrt(r2);
}

}  // namespace

int e3dview_render_scene(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::error_code ec;
  // This path and those of --out and --install are made absolute now because the working directory
  // may move to the install folder before they are used.
  const std::string scenePath = std::filesystem::absolute(argv[1], ec).string();
  const char* scene = scenePath.c_str();
  std::string outPath;
  std::filesystem::path install;
  int width = 640, height = 480;
  float eye[3], look[3], zoom = 1.0f;
  bool have_eye = false, have_look = false, stats = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // An option that lacks its value matches no branch below and ends in the usage message.
    bool more = i + 1 < argc;
    if (a == "--out" && more)
      outPath = std::filesystem::absolute(argv[++i], ec).string();
    else if (a == "--install" && more)
      install = std::filesystem::absolute(argv[++i], ec);
    else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return Usage();
    }
    else if (a == "--camera" && more)
      have_eye = ParseVector(argv[++i], eye);
    else if (a == "--look" && more)
      have_look = ParseVector(argv[++i], look);
    else if (a == "--zoom" && more)
      zoom = float(std::atof(argv[++i]));
    else if (a == "--stats")
      stats = true;
    else
      return Usage();
    if ((a == "--camera" && !have_eye) || (a == "--look" && !have_look)) return Usage();
  }
  // Text that is not a number makes atof return 0, which this refuses together with negative and
  // NaN zooms.
  if (outPath.empty() || !(zoom > 0)) return Usage();
  const char* out = outPath.c_str();
  // The game installs the video codec's decoder for VIS pictures before the engine starts.
  InstallVisionDecoder();
  if (E3D_init(nullptr, nullptr) != 0) {
    std::fprintf(stderr, "e3dview: the engine does not start\n");
    return 1;
  }
  E3D_device_properties props{};
  E3D_get_device_properties(&props);
  E3D_device_settings settings{};
  settings.width = width, settings.height = height, settings.bits = 32;
  settings.use_hw_tnl = props.has_hw_tnl;
  if (E3D_set_device_properties(&settings) != 0) {
    std::fprintf(stderr, "e3dview: no %dx%d device\n", width, height);
    E3D_exit();
    return 1;
  }
  FindTextureFolders(scene);
  // In an install folder (given, or the one the scene lies in) textures may
  // come from the library archives that its Lib.ini names, whose paths are
  // relative to that folder: the viewer works there, wherever it was started.
  if (install.empty()) install = FindInstallFolder(scenePath);
  const bool libraries = !install.empty() && std::filesystem::exists(install / "Lib.ini", ec);
  if (libraries) std::filesystem::current_path(install, ec);
  if (libraries) {
    gUseLibraries = 1;
    OpenLibraries("Lib.ini");
    gLibraryFileMode = 1;
  }
  // Declared here so that each later return closes the archives. The destructor runs after the
  // E3D_exit call in the function body, and it undoes the setup in reverse order.
  struct CloseAtEnd {
    bool libraries;
    ~CloseAtEnd() {
      if (!libraries) return;
      gLibraryFileMode = 0;
      CloseLibraries();
      gUseLibraries = 0;
    }
  } close_at_end{libraries};
  E3D_set_texture_loader(LoadTexture);

  E3D_3di_handle h;
  if (int r = E3D_load_3di(scene, &h); r != 0) {
    std::fprintf(stderr, "e3dview: %s cannot be loaded (%d)\n", scene, r);
    E3D_set_texture_loader(nullptr);
    E3D_exit();
    return 1;
  }
  float centre[3], radius;
  SceneBounds(h, centre, &radius);
  // Look is settled before eye because the default eye is placed relative to it. With --camera
  // alone the view aims at the scene's centre; with --look alone the eye stands in front of that
  // point.
  if (!have_look) std::memcpy(look, centre, sizeof look);
  if (!have_eye) {
    // In front of the scene (towards -z), a little above it.
    float d = std::fmax(radius, 1.0f) * 2.0f;
    // A radius of 5 gives d = 10 and an eye 3.5 above and 10 in front. The minimum of 1 keeps d at
    // 2 or more, so an empty scene still has a view direction.
    eye[0] = look[0], eye[1] = look[1] + d * 0.35f, eye[2] = look[2] - d;
  }
  float rotation[9];
  if (!LookRotation(eye, look, rotation)) {
    std::fprintf(stderr, "e3dview: the camera and the look point are the same\n");
    E3D_unload_3di(&h);
    E3D_set_texture_loader(nullptr);
    E3D_exit();
    return 2;
  }
  // The far side of the bounding sphere lies one radius beyond its centre; adding two leaves a
  // margin. An eye 9000 away from a scene of radius 2000 gets 13000, while nearer views keep the
  // floor of 10000.
  float dx = eye[0] - centre[0], dy = eye[1] - centre[1], dz = eye[2] - centre[2];
  float far_distance = std::fmax(10000.0f, std::sqrt(dx * dx + dy * dy + dz * dz) + 2 * radius);
  E3D_set_view(0, 0, width, height, zoom, far_distance);

  int status = 0;
  if (E3D_start_scene() == 0) {
    E3D_clear(0xFF203040u, 1.0f, 0, 1, 1);
    E3D_set_camera(eye, rotation);
    // Cleared before the first draw so that --stats counts this frame alone.
    E3D_reset_statistics();
    E3D_start_objects();
    for (int i = 0; i < h.object_count; ++i) E3D_draw_object(h.objects[i].root, gE3DRenderFlags);
    E3D_draw_objects();
    E3D_end_scene();
    E3D_show_frame();
    if (I3D_save_screenshot_as(out) != 0) {
      std::fprintf(stderr, "e3dview: %s could not be written\n", out);
      status = 1;
    }
    if (stats) {
      int objects, polygons, vertices, texture_bytes, fifth, ib_bytes, vb_bytes, changes;
      E3D_get_statistics(&objects, &polygons, &vertices, &texture_bytes, &fifth, &ib_bytes, &vb_bytes,
                         &changes);
      std::printf(
          "objects %d\npolygons %d\nvertices %d\ntexture bytes %d\nindex buffer bytes %d\n"
          "vertex buffer bytes %d\nmaterial changes %d\n",
          objects, polygons, vertices, texture_bytes, ib_bytes, vb_bytes, changes);
    }
  } else {
    std::fprintf(stderr, "e3dview: the frame could not start\n");
    status = 1;
  }
  E3D_unload_3di(&h);
  E3D_set_texture_loader(nullptr);
  E3D_exit();
  return status;
}
