#pragma once
// FORM3DO object lists (form3do_layout.h): copies of Misc templates placed
// by matrix, written by the level editor and read into the level's cells
// and the missions' own lists.
#include <cstdint>
#include <span>
#include <vector>

#include "core/math.h"
#include "world/level.h"

constexpr int kForm3doNameSize = 32;  // template names keep 31 characters

struct cForm3doRecord {
  std::int32_t groupBits = 0;  // the editor's; not used by the game
  char templateName[kForm3doNameSize] = {};
  std::int32_t Nr = -1;
  float radius = -1.0f;
  cMatrix matrix;  // rotation by rows, then position
};

// Why a FORM3DO file was refused.
enum class Form3doError {
  kNone,
  kNoMagic,      // it does not begin with the "FORM3DO" string
  kHeadCut,      // shorter than its version and count
  kBadCount,     // a negative count
  kRecordsCut,   // shorter than its records
  kNotFinite,    // a rotation or position value that is no finite number
};
const char* Form3doErrorText(Form3doError error);

// The records of a whole file, or none: a file is taken only when every
// record it counts lies within its bytes.
Form3doError ReadForm3doBytes(std::span<const std::uint8_t> bytes, std::vector<cForm3doRecord>& records);

// ---- placing the records into a cell list ----

constexpr int kMaxGroupMembers = 128;

// Load3DOObjects: reads the file at path (libraries allowed) and places its
// records into the list as copies of the Misc templates; with expandGroups
// a group template places its whole group. 1, or 0 after a message (records
// placed before stay). The list takes at most 2000 cells.
int Load3DOObjects(cGameCellList& list, const cGameCellList& templates, const char* path, int expandGroups);

// The placing behind Load3DOObjects, for records already read; path is for messages.
int Place3DORecords(cGameCellList& list, const cGameCellList& templates, const std::vector<cForm3doRecord>& records,
                    const char* path, int expandGroups);

// Add3DOObjects: one placed copy of the template of that cell name. 1, or 0
// after a message.
int Add3DOObjects(cGameCellList& list, const cGameCellList& templates, const char* templateName,
                  const cMatrix& matrix, int expandGroups);
