#pragma once
// The object-type and list operations that level loading calls, named as
// the loaders name them. Their bodies belong to the object-type, 3DO-list
// and Animation.ini units; until those are in, object_binding_pending.cpp
// answers for them.
#include "world/level.h"

// Object.Typ into the level's type list; 1, or 0 after its message.
int ParseObjectTypFile(cLevel& level, const char* path);
// Binds every cell of a list to its type; 0 after a message stops the load.
int AssignObjectType(cLevel& level, cGameCellList& list);
// Binds one cell; 1 also for a cell without type mark.
int AssignObjectTypNr(cLevel& level, cGameCellList& list, int index);
int AssignObjectTypNr(cLevel& level, cCarCellList& list, int index);
int AssignObjectTypNr(cLevel& level, cManCellList& list, int index);
// Inserts a typed cell into its list's hash with the messages of a refusal.
int BuildObjTypHashTable(cGameCellList& list, int index);
int BuildObjTypHashTable(cCarCellList& list, int index);
int BuildObjTypHashTable(cManCellList& list, int index);
void AssignDetailLevel(cCarCellList& carModels);
void AssignAnimationFrames(cManCellList& pedestrianModels);
// A FORM3DO file of the level folder into a cell list; 1 or 0.
int Load3DOObjects(cLevel& level, cGameCellList& list, const char* fileName, int expandGroups);
// Animation.ini of the level folder; 0 stops the load.
int LoadAnimationIniFile(cLevel& level, const char* levelFolder);
// The engine's texture loader becomes the level's texture lookup.
void InstallTextureLoader();
