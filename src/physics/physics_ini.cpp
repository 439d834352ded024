/*
 * Parses ini text into the world's parameters, the hull defaults and single hull records. Load or
 * SetText fills the text buffer, and each GetIniValue scans it afresh for a section, a key and one
 * indexed value. GetCheckedFloat turns that value into a number and refuses it outside its range.
 * The file readers call Load first: on success they pass the text to the matching From function,
 * otherwise they fill in fixed values. Hull records take their fallbacks from a HullDefaults, so
 * that has to be filled before them.
 */
#include "physics/physics_ini.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crt.h"
#include "physics/hull.h"
#include "physics/physics_io.h"

namespace tamotion {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// strtok without its hidden state: the next token of s after *pos.
bool NextToken(const char* s, std::size_t& pos, const char* delims, char* out, std::size_t cap) {
  while (s[pos] && std::strchr(delims, s[pos])) ++pos;
  if (!s[pos]) return false;
  std::size_t n = 0;
  while (s[pos] && !std::strchr(delims, s[pos])) {
    if (n + 1 < cap) out[n++] = s[pos];
    ++pos;
  }
  out[n] = 0;
  if (s[pos]) ++pos;  // the delimiter that ended the token
  return true;
}

// memmove because out and in may be the same buffer: GetIniFloat and GetCheckedFloat pass their
// text as both default and result.
void CopyText(char* out, const char* in, std::size_t cap) {
  std::size_t n = std::strlen(in);
  if (n >= cap) n = cap - 1;
  std::memmove(out, in, n);
  out[n] = 0;
}

float CosDegrees(float deg) {
  return static_cast<float>(std::cos(static_cast<double>(deg) * 3.14159265358979323846 / 180.0));
}

}  // namespace

int WholePart(float v) { return WholePart(static_cast<double>(v)); }

