// Runs the real program on install folders written by the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/demo_copy.h"
#include "startup_fixture.h"
#include "writers/write_3di.h"
#include "writers/write_savegame.h"
#include "vehicles/car_settings.h"
#include "writers/write_vms.h"

#if !defined(DROVANE_EXE)
#error "DROVANE_EXE names the game program"
#endif

namespace {

using shell_test::TempFolder;

// What one run leaves behind, filled in by RunGame after the program has ended, so a test compares
// finished output and not a running process.
struct GameRun {
  // Stays -1 when the shell did not exit normally, a value that matches neither the 0 nor the 1
  // the tests expect.
  int exitCode = -1;
  std::string err;
  // Content of log.txt in the install folder. Config always writes Logfile=log.txt, and a config
  // that names another log has to be read separately, as the demo test does.
  std::string log;
  std::string steps;  // every start-up step, one per line
};

// Shell assignments placed in front of the program's command line. Tests that need more variables
// append them to this string with a space between, as the input script tests do.
constexpr const char* kHeadless = "DROVANE_HEADLESS=1 SDL_VIDEODRIVER=offscreen";

// The headless environment (or the display settings given), and a bound on
// the passes of every message loop. The registry lives below
// XDG_CONFIG_HOME, which the run points into the install folder; from is
// where the program starts.
GameRun RunGame(const TempFolder& install, const std::string& arguments = "-UseCurrentDir",
                int quitAfter = 60, const std::string& from = "", const std::string& display = kHeadless) {
  // Paths go into the command between single quotes, so a folder name must not contain one. The
  // arguments stay unquoted, which lets one string carry several switches or none.
  const std::string folder = install.path().string();
  // The three display variables are first removed from the inherited environment and then set from
  // display alone. Without that, a developer's own DISPLAY or headless setting would change what
  // the display tests see.
  std::string command =
      "cd '" + (from.empty() ? folder : from) + "' && env -u DROVANE_HEADLESS -u SDL_VIDEODRIVER -u DISPLAY " +
      display + " XDG_CONFIG_HOME='" + folder + "/xdg' DROVANE_STEP_TRACE='" + folder +
      "/steps.txt' SDL_AUDIODRIVER=dummy DROVANE_TITLE_SECONDS=0.05 "
      "ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe DROVANE_QUIT_AFTER=" +
      std::to_string(quitAfter) + " '" DROVANE_EXE "' " + arguments + " >'" + folder + "/out.txt' 2>'" +
      folder + "/err.txt'";
  // std::system waits for the shell, and the shell waits for the program, so the three files read
  // below are complete.
  int status = std::system(command.c_str());
  GameRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = install.Read("err.txt");
  run.log = install.Read("log.txt");
  run.steps = install.Read("steps.txt");
  return run;
}

// These paths must agree with the places WriteInstall writes to. They use Windows separators while
// the tests write with forward slashes: levels\east1\east1.3di here is levels/east1/east1.3di on
// disk.
const char* kZul =
    "[PATHS]\r\n"
    "soundloadpath=sound\\\r\nspeechloadpath=speech\\\r\nspeechloadpath_e=speech_e\\\r\n"
    "weatherloadpath=weather\\\r\ntextureloadpath=textures\\\r\n"
    "EAST1sceneloadpath=levels\\east1\\east1.3di\r\nEAST2sceneloadpath=levels\\east2\\east2.3di\r\n"
    "LevelMISCsceneloadpath=misc\\\r\nMAINMENUsceneloadpath=menu\\\r\nInternMISCsceneloadpath=intern\\\r\n"
    "DRIVERsceneloadpath=driver\\\r\nEXTRAsceneloadpath=extra\\\r\nANIMATIONsceneloadpath=anim\\people.3di\r\n"
    "MoviePath=movies\\\r\nMoviePath_e=movies_e\\\r\nInternMissionPath=intern_missions\\\r\n"
    "MissionPath=missions\\\r\n";

// The city names are the prefixes of the sceneloadpath keys in kZul, and M01 ties the chapter to
// its mission, to Mission=M01 in the direct start configs and to intern_missions/M01.scr.
const char* kCatalogue =
    "[Cities]\r\nEAST1\r\nEAST2\r\n"
    "[Mission]\r\nid=M01\r\nInit=First run,EAST1,m01.ini\r\nGoal=none\r\n"
    "[Chapter]\r\nChapterName=One\r\nMission=M01\r\n";

// Both arguments are pasted in as whole lines and must bring their own line ends, or the next
// section header would join the last key. Config("Level=EAST1\r\n") gives Logfile and Level under
// [Settings], then [Initialize]. Passing initialize replaces the Language line, so a caller that
// still wants a language has to repeat it.
std::string Config(const std::string& settings, const std::string& initialize = "Language=English\r\n") {
  return "[Settings]\r\nLogfile=log.txt\r\n" + settings +
         "[Initialize]\r\nResolution=640x480x32\r\nWindowed=1\r\n" + initialize;
}

// The smallest scene a level start reads: one ground object.
std::string GroundScene() {
  writers::Scene3di s;
  writers::Scene3diMaterial m;
  m.name = "ground";
  m.stage_count = 0;
  s.materials = {m};
  // The six indices make two triangles, 0-1-2 and 0-2-3, which share a diagonal and fill the
  // square. The returned number links the object below to this mesh, so the mesh has to be added
  // first.
  const int leaf = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1000), {0, 1, 2, 0, 2, 3}, 0);
  s.objects = {{"Ground", leaf}};
  const std::vector<std::uint8_t> bytes = writers::write_3di(s);
  // Built from the byte range and not from a C string, because binary data can hold zero bytes
  // that would cut it short.
  return std::string(bytes.begin(), bytes.end());
}

