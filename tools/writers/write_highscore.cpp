/*
 * Builds the score table in memory and stores it as a file. highscore_bytes fills the whole table
 * with reset entries and then writes the given ones over them, both through PutEntry, so of two
 * entries for the same slot the later one stands.
 */
#include "writers/write_highscore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/little_endian.h"
#include "missions/score_layout.h"

namespace writers {
namespace {

void PutEntry(std::vector<uint8_t>& bytes, std::size_t at, const std::string& name, float best, float clock) {
  // Clearing the field first removes the reset dots behind a shorter name: "Ann" is followed by 29
  // zero bytes. A longer name is cut at the field size.
  std::memset(bytes.data() + at + kScoreName, 0, kScoreNameSize);
  std::memcpy(bytes.data() + at + kScoreName, name.data(), std::min(kScoreNameSize, name.size()));
  uint32_t v;
  // Copies the float's bits into an integer, so that StoreLe32 can settle the byte order.
  std::memcpy(&v, &best, sizeof v);
  StoreLe32(bytes.data() + at + kScoreBest, v);
  std::memcpy(&v, &clock, sizeof v);
  StoreLe32(bytes.data() + at + kScoreClock, v);
}

}  // namespace

std::vector<uint8_t> highscore_bytes(const std::vector<HighscoreEntry>& entries) {
  std::vector<uint8_t> bytes(kHighscoreSize, 0);
  for (std::size_t at = 0; at < kHighscoreSize; at += kScoreEntrySize)
    PutEntry(bytes, at, "............", 0, 0);
  for (const HighscoreEntry& e : entries) {
    PutEntry(bytes, ScoreEntryOffset(e.chapter, e.mission, e.difficulty), e.name, e.best, e.clock);
  }
  return bytes;
}

bool write_highscore_file(const std::string& path, const std::vector<HighscoreEntry>& entries) {
  const std::vector<uint8_t> bytes = highscore_bytes(entries);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    // The old table is still in place after a failed rename; the temporary file alone is removed.
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace writers
