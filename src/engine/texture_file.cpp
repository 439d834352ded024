/*
 * Turns the bytes of a VIS or DDS file into a checked description, then serves its levels one at a
 * time. Reading goes through the parser, which identifies the format, settles how many top levels
 * to drop and moves the bytes into the result. Callers then number levels from 0 after the dropped
 * ones, and the fill and span functions add the dropped count back to find the data. VIS types I,
 * A and S need the decoder held in the one global pointer, so it must be set before they are
 * filled; B and C are copied directly.
 */
#include "engine/texture_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/little_endian.h"
#include "engine/engine_file.h"
#include "engine/scene_env.h"
#include "engine/vis_decoder.h"
#include "platform/win32/types.h"

namespace {

using win32::E_FAIL;
using win32::E_OUTOFMEMORY;

// The sign is kept, so bytes FF FF give -1: a level count like that is clamped to 1, and a width
// like that is refused.
int16_t ReadS16(const uint8_t* p) { return int16_t(LoadLe16(p)); }

bool IsVisType(uint8_t c) { return c == 'I' || c == 'A' || c == 'S' || c == 'B' || c == 'C'; }

// Accepts 16, 32, 64, 128, 256, 512 and 1024 only.
bool IsTextureEdge(int e) {
  for (int s = 16; s <= 1024; s *= 2)
    if (e == s) return true;
  return false;
}

// Goes row by row because the pitch may be wider than the pixels; bytes between rows are left
// untouched.
void ClearTarget(const I3D_level_target& t, int bytes_per_pixel) {
  if (t.bits == nullptr) return;
  for (int y = 0; y < t.height; ++y)
    std::memset(t.bits + size_t(y) * t.pitch, 0, size_t(t.width) * bytes_per_pixel);
}

// Borrowed, not owned: the decoder must outlive its use here.
const I3D_vis_decoder* gVisDecoder = nullptr;

// Bytes of one DXT level; blocks cover 4 x 4 pixels even for the smallest levels.
size_t DxtLevelSize(int kind, int w, int h) {
  // Rounds up to whole blocks: a 2 x 2 DXT1 level still takes one block of 8 bytes.
  size_t blocks = size_t(std::max(1, (w + 3) / 4)) * size_t(std::max(1, (h + 3) / 4));
  return blocks * (kind == kTextureKindDxt1 ? kDxt1BlockSize : kDxt35BlockSize);
}

// Decodes one VISION picture to R5G6B5, then applies the fix-up its type asks for. The picture's
// own size must equal the target's, so a wrong offset is mostly caught before decoding.
int DecodeVisPicture(const I3D_texture_file& file, size_t offset, const I3D_level_target& t) {
  const I3D_vis_decoder* decoder = gVisDecoder;
  if (decoder == nullptr || decoder->init_vision == nullptr || decoder->decode_picture == nullptr)
    return E_FAIL;
  const std::vector<uint8_t>& buf = file.buffer;
  if (offset + kVisionHeaderSize > buf.size()) return E_FAIL;
  const uint8_t* pic = buf.data() + offset;
  uint32_t packed = LoadLe32(pic + kVisionFrameSizeOffset);
  if (LoadLe16(pic + kVisionWidthOffset) != t.width || LoadLe16(pic + kVisionHeightOffset) != t.height)
    return E_FAIL;
  // The packed size counts the header too. Subtracting the offset cannot wrap, because the header
  // check above already proved it lies inside the buffer.
  if (packed < kVisionHeaderSize || packed > buf.size() - offset) return E_FAIL;
  if (decoder->init_vision(kVisionOutputRgb565) != 0) return E_FAIL;
  // The decoder writes whole macroblocks, so small levels go through a
  // scratch area first.
  int rw = (t.width + 15) & ~15, rh = (t.height + 15) & ~15;
  // An 8 x 8 level decodes into 16 x 16 pixels here, and only its top left 8 x 8 is copied out.
  std::vector<uint16_t> scratch(size_t(rw) * rh, 0);
  if (decoder->decode_picture(pic, packed, scratch.data(), rw) < 0) return E_FAIL;
  for (int y = 0; y < t.height; ++y)
    std::memcpy(t.bits + size_t(y) * t.pitch, scratch.data() + size_t(y) * rw, size_t(t.width) * 2);
  if (file.vis_type == 'A') {
    size_t row = size_t(t.width + 7) / 8;
    // The mask follows the picture directly, one bit per pixel with rows padded to whole bytes: 64
    // x 64 needs 8 * 64 = 512 bytes.
    size_t mask_at = offset + packed;
    if (mask_at > buf.size() || row * t.height > buf.size() - mask_at) return E_FAIL;
    I3D_vis_alpha_mask(t, std::span<const uint8_t>(buf.data() + mask_at, row * t.height));
  } else if (file.vis_type == 'S') {
    I3D_vis_white_border(t);
  }
  return 0;
}

}  // namespace

