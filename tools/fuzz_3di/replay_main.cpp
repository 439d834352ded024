// Runs the 3DI loader over the seed scenes, files given on the command line,
// and a deterministic set of mutations of the seeds.
//   fuzz_3di_replay [--mutations N] [--write-seeds DIR] [FILE...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_3di_input.h"

int main(int argc, char** argv) {
  long mutations = 1000;
  std::vector<std::string> files;
  std::vector<std::vector<uint8_t>> seeds = fuzz_3di_seeds();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc) {
      std::string dir = argv[++i];
      for (size_t k = 0; k < seeds.size(); ++k) {
        std::ofstream out(dir + "/seed" + std::to_string(k) + ".3di", std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[k].data()), std::streamsize(seeds[k].size()));
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const auto& seed : seeds)
    if (fuzz_3di_one(seed.data(), seed.size()) != 0) {
      std::fprintf(stderr, "fuzz_3di_replay: a seed scene does not load\n");
      return 1;
    }
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz_3di_one(bytes.data(), bytes.size());
  }
  uint32_t state = 2463534242u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  long loaded = 0;
  for (long m = 0; m < mutations; ++m) {
    std::vector<uint8_t> file = seeds[size_t(m) % seeds.size()];
    switch (next() % 4) {
      case 0:
        file.resize(next() % file.size());
        break;
      case 1:
        for (int k = 0, n = 1 + int(next() % 8); k < n; ++k)
          file[next() % file.size()] ^= uint8_t(1u << (next() % 8));
        break;
      case 2: {
        size_t at = (next() % (file.size() / 4)) * 4;
        uint32_t v = next() % 3 == 0 ? next() : uint32_t(next() % file.size());
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
        break;
      }
      default:
        for (int k = 0, n = 1 + int(next() % 4); k < n; ++k) file[next() % file.size()] = uint8_t(next());
        break;
    }
    if (fuzz_3di_one(file.data(), file.size()) == 0) ++loaded;
  }
  std::printf("fuzz_3di_replay: %zu seeds, %zu files, %ld mutations (%ld loaded)\n", seeds.size(),
              files.size(), mutations, loaded);
  return 0;
}
