/*
 * Reads the object types from a text file and ties cells to them through the type name in each
 * cell's property string. ParseObjectTypFile fills the type list; AssignObjectType or
 * AssignObjectTypNr then gives cells an index and a pointer into it, so the list must not move
 * from then on. Later steps follow names stored in the type records: LinkGroupChains joins group
 * members, AssignDetailLevel attaches coarser car models and AssignAnimationFrames collects the
 * frames of a figure. The last two look models up by type name, so types have to be assigned and
 * the names entered in the lists' hash tables first.
 */
#include "world/object_types.h"

#include <cstring>
#include <vector>

#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "media/level_sounds.h"

namespace {

constexpr const char* kDelimiters = " \t\r\n;";

// Longer values are cut to 31 characters. Upper case is only for uniformity within the records,
// since the name comparisons in this file ignore case.
void UpperName(char (&field)[32], const char* value) {
  crt::snprintf(field, sizeof field, "%s", value);
  crt::strupr(field);
}

// Object.Typ's tokens: words between the delimiters, where a key also ends at '='.
class TypScanner {
 public:
  // Skipping here and after each token keeps the cursor on the start of the next token, which
  // Expect and AtEnd depend on.
  explicit TypScanner(cParseText& file) : f_(file) { f_.SkipChars(); }

  bool AtEnd() const { return f_.AtEnd(); }
  // The next word, up to a delimiter or one of the stops; empty at the end.
  const char* Word(const char* stops = "") {
    const char* text = f_.Text();
    // The stop character itself is not consumed, so for behavior=x the key call ends on '=' and
    // Expect takes it. Braces are not stops: a type name directly followed by '{' would be read as
    // one word.
    std::uint32_t end = f_.cursor;
    while (end < f_.size && !IsCharInSet(text[end], kDelimiters) && !IsCharInSet(text[end], stops)) ++end;
    std::size_t n = end - f_.cursor;
    // An overlong word is cut, but the cursor still passes all of it. The result lies in word_ and
    // lasts only until the next call.
    if (n >= sizeof word_) n = sizeof word_ - 1;
    std::memcpy(word_, text + f_.cursor, n);
    word_[n] = 0;
    f_.cursor = end;
    f_.SkipChars();
    return word_;
  }
  // Blanks, then the character.
  bool Expect(char c) {
    if (f_.cursor < f_.size && f_.Text()[f_.cursor] == c) {
      ++f_.cursor;
      f_.SkipChars();
      return true;
    }
    return false;
  }
  // The text from the cursor to the end of its line, at most 31 characters.
  void CurrentLine(char (&out)[32]) const {
    std::size_t n = 0;
    const char* text = f_.Text();
    for (std::uint32_t i = f_.cursor; i < f_.size && text[i] != '\r' && text[i] != '\n' && n < 31; ++i)
      out[n++] = text[i];
    out[n] = 0;
  }

