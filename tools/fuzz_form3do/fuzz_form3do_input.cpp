#include "fuzz_form3do_input.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/little_endian.h"
#include "platform/win32/messagebox.h"
#include "world/form3do_layout.h"
#include "world/object_types.h"
#include "world/object_lists_3do.h"
#include "writers/write_form3do.h"

namespace {

writers::Form3doRecord ToSpec(const cForm3doRecord& r) {
  writers::Form3doRecord w;
  w.groupBits = r.groupBits;
  w.templateName = r.templateName;
  w.nr = r.Nr;
  w.radius = r.radius;
  std::memcpy(w.rotation, r.matrix.m, sizeof w.rotation);
  w.position[0] = r.matrix.t.x;
  w.position[1] = r.matrix.t.y;
  w.position[2] = r.matrix.t.z;
  return w;
}

// Templates of every kind a list names: a plain one, a group of three, a
// destroyable group and the stand-in for missing names.
struct Templates {
  cObjectTypList types;
  cGameCellList cells;
  std::string texts[6];

  Templates() {
    types.Reserve(kMaxObjectTyps);
    const char* names[] = {"Crate", "House", "Wing", "Roof", "Wreck", "ObjectNotFound"};
    const char* typeNames[] = {"CRATE", "HOUSE", "WING", "ROOF", "WRECK", "MISSING"};
    const std::uint32_t flags[] = {0, kTypGroupHead | kTypChained, 0, 0, kTypGroupHead, 0};
    const char* next[] = {"", "WING", "ROOF", "", "", ""};
    for (int k = 0; k < 6; ++k) {
      cObjectTyp t;
      std::snprintf(t.name, sizeof t.name, "%s", typeNames[k]);
      std::snprintf(t.nextMember, sizeof t.nextMember, "%s", next[k]);
      t.flags = flags[k];
      t.behaviour = k == 4 ? kBehaviourPhysikDestroyableA : kBehaviourDummy;
      types.Push(t);
      texts[k] = std::string("#") + typeNames[k];
      cGameCell c;
      std::snprintf(c.name, sizeof c.name, "%s", names[k]);
      c.node.properties = texts[k].c_str();
      c.SetMatrix(gIdentityMatrix);
      c.SetPosition(1000.0f * float(k), 0, 500.0f * float(k));
      cells.cells.Push(c);
    }
    cells.ClearHash();
    for (int i = 0; i < cells.cells.count; ++i) {
      AssignObjectTypNr(cells, types, i);
      BuildObjTypHashTable(cells, i);
    }
    LinkGroupChains(cells);
  }
};

// Every chain of the list stays inside it and ends.
void CheckChains(const cGameCellList& list) {
  const cGameCell* begin = list.cells.data;
  const cGameCell* end = begin + list.cells.count;
  for (const cGameCell& c : list.cells) {
    int steps = 0;
    for (const cGameCell* m = c.next; m; m = m->next) {
      if (m < begin || m >= end || ++steps > kMaxGroupMembers) __builtin_trap();
    }
  }
}

}  // namespace

bool fuzz_form3do_one(const uint8_t* data, size_t size) {
  // Placing reports missing templates and full lists in boxes; nobody is there to answer them.
  static const bool quiet = [] {
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver([](const std::string&, const std::string&, win32::UINT) {});
    return true;
  }();
  (void)quiet;
  std::vector<cForm3doRecord> records;
  if (ReadForm3doBytes({data, size}, records) != Form3doError::kNone) {
    if (!records.empty()) __builtin_trap();
    return false;
  }
  // A magic equal to "FORM3DO" in any case takes 8 bytes with its NUL.
  if (size < 8 + kForm3doHeadNumbers) __builtin_trap();
  const std::int32_t count = std::int32_t(LoadLe32(data + 8 + kForm3doCountField));
  if (records.size() != size_t(count)) __builtin_trap();
  writers::Form3doSpec spec;
  for (const cForm3doRecord& r : records) {
    if (std::strlen(r.templateName) >= sizeof r.templateName) __builtin_trap();
    for (float f : r.matrix.m)
      if (!std::isfinite(f)) __builtin_trap();
    spec.records.push_back(ToSpec(r));
  }
  const std::vector<uint8_t> again = writers::form3do_bytes(spec);
  std::vector<cForm3doRecord> reread;
  if (ReadForm3doBytes(again, reread) != Form3doError::kNone || reread.size() != records.size()) __builtin_trap();
  for (size_t k = 0; k < records.size(); ++k)
    if (std::strcmp(reread[k].templateName, records[k].templateName) != 0 || reread[k].Nr != records[k].Nr ||
        std::memcmp(&reread[k].matrix, &records[k].matrix, sizeof(cMatrix)) != 0)
      __builtin_trap();

  // Placed into a level list (fixed at 2000) and into a growing one, with and without groups.
  static Templates* templates = new Templates;
  static cGameCellList* level = new cGameCellList;
  for (int expand = 0; expand < 2; ++expand) {
    level->cells.SetCapacity(kMaxLevelCells);
    Place3DORecords(*level, templates->cells, records, "fuzz.3do", expand);
    if (level->cells.count > kMaxLevelCells) __builtin_trap();
    CheckChains(*level);
    cGameCellList own;
    Place3DORecords(own, templates->cells, records, "fuzz.3do", expand);
    Place3DORecords(own, templates->cells, records, "fuzz.3do", expand);
    if (own.cells.count > kMaxLevelCells) __builtin_trap();
    CheckChains(own);
  }
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_form3do_seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(writers::form3do_bytes({}));
  // Names of odd and even length (with and without the pad byte), the
  // fuzzed templates' names (so that most records place without a warning),
  // and one name past the kept length.
  const char* names[] = {"Roof", "Crate", "House", "Wreck", "wing", "OBJECTNOTFOUND_AND_A_LONGER_NAME"};
  for (int n : {1, 3, 6}) {
    writers::Form3doSpec spec;
    spec.magic = n == 3 ? "form3do" : "FORM3DO";
    for (int k = 0; k < n; ++k) {
      writers::Form3doRecord r;
      r.groupBits = k;
      r.templateName = names[k % 6];
      r.typeName = std::string(size_t(5 + 9 * k), 'T');
      r.nr = k - 1;
      r.radius = 100.0f * float(k);
      r.position[0] = 1000.0f * float(k);
      r.position[2] = -500.0f * float(k);
      seeds.push_back(writers::form3do_bytes(spec));
      spec.records.push_back(r);
    }
    seeds.push_back(writers::form3do_bytes(spec));
  }
  return seeds;
}
