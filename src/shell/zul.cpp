/*
 * Fills the game's folders, the scene records and the movie paths from the PATHS section of the
 * ini text. ReadZulIni loads the text and hands it to ParseZulIni, which reads the keys in a fixed
 * order: repeated keys may be absent, while a required key that cannot be read shows a message and
 * ends the parse with 0. The city list must be filled beforehand, because scene keys and track
 * movies are built from its names. The movie folder must be read before the movie paths are
 * derived from it.
 */
#include "shell/zul.h"

#include <cstdio>
#include <cstring>

#include "core/crt.h"
#include "core/file.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "missions/campaign.h"
#include "world/game.h"

char InternMissionPath[260];
char MissionPath[260];
char gIntroMovie[260];
char gMenuMovie[260];
char gMissionIntroMovie[260];
char gCutSceneMovies[6][260];
char gMissionWonMovie[260];
char gChampionshipWonMovie[260];
char gChampionshipLostMovie[260];

namespace {

constexpr const char* kSection = "PATHS";
constexpr int kValueSize = 1024;

// Keeps at most 259 characters and adds the terminator, so the target must hold 260 bytes. A value
// of 300 characters loses its last 41.
void CopyPathText(char* target, const char* source) {
  std::size_t length = std::strlen(source);
  if (length > 259) length = 259;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// Repeated key: occurrences 0, 1, 2 ... until one is missing.
void ReadList(cParseText& ini, const char* key, const char* fallback, cGrowArray<PathEntry>& list) {
  char value[kValueSize];
  // Any result but 1 ends the loop, so a miss at k = 0 leaves the list as it was. Entries are
  // added to those already there.
  for (int k = 0; ini.ReadScriptWinStyle(kSection, 0, key, k, fallback, value) == 1; ++k) {
    PathEntry entry;
    CopyPathText(entry.path, value);
    list.Push(entry);
  }
}

// Required key into a path field; the field's own text is the default.
int ReadRequired(cParseText& ini, const char* key, const char* fallback, char* target, const char* message) {
  char value[kValueSize];
  // The result goes to a separate buffer, so the target keeps its old text when the read fails.
  if (ini.ReadScriptWinStyle(kSection, 0, key, 0, fallback != nullptr ? fallback : target, value) != 1) {
    ErrorBox("%s", message);
    return 0;
  }
  CopyPathText(target, value);
  return 1;
}

// Taking the array by reference admits only 260-byte targets, which is the size CopyPathText
// relies on.
void MoviePathFor(char (&target)[260], const char* folder, const char* name) {
  CopyPathText(target, folder);
  ReplaceFileName(target, name);
}

}  // namespace

int ParseZulIni(cGame& game, cParseText& ini, const char* language) {
  // The comparison ignores case, and every language other than German uses the keys ending in _e.
  const bool german = crt::stricmp(language, "German") == 0;
  char value[kValueSize];

  ReadList(ini, "hullsloadpath", "", game.hullFolders);
  if (!ReadRequired(ini, "soundloadpath", "..\\zul_gfx\\sound\\", game.soundloadpath,
                    "InitOnce: soundloadpath Path not found")) {
    return 0;
  }
  if (german ? !ReadRequired(ini, "speechloadpath", "..\\zul_gfx\\Speech\\", game.speechloadpath,
                             "InitOnce: speechloadpath Path not found")
             : !ReadRequired(ini, "speechloadpath_e", "..\\zul_gfx\\Speech_e\\", game.speechloadpath,
                             "InitOnce: speechloadpath_e Path not found")) {
    return 0;
  }
  if (!ReadRequired(ini, "weatherloadpath", "..\\Levels\\weather\\", game.weatherloadpath,
                    "InitOnce: weatherloadpath Path not found")) {
    return 0;
  }
  ReadList(ini, "textureloadpath", "", gTextureFolders);
  ReadList(ini, "objecttyploadpath", "gfx", game.objectTypeFolders);

  // An empty name ends the loop even when the count is larger.
  for (int i = 0; i < gCities.count && gCities.data[i].name[0] != '\0'; ++i) {
    const char* city = gCities.data[i].name;
    char key[64];
    // A city named Rom1 is looked up under Rom1sceneloadpath.
    std::snprintf(key, sizeof key, "%ssceneloadpath", city);
    if (ini.ReadScriptWinStyle(kSection, 0, key, 0, "", value) != 1) {
      ErrorBox("InitOnce: Couldn\xB4t Parse Zul.Ini File LEVEL Entry (%s)", city);
      return 0;
    }
    LevelSceneRecord record;
    std::snprintf(record.city, sizeof record.city, "%s", city);
    CopyPathText(record.sceneFile, value);
    // Derived from the stored scene file, so it has to follow the copy above.
    CopyPathText(record.sceneFolder, GetDirectory(record.sceneFile));
    game.levelScenes.Push(record);
  }

  // The chain stops at the first failure, so only one message appears and the later keys stay
  // unread.
  if (!ReadRequired(ini, "LevelMISCsceneloadpath", "..\\zul_GFX\\misc\\", game.LevelMISCsceneloadpath,
                    "InitOnce: Couldn\xB4t find LevelMISCsceneloadpath Entry") ||
      !ReadRequired(ini, "MAINMENUsceneloadpath", "-", game.MAINMENUsceneloadpath,
                    "cMenu::Start: MAINMENUsceneloadpath not found") ||
      !ReadRequired(ini, "InternMISCsceneloadpath", "..\\zul_GFX_intern\\misc_add\\",
                    game.InternMISCsceneloadpath,
                    "InitOnce: Couldn\xB4t find InternMISCsceneloadpath Entry") ||
      !ReadRequired(ini, "DRIVERsceneloadpath", nullptr, game.DRIVERsceneloadpath,
                    "InitOnce: Couldn\xB4t Parse Zul.Ini File DRIVER entry") ||
      !ReadRequired(ini, "EXTRAsceneloadpath", nullptr, game.EXTRAsceneloadpath,
                    "InitOnce: Couldn\xB4t Parse Zul.Ini File EXTRA entry") ||
      !ReadRequired(ini, "ANIMATIONsceneloadpath", nullptr, game.ANIMATIONsceneloadpath,
                    "InitOnce: Couldn\xB4t Parse Zul.Ini File ANIMATION entry")) {
    return 0;
  }
  if (german ? !ReadRequired(ini, "MoviePath", "..\\movies\\", game.moviePath,
                             "InitOnce: MoviePath Path not found")
             : !ReadRequired(ini, "MoviePath_e", "..\\movies_e\\", game.moviePath,
                             "InitOnce: MoviePath_e Path not found")) {
    return 0;
  }

  MoviePathFor(gIntroMovie, game.moviePath, "DVINTRO.vms");
  MoviePathFor(gMenuMovie, game.moviePath, "menuemovie.vms");
  MoviePathFor(gMissionIntroMovie, game.moviePath, "dvMissionIntro.vms");
  for (int i = 0; i < 6; ++i) {
    char name[32];
    // The index 0 to 5 gives dvcut1.vms to dvcut6.vms.
    std::snprintf(name, sizeof name, "dvcut%ld.vms", static_cast<long>(i + 1));
    MoviePathFor(gCutSceneMovies[i], game.moviePath, name);
  }
  MoviePathFor(gMissionWonMovie, game.moviePath, "dvMissionwon.vms");
  for (int i = 0; i < gCities.count; ++i) {
    CityRecord& city = gCities.data[i];
    char base[32];
    std::snprintf(base, sizeof base, "%s", city.name);
    std::size_t length = std::strlen(base);
    // Drops one trailing digit, so Rom1 and Rom2 share Track_Rom.vms, while Rom12 becomes Rom1.
    // The length test keeps an empty name from reading before the buffer.
    if (length > 0 && base[length - 1] >= '0' && base[length - 1] <= '9') base[length - 1] = '\0';
    char name[48];
    std::snprintf(name, sizeof name, "Track_%s.vms", base);
    MoviePathFor(city.trackMovie, game.moviePath, name);
    // An empty path marks a city that has no track movie of its own.
    if (!cFile::FileExist(city.trackMovie, 0)) city.trackMovie[0] = '\0';
  }
  MoviePathFor(gChampionshipWonMovie, game.moviePath, "dvchampwon.vms");
  MoviePathFor(gChampionshipLostMovie, game.moviePath, "dvchamplost.vms");

  // With no fallback given, each global's present text serves as its default.
  return ReadRequired(ini, "InternMissionPath", nullptr, InternMissionPath,
                      "InitOnce: Couldn\xB4t Parse Zul.Ini File InternMissionPath entry") &&
         ReadRequired(ini, "MissionPath", nullptr, MissionPath,
                      "InitOnce: Couldn\xB4t Parse Zul.Ini File MissionPath entry");
}

int ReadZulIni(cGame& game, const char* path, const char* language) {
  cParseText ini;
  ini.ReadFile(path, -1, 1);  // a missing file has shown its box and fails at the first required key
  return ParseZulIni(game, ini, language);
}
