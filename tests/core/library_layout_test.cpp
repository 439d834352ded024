// The archive layout written out by hand: the writer produces exactly these
// bytes and the reader serves the entry from them.
#include "core/library_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/file_fixture.h"
#include "core/library_archive.h"
#include "writers/write_library.h"

namespace {

TEST(LibraryLayout, HandMadeArchiveOfOneStoredEntry) {
  std::vector<std::uint8_t> bytes = {10, 0, 0, 0,            // directory at 10
                                     1,  0, 0, 0, 'h', 'i',  // entry data at 4: stored tag, content
                                     1,  0, 0, 0,            // one entry
                                     6,  0, 0, 0,            // stored size
                                     4,  0, 0, 0,            // data offset
                                     0,  0, 0, 0, 0,   0,   0, 0, 'A', '.', 'T', 'X', 'T'};
  bytes.resize(10 + 4 + 80, 0);  // the rest of the name field

  EXPECT_EQ(writers::BuildLibrary({{"A.TXT", {'h', 'i'}}}, writers::LibraryPacking::kStored), bytes);

  files_test::WorkingFolder folder;
  folder.Write("one.lib", std::span<const unsigned char>(bytes));
  cLibrary lib;
  ASSERT_EQ(lib.Init("one.lib"), 1);
  ASSERT_EQ(lib.directory.size(), 1u);
  EXPECT_EQ(lib.directory[0].offset, kLibraryDataStart);
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t size = 0;
  ASSERT_EQ(lib.ReadFile("a.txt", data, size, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), "hi");
}

}  // namespace
