/*
 * Packs files with LZRW3 or stores them raw, and joins the entries into one archive with its
 * directory at the end. WriteLibrary calls BuildLibrary, which sends each file through
 * EncodeLibraryEntry and keeps the size and offset of the result for the directory. Everything is
 * built in memory before the disk is touched, and an empty vector from BuildLibrary means failure.
 */
#include "writers/write_library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/library_layout.h"
#include "core/little_endian.h"
#include "core/lzrw3.h"

namespace writers {

namespace {

constexpr std::int64_t kInitialText = -1;

}  // namespace

std::vector<std::uint8_t> Lzrw3Pack(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* in = bytes.data();
  const std::int64_t n = std::int64_t(bytes.size());
  std::vector<std::uint8_t> out;
  out.reserve(lzrw3::kPackedHeader + bytes.size() + bytes.size() / 8 + 4);
  AppendLe32(out, std::uint32_t(bytes.size()));
  AppendLe32(out, 0);

  // Offsets into the input, or the fixed text: exactly what the decoder's table holds.
  std::vector<std::int64_t> table(lzrw3::kTableSize, kInitialText);
  // Counts the latest literals whose positions are not yet in the table. A position is entered
  // only when the bytes its hash needs have been emitted; entering it sooner would put this table
  // out of step with the decoder's.
  unsigned pending = 0;
  std::size_t controlAt = 0;
  std::uint32_t control = 0;
  int items = 16;
  auto startItem = [&](bool copy) {
    if (items == 16) {
      // The 8-byte header is already in the output, so offset 0 can stand for no control word yet.
      if (controlAt != 0) {
        out[controlAt] = std::uint8_t(control);
        out[controlAt + 1] = std::uint8_t(control >> 8);
      }
      // Two bytes are held open for the control word, whose bits are known only after its 16
      // items; a set bit marks a copy.
      controlAt = out.size();
      out.push_back(0);
      out.push_back(0);
      control = 0;
      items = 0;
    }
    if (copy) control |= 1u << items;
    ++items;
  };

  std::int64_t p = 0;
  while (p < n) {
    if (n - p >= lzrw3::kMinCopy) {
      const std::uint32_t h = lzrw3::Hash(in + p);
      const std::int64_t cand = table[h];
      const std::uint8_t* from =
          cand == kInitialText ? reinterpret_cast<const std::uint8_t*>(lzrw3::kInitialText) : in + cand;
      const std::int64_t limit = std::min<std::int64_t>(lzrw3::kMaxCopy, n - p);
      std::int64_t len = 0;
      while (len < limit && from[len] == in[p + len]) ++len;
      if (len >= lzrw3::kMinCopy) {
        startItem(true);
        // A copy names a table slot, not a distance. Slot 0xABC with length kMinCopy + 2 becomes
        // the bytes 0xA2 0xBC.
        out.push_back(std::uint8_t(((h >> 4) & 0xF0u) | std::uint32_t(len - lzrw3::kMinCopy)));
        out.push_back(std::uint8_t(h & 0xFFu));
        // The copied bytes complete the hashes of the one or two literals before them, so those
        // enter the table first, then p itself. Positions inside the copy are not entered.
        if (pending != 0) {
          const std::int64_t q = p - pending;
          table[lzrw3::Hash(in + q)] = q;
          if (pending == 2) table[lzrw3::Hash(in + q + 1)] = q + 1;
          pending = 0;
        }
        table[h] = p;
        p += len;
        continue;
      }
    }
    startItem(false);
    out.push_back(in[p]);
    ++p;
    if (++pending == 3) {
      table[lzrw3::Hash(in + p - 3)] = p - 3;
      pending = 2;
    }
  }
  // The last word may cover fewer than 16 items; its unused bits stay 0. Empty input has no
  // control word at all.
  if (controlAt != 0) {
    out[controlAt] = std::uint8_t(control);
    out[controlAt + 1] = std::uint8_t(control >> 8);
  }
  return out;
}

std::vector<std::uint8_t> StoreEntry(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + lzrw3::kStoredHeader);
  AppendLe32(out, lzrw3::kStoredTag);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<std::uint8_t> EncodeLibraryEntry(std::span<const std::uint8_t> bytes, LibraryPacking packing) {
  // A packed one-byte file would begin with its size, 1, which is also the stored tag, so it has
  // to be stored.
  if (packing == LibraryPacking::kStored || bytes.size() == lzrw3::kStoredTag) return StoreEntry(bytes);
  std::vector<std::uint8_t> packed = Lzrw3Pack(bytes);
  // Both sizes include their headers, and a tie goes to the stored form.
  if (packing == LibraryPacking::kPacked || packed.size() < bytes.size() + lzrw3::kStoredHeader)
    return packed;
  return StoreEntry(bytes);
}

std::vector<std::uint8_t> BuildLibrary(const std::vector<LibraryFile>& files, LibraryPacking packing,
                                       std::string* error) {
  // The directory offset is filled in later, since it depends on the size of all the entries.
  std::vector<std::uint8_t> out(kLibraryDataStart, 0);
  struct Placed {
    std::uint32_t size, offset;
  };
  std::vector<Placed> placed;
  for (const LibraryFile& f : files) {
    // One byte of the name field stays free, so the zero-filled record supplies the terminator.
    if (f.name.empty() || f.name.size() >= std::size_t(kLibraryEntryNameSize)) {
      if (error)
        *error = "entry name must have 1 to " + std::to_string(kLibraryEntryNameSize - 1) +
                 " characters: " + f.name;
      return {};
    }
    std::vector<std::uint8_t> entry = EncodeLibraryEntry(f.bytes, packing);
    placed.push_back({std::uint32_t(entry.size()), std::uint32_t(out.size())});
    out.insert(out.end(), entry.begin(), entry.end());
  }
  const std::size_t dir = out.size();
  StoreLe32(&out[kLibraryDirectoryOffset], std::uint32_t(dir));
  out.resize(dir + kLibraryEntryRecords + files.size() * kLibraryEntryRecordSize, 0);
  StoreLe32(&out[dir + kLibraryEntryCount], std::uint32_t(files.size()));
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::uint8_t* r = &out[dir + kLibraryEntryRecords + i * kLibraryEntryRecordSize];
    StoreLe32(r + kLibraryEntryStoredSize, placed[i].size);
    StoreLe32(r + kLibraryEntryDataOffset, placed[i].offset);
    std::memcpy(r + kLibraryEntryName, files[i].name.data(), files[i].name.size());
  }
  return out;
}

bool WriteLibrary(const std::string& hostPath, const std::vector<LibraryFile>& files, LibraryPacking packing,
                  std::string* error) {
  std::vector<std::uint8_t> bytes = BuildLibrary(files, packing, error);
  // Even an archive without files holds a directory, so empty can only mean a refused name.
  if (bytes.empty()) return false;
  const std::string temp = hostPath + ".tmp";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a late write error shows in the check below, before the
    // rename replaces the target.
    f.close();
    if (!f) {
      if (error) *error = "cannot write " + temp;
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, hostPath, ec);
  if (ec) {
    if (error) *error = "cannot rename " + temp + " to " + hostPath + ": " + ec.message();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace writers
