// The options pages and their write-back: each writer against its golden
// file, one message for a missing key with the file left whole, the demo
// settings surviving a round trip unchanged, and each page's changes reaching
// config.ini when the page is left.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/input.h"
#include "base/mapper.h"
#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "media/sound_interface.h"
#include "menu/menu.h"
#include "menu/menu_slider.h"
#include "menu/options_pages.h"
#include "platform/dinput8/source.h"
#include "world/game.h"

namespace {

std::vector<std::string> gMessages;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fixtures are kept with line feeds; config.ini on a player's disk has CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string Golden(const char* name) { return WithCrLf(ReadHost(std::string(DROVANE_MENU_GOLDEN "/") + name)); }

class OptionWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    static const ReportDialogs dialogs{[](const char* t) { gMessages.push_back(t); },
                                       [](const char* t) { gMessages.push_back(t); }, nullptr};
    SetReportDialogs(&dialogs);
    gMessages.clear();
    saved_ = {gConfig, gDeviceSettings, gSoundInterface.SoundModeFlags, Game.DrivingAidMode, Game.PlayerCamera,
              Game.RotatingMapMode, gMapper};
    std::memcpy(joysticks_, JoystickState, sizeof joysticks_);
  }
  void TearDown() override {
    gConfig = saved_.config;
    gDeviceSettings = saved_.device;
    gSoundInterface.SoundModeFlags = saved_.soundMode;
    Game.DrivingAidMode = saved_.aid;
    Game.PlayerCamera = saved_.camera;
    Game.RotatingMapMode = saved_.map;
    gMapper = saved_.mapper;
    std::memcpy(JoystickState, joysticks_, sizeof joysticks_);
    SetReportDialogs(nullptr);
  }
  struct Saved {
    ConfigSettings config;
    E3D_device_settings device;
    std::int32_t soundMode, aid, camera, map;
    cMapper mapper;
  } saved_;
  JoystickRecord joysticks_[kMaxJoysticks];
  fixtures::WorkingFolder folder_{"option_writers"};
};

// The settings of a player who changed something on every page.
void ChangeEverySetting() {
  gDeviceSettings = {};
  gDeviceSettings.use_sse = 1;
  gDeviceSettings.fullscreen = 1;
  gDeviceSettings.width = 1024;
  gDeviceSettings.height = 768;
  gDeviceSettings.bits = 16;
  gConfig.DynamicLighting = 1;
  gConfig.AspectRatio = 0.5f;
  gConfig.textureCompression = 0;
  gConfig.textureDetail = 2;

  // Distances are written to the nearest millimetre.
  gConfig.ViewingDistance = 500000.4f;
  gConfig.MiscViewDistance = 349999.6f;
  gConfig.CarViewDistance = 350000.0f;
  gConfig.ManViewDistance = 200000.0f;
  gConfig.EffectViewDistance = 200000.0f;
  gConfig.GlowViewDistance = 200000.5f;
  gConfig.EnviromentDetail = 2;

  cSoundInterface& s = gSoundInterface;
  s.PlayerCarSound = 85, s.EnemyCarSound = 84, s.TrafficCarSound = 83, s.TrafficHornSound = 86;
  s.CopSound = 87, s.EnviromentSound = 90, s.HitSound = 91, s.SignalSound = 95, s.MenuSound = 0;
  s.MasterSound = 55481, s.CDAudioSound = 7820, s.Soundquality = 1;
  s.SpeechSound = 12;  // changed on the page, never written
  s.SoundModeFlags = kSoundMode3D | kSoundVirtualizationLight;
  Game.headupTextSpeechMode = 2;
  gConfig.enemySpeech = 0;
  gConfig.CDAudio = 1;

  cMapper& m = gMapper;
  m.actions[cMapper::ACCELERATE].slots[0] = {1, 0, KEY_W};
  m.actions[cMapper::ACCELERATE].slots[1] = {1, cMapper::POV_U, 0};
  m.actions[cMapper::BREAK].slots[1] = {0, 0, 0};
  m.actions[cMapper::TURBO].slots[0] = {1, 0, KEY_LALT};
  m.actions[cMapper::MAP].slots[2] = {1, cMapper::BUTTON, 12};
  m.actions[cMapper::RECOVER].slots[4] = {1, cMapper::AXE_PLUS, 1};
  m.SteerSensivity = 4;  // never written
  JoystickState[1].axes[2].deadZone = 1500;
  JoystickState[1].axes[2].saturation = 7000;
  JoystickState[2].axes[5].deadZone = 0;
  JoystickState[2].axes[5].saturation = 10000;

  Game.DrivingAidMode = 2;
  Game.PlayerCamera = 1;
  Game.RotatingMapMode = 0;
}

