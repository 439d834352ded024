// The level's records: cell accessors, the per-list type hash, and the
// level's construction and destruction.
#include "world/level.h"

#include <cstdio>

#include "core/crt.h"
#include "core/report.h"

cLevel* gLevel = nullptr;

void cGameCell::SetRotation(const cMatrix& rotation) {
  // The node keeps its rotation by columns and cMatrix by rows, so this transposes: m[1] goes to
  // rotation[3]. GetRotation undoes it with the same index pair.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) node.rotation[3 * c + r] = rotation.m[3 * r + c];
}

cMatrix cGameCell::GetRotation() const {
  cMatrix out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[3 * r + c] = node.rotation[3 * c + r];
  return out;
}

void cGameCell::SetMatrix(const cMatrix& matrix) {
  SetRotation(matrix);
  SetPosition(matrix.t.x, matrix.t.y, matrix.t.z);
}

cMatrix cGameCell::GetMatrix() const {
  cMatrix out = GetRotation();
  out.t = Position();
  return out;
}

// Places a group rigidly: members take the head's rotation, and their offsets are turned by it. A
// cell that is not a group head moves alone.
void cGameCell::SetMatrixWithMembers(const cMatrix& matrix) {
  SetMatrix(matrix);
  if (!(flags & kCellGroupHead)) return;
  // A chain that came back to an earlier cell is cut by the count: it can
  // hold each cell of its list once at most.
  int guard = kMaxLevelCells * 2;
  // Ends at a null link, on returning to the head, or when the guard runs out, so both open chains
  // and rings work.
  for (cGameCell* member = next; member != nullptr && member != this && guard-- > 0; member = member->next) {
    const cVector& o = member->groupOffset;
    cMatrix placed = matrix;
    placed.t.x = matrix.t.x + matrix.m[0] * o.x + matrix.m[1] * o.y + matrix.m[2] * o.z;
    placed.t.y = matrix.t.y + matrix.m[3] * o.x + matrix.m[4] * o.y + matrix.m[5] * o.z;
    placed.t.z = matrix.t.z + matrix.m[6] * o.x + matrix.m[7] * o.y + matrix.m[8] * o.z;
    // Plain SetMatrix, so a member does not start a walk of its own.
    member->SetMatrix(placed);
  }
}

// A missing object returns before anything is written, so the cell keeps its old contents.
bool cGameCell::InitFromScene(const E3D_3di_handle* scene, int n) {
  const E3D_node* object = E3D_get_object(scene, n);
  if (object == nullptr) return false;
  flags = 0;
  node = *object;
  slotValue = -1;
  body = -1;
  Nr = -1;
  radius = -1.0f;
  damage = 0;
  next = nullptr;
  // Must follow the node copy, since GetMatrix reads the node.
  startMatrix = GetMatrix();
  const char* objectName = E3D_get_object_name(scene, n);
  // Longer names are cut to fit and stay terminated.
  std::snprintf(name, sizeof name, "%s", objectName != nullptr ? objectName : "");
  return true;
}

int cGameCell::Init(const E3D_3di_handle* scene, int n) {
  if (!InitFromScene(scene, n)) {
    ErrorDialog("cGameCell::Init no valid Cell");
    return 0;
  }
  return 1;
}

// Packs the first two letters, case ignored, five bits each: "TR" gives 19 | 17 << 5 = 563. Names
// that share them share a bucket. The second character has no upper test of its own; the bucket
// limit at the end catches keys that are too large.
std::int32_t TypeHashKey(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[1] == '\0') return -1;
  const int c0 = crt::toupper(static_cast<unsigned char>(name[0]));
  const int c1 = crt::toupper(static_cast<unsigned char>(name[1]));
  if (c0 < 'A' || c0 > 'Z' || c1 < 'A') return -1;
  const std::int32_t key = (c0 - 'A') | ((c1 - 'A') << 5);
  return key <= kTypeHashBuckets - 1 ? key : -1;
}

namespace {

// The name as lookups see it: 31 characters, upper-case.
void LookupName(char (&out)[32], const char* name) {
  // Stored and wanted names are cut and upper-cased alike, so the hash can compare them with
  // strcmp.
  std::snprintf(out, sizeof out, "%s", name != nullptr ? name : "");
  crt::strupr(out);
}

}  // namespace

