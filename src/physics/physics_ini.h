#pragma once
// Physics.ini: the engine's own small ini parser and the three readers that
// fill the world's parameters, the hull defaults and one hull's record.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct TAMotion_HullRecord;

namespace tamotion {

inline constexpr const char* kPhysicsIniName = "Physics.ini";
inline constexpr int kIniLineMax = 512;
inline constexpr int kIniValueMax = 255;
inline constexpr int kClassCount = 5;

// Values of [integration], [global], [deactivation] and [collision].
// Angles are kept as the cosines of the degrees in the file.
struct PhysicsGlobals {
  char method[kIniValueMax + 1] = "euler";
  float gravity[3] = {0, 0, 0};
  float radius_factor = 1;
  int deactivation_enabled = 1;
  float time_intervall = 1;
  float dist_threshold = 1;
  float rotation_threshold = 1;
  int hulls_scaling = 1;
  float collision_eps = 0.1f;
  float initial_hull_lift = 0.1f;
  int max_fragments = 0;
  int enable_c_sectors = 0;
  float collinear_divergence = 1;  // cosine
  float collinear_slope = 1.1f;    // cosine
  float skid_suppression = 1;      // cosine
  int class_matrix[kClassCount][kClassCount] = {};
};

// The [default] section: what every hull starts from.
struct HullDefaults {
  char class_letter = 'A';
  float M = 100, T = 1, coeffR = 0, cf = 1, cd_lin = 100, cd_ang = 1000, unlock = 10, vmax = 10;
  int active = 0, gravity = 1, col_object = 0;
  int col_world[3] = {0, 0, 0};
  int permanent = 0, deactivate = 1, rigid = 0;
};

// Values a key may take: lo to hi, and 0 besides when zero is set.
struct ValueRange {
  double lo, hi;
  bool zero = false;
};

// One read of the file: the text buffer and the read position of the line scan.
class PhysicsIni {
 public:
  // Reads the file whole; 0 with the loader's box when it is missing or empty.
  // quiet: this world already reported the file as missing or unreadable;
  // it is not tried again, so the report comes once.
  int Load(const char* path, bool quiet);
  // Lets tests and tools parse a text without a file.
  void SetText(std::string_view text);

  // out = default; replaced by the index-th value of key in section when found.
  void GetIniValue(const char* section, const char* key, const char* def, char* out, int index);
  float GetIniFloat(const char* section, const char* key, float def, int index);
  // GetIniFloat for a value the engine computes with: one that is not finite
  // or lies outside the range is refused with a warning naming the key, and
  // the default is used. Text that is no number still reads as 0.
  float GetCheckedFloat(const char* section, const char* key, float def, int index, const ValueRange& range);
  // Next line of the text, or null at its end.
  const char* NextIniLine();

  // Missing sections are reported once per reader run, not once per lookup.
  void ResetSectionWarnings() { warned_sections_.clear(); }

 private:
  std::vector<char> text_;  // the file and a NUL
  std::size_t size_ = 0;    // bytes of the file
  std::size_t pos_ = 0;
  char line_[kIniLineMax + 1] = {};
  std::set<std::string> warned_sections_;
};

// Whole part of a float, saturated: a bad file must not make the cast undefined.
int WholePart(float v);
int WholePart(double v);

// The three readers. Each loads the file afresh; ini_missing_reported tells
// whether this world already showed the missing-file box.
void ReadGlobalSections(PhysicsGlobals& g, bool& ini_missing_reported);
void ReadDefaultSection(HullDefaults& d, bool& ini_missing_reported);
void ReadHullSection(TAMotion_HullRecord& hull, const HullDefaults& d, bool& ini_missing_reported);

// The same readers over a loaded text (the file readers call these).
void ReadGlobalSectionsFrom(PhysicsIni& ini, PhysicsGlobals& g);
void ReadDefaultSectionFrom(PhysicsIni& ini, HullDefaults& d);
void ReadHullSectionFrom(PhysicsIni& ini, TAMotion_HullRecord& hull, const HullDefaults& d);
// Values used when the file is missing.
void SetMissingFileGlobals(PhysicsGlobals& g);
void SetMissingFileDefaults(HullDefaults& d);
void SetHullFromDefaults(TAMotion_HullRecord& hull, const HullDefaults& d);

}  // namespace tamotion
