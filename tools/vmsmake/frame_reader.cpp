/*
 * Turns the bytes of one TGA or PNG file into a picture of 32-bit words, alpha in the top byte and
 * blue in the lowest, top row first. ReadFrame loads the whole file, picks a decoder by the
 * leading bytes and passes on that decoder's result. Both decoders fill the caller's image after
 * their checks have passed, so on failure it keeps what it held and just the message is set.
 */
#include "frame_reader.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

bool ReadTga(const std::vector<uint8_t>& b, writers::Image* image, std::string* error) {
  if (b.size() < 18) return *error = "too short for a TGA header", false;
  const int idLength = b[0], colourMapType = b[1], type = b[2];
  const int width = b[12] | b[13] << 8, height = b[14] | b[15] << 8, bits = b[16], descriptor = b[17];
  if (colourMapType != 0 || (type != 2 && type != 10) || (bits != 24 && bits != 32))
    return *error = "only 24- and 32-bit true-colour TGA files are read", false;
  if (width == 0 || height == 0) return *error = "empty picture", false;
  const size_t bpp = size_t(bits / 8), count = size_t(width) * size_t(height);
  size_t at = 18 + size_t(idLength);
  std::vector<uint32_t> pixels;
  pixels.reserve(count);
  auto pixel = [&](size_t p) {
    const uint32_t a = bpp == 4 ? b[p + 3] : 0xFF;
    return a << 24 | uint32_t(b[p + 2]) << 16 | uint32_t(b[p + 1]) << 8 | b[p];
  };
  while (pixels.size() < count) {
    if (type == 2) {
      if (at + bpp > b.size()) break;
      pixels.push_back(pixel(at));
      at += bpp;
      continue;
    }
    if (at >= b.size()) break;
    const int header = b[at++];
    // The low seven bits hold the length less one, so 0x82 repeats one pixel 3 times and 0x02 is
    // followed by 3 separate pixels.
    const size_t run = size_t(header & 0x7F) + 1;
    if (header & 0x80) {
      if (at + bpp > b.size()) break;
      const uint32_t v = pixel(at);
      at += bpp;
      for (size_t k = 0; k < run && pixels.size() < count; ++k) pixels.push_back(v);
    } else {
      for (size_t k = 0; k < run && pixels.size() < count; ++k, at += bpp) {
        // Fewer than bpp bytes are left here, so no later packet can add a pixel either, and the
        // count test after the loop reports the cut.
        if (at + bpp > b.size()) break;
        pixels.push_back(pixel(at));
      }
    }
  }
  if (pixels.size() < count) return *error = "the pixels are cut short", false;
  image->width = width;
  image->height = height;
  image->pixels.assign(count, 0);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Stored order can run from the bottom or from the right. In a bottom-up picture 4 rows
      // high, output row 0 comes from stored row 3.
      const int sx = rightToLeft ? width - 1 - x : x, sy = topDown ? y : height - 1 - y;
      image->pixels[size_t(y) * size_t(width) + size_t(x)] = pixels[size_t(sy) * size_t(width) + size_t(sx)];
    }
  return true;
}

bool ReadPng(const std::vector<uint8_t>& bytes, writers::Image* image, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return *error = png.message, false;
  png.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  if (png.width == 0 || png.height == 0 || png.width > 8192 || png.height > 8192) {
    // A successful begin leaves libpng holding memory, so returning before the finish step has to
    // free it.
    png_image_free(&png);
    return *error = "picture size out of range", false;
  }
  std::vector<uint32_t> pixels(size_t(png.width) * png.height);
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    *error = png.message;
    png_image_free(&png);
    return false;
  }
  image->width = int(png.width);
  image->height = int(png.height);
  image->pixels = std::move(pixels);
  return true;
}

}  // namespace

bool ReadFrame(const std::string& path, writers::Image* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = "cannot open", false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // TGA has no leading signature, so PNG is tested for and everything else goes to the TGA reader.
  if (bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, bytes.begin()))
    return ReadPng(bytes, image, error);
  return ReadTga(bytes, image, error);
}