 private:
  cParseText& f_;
  char word_[kParseLineSize] = {};
};

// The values index kKeyNames, so both lists must keep the same order, and a new key goes at the
// same place in each, before kCount.
enum class Key {
  kBehavior,
  kSound,
  kFrontLights,
  kBackLights,
  kDetail1,
  kDetail2,
  kNextAnimFrame,
  kAnimSpeed,
  kNextMember,
  kGroupName,
  kLooseGroupName,
  kPrice,
  kCloudTextureSize,
  kCloudSpeedX,
  kCloudSpeedZ,
  kEffectName,
  kSoundEffect,
  kSoundRadiusFaktor,
  kCount
};
constexpr const char* kKeyNames[int(Key::kCount)] = {
    "behavior",       "sound",        "frontlights",  "backlights",  "usedetaillevel1",  "usedetaillevel2",
    "nextAnimFrame",  "AnimSpeed",    "NextMember",   "GroupName",   "LooseGroupName",   "price",
    "cloudTextureSize", "cloudSpeedX", "cloudSpeedZ", "EffectName",  "SoundEffect",      "SoundRadiusFaktor"};

// A result of -1 also covers the closing brace of a type, which ParseObjectTypFile tests for next.
int KeyIndex(const char* word) {
  for (int k = 0; k < int(Key::kCount); ++k)
    if (crt::stricmp(word, kKeyNames[k]) == 0) return k;
  return -1;
}

// An unknown word gives null without a message, and the type then has no sound set.
decltype(cObjectTyp::sound) SoundSet(const char* value) {
  if (crt::stricmp(value, "baum") == 0) return &gTreeSounds;
  if (crt::stricmp(value, "plastik") == 0) return &gPlasticSounds;
  if (crt::stricmp(value, "holz") == 0) return &gWoodSounds;
  if (crt::stricmp(value, "metall") == 0) return &gMetalSounds;
  return nullptr;
}

float Float(const char* value) {
  // Text that is no number leaves f untouched, so the result is 0.
  float f = 0;
  crt::sscanf(value, "%f", &f);
  return f;
}

void ApplyKey(cObjectTyp& t, Key key, const char* value) {
  switch (key) {
    case Key::kBehavior:
      t.behaviour = FindNameIndex(kBehaviourNames, value, kBehaviourCount);
      // These types head a group named after themselves, which works because t.name is filled
      // before the first key is applied. GroupName writes the same field, so whichever key comes
      // later in the file decides it.
      if (t.behaviour == kBehaviourPhysikDestroyableA || t.behaviour == kBehaviourPhysikDestroyableB) {
        t.flags |= kTypGroupHead;
        std::memcpy(t.groupName, t.name, sizeof t.groupName);
      }
      break;
    case Key::kSound:
      t.sound = SoundSet(value);
      break;
    case Key::kFrontLights:
      // The value is a single word, so the three numbers must be written without blanks, as in
      // 10,20,30. If fewer are given, the remaining components keep their earlier values.
      crt::sscanf(value, "%f,%f,%f", &t.frontLights.x, &t.frontLights.y, &t.frontLights.z);
      break;
    case Key::kBackLights:
      crt::sscanf(value, "%f,%f,%f", &t.backLights.x, &t.backLights.y, &t.backLights.z);
      break;
    case Key::kDetail1:
      UpperName(t.detailLevel1, value);
      break;
    case Key::kDetail2:
      UpperName(t.detailLevel2, value);
      break;
    case Key::kNextAnimFrame:
      UpperName(t.nextAnimFrame, value);
      break;
    case Key::kAnimSpeed:
      crt::sscanf(value, "%ld", &t.animSpeed);
      break;
    case Key::kNextMember:
      UpperName(t.nextMember, value);
      break;
    case Key::kGroupName:
      UpperName(t.groupName, value);
      // kTypChained makes AssignObjectType give each further cell of this type its own copy of the
      // record; a loose group does not get that flag from its key.
      t.flags |= kTypGroupHead | kTypChained;
      break;
    case Key::kLooseGroupName:
      UpperName(t.groupName, value);
      t.flags |= kTypGroupHead | kTypLooseGroup;
      break;
    case Key::kPrice:
      crt::sscanf(value, "%d", &t.price);
      break;
    case Key::kCloudTextureSize:
      // The file's figure is divided by ten: 500 is stored as 50.
      t.cloudTextureSize = Float(value) / 10;
      break;
    case Key::kCloudSpeedX:
      t.cloudSpeedX = Float(value);
      break;
    case Key::kCloudSpeedZ:
      t.cloudSpeedZ = Float(value);
      break;
    case Key::kEffectName:
      UpperName(t.effectName, value);
      break;
    case Key::kSoundEffect:
      UpperName(t.soundEffect, value);
      break;
    case Key::kSoundRadiusFaktor:
      t.soundRadiusFactor = Float(value);
      break;
    case Key::kCount:
      break;
  }
}

// The type name of a cell, refused when longer than lookups take.
enum class CellName { kNone, kFound, kTooLong };
// The name stays in the buffer even when it is too long, so callers can show it in their message.
CellName NameOfCell(const E3D_node& node, char (&name)[kTypeNameTokenSize]) {
  if (!CellTypeName(node.properties, name)) return CellName::kNone;
  return std::strlen(name) > std::size_t(kMaxTypeNameLength) ? CellName::kTooLong : CellName::kFound;
}

bool NameIn(const std::vector<const char*>& names, const char* name) {
  for (const char* n : names)
    if (crt::stricmp(n, name) == 0) return true;
  return false;
}

}  // namespace

