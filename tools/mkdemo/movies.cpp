/*
 * Computes short placeholder movies, picture and sound alike, from a few numbers per movie. Looks
 * is the single list of them: MovieFiles turns it into paths and AddMovies renders and stores each
 * entry, so both must be given the same city names to agree.
 */
#include "mkdemo/movies.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <set>

#include "writers/write_image.h"
#include "writers/write_vms.h"

namespace mkdemo {

namespace {

constexpr int kWidth = 256, kHeight = 192, kFps = 12, kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct MovieLook {
  std::string name;
  double seconds;
  uint32_t hue;     // seed of the colours and the tone
  double baseTone;  // Hz
};

std::vector<MovieLook> Looks(const std::vector<std::string>& cityNames) {
  std::vector<MovieLook> looks = {
      {"DVINTRO.vms", 3.0, 1, 220.0},       {"menuemovie.vms", 3.0, 2, 146.8},
      {"dvMissionIntro.vms", 2.0, 3, 196.0}, {"dvMissionwon.vms", 2.0, 4, 261.6},
      {"dvchampwon.vms", 2.0, 5, 293.7},     {"dvchamplost.vms", 2.0, 6, 110.0},
  };
  for (int i = 1; i <= 6; ++i) looks.push_back({"dvcut" + std::to_string(i) + ".vms", 1.5, uint32_t(6 + i), 164.8 + 20.0 * i});
  std::set<std::string> tracks;
  for (std::string city : cityNames) {
    // Drops one trailing digit, so names that differ only in it share a track movie. The set lets
    // each shortened name through once, and as it has already grown by then, the first track gets
    // hue 21.
    if (!city.empty() && std::isdigit(static_cast<unsigned char>(city.back()))) city.pop_back();
    if (tracks.insert(city).second) looks.push_back({"Track_" + city + ".vms", 2.0, uint32_t(20 + tracks.size()), 130.8});
  }
  return looks;
}

// Rings sliding out of the centre over a sweep of the movie's colours, with a
// moving bar: edges and gradients, different in every frame.
writers::Image Frame(const MovieLook& look, int frame) {
  writers::Image image{kWidth, kHeight, {}};
  image.pixels.reserve(size_t(kWidth) * kHeight);
  const double t = double(frame) / kFps;
  // The remainder keeps each base colour between 40 and 199: hue 1 gives 93, 137 and 71.
  const uint32_t r0 = 40 + look.hue * 53 % 160, g0 = 40 + look.hue * 97 % 160, b0 = 40 + look.hue * 31 % 160;
  const int bar = int(t * 60.0) % kWidth;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - kWidth / 2.0, dy = y - kHeight / 2.0;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) * 0.12 - t * 6.0);
      // Red and green can reach 199 + 59 = 258, so the clamp below is needed to keep them from
      // spilling into the neighbouring channel.
      uint32_t r = uint32_t(r0 * ring + 60.0 * x / kWidth), g = uint32_t(g0 * ring + 60.0 * y / kHeight);
      uint32_t b = uint32_t(b0 * (1.0 - ring) + 40.0);
      if (x >= bar && x < bar + 12) r = g = b = 235;
      image.pixels.push_back(0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u));
    }
  return image;
}

// A soft two-voice chord that swells and fades, in stereo.
std::vector<int16_t> Sound(const MovieLook& look) {
  const int n = int(look.seconds * kRate);
  std::vector<int16_t> samples;
  samples.reserve(2 * size_t(n));
  for (int i = 0; i < n; ++i) {
    // Half a sine wave over the whole length, so the sound starts and ends near silence without a
    // click.
    const double t = double(i) / kRate, envelope = std::sin(kPi * i / n);
    const double a = std::sin(2 * kPi * look.baseTone * t), b = std::sin(2 * kPi * look.baseTone * 1.5 * t);
    // The peak is at most 7000 * 1.4 = 9800, well within 16 bits. Left and right alternate,
    // matching the channel count of 2 passed to vms_movie.
    samples.push_back(int16_t(7000.0 * envelope * (a + 0.4 * b)));
    samples.push_back(int16_t(7000.0 * envelope * (0.4 * a + b)));
  }
  return samples;
}

}  // namespace

std::vector<std::string> MovieFiles(const std::vector<std::string>& cityNames) {
  std::vector<std::string> files;
  for (const MovieLook& look : Looks(cityNames)) files.push_back("Movies_e\\" + look.name);
  return files;
}

void AddMovies(DemoOutput& out, const std::vector<std::string>& cityNames) {
  for (const MovieLook& look : Looks(cityNames)) {
    std::vector<writers::Image> frames;
    // Frames and samples both derive from look.seconds, which keeps them equally long: 1.5 seconds
    // give 18 frames and 33075 sample pairs.
    for (int f = 0; f < int(look.seconds * kFps); ++f) frames.push_back(Frame(look, f));
    out.AddLoose("Movies_e\\" + look.name, writers::vms_movie(frames, Sound(look), 2, kRate, float(kFps)));
  }
}

}  // namespace mkdemo
