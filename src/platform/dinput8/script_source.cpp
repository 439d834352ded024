// The scripted input source: a text of per-frame states, for tests and for
// reproducible runs of the game.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/dinput8/source.h"

namespace dinput8 {

namespace {

// info is settled when the controller is attached; state changes with the later joy commands.
struct ScriptController {
  SourceController info;
  SourceControllerState state;
};

// The complete input state at one frame. The parser edits one as it reads, and playback rebuilds
// the same states from the steps.
struct Snapshot {
  bool focus = true;
  std::uint8_t keys[256] = {};
  SourceMouse mouse;  // deltas belong to the first poll of the step only
  int cursorX = 0, cursorY = 0;
  std::map<int, ScriptController> controllers;  // by script slot
  std::uint32_t changes = 0;
};

// A long script holds millions of frames that mostly repeat the one before:
// a step keeps only what changed, and a step that changes nothing lengthens
// the one before it.
struct Step {
  std::uint32_t keysAt = 0, keyCount = 0;  // into the key changes: code << 8 | state
  std::int32_t controllers = -1;           // into the controller sets; -1: as before
  SourceMouse mouse;
  int cursorX = 0, cursorY = 0;
  std::uint32_t changes = 0;
  bool focus = true;
  // Number of frames the step stands for.
  long count = 1;
};

// Steps refer to the two shared lists by index, not by pointer, so the lists can grow during
// parsing and the whole script can be moved.
struct Script {
  std::vector<Step> steps;
  std::vector<std::uint16_t> keyChanges;
  std::vector<std::map<int, ScriptController>> controllerSets;
};

// Plays the steps by applying each in turn to one Snapshot. A step records keys as differences, so
// playback runs forward only and must not skip a step.
class ScriptedSource final : public InputSource {
 public:
  explicit ScriptedSource(Script script) : script_(std::move(script)) {
    if (!script_.steps.empty()) Apply(script_.steps.front());
  }

  // Until the first poll the first frame's devices are there (set-up sees
  // them); each later poll takes the next frame.
  void BeginFrame() override {
    const std::vector<Step>& steps = script_.steps;
    // The first poll only sets started_, because the constructor has already applied step 0. With
    // a count of 3, polls 1 to 3 show that step and the fourth raises repeat_ to 3 and moves on.
    // After the last step the size test stops further counting.
    if (started_ && step_ < steps.size() && ++repeat_ >= steps[step_].count) {
      repeat_ = 0;
      if (++step_ < steps.size()) {
        Apply(steps[step_]);
      } else {
        // Past the end: controllers stay attached, nothing is held or moving.
        std::fill(std::begin(state_.keys), std::end(state_.keys), 0);
        state_.mouse = SourceMouse{};
        for (auto& [slot, c] : state_.controllers) c.state = SourceControllerState{};
      }
    }
    started_ = true;
    mouseTaken_ = false;
  }

  bool HasFocus() override { return state_.focus; }
  void ReadKeyboard(std::uint8_t keys[256]) override {
    for (int i = 0; i < 256; ++i) keys[i] = state_.keys[i];
  }
  void ReadMouse(SourceMouse& m) override {
    m = state_.mouse;
    // Movement is handed out once: in the first frame of a step, and there to the first reader.
    // Buttons are levels and are reported on each read.
    if (repeat_ > 0 || mouseTaken_) m.dx = m.dy = m.wheel = 0;
    mouseTaken_ = true;
  }
  bool CursorPos(int& x, int& y) override {
    x = state_.cursorX, y = state_.cursorY;
    return true;
  }
  std::vector<SourceController> Controllers() override {
    std::vector<SourceController> out;
    for (auto& [slot, c] : state_.controllers) out.push_back(c.info);
    return out;
  }
  bool ReadController(std::uint32_t id, SourceControllerState& state) override {
    // Looks up by id, not by slot, so a device opened before a detach does not pick up a
    // controller attached to the same slot later.
    for (auto& [slot, c] : state_.controllers)
      if (c.info.id == id) {
        state = c.state;
        return true;
      }
    return false;
  }
  std::uint32_t DeviceChangeCount() override { return state_.changes; }

