// Encodes a folder of numbered TGA or PNG frames (taken in name order) and a
// sound file into a .vms movie.
//   vmsmake FRAMES_DIR AUDIO.wav OUT.vms [--fps N] [--quality Q]
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_reader.h"
#include "writers/write_vms.h"
#include "writers/write_wav.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vmsmake FRAMES_DIR AUDIO.wav OUT.vms [--fps N] [--quality Q]\n"
                       "  frames: *.tga or *.png, all of one size up to 512 x 512; fps 1..1000 (25);\n"
                       "  quality 1..100 (%d)\n",
               writers::kVmsDefaultQuality);
  // Exit code 2 stands for a bad command line; failures with files and their contents give 1.
  return 2;
}

bool ParseNumber(const char* text, double low, double high, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Text with no number or with trailing characters fails, so "25x" is refused. The negated range
  // test also turns away NaN, for which both comparisons are false. On failure *out keeps the
  // default.
  if (end == text || *end != '\0' || !(v >= low && v <= high)) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  double fps = 25.0, quality = writers::kVmsDefaultQuality;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, with no value after it, misses this test and falls to the "--" branch,
    // which prints the usage.
    if (a == "--fps" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 1.0, 1000.0, &fps)) return std::fprintf(stderr, "vmsmake: bad --fps\n"), 2;
    } else if (a == "--quality" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 1.0, 100.0, &quality))
        return std::fprintf(stderr, "vmsmake: bad --quality\n"), 2;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) return Usage();

  namespace fs = std::filesystem;
  std::vector<fs::path> names;
  std::error_code ec;
  // With ec passed, a folder that cannot be opened gives an empty range instead of an exception,
  // so ec is tested after the loop.
  for (const fs::directory_entry& e : fs::directory_iterator(positional[0], ec)) {
    std::string ext = e.path().extension().string();
    // tolower needs a value that fits unsigned char; passing a negative char would be undefined.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (e.is_regular_file() && (ext == ".tga" || ext == ".png")) names.push_back(e.path());
  }
  if (ec) return std::fprintf(stderr, "vmsmake: cannot read %s: %s\n", positional[0].c_str(), ec.message().c_str()), 1;
  // Directory order is unspecified, so sorting fixes the frame order. Names compare as text:
  // 10.tga comes before 2.tga but after 02.tga, so frame numbers need leading zeros.
  std::sort(names.begin(), names.end());
  if (names.empty()) return std::fprintf(stderr, "vmsmake: no .tga or .png frames in %s\n", positional[0].c_str()), 1;

  std::vector<writers::Image> frames;
  for (const fs::path& p : names) {
    writers::Image image;
    std::string error;
    if (!ReadFrame(p.string(), &image, &error))
      return std::fprintf(stderr, "vmsmake: %s: %s\n", p.string().c_str(), error.c_str()), 1;
    if (!frames.empty() && (image.width != frames[0].width || image.height != frames[0].height))
      return std::fprintf(stderr, "vmsmake: %s: not the size of the first frame\n", p.string().c_str()), 1;
    if (image.width > 512 || image.height > 512)
      return std::fprintf(stderr, "vmsmake: %s: larger than 512 x 512\n", p.string().c_str()), 1;
    frames.push_back(std::move(image));
  }

  std::vector<int16_t> samples;
  int channels = 0, rate = 0;
  if (!writers::read_sound_file(positional[1], &samples, &channels, &rate))
    return std::fprintf(stderr, "vmsmake: cannot read the sound file %s\n", positional[1].c_str()), 1;
  if (channels != 1 && channels != 2)
    return std::fprintf(stderr, "vmsmake: %s: only mono and stereo sound\n", positional[1].c_str()), 1;
  if (rate < 1000 || rate > 192000)
    return std::fprintf(stderr, "vmsmake: %s: sample rate out of range\n", positional[1].c_str()), 1;

  // The casts narrow the parsed doubles; int() drops the fraction, so a quality of 75.9 is passed
  // as 75.
  const std::vector<uint8_t> movie =
      writers::vms_movie(frames, samples, channels, rate, float(fps), int(quality));
  if (movie.empty()) return std::fprintf(stderr, "vmsmake: these frames cannot make a movie\n"), 1;
  // The movie goes to a neighbouring file first and takes the final name once it is written, so a
  // failed write leaves an existing output as it was.
  const std::string temp = positional[2] + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers both as
    // well as the flush. Leaving the block closes the file before the rename.
    if (!out.flush()) return std::fprintf(stderr, "vmsmake: cannot write %s\n", temp.c_str()), 1;
  }
  fs::rename(temp, positional[2], ec);
  if (ec) return std::fprintf(stderr, "vmsmake: cannot write %s: %s\n", positional[2].c_str(), ec.message().c_str()), 1;
  std::printf("vmsmake: %s: %zu frames, %d x %d, %.3g fps, %d Hz %s, %zu bytes\n", positional[2].c_str(),
              frames.size(), frames[0].width, frames[0].height, fps, rate, channels == 2 ? "stereo" : "mono",
              movie.size());
  return 0;
}