// The type name is the token after '#' in the property string, returned in upper case. Gives 0
// when there is no string or no such token.
int CellTypeName(const char* properties, char (&out)[kTypeNameTokenSize]) {
  if (!properties || !GetTokenAfter(properties, '#', out, kTypeNameTokenSize)) return 0;
  crt::strupr(out);
  return 1;
}

// Searches from the front, so if a name is defined twice the first definition is used.
std::int32_t FindObjectTyp(const cObjectTypList& types, const char* name) {
  for (std::int32_t t = 0; t < types.count; ++t)
    if (crt::stricmp(types[t].name, name) == 0) return t;
  return -1;
}

// Expects a leading word, then a braced block of types, each a name with its own braced key=value
// pairs. An unreadable file gives 0 without a message here; types pushed before a later error stay
// in the list.
int ParseObjectTypFile(cObjectTypList& types, const char* path) {
  cParseText file;
  if (!file.ReadFile(path, -1, 1)) return 0;
  file.SetDelimiters(kDelimiters);
  TypScanner in(file);
  auto fail = [&]() {
    char line[32];
    in.CurrentLine(line);
    ErrorDialog("ParseObjectTypFile: Error while Parsing '%s' <File %s>", line, path);
    return 0;
  };
  in.Word();  // the leading word
  if (!in.Expect('{')) return fail();
  for (;;) {
    // The file ended before the outer block was closed.
    if (in.AtEnd()) return fail();
    cObjectTyp t;
    UpperName(t.name, in.Word());
    if (!in.Expect('{')) return fail();
    for (;;) {
      const char* word = in.Word("=");
      const int key = KeyIndex(word);
      if (key < 0) {
        // A word that is no key is accepted only as the brace ending this type. At the end of the
        // file the word is empty, so it fails here and the loop cannot run on.
        if (std::strcmp(word, "}") != 0) return fail();
        break;
      }
      if (!in.Expect('=')) return fail();
      const char* value = in.Word();
      if (!*value) return fail();
      ApplyKey(t, Key(key), value);
    }
    // Only a message: the type is still added and parsing goes on.
    if (t.behaviour == kBehaviourNone) ErrorDialog("Behavior for Typ '%s' not found", t.name);
    const std::int32_t before = types.count;
    // An unchanged count from Push means that the type was not added.
    if (types.Push(t) == before) {
      ErrorDialog("ParseObjectTypFile: to much ObjectTyps maximum is %ld <File %s>", kMaxObjectTyps, path);
      return 0;
    }
    // The outer brace is tested only after a type, so a block without types fails: its '}' is
    // taken as a type name and no '{' follows.
    if (in.Expect('}')) return 1;
  }
}

template <class T>
int AssignObjectTypNr(cCellList<T>& list, cObjectTypList& types, std::int32_t i) {
  T& cell = list.cells[i];
  // Cleared first, so a cell whose lookup fails is left without a type instead of with an old one.
  cell.type = -1;
  cell.typeRecord = nullptr;
  char name[kTypeNameTokenSize];
  switch (NameOfCell(cell.node, name)) {
    case CellName::kNone:
      // A cell without a type name is valid and simply stays untyped.
      return 1;
    case CellName::kTooLong:
      ErrorDialog("AssignObjectTypNr: Typname %s is to long (max 28 Chars)", name);
      return 0;
    case CellName::kFound:
      break;
  }
  const std::int32_t t = FindObjectTyp(types, name);
  if (t < 0) {
    ErrorDialog("AssignObjectTypNr: Typname %s not found on objecttyp File", name);
    return 0;
  }
  cell.type = t;
  // The cell points straight at the shared record; unlike AssignObjectType, no copies are made for
  // chained types.
  cell.typeRecord = &types[t];
  return 1;
}