// Returns the previous decoder so a caller can put it back. Null is accepted and makes types I, A
// and S fail to fill.
const I3D_vis_decoder* I3D_set_vis_decoder(const I3D_vis_decoder* decoder) {
  const I3D_vis_decoder* old = gVisDecoder;
  gVisDecoder = decoder;
  return old;
}

const I3D_vis_decoder* I3D_get_vis_decoder() { return gVisDecoder; }

int I3D_choose_texture_levels(int width, int height, int stored_levels, int detail, int edge_limit,
                              I3D_level_choice* out) {
  *out = {};
  if (width != height || !IsTextureEdge(width)) return E_FAIL;
  int n = std::clamp(stored_levels, 1, kMaxTextureLevels);
  // Detail can drop all but one of the stored levels, and negative detail drops none.
  int d = detail >= n ? n - 1 : std::max(detail, 0);
  int limit = std::max(edge_limit, 1);
  int w = width, h = height, dropped = 0;
  // Detail stops at 32 texels. With size 256, 5 stored levels and detail 2, this gives 64 x 64, 2
  // dropped and 3 left.
  while (dropped < d && w / 2 > 16 && h / 2 > 16) {
    w /= 2;
    h /= 2;
    ++dropped;
  }
  // The edge limit is a hard bound, so unlike detail it may go below 32 and past the stored count.
  // Size 256 with 2 levels and limit 64 drops 2 and is refused below.
  while (w > limit) {
    w /= 2;
    h /= 2;
    ++dropped;
  }
  // A file that would have to drop more levels than it stores is refused.
  if (dropped >= n) return E_FAIL;
  *out = {w, h, dropped, n - dropped};
  return 0;
}

