/*
 * Reads a level's Material.ini and ties its entries to materials that are already loaded. Two
 * marking sections set flags directly on the materials; the animation and scrolling sections fill
 * slots of cMaterialTables, one slot per section. Each name is looked up while reading, so the
 * scenes have to be loaded first. A scrolled material keeps a pointer to the offsets in its slot,
 * which ties the material to the table's address. An entry is counted once its slot is complete,
 * so a failure leaves the earlier ones in use.
 */
#include "world/material_ini.h"

#include <cstring>

#include "base/user_textures.h"
#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "engine/materials.h"
#include "world/level.h"

namespace {

constexpr const char* kExchangeBase = "#ExchangeMaterial";
constexpr const char* kExchangeFilter = "#ExchangeFilterMaterial";

// A key no line can hold: its query tells a present section from a missing one.
bool SectionExists(cParseText& ini, const char* section, int index) {
  // The index picks among sections of the same name. Any result but -2 means the section is there,
  // even though the key is not.
  char unused[2];
  return ini.ReadScriptWinStyle(section, index, "\x01", 0, "", unused) != -2;
}

// Splits "name = value" (or "name, ..."): the trimmed text before the first
// of the separators, and the trimmed text after it.
void SplitLine(const char* line, const char* separators, char* name, std::size_t nameSize, const char** value) {
  // For "Water = 12" the separator is at 6, the name is cut back to 5 characters, "Water", and the
  // value points at "12". Without a separator the whole line is the name and the value is empty.
  // The value points into the line, so it lasts until the next line is read.
  std::size_t n = std::strcspn(line, separators);
  *value = line[n] ? line + n + 1 : line + n;
  while (**value == ' ' || **value == '\t') ++*value;
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  if (n >= nameSize) n = nameSize - 1;
  std::memcpy(name, line, n);
  name[n] = 0;
}

// Names longer than the tables hold are refused, not cut into another name.
bool NameFits(const char* name) {
  // A name of 127 characters passes and one of 128 is refused, which leaves room for the
  // terminating zero.
  if (std::strlen(name) < kMaterialIniNameSize) return true;
  ErrorDialog("LoadMaterialIniFile: name %s is to long (max %ld Chars)", name, kMaterialIniNameSize - 1);
  return false;
}

// Sets the flag on the material of every line of every [section].
int MarkMaterials(cParseText& ini, const char* section, std::uint32_t flag) {
  // An unknown material is reported and the reading goes on; a name that is too long ends it with
  // 0.
  char line[kParseLineSize], name[kParseLineSize];
  for (int s = 0; SectionExists(ini, section, s); ++s)
    for (int i = 0; ini.ReadLineScriptWinStyle(section, s, line, i) == 1; ++i) {
      const char* rest;
      SplitLine(line, "=,", name, sizeof name, &rest);
      if (!NameFits(name)) return 0;
      if (E3D_material* m = E3D_find_material(name, nullptr))
        m->flags |= flag;
      else
        ErrorDialog("LoadMaterialIniFile: unknown Material %s in [%s]", name, section);
    }
  return 1;
}

int ReadAnimation(cParseText& ini, int s, cTextureAnimation& a) {
  // The slot may hold an earlier level's animation, so each field is reset before the lines are
  // read.
  a.stage = kExchangeStageBase;
  a.materialName[0] = 0;
  a.material = nullptr;
  a.totalTime = 0;
  a.frames.count = 0;
  char line[kParseLineSize], name[kParseLineSize];
  int lines = 0;
  for (; ini.ReadLineScriptWinStyle("TextureAnimation", s, line, lines) == 1; ++lines) {
    const char* value;
    SplitLine(line, "=", name, sizeof name, &value);
    // These two keys name the material and choose the stage. They may stand anywhere among the
    // frames, and the last one counts.
    const bool base = crt::stricmp(name, kExchangeBase) == 0, filter = crt::stricmp(name, kExchangeFilter) == 0;
    if (base || filter) {
      if (!NameFits(value)) return 0;
      a.stage = base ? kExchangeStageBase : kExchangeStageFilter;
      crt::snprintf(a.materialName, sizeof a.materialName, "%s", value);
      continue;
    }
    if (!NameFits(name)) return 0;
    // The frame starts zeroed, so a line without a readable number gives a time of 0.
    cTextureAnimationFrame frame{};
    crt::snprintf(frame.textureName, sizeof frame.textureName, "%s", name);
    crt::sscanf(value, "%f", &frame.time);
    const std::int32_t before = a.frames.count;
    if (a.frames.Push(frame) == before) {
      ErrorDialog("LoadMaterialIniFile: out of memory for textureanimation %s", a.materialName);
      return 0;
    }
  }
  // An empty section is no error: it takes up a slot with no material and a total time of 0.
  if (lines == 0) return 1;
  for (const cTextureAnimationFrame& f : a.frames) a.totalTime += f.time;
  // Looked up after the last line, because the material may be named after its frames.
  a.material = E3D_find_material(a.materialName, nullptr);
  if (!a.material) {
    ErrorDialog("LoadMaterialIniFile: unknown Material %s in textureanimation", a.materialName);
    return 0;
  }
  for (cTextureAnimationFrame& f : a.frames) {
    f.texture = AddUserTexture(f.textureName, 0);
    if (!f.texture) {
      ErrorDialog("LoadMaterialIniFile: unknown Texture %s in textureanimation", f.textureName);
      return 0;
    }
  }
  return 1;
}

float ReadSpeed(cParseText& ini, int e, const char* key) {
  char value[kParseLineSize];
  // A missing key gives speed 0, so that axis stands still.
  if (ini.ReadScriptWinStyle("TextureScrolling", e, key, 0, "0", value) != 1) return 0;
  float speed = 0;
  crt::sscanf(value, "%f", &speed);
  return speed;
}

}  // namespace

