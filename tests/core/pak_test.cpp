/*
 * Checks that pak streams seek, tell and read alike whether a file comes from an archive or from
 * disk. The fixture puts the same ten bytes in both places and registers the archive in the global
 * library table. Open sets the global mode switch just for the call to pakfopen, so what follows
 * relies on the mode kept in the handle.
 */
#include "core/pak.h"

#include <gtest/gtest.h>

#include "core/file_fixture.h"
#include "writers/write_library.h"

namespace {

using files_test::NoLibraries;
using files_test::WorkingFolder;

// Ten bytes "0123456789" both in an archive and on disk, so each case runs in both modes.
class PakStreams : public ::testing::Test {
 protected:
  // The entry is stored in upper case and opened in lower case, so these tests also need a lookup
  // that ignores case.
  void SetUp() override {
    const std::string ten = "0123456789";
    const auto lib =
        writers::BuildLibrary({{"PAK\\TEN.BIN", {ten.begin(), ten.end()}}}, writers::LibraryPacking::kAuto);
    folder_.Write("pack.lib", std::string(lib.begin(), lib.end()));
    folder_.Write("disk/ten.bin", ten);
    ASSERT_EQ(gLibraries[0].Init("pack.lib"), 1);
    gLibraryCount = 1;
  }
  void TearDown() override { gLibraryFileMode = 0; }
  PAKFILE* Open(bool library) {
    gLibraryFileMode = library ? 1 : 0;
    PAKFILE* f = pakfopen(library ? "pak\\ten.bin" : "disk\\ten.bin", "rb");
    gLibraryFileMode = 0;
    return f;
  }
  WorkingFolder folder_;
  NoLibraries none_;
};

TEST_F(PakStreams, SeekTellAndReadAgreeInBothModes) {
  // The steps share one stream and depend on their order: the second reads 6 bytes from 3 and
  // stops at 9, so the third, -3 from the current position, lands on 6.
  struct Step {
    long offset;
    int origin;
    int seekResult;
    long tell;
    std::size_t elementSize, count, elementsRead;
    const char* bytes;
  } steps[] = {
      {0, 2, 0, 10, 1, 4, 0, ""},  // to the end: tell is the size, nothing more to read
      {3, 0, 0, 3, 3, 2, 2, "345678"},     {-3, 1, 0, 6, 2, 1, 1, "67"},
      {-6, 2, 0, 4, 4, 3, 1, "4567"},  // three elements of 4 at size - 6: one whole element
      {0, 0, 0, 0, 5, 3, 2, "0123456789"},
  };
  for (bool library : {true, false}) {
    SCOPED_TRACE(library ? "library mode" : "disk mode");
    PAKFILE* f = Open(library);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mode, library ? PakMode::kLibrary : PakMode::kDisk);
    for (const Step& s : steps) {
      SCOPED_TRACE(s.bytes);
      EXPECT_EQ(pakfseek(f, s.offset, s.origin), s.seekResult);
      EXPECT_EQ(pakftell(f), s.tell);
      char buf[32] = {};
      const std::size_t n = pakfread(buf, s.elementSize, s.count, f);
      EXPECT_EQ(n, s.elementsRead);
      EXPECT_EQ(std::string(buf, n * s.elementSize), s.bytes);
    }
    pakfclose(f);
  }
}

TEST_F(PakStreams, LibrarySeekOutsideTheFileIsRefusedAndReadsNothing) {
  PAKFILE* f = Open(true);
  ASSERT_NE(f, nullptr);
  char buf[4] = {};
  EXPECT_EQ(pakfseek(f, 11, 0), -1);
  // The refused seek still moves the position, so the next relative seek starts from 11 and
  // arrives at -9. Reads return 0 until a seek lands inside the file again.
  EXPECT_EQ(pakftell(f), 11);
  EXPECT_EQ(pakfread(buf, 1, 4, f), 0u);
  EXPECT_EQ(pakfseek(f, -20, 1), -1);
  EXPECT_EQ(pakfread(buf, 1, 4, f), 0u);
  EXPECT_EQ(pakfseek(f, 1, 0), 0);
  EXPECT_EQ(pakfread(buf, 1, 1, f), 1u);
  EXPECT_EQ(buf[0], '1');
  EXPECT_EQ(pakfwrite("x", 1, 1, f), 0u);  // library streams are read-only
  pakfclose(f);
}

TEST_F(PakStreams, HandleKeepsItsModeWhenTheSwitchChanges) {
  PAKFILE* f = Open(true);
  ASSERT_NE(f, nullptr);
  gLibraryFileMode = 0;  // another thread's loads switch the global meanwhile
  char buf[11] = {};
  EXPECT_EQ(pakfread(buf, 1, 10, f), 10u);
  EXPECT_STREQ(buf, "0123456789");
  pakfclose(f);

  gLibraryFileMode = 1;
  EXPECT_EQ(pakfopen("pak\\missing.bin", "rb"), nullptr);
  gUseLibraries = 0;  // library mode needs both switches
  PAKFILE* d = pakfopen("disk\\ten.bin", "rb");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->mode, PakMode::kDisk);
  pakfclose(d);
}

}  // namespace