// Takes the bytes by value so they can be moved into the result without a copy. Work happens in a
// local, so a refusal leaves the output in its empty state.
int I3D_parse_texture_file(std::vector<uint8_t> bytes, const char* path, int detail, int edge_limit,
                           I3D_texture_file* out, const char** why) {
  *out = {};
  const char* unused;
  // Redirected before the lambda copies the pointer, so it can write the reason unconditionally.
  if (!why) why = &unused;
  auto refuse = [why](const char* reason) {
    *why = reason;
    return E_FAIL;
  };
  const size_t size = bytes.size();
  const uint8_t* p = bytes.data();
  I3D_texture_file f;
  int width = 0, height = 0, stored = 0;
  if (size >= kVisHeaderSize && p[kVisMagic] == kVisMagicByte && IsVisType(p[kVisType])) {
    f.kind = kTextureKindVis;
    f.vis_type = char(p[kVisType]);
    switch (f.vis_type) {
      case 'I':
      case 'S':
        f.format = kFormatR5G6B5, f.bytes_per_pixel = 2;
        break;
      case 'A':
        f.format = kFormatA1R5G5B5, f.bytes_per_pixel = 2;
        break;
      case 'B':
        f.format = kFormatX8R8G8B8, f.bytes_per_pixel = 4;
        break;
      default:
        f.format = kFormatX8L8V8U8, f.bytes_per_pixel = 4;
        break;
    }
    stored = ReadS16(p + kVisLevelCount);
    width = ReadS16(p + kVisWidth);
    height = ReadS16(p + kVisHeight);
  } else {
    // A file too short to hold the code gets 0 and ends in the wrong format box; one that has the
    // code but not the full header is refused without a box.
    uint32_t code = size >= kDdsFourCC + 4 ? LoadLe32(p + kDdsFourCC) : 0;
    if (code == kFormatDxt1)
      f.kind = kTextureKindDxt1;
    else if (code == kFormatDxt3)
      f.kind = kTextureKindDxt3;
    else if (code == kFormatDxt5)
      f.kind = kTextureKindDxt5;
    else {
      char text[300];
      std::snprintf(text, sizeof text, "Internal Error 7659: wrong texture format in file %s",
                    path ? path : "");
      scene_env::error_box(text);
      return refuse("wrong texture format");
    }
    if (size < kDdsHeaderSize) return refuse("DDS header cut short");
    f.format = code;
    // The caps keep large unsigned values from turning negative as int; the edge check then
    // refuses them.
    width = int(std::min<uint32_t>(LoadLe32(p + kDdsWidth), 0x7fffffff));
    height = int(std::min<uint32_t>(LoadLe32(p + kDdsHeight), 0x7fffffff));
    stored = int(std::min<uint32_t>(LoadLe32(p + kDdsMipMapCount), 0x7fff));
  }
  if (width != height || !IsTextureEdge(width))
    return refuse("not a square of 16 to 1024 texels a power of two");
  I3D_level_choice choice;
  if (I3D_choose_texture_levels(width, height, stored, detail, edge_limit, &choice) != 0)
    return refuse("more levels to drop than the file stores");
  f.stored_levels = std::clamp(stored, 1, kMaxTextureLevels);
  f.width = choice.width;
  f.height = choice.height;
  f.dropped = choice.dropped;
  f.levels = choice.levels;
  if (f.kind == kTextureKindVis) {
    // Every level the loader may read needs its offset inside the file.
    size_t table_end = kVisLevelOffsets + size_t(4) * f.stored_levels;
    if (table_end > size) return refuse("level table cut short");
    // Offsets of dropped levels are not checked, since those levels are never read.
    for (int i = f.dropped; i < f.stored_levels; ++i)
      if (LoadLe32(p + kVisLevelOffsets + 4 * i) >= size) return refuse("level offset beyond the file");
  }
  f.buffer = std::move(bytes);
  // Points into the struct's own buffer. Moving the struct keeps it valid, but a copy would still
  // point at the source's buffer.
  f.vis_header = f.kind == kTextureKindVis ? f.buffer.data() : nullptr;
  f.dds_header = f.kind == kTextureKindVis ? nullptr : f.buffer.data();
  *out = std::move(f);
  return 0;
}

