// One input is both a packed entry for the decoder and a whole archive for
// cLibrary (through a scratch file): nothing may read or write out of bounds.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/library_archive.h"
#include "core/lzrw3.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"
#include "writers/write_library.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver([](const std::string&, const std::string&, win32::UINT) {});
    // A folder of its own: the path resolver re-lists a folder whenever it changes.
    static const fixtures::ScratchFolder folder("fuzz_library");
    return folder / "input.lib";
  }();
  return path;
}

// A valid archive of packed and stored entries: inputs are applied to it as
// damage, so the fuzzer starts from the shapes the reader accepts.
const std::vector<std::uint8_t>& Base() {
  static const std::vector<std::uint8_t> base = [] {
    std::string text;
    while (text.size() < 1500) text += "[Settings]\r\nLevel=EAST1\r\nMission=Chase 3\r\n";
    std::vector<writers::LibraryFile> files = {{"A.TXT", {text.begin(), text.end()}},
                                               {"SUB\\B.BIN", std::vector<std::uint8_t>(300, 7)},
                                               {"C", {'c', 'c'}}};
    return writers::BuildLibrary(files, writers::LibraryPacking::kPacked);
  }();
  return base;
}

void ReadArchive(const std::vector<std::uint8_t>& bytes) {
  {
    std::ofstream(ScratchPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  cLibrary lib;
  if (!lib.Init(ScratchPath().c_str())) return;
  for (const cLibraryEntry& e : lib.directory) {
    std::unique_ptr<std::uint8_t[]> out;
    std::uint32_t n = 0;
    lib.ReadFile(e.name, out, n, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // The decoder on the raw bytes, into exactly the recorded size (at most 1 MiB).
  const std::vector<std::uint8_t> entry(data, data + size);
  const std::uint32_t unpacked = LibraryEntryUnpackedSize(entry.data(), std::uint32_t(entry.size()));
  if (unpacked <= (1u << 20)) {
    std::vector<std::uint8_t> out(unpacked);
    Lzrw3Decompress(entry.data(), std::uint32_t(entry.size()), out.data(), unpacked);
  }
  // The archive reader on the same bytes, and on the base archive damaged by them.
  ReadArchive(entry);
  std::vector<std::uint8_t> damaged = Base();
  for (std::size_t i = 0; i < size; ++i) damaged[(i * 131) % damaged.size()] ^= data[i];
  if (size > 0 && (data[0] & 1)) damaged.resize((size * 7) % damaged.size());
  ReadArchive(damaged);
  return 0;
}
