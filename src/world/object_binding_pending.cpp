// Stand-in: the object types, 3DO lists and Animation.ini are read by their own units; until those are in, cells stay without type and nothing is added.
#include "core/report.h"
#include "world/object_binding.h"

namespace {

template <class T>
int Untyped(cCellList<T>& list, int index) {
  list.cells[index].type = -1;
  list.cells[index].typeRecord = nullptr;
  return 1;
}

template <class T>
int Insert(cCellList<T>& list, int index) {
  const char* name = list.cells[index].TypeName();
  if (name == nullptr) return 0;
  switch (list.InsertTypeName(index, name)) {
    case TypeHashResult::kStored:
      return 1;
    case TypeHashResult::kTooShort:
      ErrorDialog("BuildObjTypHashTable: ObjecttypName %s is to short", name);
      return 0;
    case TypeHashResult::kIllegalChar:
    case TypeHashResult::kBadKey:
      ErrorDialog("BuildObjTypHashTable: ObjecttypName %s illegal char is not allowed", name);
      return 0;
    case TypeHashResult::kStoredNowFull:
    case TypeHashResult::kFull:
      ErrorDialog("BuildObjTypHashTable: to much Objects in list");
      return 0;
  }
  return 0;
}

}  // namespace

int ParseObjectTypFile(cLevel&, const char*) { return 1; }
int AssignObjectType(cLevel&, cGameCellList& list) {
  for (int i = 0; i < list.cells.count; ++i) Untyped(list, i);
  return 1;
}
int AssignObjectTypNr(cLevel&, cGameCellList& list, int index) { return Untyped(list, index); }
int AssignObjectTypNr(cLevel&, cCarCellList& list, int index) { return Untyped(list, index); }
int AssignObjectTypNr(cLevel&, cManCellList& list, int index) { return Untyped(list, index); }
int BuildObjTypHashTable(cGameCellList& list, int index) { return Insert(list, index); }
int BuildObjTypHashTable(cCarCellList& list, int index) { return Insert(list, index); }
int BuildObjTypHashTable(cManCellList& list, int index) { return Insert(list, index); }
void AssignDetailLevel(cCarCellList&) {}
void AssignAnimationFrames(cManCellList&) {}
int Load3DOObjects(cLevel&, cGameCellList&, const char*, int) { return 1; }
int LoadAnimationIniFile(cLevel&, const char*) { return 1; }
void InstallTextureLoader() {}