// The fixture's own values in the live settings, so that each writer changes only its own keys.
void FixtureSettings() {
  cParseText ini;
  ASSERT_EQ(ini.ReadFile("config.ini", -1, 0), 1);
  ReadConfigSettings(ini, gConfig);
  gMapper = cMapper();
  std::memset(static_cast<void*>(JoystickState), 0, sizeof JoystickState);
  ASSERT_EQ(gMapper.ReadIni("config.ini"), 1);
}

TEST_F(OptionWriters, EachWriterMatchesItsGoldenFile) {
  const std::string input = Golden("options_config.ini");
  struct Case {
    std::int32_t page;
    const char* golden;
  } cases[] = {
      {kPageGraphics, "options_graphics.ini"}, {kPageView, "options_view.ini"},
      {kPageSound, "options_sound.ini"},       {kPageKeys, "options_controls.ini"},
      {kPageGameplay, "options_gameplay.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    folder_.Write("config.ini", input);
    FixtureSettings();
    ChangeEverySetting();
    EXPECT_EQ(WritePageOptions(c.page), 1);
    EXPECT_EQ(folder_.Read("config.ini"), Golden(c.golden));
    EXPECT_TRUE(gMessages.empty()) << gMessages.front();
  }
  // The pages that write nothing leave the file alone.
  folder_.Write("config.ini", input);
  for (std::int32_t page : {kPageOptions, kPageJoystick, kPagePlayer}) EXPECT_EQ(WritePageOptions(page), 1);
  EXPECT_EQ(folder_.Read("config.ini"), input);
}

TEST_F(OptionWriters, AMissingKeyIsReportedOnceAndTheFileKeepsItsContent) {
  std::string input = Golden("options_config.ini");
  const auto at = input.find("CarViewDistance=");
  ASSERT_NE(at, std::string::npos);
  input.erase(at, input.find('\n', at) + 1 - at);
  folder_.Write("config.ini", input);
  ChangeEverySetting();
  EXPECT_EQ(WriteAllOptions(), 0);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "CarViewDistance nicht in config.ini gefunden");
  EXPECT_EQ(folder_.Read("config.ini"), input);

  // The graphics writer names its keys its own way.
  input = Golden("options_config.ini");
  input.erase(input.find("textureDetail="), std::strlen("textureDetail=0\r\n"));
  folder_.Write("config.ini", input);
  gMessages.clear();
  EXPECT_EQ(WriteAllOptions(), 0);
  EXPECT_EQ(gMessages, std::vector<std::string>{"Eintrag textureDetail nicht gefunden"});
  EXPECT_EQ(folder_.Read("config.ini"), input);
}

TEST_F(OptionWriters, AConfigThatCannotBeReadIsNeitherMadeNorTruncated) {
  ChangeEverySetting();
  EXPECT_EQ(WriteAllOptions(), 0);
  EXPECT_EQ(gMessages, std::vector<std::string>{"config.ini kann nicht ge\xF6" "ffnet werden"});
  EXPECT_FALSE(std::filesystem::exists(folder_.Host("config.ini")));

  // Too big for the write-back buffer: the file stays as it is.
  const std::string big = Golden("options_config.ini") + "// " + std::string(kConfigIniCapacity, 'x') + "\r\n";
  folder_.Write("config.ini", big);
  gMessages.clear();
  EXPECT_EQ(WritePageOptions(kPageSound), 0);
  EXPECT_FALSE(gMessages.empty());
  EXPECT_EQ(gMessages.back(), "config.ini kann nicht ge\xF6" "ffnet werden");
  EXPECT_EQ(folder_.Read("config.ini"), big);
}

