#pragma once
// Cells and type lists made in memory for the tests of the level's loaders.
#include <deque>
#include <string>
#include <vector>

#include "platform/win32/messagebox.h"
#include "world/level.h"
#include "world/object_types.h"

namespace fixtures {

// Owns the property texts the cells' nodes point at.
class CellMaker {
 public:
  // A cell of that name at (x, y, z) whose property text is "#<type>" (no
  // '#' for an empty type).
  template <class T = cGameCell>
  T Cell(const std::string& name, const std::string& type, float x = 0, float y = 0, float z = 0) {
    texts_.push_back(type.empty() ? std::string("no type here") : "#" + type + " ; more");
    T c;
    std::snprintf(c.name, sizeof c.name, "%s", name.c_str());
    c.node.properties = texts_.back().c_str();
    c.node.centre[0] = x;
    c.node.centre[1] = y;
    c.node.centre[2] = z;
    c.SetRotation(gIdentityMatrix);
    return c;
  }

 private:
  std::deque<std::string> texts_;
};

// Every message box and dialog text, in order.
class Messages {
 public:
  Messages() {
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { seen.push_back(text); });
  }
  ~Messages() { win32::SetMessageBoxObserver({}); }
  std::vector<std::string> seen;
};

// A type list with room fixed as the level fixes it.
inline void ReserveTypes(cObjectTypList& types) { types.Reserve(kMaxObjectTyps); }

inline cObjectTyp Typ(const char* name, std::int32_t behaviour = kBehaviourDummy, std::uint32_t flags = 0,
                      const char* nextMember = "") {
  cObjectTyp t;
  std::snprintf(t.name, sizeof t.name, "%s", name);
  t.behaviour = behaviour;
  t.flags = flags;
  std::snprintf(t.nextMember, sizeof t.nextMember, "%s", nextMember);
  return t;
}

}  // namespace fixtures