 private:
  void Apply(const Step& s) {
    for (std::uint32_t i = 0; i < s.keyCount; ++i) {
      // The high byte is the key code and the low byte its state: 0x1E01 presses key 0x1E.
      const std::uint16_t k = script_.keyChanges[s.keysAt + i];
      state_.keys[k >> 8] = std::uint8_t(k & 0xFF);
    }
    // A set replaces the map as a whole; -1 keeps the controllers as they are, with their current
    // state.
    if (s.controllers >= 0) state_.controllers = script_.controllerSets[std::size_t(s.controllers)];
    state_.mouse = s.mouse;
    state_.cursorX = s.cursorX, state_.cursorY = s.cursorY;
    state_.changes = s.changes;
    state_.focus = s.focus;
  }

  Script script_;
  Snapshot state_;
  std::size_t step_ = 0;
  long repeat_ = 0;
  bool started_ = false;
  bool mouseTaken_ = false;
};

// Appends the frame cur ends as a step of the script; last is the state the
// steps so far leave behind.
void AddStep(Script& script, const Snapshot& cur, Snapshot& last, bool& controllersChanged, long count) {
  const auto at = std::uint32_t(script.keyChanges.size());
  // Key changes are appended before it is known whether a new step is needed. That leaves nothing
  // behind on a merge, because a merge requires that none were added.
  for (int k = 0; k < 256; ++k)
    if (cur.keys[k] != last.keys[k]) script.keyChanges.push_back(std::uint16_t(k << 8 | cur.keys[k]));
  const auto keys = std::uint32_t(script.keyChanges.size()) - at;
  const SourceMouse& m = cur.mouse;
  // Movement is compared with zero, not with the last frame: a frame with movement 5 followed by a
  // still one can merge, while two frames of 5 each must stay separate steps to be reported twice.
  const bool still = m.dx == 0 && m.dy == 0 && m.wheel == 0 &&
                     std::equal(std::begin(m.buttons), std::end(m.buttons), std::begin(last.mouse.buttons));
  if (!script.steps.empty() && keys == 0 && !controllersChanged && still && cur.focus == last.focus &&
      cur.cursorX == last.cursorX && cur.cursorY == last.cursorY && cur.changes == last.changes) {
    // Deltas are only read at a step's first frame, so the longer step gives the same frames.
    script.steps.back().count += count;
    return;
  }
  Step s;
  s.keysAt = at, s.keyCount = keys;
  // The first step always stores a set, even an empty one. Later ones store a full copy only after
  // a joy command.
  if (controllersChanged || script.steps.empty()) {
    s.controllers = std::int32_t(script.controllerSets.size());
    script.controllerSets.push_back(cur.controllers);
  }
  s.mouse = m;
  s.cursorX = cur.cursorX, s.cursorY = cur.cursorY;
  s.changes = cur.changes;
  s.focus = cur.focus;
  s.count = count;
  script.steps.push_back(s);
  // last moves on only when a step is added; after a merge it already matches, apart from deltas
  // that are never compared. Its controllers are not kept up, since controllersChanged does that
  // work.
  std::copy(std::begin(cur.keys), std::end(cur.keys), std::begin(last.keys));
  last.mouse = m;
  last.focus = cur.focus;
  last.cursorX = cur.cursorX, last.cursorY = cur.cursorY;
  last.changes = cur.changes;
  controllersChanged = false;
}

// Succeeds only if the whole word is a number, so "12x" fails, though v may have been overwritten
// by then. from_chars does not take a 0x prefix, so it is skipped by hand: "0x1E" in base 16 gives
// 30.
bool ParseInt(std::string_view s, long& v, int base = 10) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) b += 2;
  auto [p, ec] = std::from_chars(b, e, v, base);
  return ec == std::errc() && p == e;
}

// down is written only when the word is recognised.
bool ParseUpDown(const std::string& w, bool& down) {
  if (w == "down") return down = true, true;
  if (w == "up") return down = false, true;
  return false;
}

