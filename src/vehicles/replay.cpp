/*
 * Records car matrices into one flat array of slots and plays them back by interpolating between
 * neighbouring samples. A sample is a run of recordedStride slots, one per cell in the order
 * ReplayCells gives, so cell i is found again one stride further on. StartPlayback turns the
 * matrices into quaternions and positions in place, after which nothing can be appended until
 * StartRecording clears converted. The timer field serves both modes: it counts down while
 * recording and up while playing.
 */
#include "vehicles/replay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/config.h"
#include "physics/tamotion.h"
#include "vehicles/car_settings.h"
#include "vehicles/player_car.h"
#include "world/level.h"

cReplay* gReplay = nullptr;
std::int32_t gReplayMode = 0;

namespace {

// Clearing the whole buffer and copying at most 127 characters keeps the name terminated; null
// gives an empty name.
void CopyName(char (&to)[128], const char* from) {
  std::memset(to, 0, sizeof(to));
  if (from != nullptr) std::strncpy(to, from, sizeof(to) - 1);
}

void StoreMatrix(ReplaySlot& slot, const cMatrix& m) {
  static_assert(sizeof(cMatrix) == sizeof(ReplaySlot));
  std::memcpy(slot.value, &m, sizeof(m));
}

// The matrix is copied out before its slot is overwritten. The last five floats keep old matrix
// data, which ApplySamples does not read. A second pass would take quaternions for a matrix, hence
// the converted flag.
void ConvertSlot(ReplaySlot& slot) {
  cMatrix m;
  std::memcpy(&m, slot.value, sizeof(m));
  cQuaternion q;
  q.SetFromMatrix(m);
  const float converted[7] = {q.x, q.y, q.z, q.w, m.t.x, m.t.y, m.t.z};
  std::memcpy(slot.value, converted, sizeof(converted));
}

void ApplySamples(cGameCell& cell, const ReplaySlot& s0, const ReplaySlot& s1, float u, float dt) {
  const cQuaternion q0{s0.value[0], s0.value[1], s0.value[2], s0.value[3]};
  const cQuaternion q1{s1.value[0], s1.value[1], s1.value[2], s1.value[3]};
  cQuaternion q;
  q.Slerp(q0, q1, u);
  cVector target;
  target.Lerp({s0.value[4], s0.value[5], s0.value[6]}, {s1.value[4], s1.value[5], s1.value[6]}, u);
  cMatrix m;
  m.SetFromQuaternion(q);
  cVector position = cell.Position();
  // The rotation is taken straight from the samples, but the position starts from where the cell
  // is now; the step factor reaches its cap of 1 at a frame of 0.25 s.
  position.MoveToward(target, std::min(4.0f * dt, 1.0f));
  m.t = position;
  cell.SetMatrix(m);
  if (cell.body >= 0) {
    TAMotion_SetMatrix(cell.body, m);
    TAMotion_StopBody(cell.body);
  }
}

}  // namespace

void cReplay::StartRecording(const char* city, int chapterNumber, const char* mission, int carRow) {
  CopyName(levelName, city);
  chapter = chapterNumber;
  CopyName(missionName, mission);
  car = carRow;
  extras = gExtrasMask;
  limit = kReplaySlots;
  recording = 1;
  converted = 0;
  timer = 0;
  count = 0;
  recordedStride = 0;
  full = 0;
}

void cReplay::RecordCells(float frameTime, cGameCell* const* cells, int cellCount) {
  // A converted recording holds quaternions: appending matrices would mix the two.
  if (recording == 0 || converted != 0 || full != 0) return;
  timer -= frameTime;
  if (timer >= 0.0f) return;
  // Adding the interval instead of setting it keeps the overshoot: a timer at -0.02 becomes about
  // 0.113, so the average rate holds.
  timer += kReplayInterval;
  cellCount = std::clamp(cellCount, 0, kReplayMaxCells);
  if (cellCount == 0) return;
  if (recordedStride == 0) recordedStride = cellCount;
  // Every sample has the first sample's cells, so playback can step by whole samples.
  if (cellCount != recordedStride) cellCount = std::min(cellCount, recordedStride);
  if (count + recordedStride > std::min(limit, kReplaySlots)) {
    full = 1;  // stop, keeping the first samples; never overwrite them
    return;
  }
  for (int i = 0; i < recordedStride; ++i) {
    // A cell missing from this sample still takes up its slot, filled with a default matrix.
    cGameCell* cell = i < cellCount ? cells[i] : nullptr;
    StoreMatrix(samples[count], cell != nullptr ? cell->GetMatrix() : cMatrix{});
    ++count;
  }
}

void cReplay::StartPlayback() {
  readPosition = 0;
  cursor = 0;
  timer = 0;
  stride = recordedStride > 0 ? recordedStride : 1;
  if (converted == 0) {
    converted = 1;
    const std::int32_t filled = std::clamp(count, 0, kReplaySlots);
    for (std::int32_t i = 0; i < filled; ++i) ConvertSlot(samples[i]);
  }
}

int cReplay::PlayCells(float frameTime, cGameCell* const* cells, int cellCount) {
  if (converted == 0) return 1;
  timer += frameTime;
  if (timer > kReplayInterval) {
    readPosition += stride;
    timer -= kReplayInterval;
  }
  // Both this sample and the next must be complete. With 10 slots and a stride of 2 the last start
  // is 6, which blends 6 and 7 with 8 and 9; an empty recording ends at once.
  if (readPosition > std::clamp(count, 0, kReplaySlots) - 2 * stride) return 1;
  // Scales the interval of 2/15 s to 0..1.
  const float u = timer * 7.4999995f;
  cursor = readPosition;
  const int applied = std::min(cellCount, static_cast<int>(stride));
  for (int i = 0; i < applied; ++i, ++cursor) {
    if (cells[i] != nullptr) ApplySamples(*cells[i], samples[cursor], samples[cursor + stride], u, frameTime);
  }
  return 0;
}

void cReplay::RecordFrame(float frameTime) {
  cGameCell* cells[kReplayMaxCells];
  RecordCells(frameTime, cells, ReplayCells(cells, kReplayMaxCells));
}

int cReplay::PlayFrame(float frameTime) {
  cGameCell* cells[kReplayMaxCells];
  return PlayCells(frameTime, cells, ReplayCells(cells, kReplayMaxCells));
}

void CreateReplay() {
  if (gReplay != nullptr || gConfig.allowReplay == 0) return;
  // A failed allocation leaves gReplay null, so users must check it even when allowReplay is on.
  gReplay = new (std::nothrow) cReplay;
}

void DeleteReplay() {
  if (gReplay != nullptr) gReplay->limit = 0;
  delete gReplay;
  gReplay = nullptr;
}

// The enemy racers join once they are bound; until then the player's car alone.
int ReplayCells(cGameCell** cells, int capacity) {
  if (capacity < 1 || gPlayerCar.object == nullptr) return 0;
  cells[0] = gPlayerCar.object;
  return 1;
}