template <class T>
TypeHashResult cCellList<T>::InsertTypeName(std::int32_t cellIndex, const char* name) {
  if (name == nullptr || std::strlen(name) < 2) return TypeHashResult::kTooShort;
  const int c0 = crt::toupper(static_cast<unsigned char>(name[0]));
  const int c1 = crt::toupper(static_cast<unsigned char>(name[1]));
  // Repeats part of TypeHashKey's test so that an illegal character is reported apart from a key
  // out of range.
  if (c0 < 'A' || c0 > 'Z' || c1 < 'A') return TypeHashResult::kIllegalChar;
  const std::int32_t key = TypeHashKey(name);
  if (key < 0) return TypeHashResult::kBadKey;
  // A negative count means the list has no hash yet; FindByTypeName reads it the same way.
  if (entryCount < 0) ClearHash();
  if (entryCount >= kTypeHashEntries) return TypeHashResult::kFull;
  const std::int32_t e = entryCount++;
  cTypeHashEntry& entry = entries[e];
  entry.next = -1;
  entry.cellIndex = cellIndex;
  LookupName(entry.name, name);
  if (buckets[key] < 0) {
    buckets[key] = e;
  } else {
    // Appending at the tail keeps equal names in order of insertion, so a lookup finds the one
    // inserted first.
    std::int32_t tail = buckets[key];
    while (entries[tail].next >= 0) tail = entries[tail].next;
    entries[tail].next = e;
  }
  // kStoredNowFull is still a success: this entry is in, and the next insert gets kFull.
  return entryCount >= kTypeHashEntries ? TypeHashResult::kStoredNowFull : TypeHashResult::kStored;
}

template <class T>
std::int32_t cCellList<T>::FindByTypeName(const char* name) const {
  char wanted[32];
  LookupName(wanted, name);
  const std::int32_t key = TypeHashKey(wanted);
  if (key < 0) return -1;
  // Once a hash exists its answer is final: a cell never inserted is not found, even if it is in
  // the list. The linear scan serves only lists without a hash.
  if (entryCount >= 0) {
    for (std::int32_t e = buckets[key]; e >= 0 && e < entryCount; e = entries[e].next) {
      if (std::strcmp(entries[e].name, wanted) == 0) return entries[e].cellIndex;
    }
    return -1;
  }
  for (std::int32_t i = 0; i < cells.count; ++i) {
    const char* typeName = cells[i].TypeName();
    if (typeName != nullptr && crt::stricmp(typeName, wanted) == 0) return i;
  }
  return -1;
}

template <class T>
bool cCellList<T>::CopyFrom(const cCellList& other) {
  if (!cells.CopyFrom(other.cells)) return false;
  // Entries and buckets hold indices, not pointers, so a raw copy stays valid for the copied
  // cells. If copying the cells fails, the hash is left as it was.
  std::memcpy(entries, other.entries, sizeof entries);
  std::memcpy(buckets, other.buckets, sizeof buckets);
  entryCount = other.entryCount;
  return true;
}

// The member templates are defined in this source file, so a list of another cell type needs its
// own line here to link.
template class cCellList<cGameCell>;
template class cCellList<cCarCell>;
template class cCellList<cManCell>;

cLevel::cLevel() {
  skyBox.typeRecord = nullptr;
  playerStart = gIdentityMatrix;
  weather.SetDefaults();
}

cLevel::~cLevel() {
  navPoints.Clear();
}

// Codes without a case, -2 among them, give "unknown". The result is a string literal and must not
// be freed.
const char* Get3DIErrorText(int code) {
  switch (code) {
    case 0:
      return "OK";
    case -1:
      return "Out of Memory";
    case -3:
      return "File not Found";
    case -4:
      return "Read Error";
    case -5:
      // The engine's loader gives -5 for a scene whose references do not
      // hold; it writes nothing.
      return "Corrupt 3DI-File";
    case -6:
      return "Wrong 3DI-File Version";
    default:
      return "unknown";
  }
}