bool ParseAxes(std::string_view list, std::vector<AxisKind>& axes, std::string& err) {
  static const std::pair<const char*, AxisKind> kinds[] = {
      {"X", AxisKind::X},   {"Y", AxisKind::Y},   {"Z", AxisKind::Z},      {"Rx", AxisKind::Rx},
      {"Ry", AxisKind::Ry}, {"Rz", AxisKind::Rz}, {"S", AxisKind::Slider},
  };
  // The list replaces the default axes, and its order gives the indexes used by the axis command:
  // with "Y,X", index 0 is Y. An empty list means no axes.
  axes.clear();
  int sliders = 0;
  bool seen[6] = {};
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view name = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    bool found = false;
    for (auto& [n, k] : kinds) {
      if (name != n) continue;
      found = true;
      if (k == AxisKind::Slider) {
        // Two is the number of slider fields in DIJOYSTATE2. Other kinds have a single field each
        // and may appear once.
        if (++sliders > 2) return err = "more than two sliders", false;
      } else {
        if (seen[int(k)]) return err = "axis " + std::string(name) + " twice", false;
        seen[int(k)] = true;
      }
      axes.push_back(k);
    }
    if (!found) return err = "unknown axis '" + std::string(name) + "'", false;
  }
  return true;
}

}  // namespace

