/*
 * Copies the back buffer into an image surface, picks a file name and writes the pixels as an
 * uncompressed 24-bit TGA. Both entry points share one capture routine and differ only in the
 * name: one takes a path as given, the other puts rising numbers into a pattern until it meets a
 * name that cannot be opened for reading. Name formatting and row conversion touch no engine
 * state, while the picture counter carries on from call to call.
 */
#include "engine/screenshot.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/win32/path.h"

using namespace d3d8;

int gE3DPictureCounter = 0;

namespace {

constexpr size_t kNameMax = 255;

// The length of an integer conversion starting at p[0] == '%', or 0; its
// field width goes to *width (saturated past the longest name).
size_t IntConversion(const char* p, size_t* width) {
  // Takes one optional zero, digits, one optional l, then d, i or u; a sign flag, a precision or
  // another letter gives 0. "%05ld" gives width 5 and length 5.
  size_t i = 1;
  if (p[i] == '0') ++i;
  *width = 0;
  while (p[i] >= '0' && p[i] <= '9') {
    *width = std::min<size_t>(*width * 10 + size_t(p[i] - '0'), kNameMax + 1);
    ++i;
  }
  if (p[i] == 'l') ++i;
  if (p[i] == 'd' || p[i] == 'i' || p[i] == 'u') return i + 1;
  return 0;
}

// The game names files the Windows way; the resolver finds them on the host
// as every other file of the game.
std::string HostPath(const std::string& name) { return win32::ResolvePath(name); }

}  // namespace

// Only the last integer conversion is replaced, and *out is written only on success. Pattern
// "a%%b%d_%03d" with number 7 gives "a%b%d_007".
bool I3D_format_picture_name(const char* pattern, int number, std::string* out) {
  if (!pattern) return false;
  size_t last = std::string::npos, last_len = 0, last_width = 0;
  for (size_t i = 0; pattern[i]; ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == '%') {
      // Skips the second percent sign too, so that "%%d" is not taken for a conversion.
      ++i;
      continue;
    }
    size_t width = 0;
    if (size_t n = IntConversion(pattern + i, &width)) last = i, last_len = n, last_width = width;
  }
  // A field wider than a name cannot fit; a narrower one always shows every digit.
  if (last == std::string::npos || last_width > kNameMax) return false;
  std::string name;
  for (size_t i = 0; pattern[i];) {
    if (i == last) {
      std::string spec(pattern + i, last_len);
      // The argument is an int, so the l must go or snprintf would read a long.
      if (size_t l = spec.find('l'); l != std::string::npos) spec.erase(l, 1);
      if (spec.back() == 'i') spec.back() = 'd';
      char num[kNameMax + 16];
      std::snprintf(num, sizeof num, spec.c_str(), number);
      name += num;
      i += last_len;
    } else if (pattern[i] == '%' && pattern[i + 1] == '%') {
      name += '%';
      i += 2;
    } else {
      name += pattern[i++];
    }
    if (name.size() > kNameMax) return false;
  }
  *out = std::move(name);
  return true;
}

// Writes three bytes per pixel in the order blue, green, red, so out needs width * 3 bytes. An
// unsupported format returns false before anything is read or written.
bool I3D_convert_row_bgr(D3DFORMAT f, const std::uint8_t* row, int width, std::uint8_t* out) {
  switch (f) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      break;
    default:
      return false;
  }
  for (int x = 0; x < width; ++x, out += 3) {
    std::uint16_t c;
    switch (f) {
      case D3DFMT_R8G8B8:
        std::memcpy(out, row + x * 3, 3);
        break;
      case D3DFMT_A8R8G8B8:
      case D3DFMT_X8R8G8B8:
        // Blue comes first in memory here as well; only the fourth byte of each pixel is dropped.
        std::memcpy(out, row + x * 4, 3);
        break;
      case D3DFMT_R5G6B5:
        std::memcpy(&c, row + x * 2, 2);
        // Scaling by 255 / 31 makes the full value 31 reach 255, which a plain shift would not; 16
        // becomes 131.
        out[0] = std::uint8_t((c & 31) * 255 / 31);
        out[1] = std::uint8_t(((c >> 5) & 63) * 255 / 63);
        out[2] = std::uint8_t((c >> 11) * 255 / 31);
        break;
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5:
        std::memcpy(&c, row + x * 2, 2);
        out[0] = std::uint8_t((c & 31) * 255 / 31);
        out[1] = std::uint8_t(((c >> 5) & 31) * 255 / 31);
        out[2] = std::uint8_t(((c >> 10) & 31) * 255 / 31);
        break;
      default:
        return false;
    }
  }
  return true;
}

