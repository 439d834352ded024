/*
 * Exercises registry calls that keep their keys and values in an ini-style text file below the XDG
 * configuration folder. The fixture points XDG_CONFIG_HOME at a temporary folder, and a test then
 * seeds the file with WriteFile or lets the calls create entries. Control runs from opening or
 * creating a key, through queries and writes on its handle, to closing it; some tests then read
 * the file directly to see what a write left behind. The file on disk is the shared state, and it
 * can change while a handle is open.
 */
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/scratch_folder.h"

namespace {

using namespace win32;

constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\DrovaneDemo.exe";

class Registry : public testing::Test {
 protected:
  // Overwriting is on because tmp is a new folder for each test; a value kept from an earlier test
  // would lead the calls to another folder's file.
  void SetUp() override { setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1); }
  // Replaces the whole file. Binary mode passes LF and CRLF endings through unchanged, and the
  // unnamed stream closes at the end of its statement, so the text is written out before the next
  // registry call.
  void WriteFile(const std::string& text) {
    std::filesystem::create_directories(tmp / "drovane");
    std::ofstream(tmp / "drovane/registry.ini", std::ios::binary) << text;
  }
  fixtures::WorkingFolder tmp;
};

TEST_F(Registry, MissingFileOrKeyIsNotFound) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // The file now exists but holds a different key, which must give the same code as having no file
  // at all.
  WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nPath=/x\n");
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegistryFilePath(), tmp / "drovane/registry.ini");
}

TEST_F(Registry, ReadsTheAppPathsValueWithTheSizeProtocol) {
  // The header differs from kAppPaths in case and ends in CRLF, while stray lines surround it. The
  // key must still be found, and the carriage return must not end up in the value.
  WriteFile(
      "garbage line without section\n"
      "[hkey_local_machine\\software\\microsoft\\windows\\currentversion\\app paths\\drovanedemo.EXE]\r\n"
      "=no name\n"
      "path=/home/j\xC3\xB6rg/drovane\r\n");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key), static_cast<LONG>(ERROR_SUCCESS));
  DWORD type = 0, size = 0;
  // A null data pointer asks for the size alone. The path has 18 characters but 19 bytes in the
  // file, since UTF-8 spends two on the o-umlaut; converted to one byte per character, it needs 18
  // + 1 for the NUL.
  ASSERT_EQ(RegQueryValueEx(key, "Path", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 19u);  // "/home/j\xF6rg/drovane" in Windows-1252 with its NUL
  BYTE small[4];
  DWORD smallSize = sizeof small;
  // Four bytes cannot hold the value, so the call fails but still reports the 19 bytes needed,
  // which lets a caller allocate and retry.
  EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, &type, small, &smallSize),
            static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(smallSize, 19u);
  BYTE value[260];
  // The size is read as capacity and overwritten with the length, so it has to be set again before
  // the real read.
  size = sizeof value;
  ASSERT_EQ(RegQueryValueEx(key, "PATH", nullptr, &type, value, &size), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_STREQ(reinterpret_cast<char*>(value), "/home/j\xF6rg/drovane");
  EXPECT_EQ(RegQueryValueEx(key, "Other", nullptr, &type, value, &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, &type, value, &size),
            static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, WritesKeepOtherKeysAndRefuseLineBreaks) {
  WriteFile("[HKEY_CURRENT_USER\\Keep]\nName=kept\n");
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
      static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const char path[] = "/opt/drovane";
  // The byte count includes the terminating NUL: 12 characters give 13.
  ASSERT_EQ(RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
            static_cast<LONG>(ERROR_SUCCESS));
  // Stored as it stands, the line break would end the value and the rest would be read back as a
  // new section header.
  const char evil[] = "x\n[HKEY_LOCAL_MACHINE\\Injected]";
  EXPECT_EQ(RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(evil), sizeof evil),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  RegCloseKey(key);

  // A fresh handle reads the value back from the earlier write, which shows that the refused one
  // changed nothing.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ, &key), static_cast<LONG>(ERROR_SUCCESS));
  BYTE value[64];
  DWORD size = sizeof value;
  ASSERT_EQ(RegQueryValueEx(key, "Path", nullptr, nullptr, value, &size), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_STREQ(reinterpret_cast<char*>(value), "/opt/drovane");
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "keep", 0, KEY_READ, &key), static_cast<LONG>(ERROR_SUCCESS));
  size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(key, "name", nullptr, nullptr, value, &size), static_cast<LONG>(ERROR_SUCCESS));
  RegCloseKey(key);
  // No temporary file is left beside the registry file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "drovane"), {}), 1);
}

TEST_F(Registry, WritesKeepWhatTheReaderCouldNotPlace) {
  // Lines that are neither a header nor a named value, placed before and inside a section. A
  // rewrite built from parsed keys alone would drop them.
  const std::string odd =
      "value before any section=1\n"
      "; a comment\n"
      "[HKEY_CURRENT_USER\\Keep]\n"
      "=no name\n"
      "no equals sign\n"
      "[header without its bracket\n"
      "Name=kept\n";
  WriteFile(odd);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_SUCCESS));
  const char path[] = "/opt/drovane";
  ASSERT_EQ(RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
            static_cast<LONG>(ERROR_SUCCESS));
  RegCloseKey(key);
  std::ifstream in(tmp / "drovane/registry.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newline belongs to the search text, so a line that was kept but had something appended to
  // it would not match.
  for (const char* line : {"value before any section=1\n", "; a comment\n", "=no name\n", "no equals sign\n",
                           "[header without its bracket\n", "Name=kept\n", "Path=/opt/drovane\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // A kept line is no value, and a second write keeps the file as it is.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Keep", 0, KEY_WRITE, &key), static_cast<LONG>(ERROR_SUCCESS));
  BYTE value[64];
  DWORD size = sizeof value;
  EXPECT_EQ(RegQueryValueEx(key, "no equals sign", nullptr, nullptr, value, &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // Writes the value already stored; 5 is the four letters plus the NUL. The byte comparison below
  // would show any reordering or duplicated line.
  ASSERT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("kept"), 5),
            static_cast<LONG>(ERROR_SUCCESS));
  RegCloseKey(key);
  std::ifstream again(tmp / "drovane/registry.ini", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), text);
}

TEST_F(Registry, AFileItDidNotReadIsNeverReplaced) {
  // Over 1 MB: not read, so not written either.
  const std::string header = "[HKEY_CURRENT_USER\\Keep]\n";
  // The filler brings header and x characters to exactly 1048576 bytes, and the final newline
  // makes it one more, the smallest size over the limit.
  const std::string big = header + std::string((1 << 20) - header.size(), 'x') + "\n";
  ASSERT_EQ(big.size(), (1u << 20) + 1);
  WriteFile(big);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_WRITE, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // A handle opened before the file grew.
  WriteFile("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_WRITE, &key), static_cast<LONG>(ERROR_SUCCESS));
  // The open handle was valid for the small file. The write must look at the file again, since
  // saving from what was known earlier would replace the large one.
  WriteFile(big);
  const char path[] = "/opt/drovane";
  EXPECT_EQ(RegSetValueEx(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof path),
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  RegCloseKey(key);
  EXPECT_EQ(std::filesystem::file_size(tmp / "drovane/registry.ini"), big.size());
}

}  // namespace
