/*
 * Keeps the best times: a table is filled with blank entries, overlaid with the bytes of the score
 * file, improved by single results and written back whole. Loading works on a local table that
 * replaces the live one only at the end, so a failed read leaves the live entries alone. Booking
 * changes memory only; the caller has to save afterwards.
 */
#include "missions/score.h"

#include <cmath>
#include <cstring>

#include "core/file.h"
#include "core/report.h"

namespace {

// Zeroing the whole name first keeps old characters out of the file and leaves the last byte as
// terminator.
void Fill(ScoreTable& table, const char* name, float best) {
  for (auto& chapter : table.entries) {
    for (auto& mission : chapter) {
      for (ScoreEntry& entry : mission) {
        std::memset(entry.name, 0, sizeof entry.name);
        std::strncpy(entry.name, name, sizeof entry.name - 1);
        entry.best = best;
        entry.clock = 0.0f;
      }
    }
  }
}

// A NaN kept as best would make each comparison in Book false, and the entry could not be improved
// again.
bool IsTime(float t) { return std::isfinite(t) && t >= 0.0f; }

}  // namespace

bool ReadHighscore(std::span<const std::uint8_t> bytes, ScoreTable& table) {
  if (bytes.size() > kHighscoreSize) return false;
  // The division drops a partial entry at the end: 100 bytes give two entries.
  const std::size_t whole = bytes.size() / kScoreEntrySize;
  // Entries run by difficulty, then mission, then chapter: [1][2][0] is entry 3 * (16 * 1 + 2) + 0
  // = 54.
  ScoreEntry* entries = &table.entries[0][0][0];
  for (std::size_t i = 0; i < whole; ++i) {
    ScoreEntry entry;
    std::memcpy(&entry, bytes.data() + i * kScoreEntrySize, kScoreEntrySize);
    entry.name[kScoreNameSize - 1] = '\0';
    if (!IsTime(entry.best) || !IsTime(entry.clock)) {
      entry.best = 0.0f;
      entry.clock = 0.0f;
    }
    entries[i] = entry;
  }
  return true;
}

cScore::cScore() { Fill(*this, "---", -1.0f); }

void cScore::Reset() { Fill(*this, "............", 0.0f); }

int cScore::Load() {
  if (!cFile::FileExist(kHighscoreFile, 0)) {
    Reset();
    return 0;
  }
  // One byte of room more than the table: a longer file is refused by the read.
  cFile file;
  if (!file.ReadFile(kHighscoreFile, static_cast<int>(kHighscoreSize) + 1, 0)) {
    ErrorDialog("cScore: Couldn't Load File %s", kHighscoreFile);
    return 0;
  }
  // Entries the file does not reach start clean, so that they can be won.
  ScoreTable table;
  Fill(table, "............", 0.0f);
  // A refusal needs no handling, as the table just filled is then used as it is.
  ReadHighscore({file.data.get(), file.size}, table);
  static_cast<ScoreTable&>(*this) = table;
  return 0;
}

int cScore::Save() {
  cFile file;
  if (!file.AllocateBuffer(kHighscoreSize)) return 0;
  std::memcpy(file.data.get(), static_cast<const ScoreTable*>(this), kHighscoreSize);
  file.size = kHighscoreSize;
  if (!file.WriteFile(kHighscoreFile)) {
    ErrorDialog("cScore: Couldn't Save File %s", kHighscoreFile);
    return 0;
  }
  return 1;
}

ScoreEntry* cScore::Entry(int chapter, int mission, int difficulty) {
  if (chapter < 0 || chapter >= kScoreChapters || mission < 0 || mission >= kScoreMissions ||
      difficulty < 0 || difficulty >= kScoreDifficulties) {
    return nullptr;
  }
  return &entries[chapter][mission][difficulty];
}

int cScore::Book(int chapter, int mission, int difficulty, const char* playerName, float clockStart,
                 float clock, bool longerIsBetter) {
  ScoreEntry* entry = Entry(chapter, mission, difficulty);
  if (entry == nullptr) return 0;
  // With a start of 120 and 45 left on the clock the time is 75 seconds; a clock above the start
  // gives a negative time, which is refused below.
  const float time = clockStart == -1.0f ? clock : clockStart - clock;
  if (!IsTime(time)) return 0;
  // An equal time counts as better, so the later player takes over the entry.
  const bool better = longerIsBetter ? time >= entry->best : time <= entry->best;
  // 0 has to be let through apart: no positive time is at or below it. The -1 set by the
  // constructor gets no such exception, so shorter-is-better results are refused until Load or
  // Reset has replaced it.
  if (!(better || entry->best == 0.0f)) return 0;
  std::memset(entry->name, 0, sizeof entry->name);
  if (playerName != nullptr) std::strncpy(entry->name, playerName, sizeof entry->name - 1);
  entry->best = time;
  entry->clock = clock;
  return 1;
}
