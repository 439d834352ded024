/*
 * Tests reading a file into an owned buffer, writing that buffer back, and reading a fixed count
 * into memory supplied by the caller. Each test works in a scratch folder and records message
 * boxes, so a failure is checked by its 0 result and its text. The rules at stake are room for a
 * terminator after the data, no buffer left after a failed read, and an old file that survives a
 * failed write.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/file_fixture.h"

namespace {

using files_test::BoxRecorder;
using files_test::NoLibraries;
using files_test::WorkingFolder;

TEST(File, ReadsWholeFileWithCapacityRules) {
  WorkingFolder folder;
  // Declared after the folder so that it is destroyed first, closing the libraries before the
  // folder goes.
  NoLibraries none;
  folder.Write("Data/ten.txt", "0123456789");
  folder.Write("empty.txt", "");
  struct Case {
    const char* path;
    int capacity;
    int result;
    std::uint32_t capacityAfter;
    const char* message;  // part of the box shown, or null
  } cases[] = {
      {"data\\TEN.TXT", -1, 1, 14, nullptr},
      {"data\\ten.txt", 11, 1, 11, nullptr},
      {"data\\ten.txt", 10, 0, 0,
       "ReadFile: File (10) is bigger than allocate Memory (10) File data\\ten.txt!"},
      {"empty.txt", -1, 0, 0, "ReadFile: empty.txt"},
      {"missing.txt", -1, 0, 0, "ReadFile: missing.txt"},
  };
  // Capacity -1 allocates the file size plus 4, here 14. A given capacity must exceed the size by
  // at least one byte for the terminator: 11 holds ten bytes, 10 does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " capacity " + std::to_string(c.capacity));
    // A new recorder for each case keeps an earlier case's box from satisfying this one.
    BoxRecorder boxes;
    cFile f;
    ASSERT_EQ(f.AllocateBuffer(8), 1);  // a failed read keeps no buffer
    EXPECT_EQ(f.ReadFile(c.path, c.capacity, 1), c.result);
    EXPECT_EQ(f.capacity, c.capacityAfter);
    EXPECT_STREQ(f.path, c.path);
    if (c.result) {
      EXPECT_EQ(f.size, 10u);
      EXPECT_EQ(f.data[10], 0);
      EXPECT_STREQ(f.Text(), "0123456789");
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      EXPECT_EQ(f.data, nullptr);
      EXPECT_TRUE(boxes.Saw(c.message)) << c.message;
    }
  }
}

TEST(File, WriteReplacesTheFileOnlyWhenWrittenWhole) {
  WorkingFolder folder;
  folder.Write("config.ini", "old content");
  cFile f;
  ASSERT_EQ(f.AllocateBuffer(64), 1);
  std::memcpy(f.data.get(), "new", 3);
  // AllocateBuffer only provides room; size decides how many of the 64 bytes WriteFile puts out.
  f.size = 3;
  // The name matches regardless of case, so the existing file is replaced and no second one
  // appears beside it.
  EXPECT_EQ(f.WriteFile("CONFIG.INI"), 1);
  EXPECT_EQ(folder.Read("config.ini"), "new");

  // An empty buffer is a failed write and the old file stays.
  BoxRecorder boxes;
  f.size = 0;
  EXPECT_EQ(f.WriteFile("config.ini"), 0);
  EXPECT_TRUE(boxes.Saw("WriteFile: config.ini"));
  EXPECT_EQ(folder.Read("config.ini"), "new");

  f.size = 3;
  EXPECT_EQ(f.WriteFile("no\\such\\folder\\x.ini"), 0);
  EXPECT_TRUE(boxes.Saw("CreateFile: no\\such\\folder\\x.ini"));

  // A file made read-only is refused as opening it for writing would be, and stays.
  std::filesystem::permissions(folder.Host("config.ini"), std::filesystem::perms::owner_read);
  // Different content of the same length, so an overwrite would show in the comparison below.
  std::memcpy(f.data.get(), "xyz", 3);
  EXPECT_EQ(f.WriteFile("config.ini"), 0);
  EXPECT_TRUE(boxes.Saw("CreateFile: config.ini"));
  EXPECT_EQ(folder.Read("config.ini"), "new");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Host(""))) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

TEST(File, ReadFileToMemNeedsTheWholeCount) {
  WorkingFolder folder;
  folder.Write("seven.bin", "1234567");
  cFile f;
  // Zeroed and one byte longer than the file, so the seven bytes read end in a terminator.
  char to[8] = {};
  EXPECT_EQ(f.ReadFileToMem("seven.bin", to, 7), 1);
  EXPECT_STREQ(to, "1234567");
  BoxRecorder boxes;
  EXPECT_EQ(f.ReadFileToMem("seven.bin", to, 8), 0);  // short read
  EXPECT_TRUE(boxes.Saw("ReadFile: seven.bin"));
  EXPECT_EQ(f.ReadFileToMem("absent.bin", to, 1), 0);
}

}  // namespace
