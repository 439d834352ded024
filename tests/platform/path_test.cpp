/*
 * Checks how game paths and text map to the host: ResolvePath turns backslashed, case-blind names
 * into real paths, and the current directory, drive and code page calls build on the same rules.
 * The tests create files with known spelling, resolve a variant and compare the full host path.
 * Current directory and music folder are state the results depend on, so each test using the disk
 * starts from a fresh working folder.
 */
#include "platform/win32/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fixtures/scratch_folder.h"
#include "platform/win32/drive.h"
#include "platform/win32/file.h"
#include "platform/win32/text.h"

namespace {

TEST(ResolvePath, FindsEachComponentIgnoringCaseAndSeparator) {
  fixtures::WorkingFolder tmp;
  tmp.Write("Data/Levels/City1.3di");
  tmp.MakeFolder("saves");
  // Components found on disk take their real spelling, while those not found keep the spelling
  // given. ".." cancels the component before it even if that is missing, so
  // "data\missing\..\LEVELS" continues in Data. A leading separator starts at the root, and ".."
  // cannot climb above it.
  struct Case {
    const char* game;
    std::string host;
  } cases[] = {
      {"data\\levels\\city1.3DI", tmp / "Data/Levels/City1.3di"},
      {"DATA/Levels\\CITY1.3di", tmp / "Data/Levels/City1.3di"},
      {".\\data\\.\\levels\\", tmp / "Data/Levels"},
      {"Saves\\new.sav", tmp / "saves/new.sav"},
      {"data\\Missing\\Deeper\\x.txt", tmp / "Data/Missing/Deeper/x.txt"},
      {"data\\missing\\..\\LEVELS\\city1.3di", tmp / "Data/Levels/City1.3di"},
      {"data\\..\\SAVES\\..\\data", tmp / "Data"},
      {"", tmp.path()},
      {"\\..\\..\\", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::ResolvePath(c.game), c.host) << c.game;
}

TEST(ResolvePath, AbsolutePathsAndDrivesIgnoreCaseToo) {
  fixtures::WorkingFolder tmp;
  tmp.Write("Data/a.txt");
  std::string upper = tmp / "data\\A.TXT";
  // The scratch folder's own path is upper-cased too, so matching must ignore case from the root
  // down.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::replace(upper.begin(), upper.end(), '/', '\\');
  EXPECT_EQ(win32::ResolvePath(upper), tmp / "Data/a.txt");
  // Drive C: stands for the host root, so the prefix changes nothing.
  EXPECT_EQ(win32::ResolvePath("C:" + upper), tmp / "Data/a.txt");
}

TEST(ResolvePath, ExactSpellingWinsOverOtherCase) {
  fixtures::WorkingFolder tmp;
  tmp.Write("file.txt", "lower");
  tmp.Write("FILE.txt", "upper");
  EXPECT_EQ(win32::ResolvePath("FILE.txt"), tmp / "FILE.txt");
  EXPECT_EQ(win32::ResolvePath("file.txt"), tmp / "file.txt");
  // No exact match: the same one of the two every time.
  EXPECT_EQ(win32::ResolvePath("File.TXT"), tmp / "FILE.txt");
}

TEST(ResolvePath, SeesFilesCreatedBehindTheCache) {
  fixtures::WorkingFolder tmp;
  tmp.MakeFolder("Saves");
  // With no such file yet, the name comes back as given. Resolving now also gives a cache the
  // chance to go stale before the file appears.
  EXPECT_EQ(win32::ResolvePath("saves\\player.sav"), tmp / "Saves/player.sav");
  tmp.Write("Saves/Player.SAV");
  EXPECT_EQ(win32::ResolvePath("saves\\player.sav"), tmp / "Saves/Player.SAV");
  std::filesystem::remove(tmp / "Saves/Player.SAV");
  // The same name returns in another case, so an answer remembered from the previous lookup would
  // be wrong.
  tmp.Write("Saves/PLAYER.sav");
  EXPECT_EQ(win32::ResolvePath("saves\\player.sav"), tmp / "Saves/PLAYER.sav");
}

TEST(ResolvePath, GameTextBecomesUtf8OnDisk) {
  fixtures::WorkingFolder tmp;
  tmp.Write("saves/J\xC3\xB6rg.sav");
  // The single byte F6 becomes C3 B6 before the name is compared with those on disk.
  EXPECT_EQ(win32::ResolvePath("SAVES\\J\xF6RG.SAV"), tmp / "saves/J\xC3\xB6rg.sav");
}

TEST(CurrentDirectory, SetResolvesAndGetFollowsTheContract) {
  fixtures::WorkingFolder tmp;
  tmp.MakeFolder("Install/Data");
  ASSERT_TRUE(win32::SetCurrentDirectory("INSTALL"));
  EXPECT_EQ(win32::ResolvePath("data"), tmp / "Install/Data");

  char small[4];
  // A buffer that is too small returns the size needed including the closing NUL; a successful
  // call returns the length without it.
  const win32::DWORD needed = win32::GetCurrentDirectory(sizeof small, small);
  EXPECT_EQ(needed, (tmp / "Install").size() + 1);
  std::string buffer(needed, '\0');
  EXPECT_EQ(win32::GetCurrentDirectory(needed, buffer.data()), needed - 1);
  EXPECT_STREQ(buffer.c_str(), (tmp / "Install").c_str());

  EXPECT_FALSE(win32::SetCurrentDirectory("nowhere"));
  EXPECT_EQ(win32::GetLastError(), win32::ERROR_FILE_NOT_FOUND);
}

TEST(Drives, CdDriveExistsOnlyWithTheMusicFolder) {
  fixtures::WorkingFolder tmp;
  char list[64];
  win32::DWORD n = win32::GetLogicalDriveStrings(sizeof list, list);
  // The list is NUL-separated with an extra NUL at the end. The count n leaves out that last one,
  // so n + 1 bytes are compared, and the explicit length 4 keeps the NUL inside the literal.
  EXPECT_EQ(std::string(list, n + 1), std::string("C:\\\0", 4) + '\0');
  EXPECT_EQ(win32::GetDriveType("C:\\"), win32::DRIVE_FIXED);
  EXPECT_EQ(win32::GetDriveType("D:\\"), win32::DRIVE_NO_ROOT_DIR);

  tmp.Write("Music/track02.ogg");
  n = win32::GetLogicalDriveStrings(sizeof list, list);
  EXPECT_EQ(std::string(list, n + 1), std::string("C:\\\0D:\\\0", 8) + '\0');
  // Two entries of four bytes plus the final NUL make 9.
  EXPECT_EQ(win32::GetLogicalDriveStrings(5, list), 9u);  // too small: the size needed
  EXPECT_EQ(win32::GetDriveType("d:"), win32::DRIVE_CDROM);
  // The root of D: is the music folder, so the track is found directly below it.
  EXPECT_EQ(win32::ResolvePath("D:\\TRACK02.OGG"), tmp / "Music/track02.ogg");
  EXPECT_EQ(win32::MusicFolder(), tmp / "Music");
}

TEST(Text, Cp1252RoundTripsAndMarksWhatCannot) {
  EXPECT_EQ(win32::Cp1252ToUtf8("\x80 \xE4\xF6\xFC\xDF \x93x\x94"),
            "\xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xE2\x80\x9Cx\xE2\x80\x9D");
  bool exact = false;
  EXPECT_EQ(win32::Utf8ToCp1252("\xE2\x82\xAC\xC3\xA4", &exact), "\x80\xE4");
  EXPECT_TRUE(exact);
  // The three bytes of one character become a single "?". The literal is split so that b is not
  // read as part of the hex escape.
  EXPECT_EQ(win32::Utf8ToCp1252("a\xE4\xB8\xAD"
                                "b",
                                &exact),
            "a?b");  // a CJK character
  EXPECT_FALSE(exact);
  EXPECT_EQ(win32::Utf8ToCp1252("\xC3", &exact), "?");  // cut short
  EXPECT_FALSE(exact);
  // Overlong forms would turn a name into "..", a folder separator or a NUL;
  // surrogates and values past U+10FFFF are no characters.
  const std::pair<const char*, const char*> refused[] = {
      {"\xC0\xAE\xC0\xAE", "??"},          {"a\xC0\xAF" "b", "a?b"},
      {"\xC0\x80", "?"},                    {"\xE0\x80\xAE", "?"},
      {"\xF0\x80\x80\xAF", "?"},            {"\xC1\xBF", "?"},
      {"\xED\xA0\x80", "?"},                {"\xF4\x90\x80\x80", "?"},
  };
  for (const auto& [in, out] : refused) {
    // Set to true again on each pass, so a false afterwards comes from this call and not the one
    // before.
    exact = true;
    // One mark stands for a whole refused sequence: C0 AE twice gives two, the four bytes F4 90 80
    // 80 give one.
    EXPECT_EQ(win32::Utf8ToCp1252(in, &exact), out) << in;
    EXPECT_FALSE(exact) << in;
  }
  // The shortest forms at the edges still pass.
  EXPECT_EQ(win32::Utf8ToCp1252("\xC2\xA0\xC3\xBF", &exact), "\xA0\xFF");
  // C2 A0 and C3 BF are U+00A0 and U+00FF, which CP1252 holds as the same byte values, so nothing
  // is lost.
  EXPECT_TRUE(exact);
}

}  // namespace
