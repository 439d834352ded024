/*
 * Checks how config.ini text becomes ConfigSettings, how single values are written back, and what
 * the engine takes from the settings. The reading tests fill a cParseText in memory and need no
 * file. The write-back tests put a config.ini into a WorkingFolder and call ReadConfigIni,
 * SetConfigValue and WriteConfigIni in that order, because the three share the global gConfigIni
 * buffer. A write or a failed edit gives that buffer up, so the next round has to start with a new
 * read.
 */
#include "base/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/file_fixture.h"

namespace {

using files_test::BoxRecorder;
using files_test::WorkingFolder;

// Copies the text without its final zero and sets size to the text's length; the 16 spare bytes
// are only allocated. A failed ASSERT_EQ leaves this helper alone, not the test that called it.
void Load(cParseText& p, const std::string& text) {
  ASSERT_EQ(p.AllocateBuffer(std::uint32_t(text.size()) + 16), 1);
  std::memcpy(p.data.get(), text.data(), text.size());
  p.size = std::uint32_t(text.size());
}

// Reads a text with both sections but no keys, then compares the result with a default-constructed
// ConfigSettings, field by field through the offset and size in the key table. A key whose table
// default differs from the struct's own default fails under its name.
TEST(ConfigKeys, TableDefaultsAreTheSettingsDefaults) {
  cParseText empty;
  Load(empty, "[Settings]\r\n[Initialize]\r\n");
  ConfigSettings read;
  std::memset(static_cast<void*>(&read), 0x5A, sizeof read);  // every value must come from the table
  const ConfigSettings defaults;
  auto field = [](const ConfigSettings& s, const ConfigKey& k) {
    return reinterpret_cast<const char*>(&s) + k.offset;
  };
  // Values only set when their key is present, and PlayerCamera's default text that does not parse, keep
  // theirs.
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    // These fields would otherwise still hold 0x5A bytes and fail the comparison below.
    if (k.form == ConfigForm::kDecimalPresent || k.form == ConfigForm::kPlaySound ||
        std::strcmp(k.key, "PlayerCamera") == 0)
      std::memcpy(reinterpret_cast<char*>(&read) + k.offset, field(defaults, k), k.size);
  }
  ReadConfigSettings(empty, read);
  for (int i = 0; i < kConfigKeyCount; ++i) {
    const ConfigKey& k = kConfigKeys[i];
    if (k.size == 0) continue;
    SCOPED_TRACE(k.key);
    // Text counts up to and including its final zero; the bytes behind it may still be 0x5A.
    const std::size_t n = k.form == ConfigForm::kText ? std::strlen(field(defaults, k)) + 1 : k.size;
    EXPECT_EQ(std::memcmp(field(read, k), field(defaults, k), n), 0);
  }
  // These flags were filled with 0x5A like the rest, so an absent key has to end in a 0 that was
  // really written.
  EXPECT_EQ(read.LogfilePresent, 0);
  EXPECT_EQ(read.MainMenuPresent, 0);
  EXPECT_EQ(read.LanguagePresent, 0);
  EXPECT_EQ(defaults.PlayerCamera, 0);  // "inside" does not parse: camera type 0
}

