/*
 * Turns the Animation sections of a level's ini file into slots, section n filling slot n. The
 * path is resolved first because it decides how cells are claimed: without one the slot gets every
 * cell of the type, with one a single cell that no other path holds. If a path finds no such cell,
 * a copy of a Misc template is added to the level for it. The optional keys then fill in numbers
 * and flags, and the slot is counted last.
 */
#include "world/animation_ini.h"

#include <cstring>

#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "world/level.h"
#include "world/path.h"

namespace {

constexpr const char* kSection = "Animation";

int Value(cParseText& ini, int section, const char* key, char (&out)[kParseLineSize]) {
  return ini.ReadScriptWinStyle(kSection, section, key, 0, "", out);
}

bool AddCell(cLevelAnimation& a, cGameCellList& cells, std::int32_t i) {
  const std::int32_t before = a.cells.count;
  // Push returning the old count is taken as failure. The cell is then dropped again if its index
  // cannot be stored, so cells and indices stay parallel.
  if (a.cells.Push(&cells.cells[i]) == before) return false;
  if (a.indices.Push(i) == before) {
    --a.cells.count;
    return false;
  }
  return true;
}

// The cells of the type; with a path only the first one no other path has taken.
bool TakeCells(cLevelAnimation& a, cLevel& level, const char* typeName) {
  auto& cells = level.cells.cells;
  bool added = false;
  for (std::int32_t i = 0; i < cells.count; ++i) {
    cGameCell& cell = cells[i];
    if (!cell.TypeName() || crt::stricmp(cell.TypeName(), typeName) != 0) continue;
    // Set on each matching cell the loop reaches, even those a path slot does not take; that is
    // why the loop goes on after the first one taken.
    cell.flags |= kCellAnimated;
    if (a.path) {
      // With three cells of a type and two path sections, the first section takes cell 0 and the
      // second takes cell 1.
      if (added || (cell.flags & kCellPathAnimated)) continue;
      cell.flags |= kCellPathAnimated;
    }
    if (!AddCell(a, level.cells, i)) return added;
    added = true;
  }
  return added;
}

}  // namespace

void cLevelAnimation::Reset() {
  flags = 0;
  cells.count = 0;
  indices.count = 0;
  path = nullptr;
  PathOffsetSeconds = 0;
  for (int k = 0; k < 3; ++k) rotationSpeed[k] = panStart[k] = panEnd[k] = reserved[k] = 0;
  blinkOffTime = blinkOnTime = blinkTimer = 0;
  blinkState = 0;
  // 0 is a valid template index, so unused entries are marked with -1.
  for (std::int32_t& f : doveFrames) f = -1;
  doveFrameCount = 0;
  doveStartleDistanceSquared = kDoveStartleDistanceSquared;
  work.SetIdentity();
  Speed = 1.0f;
}

void cLevelAnimations::Clear() {
  // Walks all slots, not just the counted ones, since a load sets count to 0 while the slots keep
  // their list storage.
  for (cLevelAnimation& a : slots) {
    a.cells.Free();
    a.indices.Free();
  }
  count = 0;
}