// The attract loop's intro: two pictures, a fiftieth of a second.
std::string IntroMovie() {
  // Two frames at 100 a second give the fiftieth of a second, which keeps the attract tests short.
  const std::vector<writers::Image> frames(2, writers::solid_image(64, 48, 0xFF3060A0));
  const std::vector<std::uint8_t> bytes = writers::vms_movie(frames, {}, 0, 22050, 100.0f);
  return std::string(bytes.begin(), bytes.end());
}

// The menu level: the trophy and the car platform are what a menu start cannot do without.
std::string MenuScene() {
  writers::Scene3di s;
  writers::Scene3diMaterial m;
  m.name = "menu";
  m.stage_count = 0;
  s.materials = {m};
  // Each leaf number must reach the right name in the objects list below. The meshes differ only
  // in size, and both use the one material.
  const int trophy = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 1000), {0, 1, 2, 0, 2, 3}, 0);
  const int platform = writers::add_mesh_leaf(s, writers::square_vertices(0, 0, 2000), {0, 1, 2, 0, 2, 3}, 0);
  s.objects = {{"Pokal", trophy}, {"CarPlatform", platform}};
  const std::vector<std::uint8_t> bytes = writers::write_3di(s);
  return std::string(bytes.begin(), bytes.end());
}

// Fills a complete small install around the given config.ini text. Tests that need a variation
// overwrite or remove single files afterwards and before RunGame, so this call has to come first.
void WriteInstall(const TempFolder& install, const std::string& config) {
  // The levels for the direct and attract starts: its scene and the pedestrian scene are
  // what a start cannot do without; the rest is reported and skipped.
  for (const char* city : {"east1", "east2"}) {
    // For east1 this writes levels/east1/east1.3di, the path that kZul gives under
    // EAST1sceneloadpath.
    install.Write(std::string("levels/") + city + "/" + city + ".3di", GroundScene());
    install.Write(std::string("levels/") + city + "/Level.ini", "[Limits]\r\nmaxHeight=100000\r\nminHeight=-1000\r\n");
  }
  // The pedestrian scene that ANIMATIONsceneloadpath names; the ground scene's content is enough
  // for a start.
  install.Write("anim/people.3di", GroundScene());
  install.Write("movies_e/DVINTRO.vms", IntroMovie());
  // Free flying for the direct start (the internal folder) and the attract games (each level's own).
  const char* freeFlying =
      "[MissionParameter]\r\nMissionTyp=FreeFlying\r\nWinLooseDefinition=standard\r\nusePlayerScriptCar=1\r\n"
      "[Player]\r\nCar=racer\r\nStartPos=0,1500,0\r\nStartRot=0,0,0\r\n";
  // The file name is the mission id from the catalogue, so a config with Mission=M01 leads here.
  install.Write("intern_missions/M01.scr", freeFlying);
  for (const char* city : {"east1", "east2"})
    install.Write(std::string("levels/") + city + "/Mission/Freeflying.scr", freeFlying);
  install.Write("menu/MainMenu.3di", MenuScene());
  install.Write("config.ini", config);
  install.Write("Zul.ini", kZul);
  install.Write("MissionDescription.ini", kCatalogue);
  // No library is listed, so the install consists of loose files. The broken library case replaces
  // this file with one that names a library.
  install.Write("Lib.ini", "[PATHS]\r\n");
  install.Write("Text.ini", "[English]\r\n1=Loading\r\n");
  // The id standard is what WinLooseDefinition=standard in the mission scripts refers to; rename
  // both together.
  install.Write("Text_Mission.ini",
                "[English]\r\n[WinLooseDefinition]\r\nid=standard\r\nDescriptionHead=d\r\nWonHead=w\r\n"
                "LostHead=l\r\n[ExtraDefinition]\r\nid=standard\r\n");
  install.Write("Speech.ini", "[Speech]\r\n");
}