TEST(ConfigKeys, FormsReadTheirValues) {
  cParseText ini;
  Load(ini,
       "[Settings]\r\n"
       "Logfile=last.txt\r\n"
       "useOccluders=0\r\n"
       "showOccluders=abc\r\n"  // not a number: keeps the default 0
       "SkyBox=0\r\n"
       "AdrelDemoAutoSwitchTime=7.5\r\n"
       "RecordDirectory=My Shots\r\n"  // up to the blank
       "EditorPhysicsActive=1yes\r\n"
       "[Initialize]\r\n"
       "Resolution=800x600\r\n"  // bits keep 16
       "Windowed = 0\r\n"
       "InitSoundHardware=on\r\n"
       "PlaySound=2\r\n"
       "MasterSound=1000\r\n"
       "3DSoundVirtualization=Surround\r\n"
       "SoundMixing=software\r\n"
       "Language=German\r\n"
       "PlayerCamera=3\r\n"
       "LastSelectedPlayer=Max Power\r\n"
       "CDAudioTrack=EAST1,2\r\n"
       "CDAudioTrack=Mission Chase,5\r\n");
  ConfigSettings s;
  ReadConfigSettings(ini, s);
  EXPECT_STREQ(s.Logfile, "last.txt");
  EXPECT_EQ(s.LogfilePresent, 1);
  // MainMenu is not in the text: its flag is 0 and the name is the default.
  EXPECT_EQ(s.MainMenuPresent, 0);
  EXPECT_STREQ(s.MainMenu, "STANDARD");
  EXPECT_EQ(s.useOccluders, 0);
  EXPECT_EQ(s.showOccluders, 0);
  EXPECT_EQ(s.SkyBox, 0);
  EXPECT_FLOAT_EQ(s.AdrelDemoAutoSwitchTime, 7.5f);
  EXPECT_STREQ(s.RecordDirectory, "My");
  EXPECT_EQ(s.EditorPhysicsActive, 1);
  EXPECT_EQ(s.Resolution[0], 800);
  EXPECT_EQ(s.Resolution[1], 600);
  // 800x600 gives only two of the three numbers; the third keeps its default.
  EXPECT_EQ(s.Resolution[2], 16);
  EXPECT_EQ(s.Windowed, 0);
  EXPECT_EQ(s.InitSoundHardware, 1);
  EXPECT_EQ(s.PlaySound, 2);
  EXPECT_EQ(s.MasterSound, 1000);
  EXPECT_EQ(s.CDAudioSound, 32768);
  // Surround gives -1 here, and the word itself is kept in the text field beside it.
  EXPECT_EQ(s.SoundVirtualization, -1);
  EXPECT_STREQ(s.SoundVirtualizationText, "Surround");
  EXPECT_EQ(s.SoundMixing, 1);
  EXPECT_EQ(s.LanguagePresent, 1);
  EXPECT_STREQ(s.Language, "German");
  EXPECT_EQ(s.PlayerCamera, 3);
  // This value keeps its blank, while RecordDirectory above ended at one.
  EXPECT_STREQ(s.LastSelectedPlayer, "Max Power");
  EXPECT_STREQ(ini.keyDelimiters, "=\t ");

  char name[32];
  std::int32_t track = 0;
  // The index counts the CDAudioTrack lines from 0, and the first index past the last line returns
  // 0. EAST1,2 is split at the comma into name and number.
  ASSERT_EQ(ReadCDAudioTrack(ini, 0, name, track), 1);
  EXPECT_STREQ(name, "EAST1");
  EXPECT_EQ(track, 2);
  ASSERT_EQ(ReadCDAudioTrack(ini, 1, name, track), 1);
  EXPECT_STREQ(name, "Mission");  // the value ends at the blank
  EXPECT_EQ(ReadCDAudioTrack(ini, 2, name, track), 0);

  // Out-of-range decimals clamp to the 32-bit limits instead of wrapping.
  cParseText wide;
  Load(wide,
       "[Settings]\r\n[Initialize]\r\nResolution=99999999999x-99999999999x32\r\nMasterSound=4294967296\r\n"
       "CDAudioTrack=EAST1,99999999999\r\n");
  ReadConfigSettings(wide, s);
  EXPECT_EQ(s.Resolution[0], 2147483647);
  // Written as a difference because 2147483648 does not fit an int before the minus is applied.
  EXPECT_EQ(s.Resolution[1], -2147483647 - 1);
  EXPECT_EQ(s.Resolution[2], 32);
  // 4294967296 is 2 to the power of 32, which would wrap to 0.
  EXPECT_EQ(s.MasterSound, 2147483647);
  ASSERT_EQ(ReadCDAudioTrack(wide, 0, name, track), 1);
  EXPECT_EQ(track, 2147483647);
}

// config.ini with keys whose names end other keys' names, comments, an empty
// value and a last line without a line break.
const char* kConfigFile =
    "[Settings]\r\n"
    "// Resolution=640x480x16 is the safe mode\r\n"
    "TempGameResolution=-\r\n"
    "Logfile=\r\n"
    "MainMenu=STANDARD\r\n"
    "[Initialize]\r\n"
    "CDAudioTrack=EAST1,2\r\n"
    "CDAudio=0\r\n"
    "  Resolution = 1024x768x16 // comment\r\n"
    "Windowed=1";