// The demo settings read the way the start-up reads them and written straight
// back: every key is found and no value changes its spelling.
TEST_F(OptionWriters, TheDemoSettingsSurviveARoundTrip) {
  const std::string demo = WithCrLf(ReadHost(DROVANE_DATA_DIR "/config.ini"));
  folder_.Write("config.ini", demo);
  FixtureSettings();
  const ConfigSettings& c = gConfig;
  E3D_device_properties caps{};
  caps.has_sse = 1;
  gDeviceSettings = ChooseDeviceSettings(caps, c.Resolution[0], c.Resolution[1], c.Resolution[2],
                                         c.Windowed ? 0 : 1, c.gfxHardware, c);
  cSoundInterface& s = gSoundInterface;
  s.SoundModeFlags = c.PlaySound | c.SoundVirtualization | (c.SoundMixing ? kSoundSoftwareMixing : 0);
  s.MasterSound = c.MasterSound, s.PlayerCarSound = c.PlayerCarSound, s.EnemyCarSound = c.EnemyCarSound;
  s.TrafficCarSound = c.TrafficCarSound, s.TrafficHornSound = c.TrafficHornSound, s.CopSound = c.CopSound;
  s.EnviromentSound = c.EnviromentSound, s.HitSound = c.HitSound, s.SignalSound = c.SignalSound;
  s.MenuSound = c.MenuSound, s.CDAudioSound = c.CDAudioSound, s.Soundquality = c.Soundquality;
  Game.headupTextSpeechMode = c.headupTextSpeechMode;
  Game.DrivingAidMode = c.DrivingAidMode, Game.PlayerCamera = c.PlayerCamera;
  Game.RotatingMapMode = c.RotatingMapMode;

  EXPECT_EQ(WriteAllOptions(), 1);
  EXPECT_TRUE(gMessages.empty()) << gMessages.front();
  EXPECT_EQ(folder_.Read("config.ini"), demo);
}

TEST_F(OptionWriters, TheLastPlayerMayHoldBlanks) {
  folder_.Write("config.ini", Golden("options_config.ini"));
  EXPECT_EQ(gMenu.WriteLastPlayer("Anna Lena"), 1);
  EXPECT_NE(folder_.Read("config.ini").find("\r\nLastSelectedPlayer=Anna Lena\r\nLastMPName=-\r\n"), std::string::npos);
  EXPECT_EQ(gMenu.WriteLastPlayer(""), 1);
  EXPECT_NE(folder_.Read("config.ini").find("\r\nLastSelectedPlayer=\r\nLastMPName=-\r\n"), std::string::npos);

  std::string input = Golden("options_config.ini");
  input.erase(input.find("LastSelectedPlayer="), std::strlen("LastSelectedPlayer=-\r\n"));
  folder_.Write("config.ini", input);
  EXPECT_EQ(gMenu.WriteLastPlayer("Anna"), 0);
  EXPECT_EQ(gMessages, std::vector<std::string>{"LastPlayer kann nicht in config.ini geschrieben werden"});
  EXPECT_EQ(folder_.Read("config.ini"), input);
}

// ---- the pages ----

