// Runs the texture reader over the seed files, files given on the command
// line, and a deterministic set of mutations of the seeds.
//   fuzz_texture_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_texture_input.h"

int main(int argc, char** argv) {
  long mutations = 1000;
  std::vector<std::string> files;
  std::vector<std::vector<uint8_t>> seeds = fuzz_texture_seeds();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc) {
      std::string dir = argv[++i];
      for (size_t k = 0; k < seeds.size(); ++k) {
        std::ofstream out(dir + "/seed" + std::to_string(k) + ".tex", std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[k].data()), std::streamsize(seeds[k].size()));
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const auto& seed : seeds) fuzz_texture_one(seed.data(), seed.size());
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz_texture_one(bytes.data(), bytes.size());
  }
  uint32_t state = 88172645u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (long m = 0; m < mutations; ++m) {
    std::vector<uint8_t> file = seeds[size_t(m) % seeds.size()];
    switch (next() % 3) {
      case 0:
        file.resize(next() % file.size());
        break;
      case 1: {
        // Header fields and level offsets are in the first 128 bytes.
        size_t at = next() % std::min<size_t>(file.size() - 3, 128);
        uint32_t v = next() % 2 ? next() : next() % 64;
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
        break;
      }
      default:
        for (int k = 0, n = 1 + int(next() % 6); k < n; ++k) file[next() % file.size()] = uint8_t(next());
        break;
    }
    fuzz_texture_one(file.data(), file.size());
  }
  std::printf("fuzz_texture_replay: %zu seeds, %zu files, %ld mutations\n", seeds.size(), files.size(),
              mutations);
  return 0;
}