template <class T>
int BuildObjTypHashTable(cCellList<T>& list, std::int32_t i) {
  const char* name = list.cells[i].TypeName();
  // An untyped cell gives 0 without a message, so callers that allow such cells have to skip them,
  // as AssignDetailLevel does.
  if (!name) return 0;
  switch (list.InsertTypeName(i, name)) {
    case TypeHashResult::kStored:
      return 1;
    case TypeHashResult::kTooShort:
      ErrorDialog("BuildObjTypHashTable: ObjecttypName %s is to short", name);
      return 0;
    case TypeHashResult::kIllegalChar:
      ErrorDialog("BuildObjTypHashTable: ObjecttypName %s illegal char is not allowed", name);
      return 0;
    case TypeHashResult::kBadKey: {
      // Shows the table position taken from the first two letters: for TREE, T is 19 and R is 17,
      // so Nr is 19 | (17 << 5) = 563.
      const std::int32_t c0 = crt::toupper(name[0]) - 'A', c1 = crt::toupper(name[1]) - 'A';
      ErrorDialog("BuildObjTypHashTable: ObjecttypName %s illegal Hast Table entry %ld|%ld Nr=%ld", name, c0, c1,
                  c0 | (c1 << 5));
      return 0;
    }
    // The insert that takes the last place is reported as a failure too, although the name was
    // stored.
    case TypeHashResult::kStoredNowFull:
    case TypeHashResult::kFull:
      ErrorDialog("BuildObjTypHashTable: to much Objects in list");
      return 0;
  }
  return 0;
}

// These instantiations let other units link against the templates, whose bodies are visible only
// here.
template int AssignObjectTypNr(cCellList<cGameCell>&, cObjectTypList&, std::int32_t);
template int AssignObjectTypNr(cCellList<cCarCell>&, cObjectTypList&, std::int32_t);
template int AssignObjectTypNr(cCellList<cManCell>&, cObjectTypList&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cGameCell>&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cCarCell>&, std::int32_t);
template int BuildObjTypHashTable(cCellList<cManCell>&, std::int32_t);