// Each key is matched whole and outside comments: Resolution also ends TempGameResolution and
// stands in a comment line, and CDAudio begins CDAudioTrack. Case does not count, as logfile finds
// Logfile. The replaced part runs from the equals sign to the end of the line, so the new text
// brings its own equals sign; the indent and the blank before the sign stay, the comment behind
// the value goes.
TEST(ConfigWriteBack, ReplacesWholeKeysOnly) {
  WorkingFolder folder;
  folder.Write("config.ini", kConfigFile);
  ASSERT_EQ(ReadConfigIni(), 1);
  EXPECT_EQ(SetConfigValue("Resolution", "=800x600x32"), 1);
  EXPECT_EQ(SetConfigValue("CDAudio", "=1"), 1);
  EXPECT_EQ(SetConfigValue("logfile", "=last.txt"), 1);  // empty value: the next line stays
  EXPECT_EQ(SetConfigValue("Windowed", "=0"), 1);        // last key, no line break
  ASSERT_EQ(WriteConfigIni(), 1);
  EXPECT_EQ(folder.Read("config.ini"),
            "[Settings]\r\n"
            "// Resolution=640x480x16 is the safe mode\r\n"
            "TempGameResolution=-\r\n"
            "Logfile=last.txt\r\n"
            "MainMenu=STANDARD\r\n"
            "[Initialize]\r\n"
            "CDAudioTrack=EAST1,2\r\n"
            "CDAudio=1\r\n"
            "  Resolution =800x600x32\r\n"
            "Windowed=0");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Host("")), {}), 1);  // no temporary file
  EXPECT_EQ(gConfigIni.data, nullptr);
}