void cMaterialTables::Clear() {
  // Walks all slots instead of the counted ones, since a section that failed can leave frames in a
  // slot that was not counted.
  for (cTextureAnimation& a : textureAnimations) a.frames.Free();
  textureAnimationCount = 0;
  textureScrollingCount = 0;
}

int LoadMaterialIniFile(cMaterialTables& tables, const char* levelFolder) {
  // Reset before the file is looked for, so a level without Material.ini doesn't keep the entries
  // of the one before.
  tables.textureAnimationCount = 0;
  tables.textureScrollingCount = 0;
  char path[kFilePathSize];
  crt::snprintf(path, sizeof path, "%sMaterial.ini", levelFolder);
  if (!cFile::FileExist(path, 1)) return 1;
  cParseText ini;
  if (!ini.ReadFile(path, -1, 1)) return 0;

  if (!MarkMaterials(ini, "MaterialNoCollision", kMaterialNoCollision)) return 0;
  if (!MarkMaterials(ini, "MaterialNoRender", kMaterialNoRender)) return 0;

  for (int f = 0; SectionExists(ini, "TextureAnimation", f); ++f) {
    // The limit is met when section 33 turns up (f is 32); the 32 before it stay counted.
    if (f >= kMaxTextureAnimations) {
      ErrorDialog("Too many TextureAnmations");
      return 0;
    }
    if (!ReadAnimation(ini, f, tables.textureAnimations[f])) return 0;
    tables.textureAnimationCount = f + 1;
  }

  char name[kParseLineSize];
  // Ends at the first section without an #ExchangeMaterial line, even if more sections follow.
  for (int e = 0; ini.ReadScriptWinStyle("TextureScrolling", e, kExchangeBase, 0, "", name) == 1; ++e) {
    if (e >= kMaxTextureScrollings) {
      ErrorDialog("Too many TextureScrollings");
      return 0;
    }
    if (!NameFits(name)) return 0;
    cTextureScrolling& t = tables.textureScrollings[e];
    crt::snprintf(t.materialName, sizeof t.materialName, "%s", name);
    t.material = E3D_find_material(name, nullptr);
    if (!t.material) {
      ErrorDialog("LoadMaterialIniFile: unknown Material %s in textureScrolling", name);
      return 0;
    }
    t.DiffuseScrollX = ReadSpeed(ini, e, "DiffuseScrollX");
    t.DiffuseScrollY = ReadSpeed(ini, e, "DiffuseScrollY");
    t.FilterScrollX = ReadSpeed(ini, e, "FilterScrollX");
    t.FilterScrollY = ReadSpeed(ini, e, "FilterScrollY");
    // Cleared before the material is pointed at them, so scrolling starts without a shift.
    std::memset(t.offsets, 0, sizeof t.offsets);
    t.material->scroll = t.offsets;
    t.material->flags |= kMaterialScroll;
    tables.textureScrollingCount = e + 1;
  }
  return 1;
}

int LoadMaterialIniFile(cLevel& level, const char* levelFolder) { return LoadMaterialIniFile(level.materials, levelFolder); }