int LoadAnimationIniFile(cLevelAnimations& animations, cLevel& level, const char* levelFolder) {
  animations.count = 0;
  char file[kFilePathSize];
  // The folder is joined as it stands, so it must already end with a separator.
  crt::snprintf(file, sizeof file, "%sAnimation.ini", levelFolder);
  if (!cFile::FileExist(file, 1)) return 1;
  cParseText ini;
  if (!ini.ReadFile(file, -1, 1)) return 0;

  for (;;) {
    const int s = animations.count;
    char typeName[kParseLineSize], value[kParseLineSize];
    const int found = Value(ini, s, "ObjectTyp", typeName);
    // No further section: the normal end of the loop.
    if (found == -2) return 1;
    if (found != 1) {
      ErrorDialog("cLevel::LoadAnimationIniFile: couldn\xB4t parse 'ObjectTyp' Entry -> File %s", file);
      return 0;
    }
    // Tested only once a section has been found, so a file with exactly 32 sections loads and the
    // 33rd is refused.
    if (s >= kMaxLevelAnimations) {
      ErrorDialog("To Many Levelanmations");
      return 0;
    }
    cLevelAnimation& a = animations.slots[s];
    a.Reset();
    a.flags = kAnimationInUse;

    const bool hasPath = Value(ini, s, "Path", value) == 1;
    if (hasPath) {
      a.path = level.FindPath(value, 0);
      if (!a.path) {
        ErrorDialog("cLevel::LoadAnimationIniFile: Path %s not found", value);
        return 0;
      }
      a.path->Compute();
      a.flags |= kAnimationPath;
    }

    if (!TakeCells(a, level, typeName)) {
      if (!hasPath) {
        ErrorDialog("cLevel::LoadAnimationIniFile: Typ %s is in no Level", typeName);
        return 0;
      }
      const std::int32_t t = level.miscTemplates.FindByTypeName(typeName);
      if (t < 0) {
        ErrorDialog("cLevel::LoadAnimationIniFile: Typ %s is in no Level and in no MiscFile", typeName);
        return 0;
      }
      auto& cells = level.cells.cells;
      cGameCell copy = level.miscTemplates.cells[t];
      // Flagged before it goes into the list, so a later path section of the same type passes over
      // this copy and gets its own.
      copy.flags |= kCellPathAnimated | kCellAnimated;
      const std::int32_t before = cells.count;
      // Reaching the maximum is refused as well, so after a successful add the count is still
      // below kMaxLevelCells. The old count is the index of the new cell.
      if (cells.Push(copy) == before || cells.count >= kMaxLevelCells) {
        ErrorDialog("LoadAllLevels: to much Enviroment Objects maximum is %ld", kMaxLevelCells);
        return 0;
      }
      if (!AddCell(a, level.cells, before)) {
        ErrorDialog("cLevel::LoadAnimationIniFile: out of memory for Typ %s", typeName);
        return 0;
      }
    }

    if (Value(ini, s, "PathOffsetSeconds", value) == 1) {
      if (!hasPath) {
        ErrorDialog("cLevel::LoadAnimationIniFile: PathOffsetSeconds defined but no Path -> File %s", file);
        return 0;
      }
      crt::sscanf(value, "%f", &a.PathOffsetSeconds);
    }
    a.work.SetIdentity();

    const bool rotation = Value(ini, s, "Rotation", value) == 1;
    if (rotation) {
      // Only reported: loading goes on and both flags end up set, unlike PathOffsetSeconds without
      // a path, which stops the load.
      if (hasPath)
        ErrorDialog("cLevel::LoadAnimationIniFile: Rotation does not work in Combination with PathAnimation");
      // Numbers missing from the value keep the 0 from Reset: "90" alone turns the first axis at
      // about 1.57 radians per second.
      crt::sscanf(value, "%f,%f,%f", &a.rotationSpeed[0], &a.rotationSpeed[1], &a.rotationSpeed[2]);
      for (float& r : a.rotationSpeed) r *= kDegreesToRadians;
      a.flags |= kAnimationRotation;
    }
    if (Value(ini, s, "RotationPan", value) == 1) {
      if (rotation)
        ErrorDialog("cLevel::LoadAnimationIniFile: RotationPan does not work in Combination with Rotation");
      if (hasPath)
        ErrorDialog("cLevel::LoadAnimationIniFile: RotationPan does not work in Combination with PathAnimation");
      // Start and end alternate per axis: "-30,30,0,0,0,0" pans the first axis between about -0.52
      // and 0.52 radians.
      crt::sscanf(value, "%f,%f,%f,%f,%f,%f", &a.panStart[0], &a.panEnd[0], &a.panStart[1], &a.panEnd[1],
                  &a.panStart[2], &a.panEnd[2]);
      for (int k = 0; k < 3; ++k) {
        a.panStart[k] *= kDegreesToRadians;
        a.panEnd[k] *= kDegreesToRadians;
      }
      a.flags |= kAnimationRotationPan;
    }
    if (Value(ini, s, "Blink", value) == 1) {
      crt::sscanf(value, "%f,%f", &a.blinkOffTime, &a.blinkOnTime);
      // Blinking starts in the on phase: "2,3" means 2 seconds off and 3 on, with the timer at 3.
      a.blinkTimer = a.blinkOnTime;
      a.blinkState = 1;
      a.flags |= kAnimationBlink;
    }
    if (Value(ini, s, "DoveAnimation", value) == 1) {
      for (const char* name = value; *name;) {
        // Names are split at commas without trimming spaces. "A,,B" fills three entries, the
        // middle one from an empty name, while a trailing comma adds none.
        const std::size_t n = std::strcspn(name, ",");
        if (a.doveFrameCount == kMaxDoveFrames) {
          ErrorDialog(
              "cLevel::LoadAnimationIniFile: DoveAnimation allows only maximum of 10 Animationframes at the moment");
          return 0;
        }
        char frame[kNameSize];
        const std::size_t kept = n < sizeof frame - 1 ? n : sizeof frame - 1;
        std::memcpy(frame, name, kept);
        frame[kept] = 0;
        crt::strupr(frame);
        a.doveFrames[a.doveFrameCount++] = level.miscTemplates.FindByTypeName(frame);
        name += n;
        if (*name == ',') ++name;
      }
      a.doveStartleDistanceSquared = kDoveStartleDistanceSquared;
      a.flags |= kAnimationDoves;
    }
    if (Value(ini, s, "Speed", value) == 1) crt::sscanf(value, "%f", &a.Speed);
    // Counted only when the whole section has been read, so a section that fails leaves its
    // half-filled slot outside the count.
    animations.count = s + 1;
  }
}

int LoadLevelAnimations(cLevel& level, const char* levelFolder) {
  return LoadAnimationIniFile(level.animations, level, levelFolder);
}
