// Stand-in: object types, 3DO lists, and Animation.ini are read by their own units; until those are in, cells stay without type and nothing is placed.
#include "core/report.h"
#include "world/object_binding.h"

int ParseObjectTypFile(cObjectTypList&, const char*) { return 1; }

// Sends each cell of the list through AssignObjectTypNr, which cannot fail here, so the result is
// 1 for an empty list too.
int AssignObjectType(cGameCellList& list, cObjectTypList& types) {
  for (std::int32_t i = 0; i < list.cells.count; ++i) AssignObjectTypNr(list, types, i);
  return 1;
}

template <class T>
int AssignObjectTypNr(cCellList<T>& list, cObjectTypList&, std::int32_t i) {
  // The two fields change together, because PlacedCell tests both -1 and null before it reads the
  // flags of a type.
  list.cells[i].type = -1;
  list.cells[i].typeRecord = nullptr;
  return 1;
}

template <class T>
int BuildObjTypHashTable(cCellList<T>& list, std::int32_t i) {
  const char* name = list.cells[i].TypeName();
  // Only kStored counts as success: a cell without a type name, or an insert with another result,
  // gives 0 and no message.
  return name != nullptr && list.InsertTypeName(i, name) == TypeHashResult::kStored ? 1 : 0;
}

// The template bodies are visible only in this source file, so each cell kind that other units
// link against is instantiated here.
template int AssignObjectTypNr(cCellList<cGameCell>&, cObjectTypList&, std::int32_t);
template int AssignObjectTypNr(cCellList<cCarCell>&, cObjectTypList&, std::int32_t);
template int AssignObjectTypNr(cCellList<cManCell>&, cObjectTypList&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cGameCell>&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cCarCell>&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cManCell>&, std::int32_t);

void AssignDetailLevel(cCarCellList&) {}
void AssignAnimationFrames(cManCellList&) {}
void LinkGroupChains(cGameCellList&) {}
int Load3DOObjects(cGameCellList&, const cGameCellList&, const char*, int) { return 1; }
int LoadLevelAnimations(cLevel&, const char*) { return 1; }