class OptionsPages : public OptionWriters {
 protected:
  void SetUp() override {
    OptionWriters::SetUp();
    folder_.Write("config.ini", Golden("options_config.ini"));
    FixtureSettings();
    // What the start-up makes of the fixture: SSE in a window of 800 x 600 x 32, 2D sound.
    gDeviceSettings = {};
    gDeviceSettings.use_sse = 1, gDeviceSettings.width = 800, gDeviceSettings.height = 600;
    gDeviceSettings.bits = 32;
    gDeviceCaps = {};
    gDeviceCaps.has_sse = 1, gDeviceCaps.has_dxt1 = 1;
    gSoundInterface.SoundModeFlags = kSoundMode2D | kSoundVirtualizationNone | kSoundSoftwareMixing;
    Game.DrivingAidMode = 1, Game.PlayerCamera = 0, Game.RotatingMapMode = 1;
    Game.headupTextSpeechMode = 0;
    ClearFades();
    gMenu.pageFade.Reset(0);
    gMenu.backTimer.Reset(0);
    gMenu.forwardTimer.Reset(0);
    gMenu.modeIndex = kModeStandard;
    gMenuModal = 0;
  }
  void TearDown() override {
    gMenu.questions[8] = cMenuQuestionBox();
    gMenuModal = 0;
    gMenuDraggedSlider = -1;
    gMenuSliderDragging = 0;
    gMenu.Record().currentPage = kPageMain;
    gMenu.pageEntered = 0;
    gMenu.cursorX = 320, gMenu.cursorY = 240;
    OptionWriters::TearDown();
  }
  void Enter(std::int32_t page) {
    gMenu.Record().currentPage = page;
    gMenu.pageEntered = 1;
    Frame();
  }
  void Frame() {
    gMenu.OptionsPages(0.05f);
    gMouseButtons[0] = 0;
    std::memset(gKeyFrames, 0, sizeof gKeyFrames);
    std::memset(gPlainKeyFrames, 0, sizeof gPlainKeyFrames);
  }
  void Focus(std::int32_t id) { gMenu.focusId = gMenu.items.focusedId = id; }
  void Choose(std::int32_t id) {
    Focus(id);
    gMouseButtons[0] = 1;
    Frame();
  }
  void Key(int key) {
    gKeyFrames[key] = gPlainKeyFrames[key] = 1;
    Frame();
  }
  // Waits for the open question's hold, answers it and lets it close.
  void Answer(std::int32_t button) {
    ASSERT_EQ(gMenuModal, 1);
    for (int i = 0; i < 100 && gMenuModal; ++i) {
      Focus(button);
      gMouseButtons[0] = 1;
      Frame();
    }
    ASSERT_EQ(gMenuModal, 0);
  }
  void Leave(std::int32_t page) {
    gMenu.LeavePage(page);
    EXPECT_TRUE(gMessages.empty()) << gMessages.front();
  }
};

TEST_F(OptionsPages, GraphicsChangesAtOnceAndAsksOnlyForAnotherValue) {
  Enter(kPageGraphics);
  Choose(5);   // aspect "-2"
  Choose(11);  // texture compression off
  EXPECT_FLOAT_EQ(gConfig.AspectRatio, 0.4f);
  EXPECT_EQ(gConfig.textureCompression, 0);
  // The current hardware mode, window mode and lighting ask nothing.
  for (std::int32_t current : {2, 23, 27}) {
    Choose(current);
    EXPECT_EQ(gMenuModal, 0) << current;
  }
  // 3DNow! is not there; another lighting value asks, and no keeps it.
  Choose(1);
  EXPECT_EQ(gMenuModal, 0);
  Choose(26);
  Answer(2001);
  EXPECT_EQ(gConfig.DynamicLighting, 2);
  Leave(kPageGraphics);
  EXPECT_EQ(folder_.Read("config.ini"), Golden("page_graphics.ini"));
}

TEST_F(OptionsPages, ViewPresetsAreTickedOnlyWithinAQuarterMillimetre) {
  Enter(kPageView);
  EXPECT_EQ(TickedViewPreset(), 5);  // the fixture's own distances
  Choose(1);
  EXPECT_EQ(TickedViewPreset(), 1);
  EXPECT_FLOAT_EQ(gConfig.ManViewDistance, 200000.0f);
  gConfig.GlowViewDistance += 0.25f;
  EXPECT_EQ(TickedViewPreset(), 1);
  gConfig.GlowViewDistance += 0.25f;
  EXPECT_EQ(TickedViewPreset(), 5);
  gConfig.GlowViewDistance = 200000.0f;
  Choose(8);  // surroundings detail 2
  EXPECT_EQ(gConfig.EnviromentDetail, 2);
  EXPECT_FLOAT_EQ(gCullDistances.car, 350000.0f);  // the culling followed the new distances
  Leave(kPageView);
  EXPECT_EQ(folder_.Read("config.ini"), Golden("page_view.ini"));
}