// NaN gives 0 and values beyond the int range stop at its limits; the rest is cut toward zero, so
// 2.9 gives 2 and -2.9 gives -2.
int WholePart(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int PhysicsIni::Load(const char* path, bool quiet) {
  char msg[512];
  // Cleared before the quiet test, so a skipped or failed load leaves the text empty, and
  // GetIniValue then hands back defaults without a warning.
  text_.clear();
  size_ = pos_ = 0;
  std::vector<unsigned char> data;
  if (quiet) return 0;  // this world already reported the file
  if (!FileExists(path)) {
    // The literal is split after \xF6 because a hex escape takes every hex digit that follows, and
    // the f of the word's next part is one.
    std::snprintf(msg, sizeof msg, "Konnte Ini file %s nicht \xF6""ffnen!", path);
    ShowBox(kErrorCaption, msg);
    return 0;
  }
  // cFile refuses a file of 0 bytes: an existing file it cannot read is the empty one.
  if (!ReadWholeFile(path, data) || data.empty()) {
    std::snprintf(msg, sizeof msg, "%s ist leer!", path);
    ShowBox(kErrorCaption, msg);
    return 0;
  }
  text_.assign(data.begin(), data.end());
  size_ = data.size();
  text_.push_back(0);
  return 1;
}

void PhysicsIni::SetText(std::string_view text) {
  text_.assign(text.begin(), text.end());
  size_ = text.size();
  pos_ = 0;
  text_.push_back(0);
}

const char* PhysicsIni::NextIniLine() {
  // A line counts only with its line end; a last line without one is lost.
  // A line end that is the file's very last byte still ends its line.
  std::size_t end = pos_;
  while (end < size_ && text_[end] != '\r' && text_[end] != '\n') ++end;
  if (end >= size_) return nullptr;
  std::size_t start = pos_;
  std::size_t next = end;
  while (next < size_ && text_[next] == '\r') ++next;
  while (next < size_ && text_[next] == '\n') ++next;
  // One run of \r and then one of \n is swallowed: \n\n counts as a single line end, while the
  // second pair in \r\n\r\n gives an empty line on the next call.
  pos_ = next;

  std::size_t len = end - start;
  if (len > static_cast<std::size_t>(kIniLineMax)) len = kIniLineMax;
  std::size_t a = 0;
  while (a < len && IsBlank(text_[start + a])) ++a;
  std::size_t b = len;
  while (b > a && IsBlank(text_[start + b - 1])) --b;
  // The line lives in a member buffer, so the returned pointer is good only until the next call.
  std::memcpy(line_, &text_[start + a], b - a);
  line_[b - a] = 0;
  return line_;
}

// Each lookup scans from the start of the text, first for the section, then for the key. out needs
// room for kIniValueMax + 1 bytes and gets the default first, so an early return leaves that in
// place. index counts from 1.
void PhysicsIni::GetIniValue(const char* section, const char* key, const char* def, char* out, int index) {
  CopyText(out, def, kIniValueMax + 1);
  if (text_.empty()) return;
  pos_ = 0;

  for (;;) {
    const char* line = NextIniLine();
    if (!line) {
      // insert reports true only for a name not yet in the set, so a section missing for twenty
      // keys shows one box until ResetSectionWarnings.
      if (warned_sections_.insert(section).second) {
        char msg[512];
        std::snprintf(msg, sizeof msg, "%s nicht in Physics.ini gefunden! Verwende default Werte!", section);
        ShowBox(kWarningCaption, msg);
      }
      return;
    }
    std::size_t n = std::strlen(line);
    // n >= 2 keeps line[n - 1] and the copy of n - 2 bytes in bounds for an empty line. [global]
    // has 8 characters, of which the inner 6 are compared. The first section of that name is the
    // one used.
    if (n >= 2 && line[0] == '[' && line[n - 1] == ']') {
      char name[kIniLineMax + 1];
      std::memcpy(name, line + 1, n - 2);
      name[n - 2] = 0;
      if (0 == crt::stricmp(name, section)) break;
    }
  }

  for (;;) {
    while (pos_ < size_ && (text_[pos_] == '\r' || text_[pos_] == '\n' || text_[pos_] == '\t')) ++pos_;
    // Tested on the raw text before NextIniLine can consume the header: the section is over and
    // the key was not in it.
    if (pos_ < size_ && text_[pos_] == '[') return;
    const char* line = NextIniLine();
    if (!line) return;
    if (!*line) continue;
    std::size_t p = 0;
    char token[kIniLineMax + 1];
    if (!NextToken(line, p, "=\t ", token, sizeof token)) continue;
    if (crt::stricmp(token, key) != 0) continue;
    // For gravity = 0, -9.81, 0 index 2 gives -9.81. Neighbouring delimiters count as one, so 1,,3
    // holds two values, not three.
    for (int i = 1; NextToken(line, p, "=\t, ", token, sizeof token); ++i) {
      if (i == index) {
        CopyText(out, token, kIniValueMax + 1);
        return;
      }
    }
    // The first line with the key decides: with too few values the default stays, and a later line
    // with the same key is not looked at.
    return;
  }
}

float PhysicsIni::GetIniFloat(const char* section, const char* key, float def, int index) {
  char text[kIniValueMax + 1];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(def));
  GetIniValue(section, key, text, text, index);
  return static_cast<float>(crt::atof(text));
}

float PhysicsIni::GetCheckedFloat(const char* section, const char* key, float def, int index,
                                  const ValueRange& range) {
  char text[kIniValueMax + 1];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(def));
  GetIniValue(section, key, text, text, index);
  // Checked as a double: a value beyond the float range must not reach the cast.
  const double v = crt::atof(text);
  // zero lets 0 through although it lies outside lo to hi: with kMass, 0 and 0.001 pass and 0.0005
  // is refused. The default goes through this test too when the key is missing.
  if (std::isfinite(v) && ((range.zero && v == 0) || (v >= range.lo && v <= range.hi))) {
    return static_cast<float>(v);
  }
  char msg[512];
  std::snprintf(msg, sizeof msg, "Physics.ini: [%s] %s = %s ist ung\xFCltig! Verwende %g.", section, key, text,
                static_cast<double>(def));
  ShowBox(kWarningCaption, msg);
  return def;
}

