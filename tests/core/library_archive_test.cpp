/*
 * Builds library archives, opens them and reads their entries, directly and through cFile, which
 * looks in the open libraries first and then on disk. An archive begins with the offset of its
 * directory; there a count is followed by entries holding stored size, data offset and name. Init
 * checks the directory, while damage to an entry's data shows only when ReadFile unpacks it. Later
 * tests overwrite single fields, then random bytes, and expect a refusal or a bounded read.
 */
#include "core/library_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/file.h"
#include "core/file_fixture.h"
#include "writers/write_library.h"

namespace {

using files_test::BoxRecorder;
using files_test::NoLibraries;
using files_test::WorkingFolder;
using writers::LibraryFile;
using writers::LibraryPacking;
using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Text(std::size_t n) {
  std::string t;
  while (t.size() < n) t += "Level EAST1 Mission 3 Chapter 1 texture road_zmat.vis\r\n";
  // Whole lines are added until there is enough, then cut to exactly n; the repetition makes the
  // text pack well.
  t.resize(n);
  return t;
}

void WriteArchive(const WorkingFolder& folder, const std::string& hostPath,
                  const std::vector<LibraryFile>& files, LibraryPacking packing = LibraryPacking::kAuto) {
  folder.Write(hostPath, S(writers::BuildLibrary(files, packing)));
}

// Also checks on each successful read, from disk or library, that the buffer has 4 spare bytes and
// a zero after the data. The failure text differs from all the contents used here.
std::string ReadThrough(const char* path) {
  cFile f;
  if (!f.ReadFile(path, -1, 1)) return "<failed>";
  EXPECT_EQ(f.capacity, f.size + 4);
  EXPECT_EQ(f.data[f.size], 0);
  return std::string(f.Text(), f.size);
}

TEST(Library, ServesPathsBelowItsFolderStoredAndPacked) {
  WorkingFolder folder;
  NoLibraries none;
  const std::string text = Text(5000);
  WriteArchive(
      folder, "DATA/LIB1.LIB",
      {{"TEXTURES\\A.DDS", B("dds bytes")}, {"levels\\east1\\Level.ini", B(text)}, {"one.txt", B("x")}});
  folder.Write("DATA/textures/loose.dds", "from disk");
  folder.EnterSubfolder("game");
  // Fills the first slot and the count by hand, so that no Lib.ini is needed.
  ASSERT_EQ(gLibraries[0].Init("..\\data\\lib1.lib"), 1);
  gLibraryCount = 1;
  // The folder of the archive is kept in upper case with its final backslash. What follows it in a
  // path is the entry name: "..\data\textures\a.dds" asks for "textures\a.dds", whatever the case.
  EXPECT_STREQ(gLibraries[0].folder, "..\\DATA\\");

  EXPECT_EQ(ReadThrough("..\\data\\textures\\a.dds"), "dds bytes");
  EXPECT_EQ(ReadThrough("..\\DATA\\LEVELS\\EAST1\\level.INI"), text);
  EXPECT_EQ(ReadThrough("..\\data\\one.txt"), "x");
  EXPECT_EQ(cFile::FileExist("..\\data\\textures\\a.dds", 1), 1);
  // Held by no library but under its folder: read from disk, yet not there for FileExist.
  EXPECT_EQ(ReadThrough("..\\data\\textures\\loose.dds"), "from disk");
  EXPECT_EQ(cFile::FileExist("..\\data\\textures\\loose.dds", 1), 0);
  EXPECT_EQ(cFile::FileExist("..\\data\\textures\\loose.dds", 0), 1);
  // Paths are compared as written.
  EXPECT_EQ(cFile::FileExist(".\\..\\data\\textures\\a.dds", 1), 0);
  // UseLibraries 0 turns the whole lookup off.
  gUseLibraries = 0;
  EXPECT_EQ(cFile::FileExist("..\\data\\textures\\a.dds", 1), 0);
}

TEST(Library, FirstLibraryInOrderThatHoldsTheNameServesIt) {
  WorkingFolder folder;
  NoLibraries none;
  WriteArchive(folder, "data/a.lib", {{"SHARED.TXT", B("from a")}});
  WriteArchive(folder, "data/b.lib", {{"shared.txt", B("from b")}, {"only_b.txt", B("b only")}});
  folder.Write("Lib.ini", "[PATHS]\r\nLibrary=data\\a.lib\r\nLibrary = data\\b.lib\r\n");
  // The order of the Library lines is the search order, and blanks around the equals sign are
  // accepted.
  ASSERT_EQ(OpenLibraries(), 1);
  EXPECT_EQ(gLibraryCount, 2);
  EXPECT_EQ(ReadThrough("data\\shared.txt"), "from a");
  // The first library does not hold this name, so the search has to go on to the second.
  EXPECT_EQ(ReadThrough("data\\ONLY_B.TXT"), "b only");

  CloseLibraries();
  gUseLibraries = 0;  // Lib.ini is read, nothing is opened
  ASSERT_EQ(OpenLibraries(), 1);
  EXPECT_EQ(gLibraryCount, 0);
}

TEST(Library, LibIniNamingAMissingArchiveStopsStart) {
  WorkingFolder folder;
  NoLibraries none;
  BoxRecorder boxes;
  folder.Write("Lib.ini", "[PATHS]\nLibrary=gone.lib\n");
  EXPECT_EQ(OpenLibraries(), 0);
  EXPECT_TRUE(boxes.Saw("cLibrary::Init: GONE.LIB"));
  // Init reports the name in upper case, the caller as Lib.ini spells it. \xB4 is the acute accent
  // in Windows-1252, used as an apostrophe.
  EXPECT_TRUE(boxes.Saw("InitOnce: Couldn\xB4t Read Library Lib gone.lib"));
  // No Lib.ini at all: nothing opened, start goes on.
  std::filesystem::remove(folder.Host("Lib.ini"));
  EXPECT_EQ(OpenLibraries(), 1);
  EXPECT_TRUE(boxes.Saw("ReadFile: Lib.ini"));
}

TEST(Library, ReadFileGivesEmptyEntriesAndReportsNamesItDoesNotHold) {
  WorkingFolder folder;
  WriteArchive(folder, "x.lib", {{"A", B("a")}, {"EMPTY", {}}});
  cLibrary lib;
  ASSERT_EQ(lib.Init("x.lib"), 1);
  BoxRecorder boxes;
  std::unique_ptr<std::uint8_t[]> data;
  // Starts at 7 so that the 0 below shows the call has set it.
  std::uint32_t size = 7;
  EXPECT_EQ(lib.ReadFile("empty", data, size, 0), 1);
  EXPECT_EQ(size, 0u);
  // An empty entry is a success and still gives a buffer; null is what the tests below expect from
  // a failed read.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(lib.ReadFile("B", data, size, 4), 0);
  EXPECT_TRUE(boxes.Saw("cLibrary::ReadFile: Couldn\xB4t find File B in Library 'X.LIB'"));
}

// Field offsets in an archive of one entry named "E" built by BuildLibrary.
struct Layout {
  Bytes bytes;
  std::uint32_t dir;  // directory offset
  // Skips the 4-byte count. From here the stored size is at +0, the data offset at +4 and the
  // 64-byte name at +16.
  std::size_t entry() const { return dir + 4; }
};

Layout OneEntry(const Bytes& content, LibraryPacking packing) {
  Layout l{writers::BuildLibrary({{"E", content}}, packing), 0};
  // The offset is little-endian; its three lower bytes are enough because these archives stay far
  // below 16 MiB.
  l.dir = std::uint32_t(l.bytes[0]) | (std::uint32_t(l.bytes[1]) << 8) | (std::uint32_t(l.bytes[2]) << 16);
  return l;
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(Library, RefusesTruncatedAndCorruptedArchives) {
  WorkingFolder folder;
  const Bytes content = B(Text(3000));
  // The only entry's data starts at byte 4 of the archive. Its first four bytes are the unpacked
  // size when packed and a tag when stored, so the cases below that write at 4 change how the data
  // is read.
  const Layout packed = OneEntry(content, LibraryPacking::kPacked);
  const Layout stored = OneEntry(content, LibraryPacking::kStored);

  struct Case {
    const char* what;
    Bytes bytes;
    bool initFails;                                           // else the read of "E" fails
    const char* box = "cLibrary::ReadFile: Length Mismatch";  // what the refusal said
  };
  std::vector<Case> cases;
  // Takes the layout by value, so each case damages its own copy of an intact archive.
  auto with = [](Layout l, auto change) {
    change(l);
    return l.bytes;
  };
  cases.push_back({"empty file", Bytes{}, true, "ReadFile: BAD.LIB"});
  cases.push_back({"three bytes", Bytes{1, 2, 3}, true, "ReadFile: BAD.LIB"});
  // The directory comes last, so the count still says one entry but ten bytes of it are gone.
  cases.push_back({"cut inside the directory", Bytes(packed.bytes.begin(), packed.bytes.end() - 10), true,
                   "wrong Entry Count"});
  // Leaves only two of the four bytes of the count.
  cases.push_back({"cut before the count", Bytes(packed.bytes.begin(), packed.bytes.begin() + packed.dir + 2),
                   true, "wrong Directory Offset"});
  cases.push_back({"directory offset past the end",
                   with(packed, [](Layout& l) { Put32(l.bytes, 0, std::uint32_t(l.bytes.size())); }), true,
                   "wrong Directory Offset"});
  cases.push_back({"directory offset 0", with(packed, [](Layout& l) { Put32(l.bytes, 0, 0); }), true,
                   "wrong Directory Offset"});
  // Claims two entries where there is room for one.
  cases.push_back({"count beyond the file", with(packed, [](Layout& l) { Put32(l.bytes, l.dir, 2); }), true,
                   "wrong Entry Count"});
  // Multiplying such a count by the entry size in 32 bits would wrap to a small number, so the
  // limit must hold without relying on that product.
  cases.push_back({"count near 2^32", with(packed, [](Layout& l) { Put32(l.bytes, l.dir, 0xFFFFFFFFu); }),
                   true, "wrong Entry Count"});
  // Data that starts at byte 4 and is dir + 1 long would end at dir + 5, inside the directory.
  cases.push_back({"stored size beyond the file",
                   with(packed, [](Layout& l) { Put32(l.bytes, l.entry(), l.dir + 1); }), true,
                   "wrong Offset"});
  // 0x8000001 is 134217729, one byte more than 128 MiB.
  cases.push_back({"stored size above 128 MiB",
                   with(packed, [](Layout& l) { Put32(l.bytes, l.entry(), 0x8000001u); }), true,
                   "possible wrong Length 134217729 of Entry i"});
  // An entry needs at least the four bytes of its size or tag.
  cases.push_back({"stored size below the header",
                   with(packed, [](Layout& l) { Put32(l.bytes, l.entry(), 3); }), true,
                   "possible wrong Length 3 of Entry 0"});
  // Adding the stored size to this offset passes 2^32 once the size is 16 or more, and the wrapped
  // sum would look like a valid position.
  cases.push_back({"offset past the end",
                   with(packed, [](Layout& l) { Put32(l.bytes, l.entry() + 4, 0xFFFFFFF0u); }), true,
                   "wrong Offset"});
  // Fills the whole name field, so a string function would run on past it.
  cases.push_back({"name without NUL",
                   with(packed, [](Layout& l) { std::memset(l.bytes.data() + l.entry() + 16, 'N', 64); }),
                   true, "Name of Entry 0 is not terminated within 64 Bytes"});
  // From here on the directory is intact, so Init succeeds and the refusal has to come from
  // ReadFile.
  cases.push_back({"unpacked size beyond what the stream can give",
                   with(packed, [](Layout& l) { Put32(l.bytes, 4, 0x7FFFFFF0u); }), false});
  // The unpacked length must match exactly: 3001 is refused here and 2900 in the next case, though
  // the stream itself is undamaged.
  cases.push_back({"unpacked size larger than the stream gives",
                   with(packed, [&](Layout& l) { Put32(l.bytes, 4, std::uint32_t(content.size() + 1)); }),
                   false});
  cases.push_back({"unpacked size smaller than the stream gives",
                   with(packed, [&](Layout& l) { Put32(l.bytes, 4, std::uint32_t(content.size() - 100)); }),
                   false});
  cases.push_back({"packed stream cut short",
                   with(packed,
                        [](Layout& l) {
                          // Two bytes are enough for the packed size of 3000 bytes of text. Half
                          // of it ends the stream early while the recorded unpacked size stays.
                          const std::uint32_t s = l.bytes[l.entry()] | (l.bytes[l.entry() + 1] << 8);
                          Put32(l.bytes, l.entry(), s / 2);
                        }),
                   false});
  // Four bytes of size leave a single byte for the stream.
  cases.push_back(
      {"packed entry of 5 bytes", with(packed, [](Layout& l) { Put32(l.bytes, l.entry(), 5); }), false});
  // Without its tag the entry counts as packed, so plain text is fed to the unpacker with an
  // expected length of 2.
  cases.push_back(
      {"stored entry whose tag became a size", with(stored, [](Layout& l) { Put32(l.bytes, 4, 2); }), false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("bad.lib", S(c.bytes));
    BoxRecorder boxes;
    cLibrary lib;
    const int init = lib.Init("bad.lib");
    EXPECT_EQ(init, c.initFails ? 0 : 1);
    if (init) {
      std::unique_ptr<std::uint8_t[]> data;
      std::uint32_t size = 0;
      EXPECT_EQ(lib.ReadFile("E", data, size, 4), 0);
      // A failed read must not hand out a partly filled buffer.
      EXPECT_EQ(data, nullptr);
    }
    EXPECT_TRUE(boxes.Saw(c.box)) << (boxes.boxes.empty() ? "no box" : boxes.boxes.back().caption);
  }
}

}  // namespace

namespace {

// Random damage anywhere in an archive: each one is either refused or read to
// the recorded length, inside its buffers (the sanitizer build checks that).
TEST(Library, SurvivesRandomDamage) {
  WorkingFolder folder;
  const Bytes good = writers::BuildLibrary(
      {{"A.TXT", B(Text(2000))}, {"B\\C.BIN", B(std::string(300, '\x07'))}, {"D", B("dd")}},
      LibraryPacking::kPacked);
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(17);
  int opened = 0;
  for (int round = 0; round < 200; ++round) {
    Bytes damaged = good;
    const int flips = 1 + int(rng() % 4);
    // The new byte may equal the old one, so a round can leave the archive unharmed; that is why
    // no particular outcome is expected.
    for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = std::uint8_t(rng());
    // About one round in four is also cut short, possibly to nothing.
    if (rng() % 4 == 0) damaged.resize(rng() % damaged.size());
    folder.Write("m.lib", S(damaged));
    // Swallows the boxes of the many refusals. It captures nothing, and is removed after the loop
    // so that later tests start without an observer.
    win32::SetMessageBoxObserver([](const std::string&, const std::string&, win32::UINT) {});
    cLibrary lib;
    if (!lib.Init("m.lib")) continue;
    ++opened;
    // Uses the names as the damaged directory gives them, so a changed name is looked up in its
    // changed form.
    for (const cLibraryEntry& e : lib.directory) {
      std::unique_ptr<std::uint8_t[]> data;
      std::uint32_t size = 0;
      if (lib.ReadFile(e.name, data, size, 4)) {
        EXPECT_NE(data, nullptr);
      }
    }
  }
  win32::SetMessageBoxObserver({});
  // Without at least one archive that opens, the loop would never reach ReadFile and would prove
  // nothing about it.
  EXPECT_GT(opened, 0);
}

}  // namespace
