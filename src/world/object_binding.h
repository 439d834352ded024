#pragma once
// The object-type and 3DO-list operations that level loading
// calls, declared as their own units (object_types.h, object_lists_3do.h)
// declare them. Until those units are in,
// object_binding_pending.cpp answers for them; it goes when they land.
#include <cstdint>

#include "world/level.h"

int ParseObjectTypFile(cObjectTypList& types, const char* path);
int AssignObjectType(cGameCellList& list, cObjectTypList& types);
template <class T>
int AssignObjectTypNr(cCellList<T>& list, cObjectTypList& types, std::int32_t i);
template <class T>
int BuildObjTypHashTable(cCellList<T>& list, std::int32_t i);
void AssignDetailLevel(cCarCellList& carModels);
void AssignAnimationFrames(cManCellList& models);
void LinkGroupChains(cGameCellList& list);
int Load3DOObjects(cGameCellList& list, const cGameCellList& templates, const char* path, int expandGroups);

// Animation.ini of the level folder into the level's animation table; 0 stops the load.
int LoadLevelAnimations(cLevel& level, const char* levelFolder);