namespace {

// What the engine can compute with. Masses and factors are kept well inside
// the float range, so that products of a few of them stay finite.
constexpr ValueRange kAny{-1e9, 1e9};              // switches and whole counts
constexpr ValueRange kAcceleration{-1e3, 1e3};     // m/s^2
constexpr ValueRange kFactor{0, 1e3};
constexpr ValueRange kScaling{1, 1e3};             // whole factor on every hull vertex
constexpr ValueRange kDistance{0, 1e6};            // m, s, rad/s, m/s
constexpr ValueRange kLift{-1e3, 1e3};             // m
constexpr ValueRange kDegrees{-360, 360};
constexpr ValueRange kMass{1e-3, 1e9, true};       // 0: immovable
constexpr ValueRange kCoefficient{0, 1e6};          // friction, inertia factor
constexpr ValueRange kRestitution{0, 10};
constexpr ValueRange kDamping{0, 1e9};
constexpr ValueRange kSeconds{0, 1e6};

}  // namespace

void SetMissingFileGlobals(PhysicsGlobals& g) {
  CopyText(g.method, "euler", sizeof g.method);
  g.gravity[0] = g.gravity[1] = g.gravity[2] = 0;
  g.radius_factor = 1;
  g.deactivation_enabled = 1;
  g.time_intervall = 1;
  g.dist_threshold = 1;
  g.rotation_threshold = 1;
  g.collision_eps = 0.1f;
  g.collinear_slope = 1.1f;
  g.collinear_divergence = 1;
  g.skid_suppression = 1;
  g.initial_hull_lift = 0.1f;
  g.enable_c_sectors = 0;
  // hulls_scaling stays as the world set it; max_fragments and the class
  // matrix keep the last successful read.
}

void ReadGlobalSectionsFrom(PhysicsIni& ini, PhysicsGlobals& g) {
  ini.ResetSectionWarnings();
  ini.GetIniValue("integration", "method", "euler", g.method, 1);
  for (int i = 0; i < 3; ++i) g.gravity[i] = ini.GetCheckedFloat("global", "gravity", 0, i + 1, kAcceleration);
  g.radius_factor = ini.GetCheckedFloat("global", "radius_factor", 1, 1, kFactor);
  g.deactivation_enabled = WholePart(ini.GetCheckedFloat("deactivation", "enabled", 1, 1, kAny));
  g.time_intervall = ini.GetCheckedFloat("deactivation", "time_intervall", 1, 1, kSeconds);
  // A missing key gives 1000 here, but a missing file gives 1: SetMissingFileGlobals has its own
  // values, so a change to one list does not reach the other.
  g.dist_threshold = ini.GetCheckedFloat("deactivation", "dist_threshold", 1000, 1, kDistance);
  g.rotation_threshold = ini.GetCheckedFloat("deactivation", "rotation_threshold", 1, 1, kDistance);
  g.hulls_scaling = WholePart(ini.GetCheckedFloat("collision", "hulls_scaling", 1, 1, kScaling));
  g.collision_eps = ini.GetCheckedFloat("collision", "collision_eps", 1, 1, kDistance);
  g.initial_hull_lift = ini.GetCheckedFloat("collision", "initial_hull_lift", 0.1f, 1, kLift);
  g.max_fragments = WholePart(ini.GetCheckedFloat("collision", "max_fragments", 10, 1, kAny));
  g.enable_c_sectors = WholePart(ini.GetCheckedFloat("collision", "enable_c_sectors", 0, 1, kAny));
  // The range is checked in degrees, before the conversion; 60 becomes 0.5, and the 0 of a missing
  // key becomes 1.
  g.collinear_divergence = CosDegrees(ini.GetCheckedFloat("collision", "collinear_divergence", 0, 1, kDegrees));
  g.collinear_slope = CosDegrees(ini.GetCheckedFloat("collision", "collinear_slope", 0, 1, kDegrees));
  g.skid_suppression = CosDegrees(ini.GetCheckedFloat("collision", "skid_suppression", 0, 1, kDegrees));

  static const char* const kRows[kClassCount] = {"A", "B", "C", "D", "E"};
  // The loop below writes only ones, so the entries of an earlier read are zeroed first.
  for (auto& row : g.class_matrix) {
    for (int& v : row) v = 0;
  }
  // The file holds the lower triangle with the diagonal, and each nonzero entry is mirrored: C = 1
  // 0 1 sets [2][0], [0][2] and [2][2].
  for (int r = 0; r < kClassCount; ++r) {
    for (int c = 0; c <= r; ++c) {
      if (WholePart(ini.GetCheckedFloat("collision", kRows[r], 0, c + 1, kAny)) != 0) {
        g.class_matrix[r][c] = 1;
        g.class_matrix[c][r] = 1;
      }
    }
  }
}

