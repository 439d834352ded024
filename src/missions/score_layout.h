#pragma once
// Byte layout of "Highscore.dat": the cScore table as it lies in the file,
// little-endian. The table (score.h) and the fixture writer (tools/writers)
// both take their offsets from here.
#include <cstddef>

constexpr int kScoreChapters = 20;
constexpr int kScoreMissions = 16;
constexpr int kScoreDifficulties = 3;

constexpr std::size_t kScoreEntrySize = 40;
constexpr std::size_t kScoreName = 0;  // 32 bytes
constexpr std::size_t kScoreNameSize = 32;
constexpr std::size_t kScoreBest = 32;   // float seconds
constexpr std::size_t kScoreClock = 36;  // float seconds

constexpr std::size_t kHighscoreSize = kScoreEntrySize * kScoreChapters * kScoreMissions * kScoreDifficulties;
static_assert(kHighscoreSize == 38400);

constexpr std::size_t ScoreEntryOffset(int chapter, int mission, int difficulty) {
  return kScoreEntrySize *
         static_cast<std::size_t>(kScoreDifficulties * (kScoreMissions * chapter + mission) + difficulty);
}
