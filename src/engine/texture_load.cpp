// Loading texture files into slots, and the lockable dynamic textures.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/scene_env.h"
#include "engine/texture_file.h"
#include "engine/texture_slots.h"
#include "platform/d3d8/d3d8.h"

using namespace d3d8;

namespace {

// Keeps a device object for the length of a call.
template <class T>
struct Held {
  T* p = nullptr;
  // Releases on each way out of the scope. A copy would release the same reference twice, so these
  // must not be copied.
  ~Held() {
    if (p) p->Release();
  }
  // Overwrites the pointer without releasing it, so call it only while nothing is held.
  T** out() { return &p; }
};

size_t NameStart(const std::string& path) {
  size_t s = path.find_last_of("\\/:");
  return s == std::string::npos ? 0 : s + 1;
}

size_t NameEnd(const std::string& path) {
  size_t start = NameStart(path), dot = path.rfind('.');
  // A dot before the name belongs to a directory: in "maps.v1\sky" the name runs to the end of the
  // path.
  return dot == std::string::npos || dot < start ? path.size() : dot;
}

bool IsCubeMapName(const std::string& path) {
  size_t start = NameStart(path), end = NameEnd(path);
  // The match is case-sensitive. The length test also guarantees that the name has a last
  // character for LoadCubeFaces to replace.
  return end - start >= 3 && path.compare(start, 3, "@CM") == 0;
}

// Level i of the staging texture takes file level dropped + i, which I3D_fill_vis_level works out.
int FillVisLevels(const I3D_texture_file& f, IDirect3DTexture8* staging, int levels) {
  for (int i = 0; i < levels; ++i) {
    D3DSURFACE_DESC desc;
    if (HRESULT r = staging->GetLevelDesc(i, &desc); FAILED(r)) return r;
    D3DLOCKED_RECT lr;
    if (HRESULT r = staging->LockRect(i, &lr, nullptr, 0); FAILED(r)) return r;
    I3D_level_target t{static_cast<uint8_t*>(lr.pBits), int(lr.Pitch), int(desc.Width), int(desc.Height)};
    int filled = I3D_fill_vis_level(f, i, t);
    // Unlocks before looking at the fill result, so a failed fill doesn't leave the level locked.
    HRESULT u = staging->UnlockRect(i);
    if (filled != 0) return filled;
    if (FAILED(u)) return u;
  }
  return 0;
}

int CopyDxtLevel(const I3D_texture_file& f, int level, const D3DSURFACE_DESC& desc,
                 const D3DLOCKED_RECT& lr) {
  size_t offset, size;
  if (!I3D_dds_level_span(f, level, &offset, &size)) return E_FAIL;
  size_t block = f.kind == kTextureKindDxt1 ? 8 : 16;
  // Counts in rows of blocks, not pixels: a 64 x 64 DXT1 level has 16 rows of 128 bytes, 2048 in
  // all.
  size_t row = size_t(std::max<UINT>(1, (desc.Width + 3) / 4)) * block;
  size_t rows = std::max<UINT>(1, (desc.Height + 3) / 4);
  // The surface and the file must agree on the level size, or the row copy would read the wrong
  // bytes.
  if (row * rows != size) return E_FAIL;
  const uint8_t* src = f.buffer.data() + offset;
  for (size_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * size_t(lr.Pitch), src + y * row, row);
  return 0;
}

int CheckDds(const I3D_texture_file& f) {
  // The parser recognises DDS by its four-character code alone, so the leading magic is checked
  // here.
  if (f.buffer.size() < 4 || std::memcmp(f.buffer.data(), "DDS ", 4) != 0) return E_FAIL;
  if (!scene_env::has_dxt1()) {
    scene_env::error_box(" Internal Error 1793: DXT1 used, without HW support");
    return E_FAIL;
  }
  return 0;
}

int FillDdsLevels(const I3D_texture_file& f, IDirect3DTexture8* staging, int levels) {
  if (int r = CheckDds(f); r != 0) return r;
  uint32_t stored = uint32_t(f.dds_header[28]) | uint32_t(f.dds_header[29]) << 8 |
                    uint32_t(f.dds_header[30]) << 16 | uint32_t(f.dds_header[31]) << 24;
  // A stored count of 0 still fills one level. The count is capped while unsigned, so a huge value
  // cannot become a negative int.
  int count = std::max(1, std::min<int>(levels, int(std::min<uint32_t>(stored, kMaxTextureLevels))));
  for (int i = 0; i < count; ++i) {
    Held<IDirect3DSurface8> surface;
    if (HRESULT r = staging->GetSurfaceLevel(i, surface.out()); FAILED(r)) return r;
    D3DSURFACE_DESC desc;
    if (HRESULT r = surface.p->GetDesc(&desc); FAILED(r)) return r;
    D3DLOCKED_RECT lr;
    if (HRESULT r = surface.p->LockRect(&lr, nullptr, 0); FAILED(r)) return r;
    int copied = CopyDxtLevel(f, i, desc, lr);
    HRESULT u = surface.p->UnlockRect();
    if (copied != 0) return copied;
    if (FAILED(u)) return u;
  }
  return 0;
}

// For cube faces, whose textures are created with a single level.
int FillLevel0(const I3D_texture_file& f, IDirect3DTexture8* staging) {
  return f.kind == kTextureKindVis ? FillVisLevels(f, staging, 1) : FillDdsLevels(f, staging, 1);
}

// A slot whose contents could not be filled shows the white texture, never
// undefined texels.
void ShowWhite(E3D_texture_slot* slot) {
  // The shared white texture isn't part of the count, so only a texture of the slot's own is taken
  // off it, and this must happen before the pointer is replaced.
  if (slot->texture && slot->texture != scene_env::white_texture()) scene_env::count_texture(-1);
  if (slot->texture) slot->texture->Release();
  slot->texture = scene_env::white_texture();
  // The slot owns one reference to whatever it shows, so the white texture can later be released
  // like the others.
  if (slot->texture) slot->texture->AddRef();
}

int64_t TextureBytes(int bits, int width, int height, int levels) {
  // Each level has a quarter of the bytes of the one above: 16 bits at 256 x 256 with 3 levels
  // gives 131072 + 32768 + 8192 = 172032.
  int64_t top = int64_t(bits) * width * height / 8, sum = 0;
  for (int i = 0; i < std::max(levels, 1); ++i, top /= 4) sum += top;
  return sum;
}

// Loads six files that differ only in the last character of the name, passing each through the
// same staging texture into its cube face.
int LoadCubeFaces(const std::string& path, const I3D_texture_file& first, IDirect3DCubeTexture8* cube,
                  IDirect3DTexture8* staging) {
  size_t last = NameEnd(path) - 1;
  for (int i = 0; i < 6; ++i) {
    std::string face_path = path;
    // "@CMsky0.dds" leads to "@CMsky0.dds" up to "@CMsky5.dds", whatever character the given path
    // had there.
    face_path[last] = char('0' + i);
    I3D_texture_file face;
    if (int r = I3D_read_texture_file(face_path.c_str(), &face); r != 0) return r;
    // Staging and cube were created from the first file's size and format, so a face that differs
    // can't be copied through them.
    if (face.width != first.width || face.format != first.format) return E_FAIL;
    Held<IDirect3DSurface8> target;
    if (FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(i), 0, target.out()))) return E_FAIL;
    if (int r = FillLevel0(face, staging); r != 0) return r;
    Held<IDirect3DSurface8> source;
    if (FAILED(staging->GetSurfaceLevel(0, source.out()))) return E_FAIL;
    // A null rectangle list with count 0 copies the whole surface.
    if (FAILED(scene_env::device()->CopyRects(source.p, nullptr, 0, target.p, nullptr))) return E_FAIL;
  }
  return 0;
}

}  // namespace