TEST_F(OptionsPages, SoundDefaultsSlidersAndModesReachTheConfig) {
  Enter(kPageSound);
  Choose(30);
  Answer(2000);
  EXPECT_EQ(gSoundInterface.MasterSound, 55481);
  EXPECT_EQ(Game.headupTextSpeechMode, 1);
  // The menu volume's slider, dragged to its middle: 18 + 88 pixels into it.
  Focus(-1);
  gMenu.cursorX = 413 + 106, gMenu.cursorY = 252;
  gMouseButtons[0] = 1;
  Frame();
  EXPECT_EQ(gMenuSliderDragging, 1);
  EXPECT_EQ(gMenu.items.HitTest(gMenu.cursorX, gMenu.cursorY), -1);
  gMouseButtons[0] = 2;  // held
  gMenu.cursorX = 413 + 106, gMenu.cursorY = 200;  // off the row: the drag goes on
  Frame();
  Frame();  // released
  EXPECT_EQ(gMenuSliderDragging, 0);
  EXPECT_EQ(gSoundInterface.MenuSound, 50);
  gMenu.cursorX = gMenu.cursorY = 0;  // the clicks below land on their toggles, not on a slider
  for (std::int32_t id : {7, 11, 1, 15, 17, 8}) Choose(id);  // 3D, light, quality 1, speech only, no rivals, CD
  EXPECT_EQ(gSoundInterface.SoundModeFlags & 0xFF, kSoundMode3D | kSoundVirtualizationLight);
  Leave(kPageSound);
  EXPECT_EQ(folder_.Read("config.ini"), Golden("page_sound.ini"));
}

TEST_F(OptionsPages, ABoundKeySwapsAndEscapeUnbinds) {
  Enter(kPageKeys);
  Choose(cMapper::ACCELERATE);
  Frame();  // the confirm's own Enter does not bind
  Key(KEY_W);
  Choose(cMapper::TURBO);
  Key(KEY_Z);  // BREAK's key: BREAK gets TURBO's old Space
  Choose(cMapper::MAP);
  Key(KEY_F3);  // function keys only tell so
  EXPECT_EQ(gMessages.size(), 1u);
  gMessages.clear();
  EXPECT_EQ(gMapper.actions[cMapper::MAP].slots[0].number, KEY_M);
  Choose(cMapper::MAP);
  Key(KEY_ESC);
  EXPECT_EQ(gMapper.actions[cMapper::MAP].slots[0].bound, 0);
  Choose(24);  // steering sensitivity: changed, never written
  EXPECT_EQ(gMapper.SteerSensivity, 4);
  Leave(kPageKeys);
  EXPECT_EQ(folder_.Read("config.ini"), Golden("page_keys.ini"));

  // Enter bound as a key is not also the confirm of a new capture.
  Choose(cMapper::LOOKBACK);
  Key(KEY_ENTER);
  Key(KEY_W);
  EXPECT_EQ(gMapper.actions[cMapper::LOOKBACK].slots[0].number, KEY_ENTER);
  EXPECT_EQ(gMapper.actions[cMapper::ACTION].slots[0].number, KEY_B);

  // The defaults button reads DefaultKeys.ini.
  folder_.Write("DefaultKeys.ini", "[ActionMapping]\r\nMAP0=KEY_N\r\n");
  Enter(kPageKeys);
  Choose(30);
  Answer(2000);
  EXPECT_EQ(gMapper.actions[cMapper::MAP].slots[0].number, KEY_N);
}

