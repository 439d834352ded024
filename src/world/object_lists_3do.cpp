/*
 * Turns the bytes of a FORM3DO file into records and places each one in a cell list as a copy of a
 * named template. Load3DOObjects parses the whole file before it touches the list, so a refused
 * file adds nothing; Place3DORecords then finds the templates and appends single cells or whole
 * groups. Add3DOObjects takes the same placing steps for one object without a file. Group members
 * point at each other inside the list, so FixStorage has to run before the first append. Both
 * placing functions report a list with no free cell left as a failure.
 */
#include "world/object_lists_3do.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/crt.h"
#include "core/file.h"
#include "core/little_endian.h"
#include "core/report.h"
#include "world/form3do_layout.h"

namespace {

// A bounded cursor over the file: every read checks the bytes left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // The cursor moves only after a check against this value, so it never passes the end and the
  // unsigned subtraction cannot wrap.
  std::size_t Left() const { return bytes_.size() - at_; }
  bool I32(std::int32_t& v) {
    if (Left() < 4) return false;
    v = std::int32_t(LoadLe32(bytes_.data() + at_));
    at_ += 4;
    return true;
  }
  // A string and its padding; its characters are kept up to size - 1.
  bool String(char* out, std::size_t size) {
    if (Left() == 0) return false;
    const std::uint8_t* begin = bytes_.data() + at_;
    const void* nul = std::memchr(begin, 0, Left());
    if (!nul) return false;
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(nul) - begin);
    // Text and closing zero together fill an even number of bytes: 7 characters take 8, while 4
    // characters take 5 plus one pad byte, so 6.
    const std::size_t taken = (length + 1) % 2 ? length + 2 : length + 1;
    if (taken > Left()) return false;
    // A text too long for the buffer is cut, but the cursor still passes all of it, so the next
    // field is read from its proper place.
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(out, begin, kept);
    out[kept] = 0;
    at_ += taken;
    return true;
  }
  // Gives null and leaves the cursor alone when fewer than n bytes are left. The pointer refers to
  // the file's own bytes and must not outlive them.
  const std::uint8_t* Take(std::size_t n) {
    if (Left() < n) return nullptr;
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

float F32(const std::uint8_t* p) {
  const std::uint32_t u = LoadLe32(p);
  float f;
  // Copying the bits avoids reading a float through a pointer of another type.
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

const char* Form3doErrorText(Form3doError error) {
  switch (error) {
    case Form3doError::kNone:
      return "no error";
    case Form3doError::kNoMagic:
      return "not a 3DO Format File";
    case Form3doError::kHeadCut:
      return "file shorter than its version and count";
    case Form3doError::kBadCount:
      return "negative object count";
    case Form3doError::kRecordsCut:
      return "file shorter than its objects";
    case Form3doError::kNotFinite:
      return "an object's matrix holds a value that is no number";
  }
  return "unknown error";
}

Form3doError ReadForm3doBytes(std::span<const std::uint8_t> bytes, std::vector<cForm3doRecord>& records) {
  records.clear();
  Reader in(bytes);
  char magic[16];
  if (!in.String(magic, sizeof magic) || crt::stricmp(magic, kForm3doMagic) != 0) return Form3doError::kNoMagic;
  std::int32_t version = 0, count = 0;
  if (!in.I32(version) || !in.I32(count)) return Form3doError::kHeadCut;
  if (count < 0) return Form3doError::kBadCount;
  // Dividing the bytes left avoids a product that could overflow, and it keeps the reserve below
  // in proportion to the file whatever count the header claims. Names vary in length, so the reads
  // in the loop still need their own checks.
  if (std::size_t(count) > in.Left() / kForm3doMinRecordSize) return Form3doError::kRecordsCut;
  records.reserve(std::size_t(count));
  for (std::int32_t i = 0; i < count; ++i) {
    cForm3doRecord r;
    char typeName[kForm3doNameSize];
    // typeName is read only to move the cursor past it; a placed cell gets its type from its
    // template.
    if (!in.I32(r.groupBits) || !in.String(r.templateName, sizeof r.templateName) ||
        !in.String(typeName, sizeof typeName)) {
      records.clear();
      return Form3doError::kRecordsCut;
    }
    const std::uint8_t* tail = in.Take(kForm3doTailSize);
    if (!tail) {
      records.clear();
      return Form3doError::kRecordsCut;
    }
    r.Nr = std::int32_t(LoadLe32(tail + kForm3doNr));
    r.radius = F32(tail + kForm3doRadius);
    for (int k = 0; k < 9; ++k) r.matrix.m[k] = F32(tail + kForm3doRotation + 4 * k);
    r.matrix.t = {F32(tail + kForm3doPosition), F32(tail + kForm3doPosition + 4), F32(tail + kForm3doPosition + 8)};
    bool finite = true;
    for (float f : r.matrix.m) finite = finite && std::isfinite(f);
    finite = finite && std::isfinite(r.matrix.t.x) && std::isfinite(r.matrix.t.y) && std::isfinite(r.matrix.t.z);
    if (!finite) {
      records.clear();
      return Form3doError::kNotFinite;
    }
    records.push_back(r);
  }
  return Form3doError::kNone;
}

// ---- placing ----

namespace {

// A group's members are linked by pointers into the list, so a list that
// was not given a fixed block gets one of the full level size now (its
// chains moved along with it) and never moves again.
bool FixStorage(cCellArray<cGameCell>& cells) {
  if (cells.fixed) return true;
  // A block already larger than the level limit keeps its capacity; a smaller one grows to
  // kMaxLevelCells.
  const std::int32_t capacity = cells.capacity > kMaxLevelCells ? cells.capacity : kMaxLevelCells;
  auto* block = static_cast<cGameCell*>(std::malloc(std::size_t(capacity) * sizeof(cGameCell)));
  if (!block) return false;
  if (cells.count > 0) std::memcpy(static_cast<void*>(block), cells.data, std::size_t(cells.count) * sizeof(cGameCell));
  for (std::int32_t i = 0; i < cells.count; ++i) {
    cGameCell*& next = block[i].next;
    // Only links into the old block are shifted: one to old index 5 becomes block + 5, while null
    // stays null. This must be done before cells.data is freed and replaced.
    if (next >= cells.data && next < cells.data + cells.count) next = block + (next - cells.data);
  }
  std::free(cells.data);
  cells.data = block;
  cells.capacity = capacity;
  cells.fixed = true;
  return true;
}

bool Room(const cCellArray<cGameCell>& cells) { return cells.count < cells.capacity && cells.count < kMaxLevelCells; }

// Case is ignored and only the first 31 characters count; among equal names the first template
// wins.
const cGameCell* TemplateNamed(const cGameCellList& templates, const char* name) {
  for (const cGameCell& t : templates.cells)
    if (crt::strnicmp(t.name, name, kForm3doNameSize - 1) == 0) return &t;
  return nullptr;
}

cGameCell PlacedCell(const cGameCell& templ, const char* name, std::int32_t Nr, float radius, const cMatrix& m) {
  cGameCell c = templ;
  // The template's flags are replaced, not extended. The group head bit is then derived from the
  // type record, so a cell carrying it here has a non-null typeRecord, which ExpandsInFile relies
  // on.
  c.flags = kCellFrom3DO;
  if (templ.type != -1 && templ.typeRecord && (templ.typeRecord->flags & kTypGroupHead)) c.flags |= kCellGroupHead;
  crt::snprintf(c.name, sizeof c.name, "%s", name);
  c.Nr = Nr;
  c.radius = radius;
  c.slotValue = -1;
  c.body = -1;
  c.effectSlot = -1;
  c.damage = 0;
  // The template's link leads to other templates, so the copy must not keep it.
  c.next = nullptr;
  c.groupOffset = {};
  c.aiRecord = nullptr;
  c.startMatrix = m;
  c.SetMatrix(m);
  return c;
}

// Appends the copies of the template group of the placed cell's type,
// turned and moved by its matrix. 0 after a message.
int ExpandGroup(cGameCellList& list, const cGameCellList& templates, const cGameCell& placed, const char* caller) {
  // The group is found by type name, so it starts at the template registered for that type, which
  // need not be the one placed was copied from.
  const char* typeName = placed.TypeName() ? placed.TypeName() : "";
  const std::int32_t h = templates.FindByTypeName(typeName);
  if (h < 0) {
    ErrorDialog("%s: No Group %s defined in Misc File", caller, typeName);
    return 0;
  }
  auto& cells = list.cells;
  const cGameCell& head = templates.cells[h];
  const cMatrix M = placed.GetMatrix();
  cGameCell* previous = nullptr;
  int members = 0;
  for (const cGameCell* m = &head; m; m = m->next) {
    // A template chain that loops back would never end; at 128 members it is cut with a message,
    // and the members appended so far stay.
    if (members == kMaxGroupMembers) {
      ErrorDialog("More than 128 Members Possible Rekursive Group Object %s", typeName);
      break;
    }
    // Stops without a message and still returns 1; the caller's own Room test afterwards reports
    // the full list.
    if (!Room(cells)) break;
    const cVector offset = m->Position().Minus(head.Position());
    cGameCell copy = *m;
    cMatrix at = M;
    // The member's distance from the head is turned by the placed matrix and then added to its
    // position. With no rotation, a head at x 100, a member at 150 and a placement at 1000 put the
    // member at 1050.
    at.t = M.t.Plus(M.TransformVector(offset.x, offset.y, offset.z));
    copy.SetMatrix(at);
    copy.startMatrix = at;
    copy.groupOffset = offset;
    copy.flags |= kCellGroupMember | (members == 0 ? kCellGroupHead : 0);
    copy.next = nullptr;
    cells.Push(copy);
    // The link must go to the cell in the list, not to the local copy, which ends with this pass.
    // It stays valid during later pushes because FixStorage has pinned the block.
    cGameCell* appended = cells.Last();
    if (previous) previous->next = appended;
    previous = appended;
    ++members;
  }
  return 1;
}

// The result of Push is not tested, so the caller has to make sure of Room first.
int Place(cGameCellList& list, const cGameCellList& templates, const cGameCell& placed, int expand, const char* caller) {
  if (expand) return ExpandGroup(list, templates, placed, caller);
  list.cells.Push(placed);
  return 1;
}

// The most cells the list can take: its block, and never more than the level's.
std::int32_t Limit(const cCellArray<cGameCell>& cells) {
  return cells.capacity < kMaxLevelCells ? cells.capacity : kMaxLevelCells;
}

// Group heads with either of the two destroyable behaviours are placed from a file as one cell;
// Add3DOObjects does not make this exception.
bool ExpandsInFile(const cGameCell& placed) {
  if (!(placed.flags & kCellGroupHead) || !placed.TypeName()) return false;
  const std::int32_t b = placed.typeRecord->behaviour;
  return b != kBehaviourPhysikDestroyableA && b != kBehaviourPhysikDestroyableB;
}

}  // namespace

int Place3DORecords(cGameCellList& list, const cGameCellList& templates, const std::vector<cForm3doRecord>& records,
                    const char* path, int expandGroups) {
  if (!FixStorage(list.cells)) {
    ErrorDialog("Load3DOObjects: out of memory for %s", path);
    return 0;
  }
  const cGameCell* notFound = nullptr;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!Room(list.cells)) break;
    const cForm3doRecord& r = records[i];
    const cGameCell* templ = TemplateNamed(templates, r.templateName);
    if (!templ) {
      ErrorDialog("Load3DOObjects: Warning!! NameTemplate Nr %ld '%s' not found in any Misc File", std::int32_t(i),
                  r.templateName);
      // The substitute is looked up once and reused for later misses. The placed cell still
      // carries the name from the record, not that of the substitute.
      if (!notFound) notFound = TemplateNamed(templates, "ObjectNotFound");
      if (!notFound) {
        ErrorDialog("Load3DOObjects: Warning!! 'ObjectNotFound' not found in Misc File");
        return 0;
      }
      templ = notFound;
    }
    const cGameCell placed = PlacedCell(*templ, r.templateName, r.Nr, r.radius, r.matrix);
    if (!Place(list, templates, placed, expandGroups && ExpandsInFile(placed), "Load3DOObjects")) return 0;
  }
  // The loop and ExpandGroup both stop quietly when room runs out, so a full list is taken as an
  // overflow. A list filled exactly by the last record therefore also returns 0, with its cells
  // left in place.
  if (!Room(list.cells)) {
    ErrorDialog("Load3DOObjects: To much 3DO Objects %ld(%ld) in File %s ", list.cells.count, Limit(list.cells), path);
    return 0;
  }
  return 1;
}

