/*
 * Runs the Win32-style file calls against real files in a scratch folder, giving them game-style
 * names with backslashes and altered letter case, then checks the outcome on the host side under
 * the exact spelling. Handles come from an open or a find, pass through reads, writes and seeks,
 * and end with the matching close. The last error is shared state that a later call may overwrite,
 * so the tests read it straight after the call it belongs to. The later tests cover C streams and
 * whole-file replacement, including permissions and symbolic links.
 */
#include "platform/win32/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "fixtures/scratch_folder.h"

namespace {

using namespace win32;

TEST(Files, WriteReadSeekAndSize) {
  fixtures::WorkingFolder tmp;
  tmp.MakeFolder("Saves");
  // The folder on disk is "Saves", so the new file must land in it rather than in a second folder
  // named "saves".
  HANDLE h =
      CreateFile("saves\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Closing comes before the host-side read, so the check does not depend on when written bytes
  // reach the file.
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(tmp.Read("Saves/a.bin"), "0123456789");

  h = CreateFile("SAVES\\A.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // Ten bytes less four puts the position at 6, so the next read asks for 16 bytes and gets the
  // four that remain.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  // The position is 10 after the reads, so moving back 20 would give -10.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // unchanged by the failed seek
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));              // opened for reading only
  CloseHandle(h);

  // CREATE_ALWAYS truncates an existing file and says it existed.
  h = CreateFile("saves\\a.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The open works, yet the last error still carries a result; it is read before CloseHandle can
  // replace it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  EXPECT_EQ(tmp.Read("Saves/a.bin"), "");
}

TEST(Files, FailuresSetTheLastErrorAndItsText) {
  fixtures::WorkingFolder tmp;
  tmp.MakeFolder("Data");
  // One failing open with the error it must report; a missing file in an existing folder and a
  // missing folder have different codes.
  struct Case {
    const char* path;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"data\\missing.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"nofolder\\x.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"nofolder\\x.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"DATA", OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder is not a file
  };
  for (const Case& c : cases) {
    // CREATE_ALWAYS is paired with write access, so the missing folder is the reason for the
    // failure and not the access asked for.
    const DWORD access = c.disposition == CREATE_ALWAYS ? GENERIC_WRITE : GENERIC_READ;
    EXPECT_EQ(CreateFile(c.path, access, FILE_SHARE_READ, nullptr, c.disposition, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
    EXPECT_FALSE(LastErrorText().empty());
  }
  tmp.Write("Data/x.txt", "x");
  HANDLE h = CreateFile("data\\x.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  char c;
  // Starts at a value other than zero, so the later check proves that the refused read itself
  // cleared the count.
  DWORD n = 7;
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));  // a closed handle is refused, not followed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_NE(ErrorText(ERROR_FILE_NOT_FOUND), ErrorText(ERROR_ACCESS_DENIED));
}

// Collects the names matching a pattern in the order the search yields them. With error given, it
// receives the code that ended the search: the one from FindFirstFile if nothing was found,
// otherwise the one from the last FindNextFile.
std::vector<std::string> Find(const char* pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern, &fd);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  // FindFirstFile has already filled fd with the first match, so the name is stored before asking
  // for the next.
  do names.push_back(fd.cFileName);
  while (FindNextFile(h, &fd));
  // Read before FindClose, which could change it.
  if (error) *error = GetLastError();
  FindClose(h);
  return names;
}

TEST(Files, FindMatchesWildcardsIgnoringCase) {
  fixtures::WorkingFolder tmp;
  tmp.Write("Saves/b.SAV", "12345");
  tmp.Write("Saves/a.sav");
  tmp.Write("Saves/c.txt");
  tmp.Write("Saves/d.savx");
  tmp.Write("Saves/noext");
  tmp.MakeFolder("Saves/Sub");
  // Overlong UTF-8 on disk: not listed as "..", as "a/b.sav" or with a NUL.
  tmp.Write("Saves/\xC0\xAE\xC0\xAE");
  // The literal is split because b is a hex digit and would otherwise be taken into the \xAF
  // escape.
  tmp.Write("Saves/a\xC0\xAF" "b.sav");
  tmp.Write("Saves/e\xC0\x80.sav");
  using V = std::vector<std::string>;
  // The names are compared in order, and that order ignores case: "Sub" comes last, though by byte
  // value its capital would put it first. "*.sav" leaves out "d.savx", "*.*" also takes "noext"
  // without a dot, and a pattern with no wildcard gives back the spelling on disk.
  struct Case {
    const char* pattern;
    V names;
  } cases[] = {
      {"saves\\*.sav", V{"a.sav", "b.SAV"}},
      {"SAVES/*.*", V{"a.sav", "b.SAV", "c.txt", "d.savx", "noext", "Sub"}},
      {"saves\\?.txt", V{"c.txt"}},
      {"saves\\*ext", V{"noext"}},
      {"saves\\B.sav", V{"b.SAV"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << c.pattern;

  DWORD error = 0;
  // No match in an existing folder and a folder that does not exist both give an empty list; only
  // the error tells them apart.
  EXPECT_TRUE(Find("saves\\*.pth", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Find("nofolder\\*.pth", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  Find("saves\\*.sav", &error);
  EXPECT_EQ(error, ERROR_NO_MORE_FILES);

  WIN32_FIND_DATA fd;
  // Matches "b.SAV", whose five bytes "12345" give the size below.
  HANDLE h = FindFirstFile("saves\\b.*", &fd);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
  // Without a wildcard the search reports the folder itself, not what is in it.
  h = FindFirstFile("saves\\sub", &fd);
  EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(h);
}

TEST(Files, DeleteMoveAndFolders) {
  fixtures::WorkingFolder tmp;
  tmp.Write("Saves/Old.sav", "old");
  tmp.Write("Saves/new.tmp", "new");
  // "old.sav" counts as the existing "Old.sav", so the move is refused without the replace flag,
  // and the source stays for the next call to move.
  EXPECT_FALSE(MoveFileEx("saves\\new.tmp", "saves\\old.sav", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileEx("saves\\new.tmp", "saves\\old.sav", MOVEFILE_REPLACE_EXISTING));
  // The replaced file keeps the spelling it had on disk, not the one in the call.
  EXPECT_EQ(tmp.Read("Saves/Old.sav"), "new");
  EXPECT_EQ(GetFileAttributes("saves\\new.tmp"), INVALID_FILE_ATTRIBUTES);

  EXPECT_FALSE(DeleteFile("saves"));  // a folder
  ASSERT_TRUE(DeleteFile("SAVES\\OLD.SAV"));
  EXPECT_FALSE(DeleteFile("SAVES\\OLD.SAV"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(CreateDirectory("saves\\Sub", nullptr));
  EXPECT_FALSE(CreateDirectory("SAVES\\sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(GetFileAttributes("saves\\SUB") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(RemoveDirectory("saves\\sub"));
}

TEST(Files, StreamsAppendTruncateAndRefuse) {
  fixtures::WorkingFolder tmp;
  tmp.MakeFolder("Logs");
  for (const char* line : {"one\n", "two\n"}) {
    // The first pass creates the file and the second must find it again and add to it.
    std::FILE* f = OpenStream("logs\\proto.txt", "a");
    ASSERT_NE(f, nullptr);
    std::fputs(line, f);
    std::fclose(f);
  }
  EXPECT_EQ(tmp.Read("Logs/proto.txt"), "one\ntwo\n");
  // Mode "w" empties the file found under another case: the eight bytes from before give way to
  // five.
  std::FILE* f = OpenStream("LOGS\\PROTO.TXT", "w");
  std::fputs("last\n", f);
  std::fclose(f);
  EXPECT_EQ(tmp.Read("Logs/proto.txt"), "last\n");
  f = OpenStream("logs\\proto.txt", "rb");
  char buf[8] = {};
  // Eight bytes are asked for and five come back, so the newline was stored as a single byte.
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
  std::fclose(f);

  EXPECT_EQ(OpenStream("logs\\none.txt", "r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder is refused even for reading, which a plain POSIX fopen would allow.
  EXPECT_EQ(OpenStream("logs", "r"), nullptr);
  EXPECT_EQ(OpenStream("logs\\x.txt", "q"), nullptr);
}

// Gives the permission bits with set-id and sticky bits; the mask drops the file type that st_mode
// also holds.
mode_t ModeOf(const std::string& hostPath) {
  struct stat st {};
  stat(hostPath.c_str(), &st);
  return st.st_mode & 07777;
}

// Nothing but the named files is left in the folder (no temporary file).
std::vector<std::string> Listing(const std::string& hostFolder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(hostFolder)) names.push_back(e.path().filename());
  // directory_iterator promises no order, so the names are sorted before being compared with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, ReplaceKeepsThePermissionsAndRefusesReadOnlyFiles) {
  fixtures::WorkingFolder tmp;
  tmp.Write("config.ini", "old");
  // Mode 0640 lets the check below tell whether the old file's mode was carried over to the new
  // contents.
  chmod((tmp / "config.ini").c_str(), 0640);
  // Starts as a failure, so kNone afterwards shows that success resets it.
  ReplaceFailure failure = ReplaceFailure::kWrite;
  ASSERT_TRUE(ReplaceFileContents("CONFIG.INI", "new", 3, &failure));
  EXPECT_EQ(failure, ReplaceFailure::kNone);
  EXPECT_EQ(tmp.Read("config.ini"), "new");
  EXPECT_EQ(ModeOf(tmp / "config.ini"), 0640u);

  // Read-only for everyone, root included, as the attribute is on the original system.
  chmod((tmp / "config.ini").c_str(), 0444);
  EXPECT_FALSE(ReplaceFileContents("config.ini", "newer", 5, &failure));
  EXPECT_EQ(failure, ReplaceFailure::kOpen);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(tmp.Read("config.ini"), "new");
  EXPECT_EQ(ModeOf(tmp / "config.ini"), 0444u);

  // A new file has no earlier mode to keep: 0666 with the bits of 027 removed gives 0640.
  const mode_t umaskWas = umask(027);
  ASSERT_TRUE(ReplaceFileContents("fresh.sav", "", 0));  // a new file, even an empty one
  umask(umaskWas);
  EXPECT_EQ(tmp.Read("fresh.sav"), "");
  EXPECT_EQ(ModeOf(tmp / "fresh.sav"), 0640u);  // as the umask says
  EXPECT_FALSE(ReplaceFileContents("saves\\x.sav", "x", 1, &failure));
  EXPECT_EQ(failure, ReplaceFailure::kOpen);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Checked after two successes and two refusals, so it covers leftovers from both outcomes.
  EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{"config.ini", "fresh.sav"}));
}

TEST(Files, ReplaceWritesThroughSymbolicLinks) {
  fixtures::WorkingFolder tmp;
  tmp.Write("real/config.ini", "old");
  chmod((tmp / "real/config.ini").c_str(), 0600);
  ASSERT_EQ(symlink("real/config.ini", (tmp / "via.ini").c_str()), 0);
  // This makes a chain: config.ini points by absolute path to via.ini, which points by relative
  // path to real/config.ini. The relative target counts from the link's own folder.
  ASSERT_EQ(symlink((tmp / "via.ini").c_str(), (tmp / "config.ini").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents("config.ini", "new", 3));
  // Both links must survive; renaming a new file over "config.ini" would replace the link and
  // leave the real file with its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "config.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(tmp / "via.ini"));
  EXPECT_EQ(tmp.Read("real/config.ini"), "new");
  EXPECT_EQ(ModeOf(tmp / "real/config.ini"), 0600u);
  EXPECT_EQ(Listing(tmp / "real"), (std::vector<std::string>{"config.ini"}));

  // A link to a file not there yet makes the file; a cycle of links is refused.
  ASSERT_EQ(symlink("real/later.ini", (tmp / "later.ini").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContents("later.ini", "x", 1));
  EXPECT_EQ(tmp.Read("real/later.ini"), "x");
  // The link names itself, so following it never reaches a file.
  ASSERT_EQ(symlink("loop.ini", (tmp / "loop.ini").c_str()), 0);
  ReplaceFailure failure = ReplaceFailure::kNone;
  EXPECT_FALSE(ReplaceFileContents("loop.ini", "x", 1, &failure));
  EXPECT_EQ(failure, ReplaceFailure::kOpen);
}

}  // namespace
