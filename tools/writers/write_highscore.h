#pragma once
// Writer of "Highscore.dat" (38400 bytes) at the offsets of
// missions/score_layout.h: every entry not given is written as a reset table
// holds it (name "............", times 0).
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct HighscoreEntry {
  int chapter = 0;
  int mission = 0;
  int difficulty = 0;
  std::string name;  // stored without terminator when it fills the 32-byte field
  float best = 0.0f;
  float clock = 0.0f;
};

std::vector<uint8_t> highscore_bytes(const std::vector<HighscoreEntry>& entries);
// Written to a temporary file and renamed over the target; false on failure.
bool write_highscore_file(const std::string& path, const std::vector<HighscoreEntry>& entries);

}  // namespace writers