TEST(ConfigWriteBack, UnchangedContentIsNotRewritten) {
  WorkingFolder folder;
  folder.Write("config.ini", kConfigFile);
  struct stat before {};
  ASSERT_EQ(stat(folder.Host("config.ini").c_str(), &before), 0);
  // A value written as it stands changes nothing; even a read-only file then counts as written.
  std::filesystem::permissions(folder.Host("config.ini"), std::filesystem::perms::owner_read);
  ASSERT_EQ(ReadConfigIni(), 1);
  // CDAudio is 0 in the file already, so the edited buffer equals it byte for byte.
  EXPECT_EQ(SetConfigValue("CDAudio", "=0"), 1);
  EXPECT_EQ(WriteConfigIni(), 1);
  struct stat after {};
  ASSERT_EQ(stat(folder.Host("config.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // a replacement would be a new file
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(folder.Read("config.ini"), kConfigFile);

  // The same steps with a real change: this shows that the write above was skipped for equal
  // content, not that writing does nothing.
  std::filesystem::permissions(folder.Host("config.ini"), std::filesystem::perms::owner_all);
  ASSERT_EQ(ReadConfigIni(), 1);
  EXPECT_EQ(SetConfigValue("CDAudio", "=1"), 1);
  EXPECT_EQ(WriteConfigIni(), 1);
  EXPECT_NE(folder.Read("config.ini"), kConfigFile);
}

// The value also ends at a lone line feed, so Windowed keeps its line and no carriage return is
// added.
TEST(ConfigWriteBack, LineFeedFilesKeepTheirOtherLines) {
  WorkingFolder folder;
  folder.Write("config.ini", "[Initialize]\nResolution=1024x768x16\nWindowed=1\n");
  ASSERT_EQ(ReadConfigIni(), 1);
  EXPECT_EQ(SetConfigValue("Resolution", "=640x480x16"), 1);
  ASSERT_EQ(WriteConfigIni(), 1);
  EXPECT_EQ(folder.Read("config.ini"), "[Initialize]\nResolution=640x480x16\nWindowed=1\n");
}

// A failed edit drops the whole buffer, with the good CDAudio edit made before it. Later edits and
// the write then return 0, so the file does not end up with half of the changes.
TEST(ConfigWriteBack, AFailedWriterLeavesTheFileUntouched) {
  WorkingFolder folder;
  folder.Write("config.ini", kConfigFile);
  // Game occurs only inside TempGameResolution. The last text is an equals sign and
  // kConfigIniCapacity digits, too long even for an empty buffer.
  struct Case {
    const char* what;
    const char* key;
    std::string text;
  } cases[] = {
      {"missing key", "SteerSensivity", "=2"},
      {"key only inside a longer key", "Game", "=1"},
      {"text beyond the capacity", "Windowed", "=" + std::string(kConfigIniCapacity, '1')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ReadConfigIni(), 1);
    EXPECT_EQ(SetConfigValue("CDAudio", "=1"), 1);
    EXPECT_EQ(SetConfigValue(c.key, c.text.c_str()), 0);
    EXPECT_EQ(SetConfigValue("Windowed", "=0"), 0);  // the buffer is gone
    EXPECT_EQ(WriteConfigIni(), 0);
    EXPECT_EQ(folder.Read("config.ini"), kConfigFile);
  }
}

TEST(ConfigWriteBack, OversizedConfigCannotBeReadBack) {
  WorkingFolder folder;
  BoxRecorder boxes;
  // A file exactly as large as the buffer is already refused, so a config has to stay below
  // kConfigIniCapacity.
  folder.Write("config.ini", std::string(kConfigIniCapacity, ' '));
  EXPECT_EQ(ReadConfigIni(), 0);
  EXPECT_TRUE(boxes.Saw("ReadFile: File (32768) is bigger than allocate Memory (32768) File config.ini!"));
  EXPECT_EQ(WriteConfigIni(), 0);
}

// gfx limits the choice: 3 allows hardware T&L, 2 allows SSE and 1 allows 3DNow!, and a higher
// level includes the lower ones. The first available path in that order is taken alone. In {1, 1,
// 1, 2} the card has T&L, but level 2 rules it out, so SSE is set and the other two stay 0.
TEST(ConfigEngine, VertexPathIsTheHighestAllowedAndAvailable) {
  struct Case {
    int tnl, sse, now3d, gfx;
    int wantTnl, wantSse, want3dnow;
  } cases[] = {
      {1, 1, 1, 3, 1, 0, 0}, {0, 1, 1, 3, 0, 1, 0}, {1, 1, 1, 2, 0, 1, 0}, {0, 0, 1, 2, 0, 0, 1},
      {1, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 3, 0, 0, 0}, {1, 0, 1, 1, 0, 0, 1},
  };
  ConfigSettings s;
  // Comes out as dynamic_lighting 1 below, so the device field is not a plain copy of the setting.
  s.DynamicLighting = 2;
  s.useOccluders = 1;
  s.textureDetail = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "T&L " << c.tnl << " SSE " << c.sse << " 3DNow! " << c.now3d << " gfx "
                                    << c.gfx);
    E3D_device_properties caps{};
    caps.has_hw_tnl = c.tnl;
    caps.has_sse = c.sse;
    caps.has_3dnow = c.now3d;
    const E3D_device_settings d = ChooseDeviceSettings(caps, 800, 600, 32, 1, c.gfx, s);
    EXPECT_EQ(d.use_hw_tnl, c.wantTnl);
    EXPECT_EQ(d.use_sse, c.wantSse);
    EXPECT_EQ(d.use_3dnow, c.want3dnow);
    EXPECT_EQ(d.dynamic_lighting, 1);
    EXPECT_EQ(d.occlusion, 1);
    EXPECT_EQ(d.width, 800);
    EXPECT_EQ(d.height, 600);
    EXPECT_EQ(d.bits, 32);
    EXPECT_EQ(d.fullscreen, 1);
    EXPECT_EQ(d.texture_detail, 1);
    EXPECT_EQ(d.max_texture_size, 0);
  }
}

TEST(ConfigEngine, CullingDistancesComeFromTheViewSettings) {
  // The whole global is put back at the end. The checks are EXPECT, which do not leave the test
  // early, so the last line is reached even when one fails.
  const ConfigSettings saved = gConfig;
  gConfig.MiscViewDistance = 600000;
  gConfig.CarViewDistance = 500000;
  UpdateViewDistances();
  // 600000 squared is 3.6e11 and 500000 squared is 2.5e11. gFarDistanceSq takes the car's value,
  // though the other distance is larger here.
  EXPECT_FLOAT_EQ(gCullDistances.miscSq, 3.6e11f);
  EXPECT_FLOAT_EQ(gCullDistances.carSq, 2.5e11f);
  EXPECT_FLOAT_EQ(gCullDistances.carNearSq, 200000.0f * 200000.0f);
  EXPECT_FLOAT_EQ(gCullDistances.carNearestSq, 75000.0f * 75000.0f);
  EXPECT_FLOAT_EQ(gCullDistances.car, 500000.0f);
  EXPECT_FLOAT_EQ(gFarDistanceSq, 2.5e11f);
  gConfig = saved;
}

}  // namespace
