#include "core/lzrw3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "writers/write_library.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TextData(std::size_t n) {
  static const char* words[] = {"the ",     "hover ",   "car ",    "flies ",  "through ", "city ",
                                "streets ", "at ",      "night, ", "chased ", "by ",      "cops.\r\n",
                                "Level ",   "Mission ", "=",       "1\r\n"};
  std::mt19937 rng(7);
  Bytes out;
  while (out.size() < n) {
    const char* w = words[rng() % 16];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(n);
  return out;
}

Bytes RandomData(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = std::uint8_t(rng());
  return out;
}

Bytes RepetitiveData(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t("abcab"[i % 5]);
  return out;
}

// Decodes into a buffer of exactly the recorded size, so that the sanitizers see any overrun.
Bytes Decode(const Bytes& entry, std::uint64_t* produced = nullptr) {
  const std::uint32_t size = LibraryEntryUnpackedSize(entry.data(), std::uint32_t(entry.size()));
  auto out = std::make_unique<std::uint8_t[]>(size ? size : 1);
  auto in = std::make_unique<std::uint8_t[]>(entry.size());
  std::memcpy(in.get(), entry.data(), entry.size());
  const std::uint64_t n = Lzrw3Decompress(in.get(), std::uint32_t(entry.size()), out.get(), size);
  if (produced) *produced = n;
  return Bytes(out.get(), out.get() + std::min<std::uint64_t>(n, size));
}

TEST(Lzrw3, PackedEntriesRoundTripAcrossContentAndGroupBoundaries) {
  struct Case {
    const char* what;
    Bytes data;
  };
  std::vector<Case> cases;
  for (std::size_t n : {0, 2, 3, 17, 18, 19, 33, 34, 35, 290, 4096, 100000}) {
    cases.push_back({"text", TextData(n)});
    cases.push_back({"random", RandomData(n)});
    cases.push_back({"repetitive", RepetitiveData(n)});
  }
  cases.push_back({"zeros", Bytes(5000, 0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(c.data.size()));
    const Bytes packed = writers::Lzrw3Pack(c.data);
    std::uint64_t produced = 0;
    EXPECT_EQ(Decode(packed, &produced), c.data);
    EXPECT_EQ(produced, c.data.size());
  }
}

TEST(Lzrw3, TextPacksToLessThanHalf) {
  const Bytes text = TextData(200000);
  EXPECT_LT(writers::Lzrw3Pack(text).size(), text.size() / 2);
}

TEST(Lzrw3, StoredEntryIsCopiedAfterItsTag) {
  const Bytes stored = {1, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(LibraryEntryUnpackedSize(stored.data(), 7), 3u);
  EXPECT_EQ(Decode(stored), (Bytes{'a', 'b', 'c'}));
}

TEST(Lzrw3, UnsetTableEntryCopiesFromTheFixedText) {
  // Control word 0x0001: the first item is a copy of 18 bytes through entry 0x123,
  // which nothing has set yet.
  const Bytes entry = {18, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x1F, 0x23};
  const Bytes out = Decode(entry);
  EXPECT_EQ(std::string(out.begin(), out.end()), "123456789012345678");
}

// Every damaged stream stays inside its buffers (the sanitizers watch) and yields
// another length than recorded, which is how the archive reader notices it.
TEST(Lzrw3, DamagedStreamsStopInsideTheirBuffersAndMissTheirSize) {
  const Bytes good = writers::Lzrw3Pack(TextData(3000));
  struct Case {
    const char* what;
    Bytes entry;
  };
  std::vector<Case> cases;
  for (std::size_t cut :
       std::initializer_list<std::size_t>{8, 9, 10, 11, 40, good.size() / 2, good.size() - 1}) {
    Bytes e(good.begin(), good.begin() + long(cut));
    cases.push_back({"truncated", e});
  }
  Bytes smaller = good;
  smaller[0] = 100;  // claims fewer bytes than the stream produces
  smaller[1] = 0;
  cases.push_back({"recorded size too small", smaller});
  // A lone control word whose copy would need a second item byte.
  cases.push_back({"half copy item", Bytes{50, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x1F}});
  // Exactly 32 item bytes after the control word: a whole run of 16 copies, each 18 bytes,
  // into a recorded size of 20.
  Bytes run = {20, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  for (int i = 0; i < 16; ++i) {
    run.push_back(0x0F);
    run.push_back(0);
  }
  cases.push_back({"whole run into small output", run});
  // 31 item bytes after a control word of copies: the last item has one byte only.
  Bytes shortRun(run.begin(), run.end() - 1);
  shortRun[0] = 0;
  shortRun[1] = 1;  // 256
  cases.push_back({"31 bytes of copies", shortRun});
  // A control word cut in half.
  cases.push_back({"half control word", Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0x00}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t produced = 0;
    Decode(c.entry, &produced);
    const std::uint32_t size = LibraryEntryUnpackedSize(c.entry.data(), std::uint32_t(c.entry.size()));
    EXPECT_NE(produced, size);
  }
}

TEST(Lzrw3, EntryShorterThanItsHeaderYieldsNothing) {
  const std::uint8_t three[3] = {1, 0, 0};
  std::uint8_t out[4];
  EXPECT_EQ(LibraryEntryUnpackedSize(three, 3), 0u);
  EXPECT_EQ(Lzrw3Decompress(three, 3, out, sizeof out), 0u);
  const std::uint8_t packedHead[6] = {9, 0, 0, 0, 0, 0};
  EXPECT_EQ(Lzrw3Decompress(packedHead, 6, out, sizeof out), 0u);
}

TEST(Lzrw3, AutoPackingStoresWhereSmallerAndOneByteFiles) {
  const Bytes one = {'x'};
  EXPECT_EQ(writers::EncodeLibraryEntry(one, writers::LibraryPacking::kAuto), (Bytes{1, 0, 0, 0, 'x'}));
  EXPECT_EQ(writers::EncodeLibraryEntry(one, writers::LibraryPacking::kPacked), (Bytes{1, 0, 0, 0, 'x'}));
  const Bytes noise = RandomData(1000);
  EXPECT_EQ(writers::EncodeLibraryEntry(noise, writers::LibraryPacking::kAuto).size(), 1004u);
  const Bytes text = TextData(1000);
  const Bytes packed = writers::EncodeLibraryEntry(text, writers::LibraryPacking::kAuto);
  EXPECT_LT(packed.size(), 1004u);
  EXPECT_EQ(Decode(packed), text);
}

}  // namespace

namespace {

TEST(Lzrw3, RandomlyDamagedStreamsStayInsideTheirBuffers) {
  const Bytes good = writers::Lzrw3Pack(TextData(1500));
  std::mt19937 rng(23);
  for (int round = 0; round < 5000; ++round) {
    Bytes damaged = good;
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i)
      damaged[8 + rng() % (damaged.size() - 8)] = std::uint8_t(rng());
    if (rng() % 3 == 0) damaged.resize(8 + rng() % (damaged.size() - 8));
    if (rng() % 5 == 0) damaged[0] = std::uint8_t(rng());  // another recorded size
    Decode(damaged);
  }
}

}  // namespace
