#pragma once
// The replay driver shared by the fuzz targets: runs the seeds, files given on
// the command line, and a deterministic set of mutations of the seeds.
//   NAME [--mutations N] [--write-seeds DIR] [FILE...]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// xorshift32; a fixed start state keeps every run's mutations the same.
class FuzzRandom {
 public:
  explicit FuzzRandom(uint32_t state) : state_(state) {}
  uint32_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  uint32_t state_;
};

struct FuzzReplay {
  const char* name;            // program name, for messages
  const char* seed_extension;  // for --write-seeds, e.g. ".3di"
  std::vector<std::vector<uint8_t>> seeds;
  // Runs one input; returns true when it loaded.
  std::function<bool(const uint8_t* data, size_t size)> one;
  // When true every seed must load and the summary counts the loaded mutations.
  bool reports_loads;
  uint32_t random_state;
  // Changes one copy of a seed (never empty).
  std::function<void(std::vector<uint8_t>& file, FuzzRandom& next)> mutate;
};

inline int FuzzReplayMain(int argc, char** argv, const FuzzReplay& replay) {
  long mutations = 1000;
  std::vector<std::string> files;
  const std::vector<std::vector<uint8_t>>& seeds = replay.seeds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
      mutations = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc) {
      std::string dir = argv[++i];
      for (size_t k = 0; k < seeds.size(); ++k) {
        std::ofstream out(dir + "/seed" + std::to_string(k) + replay.seed_extension, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[k].data()), std::streamsize(seeds[k].size()));
      }
    } else {
      files.push_back(argv[i]);
    }
  }
  for (const auto& seed : seeds)
    if (!replay.one(seed.data(), seed.size()) && replay.reports_loads) {
      std::fprintf(stderr, "%s: a seed does not load\n", replay.name);
      return 1;
    }
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    replay.one(bytes.data(), bytes.size());
  }
  FuzzRandom next(replay.random_state);
  long loaded = 0;
  for (long m = 0; m < mutations; ++m) {
    std::vector<uint8_t> file = seeds[size_t(m) % seeds.size()];
    replay.mutate(file, next);
    if (replay.one(file.data(), file.size())) ++loaded;
  }
  if (replay.reports_loads)
    std::printf("%s: %zu seeds, %zu files, %ld mutations (%ld loaded)\n", replay.name, seeds.size(),
                files.size(), mutations, loaded);
  else
    std::printf("%s: %zu seeds, %zu files, %ld mutations\n", replay.name, seeds.size(), files.size(),
                mutations);
  return 0;
}