int I3D_read_texture_file(const char* path, I3D_texture_file* out) {
  *out = {};
  std::vector<uint8_t> bytes;
  switch (I3D_read_whole_file(path, &bytes)) {
    case I3D_read_result::ok:
      break;
    case I3D_read_result::out_of_memory: {
      char text[400];
      std::snprintf(text, sizeof text, "couldn't allocate memory to load texture from file: \"%s\"\n", path);
      scene_env::warning_box("ERROR:", text);
      return E_OUTOFMEMORY;
    }
    default:
      return 2;
  }
  try {
    return I3D_parse_texture_file(std::move(bytes), path, scene_env::texture_detail(),
                                  scene_env::texture_edge_limit(), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Converts R5G6B5 to A1R5G5B5 in place, so it must run once per decoded level. Red and green shift
// down one bit, green losing its lowest, and blue stays.
void I3D_vis_alpha_mask(const I3D_level_target& t, std::span<const uint8_t> mask) {
  size_t row = size_t(t.width + 7) / 8;
  for (int y = 0; y < t.height; ++y) {
    auto* px = reinterpret_cast<uint16_t*>(t.bits + size_t(y) * t.pitch);
    for (int x = 0; x < t.width; ++x) {
      size_t at = size_t(y) * row + size_t(x) / 8;
      // A set mask bit means transparent: 0xFFFF becomes 0x7FFF with the bit set and stays 0xFFFF
      // without it. Pixels beyond the end of the mask count as opaque.
      int bit = at < mask.size() ? (mask[at] >> (7 - (x & 7))) & 1 : 0;
      uint16_t p = px[x];
      px[x] = uint16_t(((p >> 1) & 0x7FE0) | (p & 0x1F) | ((bit ^ 1) << 15));
    }
  }
}

void I3D_vis_white_border(const I3D_level_target& t) {
  if (t.width <= 0 || t.height <= 0) return;
  for (int y = 0; y < t.height; ++y) {
    auto* px = reinterpret_cast<uint16_t*>(t.bits + size_t(y) * t.pitch);
    if (y == 0 || y == t.height - 1) {
      std::fill(px, px + t.width, uint16_t(0xFFFF));
    } else {
      px[0] = 0xFFFF;
      px[t.width - 1] = 0xFFFF;
    }
  }
}

// The checks finish before the first write, so a false result leaves the target untouched. Source
// rows are packed tightly, while target rows follow the pitch.
bool I3D_vis_copy_raw(std::span<const uint8_t> level, const I3D_level_target& t) {
  if (level.size() < kVisRawPixels) return false;
  int w = ReadS16(level.data() + kVisRawWidth), h = ReadS16(level.data() + kVisRawHeight),
      comp = ReadS16(level.data() + kVisRawComponents);
  if (w != t.width || h != t.height || (comp != 3 && comp != 4)) return false;
  if (size_t(w) * h * comp > level.size() - kVisRawPixels) return false;
  const uint8_t* src = level.data() + kVisRawPixels;
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = t.bits + size_t(y) * t.pitch;
    if (comp == 4) {
      std::memcpy(dst, src, size_t(w) * 4);
      src += size_t(w) * 4;
    } else {
      for (int x = 0; x < w; ++x, src += 3) {
        dst[4 * x] = src[0];
        dst[4 * x + 1] = src[1];
        dst[4 * x + 2] = src[2];
        // Three-component pixels have no fourth byte, so it gets a constant.
        dst[4 * x + 3] = 0xCC;
      }
    }
  }
  return true;
}

int I3D_fill_vis_level(const I3D_texture_file& file, int level, const I3D_level_target& target) {
  if (file.kind != kTextureKindVis || target.bits == nullptr) return E_FAIL;
  int fl = file.dropped + level;
  int result = E_FAIL;
  if (fl >= 0 && fl < file.stored_levels && kVisLevelOffsets + 4 * size_t(fl + 1) <= file.buffer.size()) {
    size_t offset = LoadLe32(file.buffer.data() + kVisLevelOffsets + 4 * fl);
    if (offset < file.buffer.size()) {
      if (file.bytes_per_pixel == 4) {
        std::span<const uint8_t> data(file.buffer.data() + offset, file.buffer.size() - offset);
        result = I3D_vis_copy_raw(data, target) ? 0 : E_FAIL;
      } else {
        result = DecodeVisPicture(file, offset, target);
      }
    }
  }
  // Also covers a decode that failed after writing part of the level.
  if (result != 0) ClearTarget(target, file.bytes_per_pixel);
  return result;
}

bool I3D_dds_level_span(const I3D_texture_file& file, int level, size_t* offset, size_t* size) {
  if (file.kind == kTextureKindVis || level < 0) return false;
  // Sizes follow the file's own top level; dropped levels are skipped.
  int top = file.width << file.dropped;
  size_t at = kDdsHeaderSize;
  int w = top;
  for (int i = 0; i < file.dropped + level; ++i) {
    at += DxtLevelSize(file.kind, w, w);
    w = std::max(1, w / 2);
  }
  size_t bytes = DxtLevelSize(file.kind, w, w);
  if (at > file.buffer.size() || bytes > file.buffer.size() - at) return false;
  *offset = at;
  *size = bytes;
  return true;
}
