#pragma once
// Object types: Object.Typ files read into the level's type list, and the
// binding of cells to their types by the name after the '#' of their node's
// property text; the per-list type hash; the links of car models to their
// detail levels and of pedestrian models to their animation frames.
#include <cstdint>

#include "world/level.h"

// Names of more characters than this are never looked up.
constexpr int kTypeNameTokenSize = 256;  // the token after '#': 255 characters

// ParseObjectTypFile: appends the file's types to the list in file order
// (libraries allowed). 0 after a message; the types read before stay.
int ParseObjectTypFile(cObjectTypList& types, const char* path);

// The type name of a node's property text, upper-cased: 1, or 0 without a '#'.
int CellTypeName(const char* properties, char (&out)[kTypeNameTokenSize]);

// The first type of that name (ignoring case), or -1.
std::int32_t FindObjectTyp(const cObjectTypList& types, const char* name);

// AssignObjectType: gives every cell of the list its type; cells of a group
// member type each get their own copy of it, chained by NextMember. 0 after
// a message.
int AssignObjectType(cGameCellList& list, cObjectTypList& types);

// AssignObjectTypNr: binds cell i alone; 1 also for a cell without a '#'.
template <class T>
int AssignObjectTypNr(cCellList<T>& list, cObjectTypList& types, std::int32_t i);

// BuildObjTypHashTable: inserts typed cell i into its list's hash; 0 after a
// message (the name has no key, or the hash is full or now full).
template <class T>
int BuildObjTypHashTable(cCellList<T>& list, std::int32_t i);

// AssignDetailLevel: car models get the nodes of the models their types name
// as detail levels 1 and 2; those models are removed and the hash rebuilt.
void AssignDetailLevel(cCarCellList& carModels);

// AssignAnimationFrames: each pedestrian model's frames along nextAnimFrame
// (ten at most).
void AssignAnimationFrames(cManCellList& models);

// ReplaceAnimation: the cell takes the model of the type, keeping its
// matrix, body and AI record. 0 after a message when there is none.
int ReplaceAnimation(cManCellList& models, cManCell& cell, const char* typeName);

// The group chains of a list (LoadAllLevels): from each cell of a group head
// type along the NextMember names. A chain that comes back to one of its own
// cells ends before it, so linking always ends.
void LinkGroupChains(cGameCellList& list);
