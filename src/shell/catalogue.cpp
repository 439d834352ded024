/*
 * Fills the campaign tables from a mission catalogue held in a cParseText. The readers run in a
 * fixed order, cities first and chapters last, because chapters store pointers to missions that
 * must already be in gMissions. A reader returns 1 to go on or 0 after an ErrorBox; the first 0
 * ends the parse and leaves what was stored before it in the tables. Values that hold several
 * fields go through Parameters, which splits at commas, and cars, extras and texts are resolved
 * through the CatalogueLookups the caller passes in.
 */
#include "shell/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "menu/menu_services.h"
#include "missions/campaign.h"
#include "missions/mission_services.h"
#include "vehicles/vehicle_services.h"

namespace {

constexpr int kValueSize = 1024;
constexpr int kMaxParameters = 1 + kMaxDependencies + 1;  // one more than fits, to see an overflow

// Copies at most size - 1 characters and terminates.
void CopyBounded(char* target, std::size_t size, const char* source, std::size_t length) {
  // size must be at least 1, since size - 1 would wrap round for 0. With size 32 and length 40, 31
  // characters are copied and the terminator goes to index 31.
  if (length > size - 1) length = size - 1;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value split at its commas, each parameter trimmed of blanks and tabs.
struct Parameters {
  // The pointers in item lead into this buffer, so they are good only while the object lives, and
  // a copied Parameters would still point into the original.
  char text[kValueSize];
  const char* item[kMaxParameters];
  int count = 0;

  // Splits a copy, so value itself stays whole for later messages. Even an empty value yields one
  // empty item, which is why callers may read item[0] without checking count. "a , b" gives "a"
  // and "b"; "a,,b" gives three items with an empty one in the middle.
  explicit Parameters(const char* value) {
    CopyBounded(text, sizeof text, value, std::strlen(value));
    char* p = text;
    while (true) {
      char* comma = std::strchr(p, ',');
      if (comma != nullptr) *comma = '\0';
      while (IsBlank(*p)) ++p;
      char* end = p + std::strlen(p);
      while (end > p && IsBlank(end[-1])) *--end = '\0';
      if (count < kMaxParameters) item[count++] = p;
      if (comma == nullptr) break;
      p = comma + 1;
    }
  }
};

// An optional sign and at least one digit, with nothing after: "-12" passes, while "-", "" and "12
// " fail.
bool IsDecimal(const char* text) {
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  if (*p == '\0') return false;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

std::int32_t ToInt32(const char* text) { return static_cast<std::int32_t>(std::strtol(text, nullptr, 10)); }

int FindMissionInList(const cGrowArray<MissionInfo*>& list, const char* id) {
  for (int i = 0; i < list.count; ++i) {
    if (crt::stricmp(list.data[i]->id, id) == 0) return i;
  }
  return -1;
}

// The result points into gMissions.data, so it holds only while that storage stays in place.
// ReadMissions has pushed its last entry before ReadChapters takes such pointers.
MissionInfo* FindMission(const char* id) {
  for (int i = 0; i < gMissions.count; ++i) {
    if (crt::stricmp(gMissions.data[i].id, id) == 0) return &gMissions.data[i];
  }
  return nullptr;
}

// A goal text "c:NAME" or "e:NAME": the kind letter, one separator, the name.
// Reports in the section's own words and returns 0 for anything else.
int ParseBonusGoal(const char* section, const char* goal, BonusPacketRecord& record,
                   const CatalogueLookups& lookups) {
  // The test of goal[1] keeps goal + 2 inside the string. The separator itself may be any
  // character, and "c:" passes with an empty name that the lookup then judges.
  if ((goal[0] != 'c' && goal[0] != 'e') || goal[1] == '\0') {
    ErrorBox("%s: illegal Goal %s", section, goal);
    return 0;
  }
  const char* name = goal + 2;
  if (goal[0] == 'e') {
    int index = lookups.findExtra(name);
    if (index < 0) {
      ErrorBox("%s: Goal Extra %s is not allowed", section, name);
      return 0;
    }
    record.goalKind = kGoalExtra;
    record.goalIndex = index;
  } else {
    int index = lookups.findCar(name);
    if (index < 0) {
      ErrorBox("%s: Goal Car %s is not allowed", section, name);
      return 0;
    }
    record.goalKind = kGoalCar;
    record.goalIndex = index;
  }
  return 1;
}

// "NUMBER" with the packet range 0-127.
int ParsePacketNumber(const char* section, const char* text, BonusPacketRecord& record) {
  char* end = nullptr;
  // strtol stops at the first character that is not part of the number, so a whole line such as
  // "12=c:NAME" can be passed in and gives 12.
  long number = std::strtol(text, &end, 10);
  if (end == text || number < 0 || number > 127) {
    // -1 stands for text without a number, where strtol's own 0 would look like a legal packet.
    ErrorBox("%s: illegal PacketNr %ld", section, end == text ? -1L : number);
    return 0;
  }
  record.packetNumber = static_cast<std::int32_t>(number);
  return 1;
}

int ReadCities(cParseText& ini) {
  char line[kValueSize];
  for (int k = 0; ini.ReadLineScriptWinStyle("Cities", 0, line, k) == 1; ++k) {
    if (line[0] == '\0') continue;
    if (gCities.count == kMaxCities) {
      ErrorBox("InitOnce: Mission Descriptions more than %ld Cities", static_cast<long>(kMaxCities));
      return 0;
    }
    CityRecord city;
    CopyBounded(city.name, sizeof city.name, line, std::strlen(line));
    gCities.Push(city);
  }
  return 1;
}

int ReadRedirects(cParseText& ini) {
  char value[kValueSize];
  for (int k = 0; ini.ReadScriptWinStyle("Settings", 0, "RedirectMission", k, "", value) == 1; ++k) {
    Parameters p(value);
    RedirectRecord redirect;
    CopyBounded(redirect.from, sizeof redirect.from, p.item[0], std::strlen(p.item[0]));
    if (p.count > 1) CopyBounded(redirect.to, sizeof redirect.to, p.item[1], std::strlen(p.item[1]));
    gRedirects.Push(redirect);
  }
  return 1;
}

int ReadBonusPackets(cParseText& ini, const CatalogueLookups& lookups) {
  constexpr const char* kSection = "BonusPackets";
  char line[kValueSize];
  for (int k = 0; ini.ReadLineScriptWinStyle(kSection, 0, line, k) == 1; ++k) {
    if (line[0] == '\0') continue;
    BonusPacketRecord record;
    if (!ParsePacketNumber(kSection, line, record)) return 0;
    // For "5=c:NAME" the goal is "c:NAME". A line with neither delimiter passes on an empty goal,
    // which ParseBonusGoal reports. Nothing is trimmed here, so a blank after the delimiter makes
    // the goal illegal.
    const char* goal = std::strpbrk(line, "=,");
    if (!ParseBonusGoal(kSection, goal != nullptr ? goal + 1 : "", record, lookups)) return 0;
    gBonusPackets.Push(record);
  }
  return 1;
}

// A line "NAME=5,c:CAR" stands for the two cities NAME1 and NAME2, packet 5 and the goal c:CAR.
// Both cities must be known, or the catalogue fails.
int ReadLevelBonusPackets(cParseText& ini, const CatalogueLookups& lookups) {
  constexpr const char* kSection = "BonusPacketsLevel";
  char line[kValueSize];
  for (int k = 0; ini.ReadLineScriptWinStyle(kSection, 0, line, k) == 1; ++k) {
    if (line[0] == '\0') continue;
    BonusPacketRecord record;
    const char* equals = std::strchr(line, '=');
    std::size_t baseLength = equals != nullptr ? static_cast<std::size_t>(equals - line) : std::strlen(line);
    while (baseLength > 0 && IsBlank(line[baseLength - 1])) --baseLength;
    char base[32];
    CopyBounded(base, sizeof base, line, baseLength);
    char city[40];
    std::snprintf(city, sizeof city, "%s1", base);
    record.city1 = FindCityNumber(city);
    std::snprintf(city, sizeof city, "%s2", base);
    record.city2 = FindCityNumber(city);
    if (record.city1 == 0 || record.city2 == 0) {
      ErrorBox("BonusPacketsLevel: illegal City %s1 or %s2", base, base);
      return 0;
    }
    Parameters p(equals != nullptr ? equals + 1 : "");
    if (!ParsePacketNumber(kSection, p.item[0], record)) return 0;
    if (!ParseBonusGoal(kSection, p.count > 1 ? p.item[1] : "", record, lookups)) return 0;
    gLevelBonusPackets.Push(record);
  }
  return 1;
}

// Goal items: a later item of a kind replaces an earlier one; a name the
// tables do not hold is reported and clears that goal.
void ReadMissionGoal(const char* value, MissionInfo& mission, const CatalogueLookups& lookups) {
  Parameters p(value);
  for (int i = 0; i < p.count; ++i) {
    const char* item = p.item[i];
    // Also keeps item + 2 inside the string. Short items and items of another kind are passed over
    // without a box.
    if (item[0] == '\0' || item[1] == '\0') continue;
    const char* name = item + 2;
    if (item[0] == 'e') {
      // An unknown name does not stop the catalogue; the mission is still pushed, without this
      // goal.
      if (lookups.findExtra(name) < 0) {
        ErrorBox("Goal: Extra %s is not allowed", name);
        mission.goalExtra[0] = '\0';
      } else {
        CopyBounded(mission.goalExtra, sizeof mission.goalExtra, name, std::strlen(name));
      }
    } else if (item[0] == 'c') {
      if (lookups.findCar(name) < 0) {
        ErrorBox("Goal: Car %s is not allowed", name);
        mission.goalCar[0] = '\0';
      } else {
        CopyBounded(mission.goalCar, sizeof mission.goalCar, name, std::strlen(name));
      }
    }
  }
}

// Reads missions until the reader answers -2, the normal end. A mission is built in a local record
// and pushed last, so one that fails midway is not in gMissions, though those before it stay.
int ReadMissions(cParseText& ini, const CatalogueLookups& lookups) {
  char value[kValueSize];
  for (int n = 0;; ++n) {
    int found = ini.ReadScriptWinStyle("Mission", n, "id", 0, "", value);
    if (found == -2) return 1;
    if (found != 1) {
      ErrorBox("InitOnce: Mission Descriptions id not found");
      return 0;
    }
    MissionInfo mission;
    CopyBounded(mission.id, sizeof mission.id, value, std::strlen(value));

    if (ini.ReadScriptWinStyle("Mission", n, "Init", 0, "", value) != 1) {
      ErrorBox("InitOnce: Mission Descriptions Init not found");
      return 0;
    }
    Parameters init(value);
    if (init.count < 3) {
      ErrorBox("InitOnce: Couldn't parse MissionDescritpion Parameter is missing (%s)", value);
      return 0;
    }
    // A title "120" is a text number for getText; "Harbour" is used as it stands.
    const char* title = IsDecimal(init.item[0]) ? lookups.getText(ToInt32(init.item[0])) : init.item[0];
    CopyBounded(mission.title, sizeof mission.title, title, std::strlen(title));
    CopyBounded(mission.city, sizeof mission.city, init.item[1], std::strlen(init.item[1]));
    CopyBounded(mission.missionFile, sizeof mission.missionFile, init.item[2], std::strlen(init.item[2]));

    // A leftover Desc, or a MenuDesc that is no number, brings up a box, but the mission is still
    // read.
    if (ini.ReadScriptWinStyle("Mission", n, "Desc", 0, "", value) == 1) {
      ErrorBox("InitOnce: Desc is no longer supported in MissionDescription");
    }
    if (ini.ReadScriptWinStyle("Mission", n, "MenuDesc", 0, "", value) == 1) {
      if (IsDecimal(value)) {
        mission.menuText = ToInt32(value);
      } else {
        ErrorBox("InitOnce: Mission Descriptions No Nr in DESC");
      }
    }

    if (ini.ReadScriptWinStyle("Mission", n, "Goal", 0, "", value) != 1) {
      ErrorBox("InitOnce: Mission Descriptions goal not found");
      return 0;
    }
    ReadMissionGoal(value, mission, lookups);
    gMissions.Push(mission);
  }
}

// Positions in the chapter's own list of the missions named by parameters 1...
int ResolveDependencies(const Parameters& p, const ChapterRecord& chapter, std::int32_t* indices,
                        std::int32_t& count, const char* notFound, const char* value) {
  count = 0;
  for (int i = 1; i < p.count; ++i) {
    if (p.item[i][0] == '\0') continue;
    if (count == kMaxDependencies) {
      ErrorBox("InitOnce: more than %ld Dependencies (%s)", static_cast<long>(kMaxDependencies), value);
      return 0;
    }
    // Positions are counted in the chapter's list, not in gMissions: with missions A, B, C in the
    // chapter, the line "C,A" stores index 0.
    int position = FindMissionInList(chapter.missions, p.item[i]);
    if (position < 0) {
      ErrorBox(notFound, p.item[i]);
      return 0;
    }
    indices[count++] = position;
  }
  return 1;
}

int ReadChapters(cParseText& ini) {
  char value[kValueSize];
  char chapterName[kValueSize];
  for (int n = 0;; ++n) {
    int found = ini.ReadScriptWinStyle("Chapter", n, "ChapterName", 0, "", chapterName);
    if (found == -2) return 1;
    if (found != 1) {
      ErrorBox("InitOnce: Mission Descriptions ChapterName not found");
      return 0;
    }
    // Tested only after a further chapter was found, so a catalogue with exactly kMaxChapters
    // passes.
    if (n == kMaxChapters) {
      ErrorBox("InitOnce: Mission Descriptions more than %ld Chapters", static_cast<long>(kMaxChapters));
      return 0;
    }
    ChapterRecord& chapter = gChapters[n];
    chapter.Clear();
    // Counted before its contents are read, so after a failure below the count includes this
    // partly filled chapter.
    gChapterCount = n + 1;
    Parameters name(chapterName);
    CopyBounded(chapter.name, sizeof chapter.name, name.item[0], std::strlen(name.item[0]));

    // First pass over the Mission lines: it fills the chapter's list, so that dependencies can
    // name a mission listed further down.
    for (int k = 0; ini.ReadScriptWinStyle("Chapter", n, "Mission", k, "", value) == 1; ++k) {
      Parameters p(value);
      if (p.item[0][0] == '\0') {
        ErrorBox("InitOnce: Mission Descriptions Mission not found");
        return 0;
      }
      MissionInfo* mission = FindMission(p.item[0]);
      if (mission == nullptr) {
        ErrorBox("InitOnce: Mission Descriptions Mission %s not found", p.item[0]);
        return 0;
      }
      if (chapter.missions.count == kMaxChapterMissions) {
        ErrorBox("InitOnce: Mission Descriptions more than %ld Missions in Chapter %s",
                 static_cast<long>(kMaxChapterMissions), chapter.name);
        return 0;
      }
      chapter.missions.Push(mission);
    }

    if (!ResolveDependencies(name, chapter, chapter.dependencies, chapter.dependencyCount,
                             "InitOnce: Chapterdependencies Mission %s not found", chapterName)) {
      return 0;
    }
    // Second pass over the same lines, now that the positions are known. It pushes one entry per
    // line as the first did, so missionDependencies[i] belongs to missions[i].
    for (int k = 0; ini.ReadScriptWinStyle("Chapter", n, "Mission", k, "", value) == 1; ++k) {
      Parameters p(value);
      MissionDependencies dependencies;
      if (!ResolveDependencies(p, chapter, dependencies.missions, dependencies.count,
                               "InitOnce: MissionDependencies Mission %s not found", value)) {
        return 0;
      }
      chapter.missionDependencies.Push(dependencies);
    }
  }
}

}  // namespace

CatalogueLookups DefaultCatalogueLookups() { return {FindCarSettings, FindExtraSettings, GetText}; }

const char* CatalogueFileName(const char* menuMode) {
  return crt::stricmp(menuMode, "DEMOMODE") == 0 ? "DemoMissionDescription.ini" : "MissionDescription.ini";
}

int ParseMissionCatalogue(cParseText& ini, const CatalogueLookups& lookups) {
  ClearCampaignTables();
  return ReadCities(ini) && ReadRedirects(ini) && ReadBonusPackets(ini, lookups) &&
         ReadLevelBonusPackets(ini, lookups) && ReadMissions(ini, lookups) && ReadChapters(ini);
}

int ReadMissionCatalogue(const char* path, const CatalogueLookups& lookups) {
  cParseText ini;
  ini.SetKeyDelimiters("=");
  // Cleared here too because the early return below skips ParseMissionCatalogue and would leave
  // the previous catalogue in place.
  ClearCampaignTables();
  if (!ini.ReadFile(path, -1, 1)) return 1;  // the read has shown its box; an empty catalogue
  return ParseMissionCatalogue(ini, lookups);
}