// Reads commands into cur, and each frame line closes the state built up so far into a step.
// Commands after the last frame line are still checked but never played. The first error ends the
// parse and returns null.
std::shared_ptr<InputSource> MakeScriptedSource(std::string_view script, std::string* error) {
  Script steps;
  // last starts out as a default Snapshot, just as the state in ScriptedSource does. The key
  // differences of the first step are right only while both begin the same.
  Snapshot cur, last;
  bool controllersChanged = false;
  bool pendingMouse = false;
  std::uint32_t nextId = 1;
  std::istringstream in{std::string(script)};
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
    return nullptr;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    const std::string& cmd = w[0];
    long v = 0;
    if (cmd == "frame") {
      long n = 1;
      if (w.size() > 2 || (w.size() == 2 && (!ParseInt(w[1], n) || n < 1 || n > 10000000)))
        return fail("frame takes a count of 1 or more");
      AddStep(steps, cur, last, controllersChanged, n);
      // Movement belongs to the frame just closed, while held keys, buttons, cursor and focus
      // carry over to the next.
      cur.mouse.dx = cur.mouse.dy = cur.mouse.wheel = 0;
      pendingMouse = false;
    } else if (cmd == "key") {
      bool down;
      if (w.size() < 3 || !ParseUpDown(w.back(), down)) return fail("key <codes> down|up");
      for (std::size_t i = 1; i + 1 < w.size(); ++i) {
        if (!ParseInt(w[i], v, 16) || v < 1 || v > 255) return fail("bad key code '" + w[i] + "'");
        cur.keys[v] = down;
      }
    } else if (cmd == "mouse") {
      long dx, dy, wheel = 0;
      if ((w.size() != 3 && w.size() != 4) || !ParseInt(w[1], dx) || !ParseInt(w[2], dy) ||
          (w.size() == 4 && !ParseInt(w[3], wheel)) || std::labs(dx) > 100000 || std::labs(dy) > 100000 ||
          std::labs(wheel) > 1000)
        return fail("mouse <dx> <dy> [<wheel notches>]");
      // A separate flag, because a movement of 0 0 also counts as the one allowed.
      if (pendingMouse) return fail("one mouse movement per frame");
      // Wheel notches become DirectInput units of 120 each, so 2 notches read as 240.
      cur.mouse.dx = dx, cur.mouse.dy = dy, cur.mouse.wheel = wheel * 120;
      pendingMouse = true;
    } else if (cmd == "cursor") {
      long x, y;
      if (w.size() != 3 || !ParseInt(w[1], x) || !ParseInt(w[2], y) || std::labs(x) > 100000 || std::labs(y) > 100000)
        return fail("cursor <x> <y>");
      cur.cursorX = x, cur.cursorY = y;
    } else if (cmd == "button") {
      bool down;
      if (w.size() != 3 || !ParseInt(w[1], v) || v < 0 || v > 7 || !ParseUpDown(w[2], down))
        return fail("button <0-7> down|up");
      cur.mouse.buttons[v] = down;
    } else if (cmd == "focus") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("focus on|off");
      cur.focus = w[1] == "on";
    } else if (cmd == "joy") {
      long slot;
      if (w.size() < 3 || !ParseInt(w[1], slot) || slot < 0 || slot > 15) return fail("joy <slot 0-15> ...");
      const std::string& sub = w[2];
      auto it = cur.controllers.find(int(slot));
      if (sub == "attach") {
        if (it != cur.controllers.end()) return fail("joystick " + w[1] + " is attached already");
        ScriptController c;
        // Each attach takes a new id, even on a slot used before.
        c.info.id = nextId++;
        c.info.name = "Scripted Joystick " + w[1];
        c.info.axes = {AxisKind::X, AxisKind::Y};
        c.info.buttons = 4;
        // name= takes the rest of the line, blanks included
        std::string rest = line.substr(line.find("attach") + 6);
        std::string namePart;
        // Taken from the raw line, since splitting into words would lose the blanks inside a name.
        // Other options must therefore stand before name=, and erasing the name leaves just those
        // for the loop below.
        if (auto np = rest.find("name="); np != std::string::npos) {
          namePart = rest.substr(np + 5);
          while (!namePart.empty() && (namePart.back() == ' ' || namePart.back() == '\r')) namePart.pop_back();
          rest.erase(np);
          if (namePart.empty()) return fail("empty name");
          c.info.name = namePart;
        }
        std::istringstream rs(rest);
        for (std::string opt; rs >> opt;) {
          std::string err;
          if (opt.rfind("axes=", 0) == 0) {
            if (!ParseAxes(std::string_view(opt).substr(5), c.info.axes, err)) return fail(err);
          } else if (opt.rfind("povs=", 0) == 0) {
            if (!ParseInt(opt.substr(5), v) || v < 0 || v > kMaxSourcePovs) return fail("povs=0..4");
            c.info.povs = int(v);
          } else if (opt.rfind("buttons=", 0) == 0) {
            if (!ParseInt(opt.substr(8), v) || v < 0 || v > kMaxSourceButtons) return fail("buttons=0..128");
            c.info.buttons = int(v);
          } else {
            return fail("unknown joystick option '" + opt + "'");
          }
        }
        cur.controllers[int(slot)] = c;
        // Counts arrivals and removals alike, so a detach and a new attach within one frame raise
        // it by 2 and the change is still noticed.
        ++cur.changes;
        controllersChanged = true;
        continue;
      }
      if (it == cur.controllers.end()) return fail("joystick " + w[1] + " is not attached");
      ScriptController& c = it->second;
      // Set for any joy command, even one that repeats the present value, so the next frame stores
      // a new step.
      controllersChanged = true;
      if (sub == "detach") {
        if (w.size() != 3) return fail("joy <n> detach");
        cur.controllers.erase(it);
        ++cur.changes;
      } else if (sub == "axis") {
        long raw;
        if (w.size() != 5 || !ParseInt(w[3], v) || v < 0 || v >= long(c.info.axes.size()) || !ParseInt(w[4], raw) ||
            raw < -32768 || raw > 32767)
          return fail("joy <n> axis <index> <-32768..32767>");
        // Kept raw; MapAxis applies range, dead zone and saturation when the device is read.
        c.state.axes[v] = std::int32_t(raw);
      } else if (sub == "pov") {
        long angle;
        if (w.size() != 5 || !ParseInt(w[3], v) || v < 0 || v >= c.info.povs || !ParseInt(w[4], angle) ||
            angle < -1 || angle >= 36000)
          return fail("joy <n> pov <index> <0..35999|-1>");
        // Hundredths of a degree, so 9000 is right. The device turns -1 into DIPOV_CENTERED.
        c.state.povs[v] = std::int32_t(angle);
      } else if (sub == "button") {
        bool down;
        if (w.size() != 5 || !ParseInt(w[3], v) || v < 0 || v >= c.info.buttons || !ParseUpDown(w[4], down))
          return fail("joy <n> button <index> down|up");
        c.state.buttons[v] = down;
      } else {
        return fail("unknown joystick command '" + sub + "'");
      }
    } else {
      return fail("unknown command '" + cmd + "'");
    }
  }
  steps.steps.shrink_to_fit();
  steps.keyChanges.shrink_to_fit();
  return std::make_shared<ScriptedSource>(std::move(steps));
}

std::shared_ptr<InputSource> LoadScriptedSource(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open";
    return nullptr;
  }
  std::ostringstream text;
  text << f.rdbuf();
  // 64u << 20 is 64 MiB, or 67108864 bytes; a file of exactly that size still passes. Errors from
  // here carry no line number, unlike those of the parser.
  if (text.str().size() > (64u << 20)) {
    if (error) *error = "too large";
    return nullptr;
  }
  return MakeScriptedSource(text.str(), error);
}

}  // namespace dinput8