// The whole expected log. Tests compare with equality, so an additional line in the log fails them
// as much as an absent shutdown.
constexpr const char* kShutdownLine = "WinMain: Shutdown ok\n";

// The complete trace is compared, so a step added, dropped or moved anywhere in the start fails
// here. The default bound of 60 passes is what ends the menu, since no input is given.
TEST(Startup, MenuStartRunsThroughAndShutsDownInOrder) {
  TempFolder install;
  WriteInstall(install, Config("MainMenu=STANDARD\r\n"));
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.log, kShutdownLine) << run.err;
  EXPECT_EQ(run.steps,
            "WinMain: Start \n"
            "WinMain: Register Class\n"
            "WinMain: Create Window\n"
            "WinMain: Init 2D Stuff\n"
            "WinMain: Game.init\n"
            "InitOnce: GetClientRect\n"
            "InitOnce: Init Direct Input\n"
            "InitOnce: Get Path of Config.ini\n"
            "InitOnce: Mapper: Read Config.ini\n"
            "InitOnce: Timer.init\n"
            "InitOnce: Set srand\n"
            "InitOnce: E3D_set_camera\n"
            "InitOnce: OK\n"
            "WinMain:ReadScriptWinStyle Intro\n"
            "WinMain:ReadScriptWinStyle MainMenu\n"
            "WinMain:MainMenu E3D_delete_all_user_textures\n"
            "WinMain:MainMenu gMenu.Init\n"
            "cMenu: page 9\n"
            "WinMain: Shutdown\n"
            "WinMain: Shutdown ok\n");
}

TEST(Startup, InstallFolderComesFromTheRegistryUnlessTheSwitchSaysOtherwise) {
  TempFolder install;
  TempFolder elsewhere;
  WriteInstall(install, Config("MainMenu=STANDARD\r\n"));
  // Written below xdg because RunGame points XDG_CONFIG_HOME there. The value is the install
  // folder, while the program itself is started from elsewhere, which holds no config.ini.
  install.Write(
      "xdg/drovane/registry.ini",
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\DrovaneDemo.exe]\n"
      "Path=" +
          install.path().string() + "\n");
  // An unrelated switch must not disturb the registry lookup. The odd capitals in the last case
  // check that the switch is matched without regard to case; it makes the program look in
  // elsewhere, where it finds nothing.
  struct Case {
    const char* arguments;
    bool found;
  } cases[] = {{"", true}, {"-Windowed", true}, {"-usecurrentDIR", false}};
  for (const Case& c : cases) {
    // The log of the previous case would otherwise still be there. In the last case the start
    // fails before a log is written, and the old shutdown line would make it look like a proper
    // run.
    std::filesystem::remove(install.path() / "log.txt");
    GameRun run = RunGame(install, c.arguments, 60, elsewhere.path().string());
    EXPECT_EQ(run.exitCode, c.found ? 0 : 1) << c.arguments;
    EXPECT_EQ(run.log == kShutdownLine, c.found) << c.arguments << "\n" << run.err;
    EXPECT_EQ(run.err.find("config.ini File not found") == std::string::npos, c.found) << c.arguments;
  }
}

TEST(Startup, MissingConfigEndsAtOnceWithAFailure) {
  // WriteInstall is not used, so that config.ini is absent. The log's name stands in config.ini,
  // and the test therefore expects an empty log, unlike the failures below that do pass through
  // the shutdown.
  TempFolder install;
  install.Write("Zul.ini", kZul);
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("config.ini File not found"), std::string::npos) << run.err;
  EXPECT_EQ(run.log, "");
}