void ReadGlobalSections(PhysicsGlobals& g, bool& ini_missing_reported) {
  PhysicsIni ini;
  if (!ini.Load(kPhysicsIniName, ini_missing_reported)) {
    ini_missing_reported = true;
    SetMissingFileGlobals(g);
    return;
  }
  ReadGlobalSectionsFrom(ini, g);
}

// The struct's initialisers differ from the fallbacks in ReadDefaultSectionFrom: without a file
// col_object is 0 and deactivate 1, while a file that lacks these keys gives 1 and 0.
void SetMissingFileDefaults(HullDefaults& d) { d = HullDefaults{}; }

void ReadDefaultSectionFrom(PhysicsIni& ini, HullDefaults& d) {
  ini.ResetSectionWarnings();
  const char* s = "default";
  char text[kIniValueMax + 1];
  ini.GetIniValue(s, "class", "A", text, 1);
  d.class_letter = text[0];
  d.M = ini.GetCheckedFloat(s, "M", 100, 1, kMass);
  d.T = ini.GetCheckedFloat(s, "T", 1, 1, kCoefficient);
  d.coeffR = ini.GetCheckedFloat(s, "coeffR", 0, 1, kRestitution);
  d.cf = ini.GetCheckedFloat(s, "cf", 1, 1, kCoefficient);
  d.cd_lin = ini.GetCheckedFloat(s, "cd_lin", 100, 1, kDamping);
  d.cd_ang = ini.GetCheckedFloat(s, "cd_ang", 1000, 1, kDamping);
  d.unlock = ini.GetCheckedFloat(s, "unlock", 10, 1, kDamping);
  d.vmax = ini.GetCheckedFloat(s, "vmax", 10, 1, kDistance);
  d.active = WholePart(ini.GetCheckedFloat(s, "active", 0, 1, kAny));
  d.gravity = WholePart(ini.GetCheckedFloat(s, "gravity", 1, 1, kAny));
  d.col_object = WholePart(ini.GetCheckedFloat(s, "col_object", 1, 1, kAny));
  for (int i = 0; i < 3; ++i) d.col_world[i] = WholePart(ini.GetCheckedFloat(s, "col_world", 1, i + 1, kAny));
  d.permanent = WholePart(ini.GetCheckedFloat(s, "permanent", 0, 1, kAny));
  d.deactivate = WholePart(ini.GetCheckedFloat(s, "deactivate", 0, 1, kAny));
  d.rigid = WholePart(ini.GetCheckedFloat(s, "rigid", 0, 1, kAny));
}

void ReadDefaultSection(HullDefaults& d, bool& ini_missing_reported) {
  PhysicsIni ini;
  if (!ini.Load(kPhysicsIniName, ini_missing_reported)) {
    ini_missing_reported = true;
    SetMissingFileDefaults(d);
    return;
  }
  ReadDefaultSectionFrom(ini, d);
}

namespace {
// Case counts: a small letter or an unknown one gives 4, the index of row E in the class matrix.
int ClassOfLetter(char c) {
  switch (c) {
    case 'A': return 0;
    case 'B': return 1;
    case 'C': return 2;
    case 'D': return 3;
    default: return 4;
  }
}
}  // namespace

