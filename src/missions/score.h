#pragma once
// The high-score table cScore: one entry per chapter-table entry, mission and
// difficulty. The table in memory is the "Highscore.dat" file byte for byte.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "missions/score_layout.h"

constexpr const char* kHighscoreFile = "Highscore.dat";

struct ScoreEntry {
  char name[kScoreNameSize];  // the player who last improved it
  float best;                 // seconds; 0 = no result yet
  float clock;                // the mission clock at the end of that run
};
static_assert(sizeof(ScoreEntry) == kScoreEntrySize);
static_assert(offsetof(ScoreEntry, name) == kScoreName);
static_assert(offsetof(ScoreEntry, best) == kScoreBest);
static_assert(offsetof(ScoreEntry, clock) == kScoreClock);
static_assert(std::endian::native == std::endian::little,
              "the table is copied to and from the file as it is");

struct ScoreTable {
  ScoreEntry entries[kScoreChapters][kScoreMissions][kScoreDifficulties];
};
static_assert(sizeof(ScoreTable) == kHighscoreSize);
static_assert(offsetof(ScoreTable, entries[1][2][0]) == ScoreEntryOffset(1, 2, 0));

// The bytes of a Highscore.dat read over a table: whole entries only, the
// rest of the table as it was; each name cut to a terminated 31 characters,
// a time that is not a finite non-negative number read as no result. False
// (table untouched) for more bytes than the table holds.
bool ReadHighscore(std::span<const std::uint8_t> bytes, ScoreTable& table);

class cScore : public ScoreTable {
 public:
  // Before a load: every name "---", best -1, clock 0.
  cScore();

  // Every name "............", best 0, clock 0.
  void Reset();
  // Highscore.dat from disk (never from a library) over a reset table; a
  // missing file leaves it reset. 0 always, as the callers expect.
  int Load();
  // Replaces Highscore.dat through a temporary file; 1, or 0 after its dialog.
  int Save();

  // The entry, or null outside the table.
  ScoreEntry* Entry(int chapter, int mission, int difficulty);
  // Books a won mission: the time is the clock for a mission that counts up
  // (clockStart -1), else the time used (clockStart - clock). When it is not
  // above best (or best is 0) the entry gets the player's name, best := the
  // time and clock := the clock, and the answer is 1 (the caller saves); a
  // worse time, or an entry outside the table, changes nothing and gives 0.
  // A survival run is better the longer it lasted (longerIsBetter).
  int Book(int chapter, int mission, int difficulty, const char* playerName, float clockStart, float clock,
           bool longerIsBetter = false);
};