// Each ends the program through the shutdown, with a failure status.
TEST(Startup, FailedStartsShutDownInOrderAndFail) {
  // The last two members default to empty strings, which means that the install is left whole. The
  // resolution case spells out its config because Config always sets 640x480x32.
  struct Case {
    std::string config;
    const char* message;
    std::string library = "";  // Lib.ini's one library, written as this content
    const char* removed = "";  // a file of the install taken away
  } cases[] = {
      {Config("MainMenu=STANDARD\r\n", ""), "Language not definied in config.ini"},
      {Config("MainMenu=STANDARD\r\n", "Language=English\r\n3DSoundVirtualization=HALF\r\n"),
       "unknown Parameter for 3DSoundVirtualization - HALF"},
      {Config("InitMode=PLAY\r\n"), "WinMain: unknown InitMode PLAY"},
      {"[Settings]\r\nLogfile=log.txt\r\nMainMenu=STANDARD\r\n"
       "[Initialize]\r\nResolution=123x45x32\r\nWindowed=1\r\nLanguage=English\r\n",
       "E3D_set_device_properties Error"},
      {Config("MainMenu=STANDARD\r\n"), "Couldn\xC2\xB4t Read Library Lib broken.lib",
       "not a library at all, and far too short to hold a directory"},
      {Config("MainMenu=STANDARD\r\nDemoLoop=1\r\n"), "CreateFile:: Error opening Video movies_e\\DVINTRO.vms", "",
       "movies_e/DVINTRO.vms"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a file broken or removed for one case cannot affect the next.
    TempFolder install;
    WriteInstall(install, c.config);
    if (!c.library.empty()) {
      install.Write("Lib.ini", "[PATHS]\r\nLibrary=broken.lib\r\n");
      install.Write("broken.lib", c.library);
    }
    // Tests the first character: the default is an empty string, not a null pointer, and with it
    // nothing is removed.
    if (*c.removed) std::filesystem::remove(install.path() / c.removed);
    GameRun run = RunGame(install);
    EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
    // A failed start still has to write the shutdown line; the exit status alone tells it from a
    // good run.
    EXPECT_EQ(run.log, kShutdownLine) << c.message;
  }
}

// Headless only when asked: a window that cannot be opened ends the start.
TEST(Startup, NoReachableDisplayIsAFailureWithAClearMessage) {
  TempFolder install;
  WriteInstall(install, Config("MainMenu=STANDARD\r\n"));
  std::string unreachable = ":64999";
  // A local X server for display :N listens on the socket /tmp/.X11-unix/XN. If one existed for
  // this number the test would prove nothing, so it stops here.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X64999"));
  // The empty string is the second case: RunGame has removed DISPLAY and the headless variables,
  // and nothing sets them again.
  for (const std::string& display : {"DISPLAY=" + unreachable, std::string()}) {
    GameRun run = RunGame(install, "-UseCurrentDir", 60, "", display);
    EXPECT_EQ(run.exitCode, 1) << display << "\n" << run.err;
    EXPECT_NE(run.err.find("no window can be opened"), std::string::npos) << display << "\n" << run.err;
    // Each case has its own reason in the message: either no DISPLAY at all, or the quoted name of
    // the display that did not answer.
    EXPECT_NE(run.err.find(display.empty() ? "DISPLAY is not set" : "\"" + unreachable + "\" cannot be reached"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("DROVANE_HEADLESS=1"), std::string::npos) << run.err;
    // The start must end at the window, before the game's own initialization is traced.
    EXPECT_EQ(run.steps.find("WinMain: Game.init"), std::string::npos) << run.steps;
  }
}

TEST(Startup, DirectStartWithoutMissionShutsDownWithAFailure) {
  TempFolder install;
  // Level without Mission: the direct start is chosen but cannot be completed. The program must
  // shut down with status 1 and never reach the message loop.
  WriteInstall(install, Config("Level=EAST1\r\n"));
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.log, kShutdownLine) << run.err;
  EXPECT_EQ(run.steps.find("starting MessageLoop"), std::string::npos) << run.steps;
}

TEST(Startup, DirectStartRunsTheGameAndWritesTheSettingsBack) {
  TempFolder install;
  const std::string config = Config("Level=EAST1\r\nMission=M01\r\n");
  WriteInstall(install, config);
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.log, kShutdownLine) << run.err;
  // Byte for byte equality: writing the settings back must keep keys, order and line ends when
  // nothing was changed during the run.
  EXPECT_EQ(install.Read("config.ini"), config);
  EXPECT_NE(run.steps.find("WinMain: Start Game\nWinMain: Initialization ok - starting MessageLoop\n"
                           "WinMain: Shutdown\n"),
            std::string::npos)
      << run.steps;
}