int AssignObjectType(cGameCellList& list, cObjectTypList& types) {
  // Over every type the list may hold, copies included.
  const std::size_t room = std::size_t(types.count > kMaxObjectTyps ? types.count : kMaxObjectTyps);
  // Per type, uses counts the cells seen so far and lastCopy holds the index of the newest record
  // in its chain, -1 before the first cell.
  std::vector<std::int32_t> uses(room, 0), lastCopy(room, -1);
  for (std::int32_t i = 0; i < list.cells.count; ++i) {
    cGameCell& cell = list.cells[i];
    cell.type = -1;
    cell.typeRecord = nullptr;
    if (!cell.node.properties) {
      ErrorDialog("AssignObjectType: Cell Property String is Zero (CellName %s)!", cell.name);
      return 0;
    }
    char name[kTypeNameTokenSize];
    const CellName found = NameOfCell(cell.node, name);
    if (found == CellName::kNone) continue;
    if (found == CellName::kTooLong) {
      ErrorDialog("AssignObjectType: Typname %s is to long (max 28 Chars)", name);
      return 0;
    }
    std::int32_t t = FindObjectTyp(types, name);
    if (t < 0) {
      ErrorDialog("AssignObjectType: Object Typ %s ObjectName %s not found in Object.Typ File", name, cell.name);
      return 0;
    }
    ++uses[std::size_t(t)];
    if (!(types[t].flags & kTypChained)) {
      bool member = false;
      // A type is also chained when the nextMember of some type names it, even if it has no
      // GroupName key of its own.
      for (const cObjectTyp& other : types) member = member || crt::stricmp(other.nextMember, types[t].name) == 0;
      if (member) types[t].flags |= kTypChained;
    }
    if (types[t].flags & kTypChained) {
      if (lastCopy[std::size_t(t)] < 0) {
        // The first cell uses the original record; only later cells need copies.
        lastCopy[std::size_t(t)] = t;
      } else {
        // LinkGroupChains finds members by name and takes the first match, so cells sharing a
        // record could not all be reached. For a type WAGON the second cell gets WAGON_#0 and the
        // third WAGON_#1, as uses is already 2 at the first copy.
        cObjectTyp copy = types[t];
        // A name cut to fit would repeat an earlier copy's name and close the chain on itself.
        const int n = crt::snprintf(copy.name, sizeof copy.name, "%s_#%ld", types[t].name, uses[std::size_t(t)] - 2);
        if (n >= int(sizeof copy.name)) {
          ErrorDialog("AssignObjectType: Typname %s_#%ld is to long (max 31 Chars)", types[t].name,
                      uses[std::size_t(t)] - 2);
          return 0;
        }
        // The newest copy ends the chain until a further cell extends it.
        copy.nextMember[0] = 0;
        // Cells point at their types: the list must not move, nor pass its limit.
        const std::int32_t before = types.count;
        // Push is reached only while there is spare capacity, so it need not enlarge the block.
        // The test also stops one short of kMaxObjectTyps, leaving the last place unused.
        if (before + 1 > kMaxObjectTyps - 1 || before >= types.capacity || types.Push(copy) == before) {
          ErrorDialog("AssignObjectType: to many Object Typs Maximum is %ld!", kMaxObjectTyps);
          return 0;
        }
        // The previous record now leads to the copy, in place of whatever nextMember it held:
        // WAGON to WAGON_#0, then WAGON_#0 to WAGON_#1.
        std::memcpy(types[lastCopy[std::size_t(t)]].nextMember, copy.name, sizeof copy.name);
        lastCopy[std::size_t(t)] = before;
        t = before;
      }
    }
    cell.type = t;
    cell.typeRecord = &types[t];
  }
  return 1;
}

void AssignDetailLevel(cCarCellList& carModels) {
  auto& cells = carModels.cells;
  std::vector<const char*> detailNames;
  for (std::int32_t k = 0; k < cells.count; ++k) {
    cCarCell& model = cells[k];
    const cObjectTyp* t = model.TypeName() ? model.typeRecord : nullptr;
    if (!t) continue;
    struct Level {
      const char* name;
      E3D_node* node;
      std::uint32_t flag;
    };
    for (const Level& level : {Level{t->detailLevel1, &model.detail1, kCellDetail1},
                               Level{t->detailLevel2, &model.detail2, kCellDetail2}}) {
      if (!level.name[0]) continue;
      // Noted even if no model of that name is found; the names serve below to pick the models to
      // remove.
      detailNames.push_back(level.name);
      const std::int32_t j = carModels.FindByTypeName(level.name);
      if (j < 0) continue;
      *level.node = cells[j].node;
      model.flags |= level.flag;
    }
  }
  for (std::int32_t k = 0; k < cells.count; ++k)
    if (cells[k].TypeName() && NameIn(detailNames, cells[k].TypeName())) cells[k].flags |= kCellDetailModel;
  // The names point into type records, which do not move with the models.
  for (std::int32_t k = 0; k < cells.count;) {
    // Removal waits until all lookups are done, since it changes indices. The index stays put
    // after a removal because another model may now be in that place and must be tested as well.
    if (cells[k].flags & kCellDetailModel)
      cells.RemoveSwap(k);
    else
      ++k;
  }
  // The table still holds the indices from before the removals, so it is rebuilt from the
  // remaining models.
  carModels.ClearHash();
  for (std::int32_t k = 0; k < cells.count; ++k) {
    if (!cells[k].TypeName()) continue;
    if (!BuildObjTypHashTable(carModels, k)) {
      ErrorDialog("AssignDetailLevel: Could'nt' build Hashtable");
      return;
    }
  }
}