void SetHullFromDefaults(TAMotion_HullRecord& h, const HullDefaults& d) {
  h.cls = ClassOfLetter(d.class_letter);
  h.M = d.M;
  h.T = d.T;
  h.coeffR = d.coeffR;
  h.cf = d.cf;
  h.cd_lin = d.cd_lin;
  h.cd_ang = d.cd_ang;
  h.unlock = d.unlock;
  h.vmax = d.vmax;
  // The bit values have to match those in ReadHullSectionFrom. 0x8 and 0x10 stay clear here, even
  // for a permanent hull.
  uint32_t f = 0;
  if (d.active) f |= 0x1;
  if (d.gravity) f |= 0x2;
  if (d.col_object) f |= 0x4;
  if (d.col_world[0]) f |= 0x20;
  if (d.col_world[1]) f |= 0x40;
  if (d.col_world[2]) f |= 0x80;
  if (d.deactivate) f |= 0x100;
  if (d.permanent) f |= 0x200;
  if (d.rigid) f |= 0x400;
  h.flags = f;
  h.fragment_activation = 0;
  h.fragment_lifetime = 0;
}

// The hull's name is the section, so it must be set before the call. Apart from the two fragment
// times, which fall back to 0, a missing key takes its value from d, so a section needs only what
// differs.
void ReadHullSectionFrom(PhysicsIni& ini, TAMotion_HullRecord& h, const HullDefaults& d) {
  ini.ResetSectionWarnings();
  const char* s = h.name;
  h.flags = 0;
  char def[2] = {d.class_letter, 0};
  char text[kIniValueMax + 1];
  ini.GetIniValue(s, "class", def, text, 1);
  h.cls = ClassOfLetter(text[0]);
  h.M = ini.GetCheckedFloat(s, "M", d.M, 1, kMass);
  h.T = ini.GetCheckedFloat(s, "T", d.T, 1, kCoefficient);
  h.coeffR = ini.GetCheckedFloat(s, "coeffR", d.coeffR, 1, kRestitution);
  h.cf = ini.GetCheckedFloat(s, "cf", d.cf, 1, kCoefficient);
  h.cd_lin = ini.GetCheckedFloat(s, "cd_lin", d.cd_lin, 1, kDamping);
  h.cd_ang = ini.GetCheckedFloat(s, "cd_ang", d.cd_ang, 1, kDamping);
  h.unlock = ini.GetCheckedFloat(s, "unlock", d.unlock, 1, kDamping);
  h.vmax = ini.GetCheckedFloat(s, "vmax", d.vmax, 1, kDistance);
  auto flag = [&](const char* key, int dv, int index, uint32_t bit) {
    if (WholePart(ini.GetCheckedFloat(s, key, static_cast<float>(dv), index, kAny)) != 0) h.flags |= bit;
  };
  flag("active", d.active, 1, 0x1);
  flag("gravity", d.gravity, 1, 0x2);
  // Read before col_object because its second and third values count only for a permanent hull:
  // there col_object = 1 0 1 sets 0x4 and 0x10, while a hull that is not permanent gets 0x4 alone.
  if (WholePart(ini.GetCheckedFloat(s, "permanent", static_cast<float>(d.permanent), 1, kAny)) != 0) {
    h.flags |= 0x200;
    flag("col_object", d.col_object, 2, 0x8);
    flag("col_object", d.col_object, 3, 0x10);
  }
  flag("col_object", d.col_object, 1, 0x4);
  flag("col_world", d.col_world[0], 1, 0x20);
  flag("col_world", d.col_world[1], 2, 0x40);
  flag("col_world", d.col_world[2], 3, 0x80);
  flag("deactivate", d.deactivate, 1, 0x100);
  flag("rigid", d.rigid, 1, 0x400);
  h.fragment_lifetime = ini.GetCheckedFloat(s, "fragment_lifetime", 0, 1, kSeconds);
  h.fragment_activation = ini.GetCheckedFloat(s, "fragment_activation", 0, 1, kSeconds);
}

void ReadHullSection(TAMotion_HullRecord& h, const HullDefaults& d, bool& ini_missing_reported) {
  PhysicsIni ini;
  if (!ini.Load(kPhysicsIniName, ini_missing_reported)) {
    // Tested before the flag is set: on the first failure this box follows the one from Load, and
    // later hulls show neither.
    if (!ini_missing_reported) ShowBox(kErrorCaption, "Physics.ini nicht gefunden!");
    ini_missing_reported = true;
    SetHullFromDefaults(h, d);
    return;
  }
  ReadHullSectionFrom(ini, h, d);
}

}  // namespace tamotion