TEST(Startup, ConfigThatCannotBeReadBackStaysUnchanged) {
  TempFolder install;
  // Too big for the write-back buffer of 32768 bytes.
  const std::string config = Config("Level=EAST1\r\nMission=M01\r\n// " + std::string(33000, 'x') + "\r\n");
  // The 33000 filler characters alone exceed the 32768 byte buffer. They stand in a comment line,
  // so the settings themselves stay valid and the game still runs and exits with 0.
  WriteInstall(install, config);
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The literal is split because a hex escape takes in every hex digit that follows. Joined, the
  // two f of the next part would be read as part of \xB6.
  EXPECT_NE(run.err.find("config.ini kann nicht ge\xC3\xB6"
                         "ffnet werden"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(install.Read("config.ini"), config);
}

TEST(Startup, AttractLoopNeedsASecondCityAndOtherwiseGoesOnToTheMenu) {
  TempFolder install;
  WriteInstall(install, Config("MainMenu=STANDARD\r\nDemoLoop=1\r\n"));
  // Replaces the catalogue of two cities that WriteInstall has just written, so it must come after
  // that call. With one city left, the trace has to go straight from the attract step to the menu.
  install.Write("MissionDescription.ini", "[Cities]\r\nEAST1\r\n");
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.steps.find("WinMain: no city for the attract game\n"
                           "WinMain:MainMenu E3D_delete_all_user_textures\n"),
            std::string::npos)
      << run.steps;
  EXPECT_EQ(run.log, kShutdownLine);
}

TEST(Startup, AttractGameRunsUntilTheProgramIsToldToEnd) {
  TempFolder install;
  WriteInstall(install, Config("MainMenu=STANDARD\r\nDemoLoop=1\r\n"));
  GameRun run = RunGame(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The quit switch ends every later screen too, so the menu never starts.
  EXPECT_EQ(run.steps.find("WinMain:MainMenu"), std::string::npos) << run.steps;
  EXPECT_EQ(run.log, kShutdownLine);
}

TEST(Startup, AKeyOnTheAttractScreensLeavesTheLoopForTheMenu) {
  TempFolder install;
  WriteInstall(install, Config("MainMenu=STANDARD\r\nDemoLoop=1\r\n"));
  std::string script;
  // The key goes down and up on alternating frames, 200 times over 400 frames, so a press arrives
  // whenever the title begins to take input, without the test knowing that moment.
  for (int i = 0; i < 200; ++i) script += "key 39 down\nframe\nkey 39 up\nframe\n";
  install.Write("keys.txt", script);
  // The bound is raised from 60 to 400 to match the length of the script. The script's path
  // travels in the display argument, which is pasted among the environment assignments.
  GameRun run = RunGame(install, "-UseCurrentDir", 400, "",
                        std::string(kHeadless) + " DROVANE_INPUT_SCRIPT='" + (install.path() / "keys.txt").string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Not the attract game: the title's key ends the loop.
  EXPECT_NE(run.steps.find("WinMain:ReadScriptWinStyle MainMenu\nWinMain:MainMenu E3D_delete_all_user_textures\n"),
            std::string::npos)
      << run.steps;
  EXPECT_EQ(run.log, kShutdownLine);
}

TEST(Startup, DemoInstallStartsTheLevelDirectlyAndShutsDown) {
  TempFolder install;
  ASSERT_TRUE(fixtures::CopyTestDemo(install.path()));
  // 300 passes of the loop: 300 game frames of the city, and no message box on the way.
  GameRun run = RunGame(install, "-UseCurrentDir", 300);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Looks for a bracket at the start of a line of err. The search for a line break plus bracket
  // cannot see the very first line, so rfind at position 0 covers that one.
  EXPECT_EQ(run.err.find("Error:"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("\n["), std::string::npos) << run.err;
  EXPECT_NE(run.err.rfind("[", 0), 0u) << run.err;
  EXPECT_NE(run.steps.find("starting MessageLoop\nWinMain: Shutdown\nWinMain: Shutdown ok\n"),
            std::string::npos)
      << run.steps;
  const std::string config = install.Read("config.ini");
  // The leading line break keeps the search from matching a longer key that ends in Logfile.
  std::string::size_type key = config.find("\nLogfile=");
  ASSERT_NE(key, std::string::npos);
  // The searched text is 9 characters long, so the value starts at key + 9. The length is the
  // position of the next line end minus that start.
  std::string logfile = config.substr(key + 9, config.find_first_of("\r\n", key + 9) - key - 9);
  EXPECT_EQ(install.Read(logfile), kShutdownLine) << logfile;
}

TEST(Startup, MenuStartStaysInTheMenuWhileAnInputScriptWalksItsPages) {
  TempFolder install;
  const std::string make = "'" MKDEMO_EXE "' '" + install.path().string() + "' >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string config = install.Read("config.ini");
  const std::string::size_type settings = config.find("[Settings]\r\n");
  ASSERT_NE(settings, std::string::npos);
  // "[Settings]\r\n" is 12 characters, so the new key becomes the first line of the section.
  config.insert(settings + 12, "MainMenu=STANDARD\r\n");
  install.Write("config.ini", config);
  // The demo's window is 800 x 600: the menu's 640 x 480 points times 1.25. Each
  // wait is long enough for a page change's fades at the frame cap.
  install.Write("walk.txt",
                "frame 300\n"
                "cursor 400 367\nframe 20\nbutton 0 down\nframe 1\nbutton 0 up\nframe 400\n"  // Options
                "cursor 750 536\nframe 20\nbutton 0 down\nframe 1\nbutton 0 up\nframe 400\n"  // Back
                "frame 20\nbutton 0 down\nframe 1\nbutton 0 up\nframe 200\n"                 // Quit
                "cursor 206 331\nframe 100\nbutton 0 down\nframe 1\nbutton 0 up\nframe 400\n");  // Yes
  // The script needs under 2000 frames, so the bound of 20000 is only a backstop. The run is meant
  // to end through Quit and Yes, which the trace shows as result 5. The third click does not move
  // the cursor, because Quit lies where Back was.
  GameRun run = RunGame(install, "-UseCurrentDir", 20000, "",
                        std::string(kHeadless) + " DROVANE_INPUT_SCRIPT='" + install.path().string() + "/walk.txt'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  EXPECT_NE(run.steps.find("WinMain:MainMenu gMenu.Init\n"
                           "cMenu: page 9\n"
                           "cMenu: page 22\n"
                           "cMenu: page 9\n"
                           "cMenu: result 5\n"
                           "WinMain: Shutdown\n"
                           "WinMain: Shutdown ok\n"),
            std::string::npos)
      << run.steps;
}

// A click at a point of the menu's 640 x 480 screen in the demo's 800 x 600 window, and the wait after it.
std::string MenuClick(int x, int y, int wait = 300) {
  // Multiplying before dividing keeps the scale of 1.25 in whole numbers, rounded down: 429 * 5 /
  // 4 = 2145 / 4 = 536. The cursor rests for 20 frames before the press, and the button is held
  // for one frame.
  return "cursor " + std::to_string(x * 5 / 4) + " " + std::to_string(y * 5 / 4) +
         "\nframe 20\nbutton 0 down\nframe 1\nbutton 0 up\nframe " + std::to_string(wait) + "\n";
}
// The code is pasted in as text: "1e" gives key 1e down, two frames, key 1e up, four frames. The
// release makes a double letter, such as the two 31 in ANNA, count as two presses.
std::string KeyTap(const char* code) {
  return std::string("key ") + code + " down\nframe 2\nkey " + code + " up\nframe 4\n";
}
// Back to the main page, quit, yes.
const std::string kMenuQuit = MenuClick(600, 429) + MenuClick(600, 429, 200) + MenuClick(165, 265, 400);

TEST(Startup, APlayerMadeOnThePlayerPageIsTheSelectedPlayerOfTheNextStart) {
  TempFolder install;
  ASSERT_TRUE(fixtures::CopyTestDemo(install.path()));
  std::string config = install.Read("config.ini");
  config.insert(config.find("[Settings]\r\n") + 12, "MainMenu=STANDARD\r\n");
  install.Write("config.ini", config);
  const std::string env = std::string(kHeadless) + " DROVANE_INPUT_SCRIPT='" + install.path().string() + "/walk.txt'";

  // Player, New player, "ANNA", Enter, the first difficulty with Enter.
  install.Write("walk.txt", "frame 300\n" + MenuClick(320, 128) + MenuClick(60, 140, 200) + KeyTap("1e") +
                                KeyTap("31") + KeyTap("31") + KeyTap("1e") + KeyTap("1c") + "frame 200\n" +
                                KeyTap("1c") + "frame 300\n" + kMenuQuit);
  // This run and the second one share the install folder on purpose: the save and the config.ini
  // written here are what the next start has to pick up.
  GameRun first = RunGame(install, "-UseCurrentDir", 20000, "", env);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err.find("Error"), std::string::npos) << first.err;
  // Page 10 is the player page; the return to page 9 and result 5 come from the clicks in
  // kMenuQuit.
  EXPECT_NE(first.steps.find("cMenu: page 9\ncMenu: page 10\ncMenu: page 9\ncMenu: result 5\n"), std::string::npos)
      << first.steps;
  EXPECT_TRUE(std::filesystem::exists(install.path() / "saves" / "ANNA.sav"));
  // config.ini keeps every key and value, the last player aside.
  std::string expected = config;
  const std::string::size_type last = expected.find("LastSelectedPlayer=-\r\n");
  ASSERT_NE(last, std::string::npos);
  // 22 is the length of the old line: 18 for the key, then the equals sign, the dash and the two
  // line end characters.
  expected.replace(last, 22, "LastSelectedPlayer=ANNA\r\n");
  EXPECT_EQ(install.Read("config.ini"), expected);

  // The tutorial entry can be chosen only with a player loaded.
  install.Write("walk.txt", "frame 300\n" + MenuClick(320, 148) + kMenuQuit);
  // No player is picked in this script, so reaching page 13 shows that ANNA was loaded from
  // LastSelectedPlayer.
  GameRun second = RunGame(install, "-UseCurrentDir", 20000, "", env);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.steps.find("cMenu: page 9\ncMenu: page 13\ncMenu: page 9\ncMenu: result 5\n"), std::string::npos)
      << second.steps;
  // The second run must leave the settings as the first one wrote them.
  EXPECT_EQ(install.Read("config.ini"), expected);
}

// A player's way into a mission, as the menus meet them: a saved career is
// loaded at the start; the mouse opens the chapters, the first chapter, the car
// page (another car is chosen, then back), and starts the first mission; the
// menu hands it to the shell, the loading screen goes up and the mission runs.
TEST(Startup, TheMouseGoesFromTheMainMenuThroughChapterMissionAndCarIntoTheMission) {
  TempFolder install;
  ASSERT_TRUE(fixtures::CopyTestDemo(install.path()));
  std::string config = install.Read("config.ini");
  const std::string::size_type settings = config.find("[Settings]\r\n");
  ASSERT_NE(settings, std::string::npos);
  config.insert(settings + 12, "MainMenu=STANDARD\r\n");
  // Looked up after the insertion above, because inserting text shifts the positions behind it.
  const std::string::size_type last = config.find("LastSelectedPlayer=");
  ASSERT_NE(last, std::string::npos);
  // Replaces up to the line end, whatever player the demo names, and keeps the line end itself.
  config.replace(last, config.find("\r\n", last) - last, "LastSelectedPlayer=Tester");
  install.Write("config.ini", config);
  writers::SavegameData save;
  save.name = "Tester";
  // PizzaCar is car 0 and Racer01 car 1. All four choices start at 0, and their settings rows are
  // those of car 0, so index and row agree. The check at the end relies on the change from 0 to 1.
  save.cars = {{"PizzaCar", FindCarSettings("PizzaCar"), 0, {}, {}}, {"Racer01", FindCarSettings("Racer01"), 0, {}, {}}};
  save.carChoice = {0, 0, 0, 0};
  save.carChoiceSettings = {save.cars[0].row, save.cars[0].row, save.cars[0].row, save.cars[0].row};
  std::filesystem::create_directories(install.path() / "saves");
  ASSERT_TRUE(writers::write_savegame_file((install.path() / "saves" / "Tester.sav").string(), save));
  // The window is 800 x 600: the menu's 640 x 480 points times 1.25. Each wait
  // covers a page change's fades at the frame cap.
  auto click = [](int x, int y, int wait) {
    return "cursor " + std::to_string(x * 5 / 4) + " " + std::to_string(y * 5 / 4) +
           "\nframe 20\nbutton 0 down\nframe 1\nbutton 0 up\nframe " + std::to_string(wait) + "\n";
  };
  // A page change's fades take 90 frames at the frame cap; the game then runs a few frames only.
  install.Write("walk.txt", "frame 200\n" + click(320, 174, 200) +  // Chapters
                                click(320, 148, 200) +              // the first chapter
                                click(70, 349, 250) +               // Choose car
                                click(70, 149, 100) +               // the second car
                                click(600, 429, 250) +              // Back
                                click(220, 349, 100));              // Start mission
  // The script adds up to 1426 frames, 100 of them after the click on Start mission. The bound
  // lies just above that, so longer waits call for a higher bound.
  GameRun run = RunGame(install, "-UseCurrentDir", 1500, "",
                        std::string(kHeadless) + " DROVANE_INPUT_SCRIPT='" + install.path().string() + "/walk.txt'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  // The second page 13 is the return from the car page, 30. Result 1 hands the mission to the
  // shell, where the quitting tests see result 5.
  EXPECT_NE(run.steps.find("WinMain:MainMenu gMenu.Init\n"
                           "cMenu: page 9\n"
                           "cMenu: page 12\n"
                           "cMenu: page 13\n"
                           "cMenu: page 30\n"
                           "cMenu: page 13\n"
                           "cMenu: result 1\n"
                           "WinMain:MainMenu StartGame\n"
                           "WinMain:MainMenu game running\n"),
            std::string::npos)
      << run.steps;
  // The car chosen on the way was saved with the career.
  const std::string saved = install.Read("saves/Tester.sav");
  // The size is asserted first, so the four bytes read at offset 88 are known to lie inside the
  // file.
  ASSERT_EQ(saved.size(), 14660u);
  // Starts at -1, which is neither the saved choice 0 nor the expected 1. memcpy reads the number
  // from the character data without alignment trouble.
  std::int32_t choice = -1;
  std::memcpy(&choice, saved.data() + 88, 4);
  EXPECT_EQ(choice, 1);
}

// The step trace is a FIFO: the test reads the steps as the program takes
// them, without a clock, and stops waiting when the program has ended.
bool ReadUntil(int fifo, pid_t child, const std::string& step, std::string& seen, int& status) {
  char buffer[256];
  // seen grows across calls and is searched as a whole, so a step split over two reads is still
  // found.
  while (seen.find(step) == std::string::npos) {
    // The descriptor does not block: -1 means no data yet, 0 that no writer has the FIFO open,
    // which is also so before the program opens it. Only waitpid decides that the program has
    // ended. Steps written just before the end are then drained into seen, and false is returned
    // even if step is among them. By that time the child is reaped and status is set; after true
    // it is neither.
    ssize_t n = read(fifo, buffer, sizeof buffer);
    if (n > 0) {
      seen.append(buffer, static_cast<std::size_t>(n));
    } else if (waitpid(child, &status, WNOHANG) == child) {
      while ((n = read(fifo, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
      return false;
    }
  }
  return true;
}

// Uses posix_spawn and not RunGame, because the test needs the process id while the game runs.
// DROVANE_QUIT_AFTER is not set, so the signal has to end the loop.
TEST(Startup, TerminationSignalEndsTheGameAndShutsDownInOrder) {
  TempFolder install;
  const std::string config = Config("Level=EAST1\r\nMission=M01\r\n");
  WriteInstall(install, config);
  const std::string trace = (install.path() / "steps.fifo").string();
  ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
  // Opened before the program starts. With O_NONBLOCK the open returns at once without a writer,
  // while a plain open for writing would wait for a reader.
  int fifo = open(trace.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);

  // The child gets exactly these variables and inherits nothing from the test's environment.
  std::vector<std::string> environment = {
      "DROVANE_STEP_TRACE=" + trace, "DROVANE_HEADLESS=1",
      "SDL_VIDEODRIVER=offscreen",   "SDL_AUDIODRIVER=dummy",
      "ALSOFT_DRIVERS=null",         "LIBGL_ALWAYS_SOFTWARE=1",
      "GALLIUM_DRIVER=llvmpipe",     "XDG_CONFIG_HOME=" + install.path().string()};
  // Holds pointers into the strings of environment, which must stay unchanged and alive until the
  // spawn. The list has to end with a null pointer.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = DROVANE_EXE;
  std::string argument = "-UseCurrentDir";
  char* argv[] = {program.data(), argument.data(), nullptr};
  const std::string folder = install.path().string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // -UseCurrentDir makes the program look for config.ini where it starts, so the child must begin
  // in the install folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, (folder + "/out.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder + "/err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string seen;
  int status = 0;
  bool running = ReadUntil(fifo, child, "starting MessageLoop\n", seen, status);
  // A false result means the child has already ended and been reaped, so leaving the test here
  // leaves no process behind.
  ASSERT_TRUE(running) << seen << install.Read("err.txt");
  // Sent only after the loop's step was seen; earlier it would hit the start-up and not a running
  // game.
  kill(child, SIGTERM);
  // After true the child still has to be waited for, which also ensures that log.txt and
  // config.ini are finished. After false ReadUntil has already collected the status. The FIFO
  // stays open until then, since writing to one without a reader raises SIGPIPE.
  if (ReadUntil(fifo, child, "WinMain: Shutdown ok\n", seen, status)) waitpid(child, &status, 0);
  close(fifo);

  // A child killed by SIGTERM would fail here: the program has to catch the signal and leave with
  // an exit status of its own.
  ASSERT_TRUE(WIFEXITED(status)) << install.Read("err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(seen.find("starting MessageLoop\nWinMain: Shutdown\nWinMain: Shutdown ok\n"), std::string::npos)
      << seen;
  EXPECT_EQ(install.Read("log.txt"), kShutdownLine);
  EXPECT_EQ(install.Read("config.ini"), config);
}

}  // namespace