// Reads the file, creates the texture for drawing, fills a system memory twin and uploads that.
// Failures before texture creation leave the slot alone; later ones leave it showing white.
int E3D_load_texture(const char* path_text, E3D_texture_slot* slot) {
  I3D_texture_file f;
  if (path_text == nullptr || I3D_read_texture_file(path_text, &f) != 0) return E_FAIL;
  IDirect3DDevice8* dev = scene_env::device();
  if (dev == nullptr) return E_FAIL;
  const std::string path(path_text);
  const bool cube = IsCubeMapName(path);
  const D3DFORMAT format = D3DFORMAT(f.format);
  // LoadCubeFaces fills just level 0 of each face, so a cube gets no further levels.
  const int levels = cube ? 1 : f.levels;

  IDirect3DCubeTexture8* cube_texture = nullptr;
  IDirect3DTexture8* plain_texture = nullptr;
  HRESULT created =
      cube ? dev->CreateCubeTexture(f.width, 1, 0, format, D3DPOOL_DEFAULT, &cube_texture)
           : dev->CreateTexture(f.width, f.height, levels, 0, format, D3DPOOL_DEFAULT, &plain_texture);
  if (FAILED(created)) {
    ShowWhite(slot);
    scene_env::set_texture_create_failed(true);
    return E_OUTOFMEMORY;
  }
  if (slot->texture) slot->texture->Release();
  // The slot takes over the reference from creation; the two local pointers only borrow it from
  // here on.
  slot->texture = cube ? static_cast<IDirect3DBaseTexture8*>(cube_texture) : plain_texture;
  scene_env::count_texture(1);

  Held<IDirect3DTexture8> staging;
  if (FAILED(dev->CreateTexture(f.width, f.height, levels, 0, format, D3DPOOL_SYSTEMMEM, staging.out()))) {
    // Keeps the destructor from releasing anything after a failed creation.
    staging.p = nullptr;
    ShowWhite(slot);
    return E_OUTOFMEMORY;
  }
  // The staging texture is counted while it is in use and taken off again below, whether or not
  // the fill worked.
  scene_env::count_texture(1);

  int result = 0;
  if (cube) {
    result = LoadCubeFaces(path, f, cube_texture, staging.p);
  } else {
    result =
        f.kind == kTextureKindVis ? FillVisLevels(f, staging.p, levels) : FillDdsLevels(f, staging.p, levels);
    // UpdateTexture needs a system memory source and a default pool target, which is why both
    // textures share size, levels and format.
    if (result == 0 && FAILED(dev->UpdateTexture(staging.p, plain_texture))) result = E_FAIL;
  }
  scene_env::count_texture(-1);
  if (result != 0) {
    ShowWhite(slot);
    return result;
  }

  slot->levels = uint8_t(levels);
  slot->bits = uint8_t(f.bytes_per_pixel * 8);
  slot->width = uint16_t(f.width);
  slot->height = uint16_t(f.height);
  slot->alpha = 0;
  slot->dynamic = 0;
  int64_t bytes = TextureBytes(slot->bits, f.width, f.height, levels);
  if (f.kind == kTextureKindDxt1) bytes /= 4;
  if (f.kind == kTextureKindDxt3 || f.kind == kTextureKindDxt5) bytes /= 2;
  scene_env::add_texture_bytes((cube ? 6 * bytes : bytes) + 2048);
  return 0;
}