void AssignAnimationFrames(cManCellList& models) {
  auto& cells = models.cells;
  for (std::int32_t b = 0; b < cells.count; ++b) {
    cManCell& model = cells[b];
    std::int32_t frames = 0;
    const cObjectTyp* t = model.TypeName() ? model.typeRecord : nullptr;
    if (t && t->nextAnimFrame[0] && t->animSpeed != -1) {
      // The model itself is the first frame. Frames are pointers to nodes inside the model list,
      // so that list must not move afterwards.
      model.frames[frames++] = &model.node;
      for (const cManCell* current = &model;;) {
        const cObjectTyp* ct = current->TypeName() ? current->typeRecord : nullptr;
        if (!ct || !ct->nextAnimFrame[0]) break;
        const std::int32_t j = models.FindByTypeName(ct->nextAnimFrame);
        if (j < 0) break;
        // Also ends a chain that leads back to an earlier model, which would otherwise add frames
        // without end.
        if (frames == kMaxAnimationFrames) {
          ErrorDialog("to much animationFrames for %s, Maximum is %ld", t->name, kMaxAnimationFrames);
          break;
        }
        model.frames[frames++] = &cells[j].node;
        current = &cells[j];
      }
    }
    // Counted in 256ths of a frame: three frames give 768, and a model without animation gives 0.
    model.frameCount256 = frames * 256;
    model.framePosition256 = 0;
  }
}

// Looks the model up first, so an unknown type leaves the cell unchanged. Otherwise the whole cell
// is overwritten by the model, and only matrix, body and aiRecord are carried over; the animation
// starts again at its first frame.
int ReplaceAnimation(cManCellList& models, cManCell& cell, const char* typeName) {
  const std::int32_t j = models.FindByTypeName(typeName);
  if (j < 0) {
    ErrorDialog("ReplaceAnimation: Typ %s not found", typeName);
    return 0;
  }
  const cMatrix matrix = cell.GetMatrix();
  const std::int32_t body = cell.body;
  void* ai = cell.aiRecord;
  cell = models.cells[j];
  cell.SetMatrix(matrix);
  cell.body = body;
  cell.aiRecord = ai;
  cell.framePosition256 = 0;
  return 1;
}

void LinkGroupChains(cGameCellList& list) {
  auto& cells = list.cells;
  std::vector<std::int32_t> chainOf(std::size_t(cells.count), -1);  // the head whose chain holds the cell
  // Returns the first cell with that type name, or -1; cells without a type are passed over.
  auto find = [&](const char* name) {
    for (std::int32_t i = 0; i < cells.count; ++i)
      if (cells[i].TypeName() && crt::stricmp(cells[i].TypeName(), name) == 0) return i;
    return std::int32_t(-1);
  };
  for (std::int32_t h = 0; h < cells.count; ++h) {
    cGameCell* link = &cells[h];
    if (!link->TypeName() || !(link->typeRecord->flags & kTypGroupHead)) continue;
    chainOf[std::size_t(h)] = h;
    for (;;) {
      const std::int32_t j = find(link->typeRecord->nextMember);
      // The chain ends at a name no cell carries, or at a cell already in this head's chain, so a
      // loop of names cannot run forever. Marks are per head, so cells reached from an earlier
      // head are still followed.
      if (j < 0 || chainOf[std::size_t(j)] == h) break;
      chainOf[std::size_t(j)] = h;
      // With a head naming A and A naming B, the head's next is A, A's is B and B's is null. These
      // pointers go into the cell array, so a move of the block must shift them, as FixStorage
      // does.
      link->next = &cells[j];
      link = &cells[j];
    }
    link->next = nullptr;
  }
}