TEST_F(OptionsPages, AJoystickPartBindsItsSlotAndSwapsWithTheActionThatHadIt) {
  std::string error;
  auto script = dinput8::MakeScriptedSource(
      "joy 0 attach axes=X,Y povs=1 buttons=4\nframe 2\n"
      "joy 0 button 2 down\nframe\njoy 0 button 2 up\nframe\n"
      "joy 0 pov 0 9000\nframe\njoy 0 pov 0 -1\nframe\n"
      "joy 0 axis 0 -32768\nframe\n",
      &error);
  ASSERT_TRUE(script) << error;
  dinput8::SetInputSource(script);
  ASSERT_EQ(InitDirectInput(nullptr, nullptr, 640, 480), 1);
  dinput8::SetInputSource(nullptr);
  AcquireInput(1);
  PollInput();
  PollInput();
  ASSERT_TRUE(IsJoystickAttached(0));
  Enter(kPageKeys);
  auto slot = [](int action) { return gMapper.actions[action].slots[1]; };

  Choose(cMapper::ACCELERATE);
  PollInput();  // button 2, TURBO's: TURBO takes BUTTON,0
  Frame();
  EXPECT_EQ(slot(cMapper::ACCELERATE).part, cMapper::BUTTON);
  EXPECT_EQ(slot(cMapper::ACCELERATE).number, 2);
  EXPECT_EQ(slot(cMapper::TURBO).number, 0);
  PollInput();
  Frame();  // the button held down starts no capture of its own
  Choose(cMapper::UP);
  PollInput();
  Frame();
  EXPECT_EQ(slot(cMapper::UP).part, cMapper::POV_R);
  Choose(cMapper::DOWN);
  PollInput();
  PollInput();  // the X axis full left: LEFT's AXE-,0
  Frame();
  EXPECT_EQ(slot(cMapper::DOWN).part, cMapper::AXE_MINUS);
  EXPECT_EQ(slot(cMapper::DOWN).number, 0);
  EXPECT_EQ(slot(cMapper::LEFT).part, cMapper::AXE_PLUS);
  EXPECT_EQ(slot(cMapper::LEFT).number, 1);
  ReleaseDirectInput();
}

TEST_F(OptionsPages, GameplayChoicesAndTheDefaultsButton) {
  Enter(kPageGameplay);
  for (std::int32_t id : {2, 11, 21}) Choose(id);
  Leave(kPageGameplay);
  EXPECT_EQ(folder_.Read("config.ini"), Golden("options_gameplay.ini"));
  Choose(30);
  Answer(2000);
  EXPECT_EQ(Game.DrivingAidMode, 1);
  EXPECT_EQ(Game.PlayerCamera, 0);
  EXPECT_EQ(Game.RotatingMapMode, 1);
}

TEST(MenuSlider, StylesMapTheCursorAndOnlyTheGrabZoneTakesHold) {
  struct Case {
    std::int32_t style;
    float x, value;
  } cases[] = {
      {kSliderLinear, 18, 0},          {kSliderLinear, 106, 50},         {kSliderLinear, 300, 100},
      {kSliderCentreBoth, 18, 100},    {kSliderCentreBoth, 104.5f, 0},   {kSliderCentreBoth, 191, 100},
      {kSliderCentreSigned, 18, -50},  {kSliderCentreSigned, 191, 50},
  };
  for (const Case& c : cases) {
    cMenuSlider s;
    float v = 0;
    s.BindFloat(&v, 0, 100, c.style, 0);
    EXPECT_NEAR(s.ValueAt(c.x), c.value, 1e-3f) << c.style << " at " << c.x;
  }
  cMenuSlider s;
  std::int32_t v = 40;
  s.BindInt(&v, 0, 100, kSliderLinear, 0);
  EXPECT_FLOAT_EQ(s.fraction, 0.4f);
  EXPECT_FALSE(s.InGrabZone(18, 5));  // strict
  EXPECT_TRUE(s.InGrabZone(19, -1));
  EXPECT_FALSE(s.InGrabZone(19, 16));
  EXPECT_FALSE(s.InGrabZone(194, 5));
  s.style = kSliderDisplay;
  EXPECT_FALSE(s.InGrabZone(100, 5));
}

}  // namespace