namespace {

// The capture and the file; `pick` chooses the name once the picture is held.
template <typename Pick>
HRESULT SaveBackBuffer(Pick pick) {
  if (!gE3DDevice) return E_FAIL;
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* image = nullptr;
  HRESULT hr = gE3DDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  if (FAILED(hr)) return hr;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT lr{};
  bool locked = false;
  // Every exit after the back buffer is obtained goes through here. It captures by reference, so
  // it sees the lock and the image as they stand at that moment, and it unlocks before releasing.
  auto finish = [&](HRESULT result) {
    if (locked) image->UnlockRect();
    if (image) image->Release();
    back->Release();
    return result;
  };
  if (FAILED(hr = back->GetDesc(&desc))) return finish(hr);
  if (FAILED(hr = gE3DDevice->CreateImageSurface(desc.Width, desc.Height, desc.Format, &image))) {
    // Keeps finish from releasing a surface that was not created.
    image = nullptr;
    return finish(hr);
  }
  if (FAILED(hr = gE3DDevice->CopyRects(back, nullptr, 0, image, nullptr))) return finish(hr);
  if (FAILED(hr = image->LockRect(&lr, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK))) return finish(hr);
  locked = true;

  std::string name;
  // Runs only after the lock succeeded, so a failed capture uses up no picture number.
  if (!pick(&name)) return finish(E_FAIL);
  std::string path = HostPath(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return finish(E_FAIL);

  const int w = int(desc.Width), h = int(desc.Height);
  std::uint8_t header[18] = {};
  header[2] = 2;
  // TGA sizes are 16-bit, low byte first: width 640 is stored as 128, 2.
  header[12] = std::uint8_t(w & 255), header[13] = std::uint8_t(w >> 8);
  header[14] = std::uint8_t(h & 255), header[15] = std::uint8_t(h >> 8);
  header[16] = 24;
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  const auto* bits = static_cast<const std::uint8_t*>(lr.pBits);
  // With width 0 no pixel is read, so this call only tests whether the format is supported.
  if (I3D_convert_row_bgr(desc.Format, bits, 0, row.data())) {
    // The header leaves the origin at the bottom left, so rows go out from the last to the first.
    // Pitch gives the distance between rows, which may exceed the pixel bytes.
    for (int y = h - 1; ok && y >= 0; --y) {
      I3D_convert_row_bgr(desc.Format, bits + std::size_t(lr.Pitch) * y, w, row.data());
      ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
  }
  // Closing flushes buffered data, so a write error may show up only here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    // A half-written picture is worse than none.
    std::remove(path.c_str());
    return finish(E_FAIL);
  }
  return finish(S_OK);
}

}  // namespace

win32::HRESULT E3D_save_screenshot(const char* pattern) {
  return SaveBackBuffer([pattern](std::string* name) {
    // Every number gives its own name; should one not, or the numbers run
    // out, the search ends instead of going round for ever.
    std::string previous;
    while (gE3DPictureCounter < INT_MAX) {
      // The counter advances before the name is tested, so the next call starts past every number
      // tried here.
      if (!I3D_format_picture_name(pattern, gE3DPictureCounter++, name) || *name == previous) return false;
      std::FILE* probe = std::fopen(HostPath(*name).c_str(), "rb");
      if (!probe) return true;
      std::fclose(probe);
      previous = *name;
    }
    return false;
  });
}

win32::HRESULT I3D_save_screenshot_as(const char* path) {
  return SaveBackBuffer([path](std::string* name) {
    if (!path) return false;
    *name = path;
    return true;
  });
}