int Load3DOObjects(cGameCellList& list, const cGameCellList& templates, const char* path, int expandGroups) {
  cFile file;
  if (!file.ReadFile(path, -1, 1)) {
    ErrorDialog("Load3DOObjects: Could'nt load %s", path);
    return 0;
  }
  std::vector<cForm3doRecord> records;
  const Form3doError error = ReadForm3doBytes({file.data.get(), file.size}, records);
  // The records hold copies of what they need, so the file bytes can go before placing starts.
  file.FreeBuffer();
  if (error == Form3doError::kNoMagic) {
    ErrorDialog("Load3DOObjects: File '%s' is not a 3DO Format File", path);
    return 0;
  }
  if (error != Form3doError::kNone) {
    ErrorDialog("Load3DOObjects: File '%s' refused: %s", path, Form3doErrorText(error));
    return 0;
  }
  return Place3DORecords(list, templates, records, path, expandGroups);
}

int Add3DOObjects(cGameCellList& list, const cGameCellList& templates, const char* templateName,
                  const cMatrix& matrix, int expandGroups) {
  const cGameCell* templ = TemplateNamed(templates, templateName ? templateName : "");
  if (!templ) {
    ErrorDialog("Add3DOObjects: No Object named %s defined in Misc File", templateName ? templateName : "");
    return 0;
  }
  if (!FixStorage(list.cells) || !Room(list.cells)) {
    ErrorDialog("Add3DOObjects: To much 3DO Objects (%s)", templateName);
    return 0;
  }
  // An object added this way has no record behind it, so number and radius take -1, the same
  // defaults as in cForm3doRecord.
  const cGameCell placed = PlacedCell(*templ, templ->name, -1, -1.0f, matrix);
  const bool expand = expandGroups && (placed.flags & kCellGroupHead);
  if (!Place(list, templates, placed, expand, "Add3DOObjects")) return 0;
  if (!Room(list.cells)) {
    ErrorDialog("Add3DOObjects: To much 3DO Objects (%s)", templateName);
    return 0;
  }
  return 1;
}