// The slot's size, levels, bits and alpha are inputs, set by the caller. Creates a pair: one
// texture for drawing, and one in system memory that can be locked.
int I3D_create_texture_surface(E3D_texture_slot* slot, int render_target) {
  (void)render_target;
  IDirect3DDevice8* dev = scene_env::device();
  int levels = std::clamp<int>(slot->levels, 1, kMaxTextureLevels);
  // Each side is capped on its own, so a slot that isn't square can change its proportions.
  int limit = scene_env::texture_edge_limit();
  int width = std::min<int>(slot->width, limit), height = std::min<int>(slot->height, limit);
  D3DFORMAT format;
  switch (slot->bits) {
    case 16:
      format = slot->alpha ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
      break;
    case 24:
      format = D3DFMT_R8G8B8;
      break;
    case 32:
      format = slot->alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
      break;
    default:
      scene_env::error_box("Internal Error 192a: I3D_create_texture_surface wrong pixel format");
      return E_FAIL;
  }
  if (dev == nullptr || width <= 0 || height <= 0) return -1;
  IDirect3DTexture8* texture = nullptr;
  if (FAILED(dev->CreateTexture(width, height, levels, 0, format, D3DPOOL_DEFAULT, &texture))) return -1;
  // The old texture goes only once the new one exists, so a failed creation keeps it.
  if (slot->texture) slot->texture->Release();
  slot->texture = texture;
  scene_env::count_texture(1);
  IDirect3DTexture8* staging = nullptr;
  if (FAILED(dev->CreateTexture(width, height, levels, 0, format, D3DPOOL_SYSTEMMEM, &staging))) return -1;
  if (slot->staging) slot->staging->Release();
  slot->staging = staging;
  scene_env::count_texture(1);
  // Counts one texture of the pair: 32 bits at 128 x 128 with one level adds 65536 + 2048 = 67584.
  scene_env::add_texture_bytes(TextureBytes(slot->bits, width, height, levels) + 2048);
  return 0;
}

// Gives direct access to level 0 of the staging texture. Changes reach the drawn texture only
// through E3D_unlock_texture_surface, so each successful lock needs that call.
int E3D_lock_texture_surface(E3D_texture_ref* ref, E3D_locked_texture* locked) {
  E3D_texture_slot* slot = ref ? I3D_slot(ref->slot) : nullptr;
  if (slot == nullptr || slot->staging == nullptr) return E_FAIL;
  D3DLOCKED_RECT lr;
  if (HRESULT r = slot->staging->LockRect(0, &lr, nullptr, 0); FAILED(r)) return r;
  locked->bits = lr.pBits;
  locked->pitch = lr.Pitch;
  locked->width = slot->width;
  locked->height = slot->height;
  return 0;
}

void E3D_unlock_texture_surface(E3D_texture_ref* ref) {
  E3D_texture_slot* slot = ref ? I3D_slot(ref->slot) : nullptr;
  if (slot == nullptr || slot->staging == nullptr) return;
  // The upload needs an unlocked source, so a failed unlock skips it.
  if (FAILED(slot->staging->UnlockRect(0))) return;
  // Without a device the changes stay in the staging texture.
  if (IDirect3DDevice8* dev = scene_env::device()) dev->UpdateTexture(slot->staging, slot->texture);
}
