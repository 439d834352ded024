/*
 * Writes a Zul.ini into a temporary folder, runs ReadZulIni on it and checks the paths that arrive
 * in cGame and in global variables. The city table has to be filled first with SetCities, because
 * scene entries and track movies are looked up per city. ZulText supplies a complete file, Without
 * takes one key out of it, and BoxRecorder shows which message a failed read produced.
 */
#include "shell/zul.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "missions/campaign.h"
#include "world/game.h"
#include "startup_fixture.h"

namespace {

using shell_test::BoxRecorder;
using shell_test::TempFolder;

// Replaces the global city table, so nothing from an earlier test remains. The names go through
// strcpy and have to fit the name field of CityRecord.
void SetCities(std::initializer_list<const char*> names) {
  ClearCampaignTables();
  for (const char* name : names) {
    CityRecord city;
    std::strcpy(city.name, name);
    gCities.Push(city);
  }
}

// The English movie path is the given folder plus english\, so "mov\" gives "mov\english\".
// Trailing backslashes matter, as the reader appends file names directly to these folders.
std::string ZulText(const std::string& movies) {
  return "[PATHS]\r\n"
         "hullsloadpath=hulls\\a\\\r\n"
         "hullsloadpath=hulls\\b\\\r\n"
         "soundloadpath=..\\snd\\\r\n"
         "speechloadpath=..\\speech_de\\\r\n"
         "speechloadpath_e=..\\speech_en\\\r\n"
         "weatherloadpath=..\\weather\\\r\n"
         "textureloadpath=tex\\one\\\r\n"
         "objecttyploadpath=types\\\r\n"
         "EAST1sceneloadpath=..\\levels\\east\\east1.3di\r\n"
         "EAST2sceneloadpath=..\\levels\\east\\east2.3di\r\n"
         "LevelMISCsceneloadpath=misc\\\r\n"
         "MAINMENUsceneloadpath=menu\\\r\n"
         "InternMISCsceneloadpath=intern\\\r\n"
         "DRIVERsceneloadpath=driver\\\r\n"
         "EXTRAsceneloadpath=extra\\\r\n"
         "ANIMATIONsceneloadpath=anim\\\r\n"
         "MoviePath=" +
         movies +
         "\r\n"
         "MoviePath_e=" +
         movies +
         "english\\\r\n"
         "InternMissionPath=..\\im\\\r\n"
         "MissionPath=..\\missions\\\r\n";
}

TEST(ZulIni, ReadsEveryPathAndBuildsTheMoviePaths) {
  TempFolder folder;
  folder.Write("movies/Track_EAST.vms", "x");
  const std::string movies = folder.path().string() + "/movies/";
  SetCities({"EAST1", "EAST2", "WEST"});
  // WEST has a scene but no track movie on disk.
  std::string text = ZulText(movies) + "WESTsceneloadpath=w.3di\r\n";
  auto game = std::make_unique<cGame>();
  // The texture folders are global rather than part of cGame, so the count of 1 checked below
  // needs an empty list here.
  gTextureFolders.Free();
  BoxRecorder boxes;
  ASSERT_EQ(ReadZulIni(*game, folder.Write("Zul.ini", text).c_str(), "german"), 1);
  EXPECT_TRUE(boxes.boxes().empty());

  ASSERT_EQ(game->hullFolders.count, 2);
  EXPECT_STREQ(game->hullFolders.data[1].path, "hulls\\b\\");
  EXPECT_STREQ(game->soundloadpath, "..\\snd\\");
  EXPECT_STREQ(game->speechloadpath, "..\\speech_de\\");
  EXPECT_STREQ(game->weatherloadpath, "..\\weather\\");
  ASSERT_EQ(gTextureFolders.count, 1);
  ASSERT_EQ(game->objectTypeFolders.count, 1);
  // One scene for each city set above; WEST comes from the line appended to the text.
  ASSERT_EQ(game->levelScenes.count, 3);
  EXPECT_STREQ(game->levelScenes.data[1].city, "EAST2");
  // The folder is the scene path up to and including its last backslash.
  EXPECT_STREQ(game->levelScenes.data[1].sceneFolder, "..\\levels\\east\\");
  EXPECT_STREQ(game->levelScenes.data[1].sceneFile, "..\\levels\\east\\east2.3di");
  EXPECT_STREQ(game->ANIMATIONsceneloadpath, "anim\\");
  EXPECT_STREQ(InternMissionPath, "..\\im\\");
  EXPECT_STREQ(MissionPath, "..\\missions\\");

  EXPECT_EQ(std::string(gIntroMovie), movies + "DVINTRO.vms");
  EXPECT_EQ(std::string(gCutSceneMovies[5]), movies + "dvcut6.vms");
  EXPECT_EQ(std::string(gChampionshipLostMovie), movies + "dvchamplost.vms");
  // Both halves of EAST share one track movie; WEST has none on disk.
  EXPECT_EQ(std::string(gCities.data[0].trackMovie), movies + "Track_EAST.vms");
  EXPECT_EQ(std::string(gCities.data[1].trackMovie), movies + "Track_EAST.vms");
  EXPECT_STREQ(gCities.data[2].trackMovie, "");
}

// With English as the language the _e keys supply the speech and movie folders, and the intro name
// is built on the English movie folder. The movie files do not exist here, yet the intro path is
// still filled in.
TEST(ZulIni, OtherLanguagesTakeTheEnglishFolders) {
  TempFolder folder;
  SetCities({});
  auto game = std::make_unique<cGame>();
  ASSERT_EQ(ReadZulIni(*game, folder.Write("Zul.ini", ZulText("mov\\")).c_str(), "English"), 1);
  EXPECT_STREQ(game->speechloadpath, "..\\speech_en\\");
  EXPECT_STREQ(game->moviePath, "mov\\english\\");
  EXPECT_STREQ(gIntroMovie, "mov\\english\\DVINTRO.vms");
}

// Cuts from the first "key=" to the end of that line, so the key has to be present. The equals
// sign keeps speechloadpath from matching speechloadpath_e. For MissionPath the first match lies
// inside InternMissionPath, so the cut joins "Intern" to the following MissionPath line:
// InternMissionPath remains, with the value ..\missions\, and MissionPath itself is gone.
std::string Without(const std::string& text, const std::string& key) {
  std::string::size_type at = text.find(key + "=");
  std::string::size_type end = text.find("\r\n", at);
  return text.substr(0, at) + text.substr(end + 2);
}

TEST(ZulIni, MissingRequiredKeysStopWithTheirMessage) {
  const std::string full = ZulText("mov\\");
  struct Case {
    const char* key;
    const char* language;
    const char* message;
  } cases[] = {
      {"soundloadpath", "German", "InitOnce: soundloadpath Path not found"},
      {"speechloadpath", "German", "InitOnce: speechloadpath Path not found"},
      {"speechloadpath_e", "English", "InitOnce: speechloadpath_e Path not found"},
      {"weatherloadpath", "German", "InitOnce: weatherloadpath Path not found"},
      {"EAST2sceneloadpath", "German", "LEVEL Entry (EAST2)"},
      {"LevelMISCsceneloadpath", "German", "find LevelMISCsceneloadpath Entry"},
      {"MAINMENUsceneloadpath", "German", "cMenu::Start: MAINMENUsceneloadpath not found"},
      {"InternMISCsceneloadpath", "German", "find InternMISCsceneloadpath Entry"},
      {"DRIVERsceneloadpath", "German", "Zul.Ini File DRIVER entry"},
      {"EXTRAsceneloadpath", "German", "Zul.Ini File EXTRA entry"},
      {"ANIMATIONsceneloadpath", "German", "Zul.Ini File ANIMATION entry"},
      {"MoviePath", "German", "InitOnce: MoviePath Path not found"},
      {"MoviePath_e", "English", "InitOnce: MoviePath_e Path not found"},
      {"InternMissionPath", "German", "Zul.Ini File InternMissionPath entry"},
      {"MissionPath", "German", "Zul.Ini File MissionPath entry"},
  };
  // Each case starts with a new folder, game and recorder, so a message seen belongs to the key
  // removed in that case.
  for (const Case& c : cases) {
    TempFolder folder;
    SetCities({"EAST1", "EAST2"});
    auto game = std::make_unique<cGame>();
    BoxRecorder boxes;
    std::string text = Without(full, c.key);
    EXPECT_EQ(ReadZulIni(*game, folder.Write("Zul.ini", text).c_str(), c.language), 0) << c.key;
    EXPECT_TRUE(boxes.Saw(c.message)) << c.key;
  }
}

// The unreadable file shows its own box first, but reading goes on until soundloadpath turns out
// to be missing; both boxes are therefore expected.
TEST(ZulIni, MissingFileFailsAtTheFirstRequiredKey) {
  TempFolder folder;
  SetCities({});
  auto game = std::make_unique<cGame>();
  BoxRecorder boxes;
  EXPECT_EQ(ReadZulIni(*game, (folder.path() / "Zul.ini").c_str(), "German"), 0);
  EXPECT_TRUE(boxes.Saw("ReadFile: "));
  EXPECT_TRUE(boxes.Saw("InitOnce: soundloadpath Path not found"));
}

}  // namespace
