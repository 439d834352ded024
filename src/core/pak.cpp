/*
 * Gives stdio-like access to a file that is either a stream on disk or library data held whole in
 * memory. The choice is made once, on opening, and stored in the handle, so later changes to the
 * global switches do not affect open handles. Each opened handle has to be passed to pakfclose,
 * which frees it and its buffer or stream.
 */
#include "core/pak.h"

#include <cstring>

#include "core/file.h"
#include "core/library_archive.h"
#include "platform/win32/file.h"

int gLibraryFileMode = 0;

PAKFILE* pakfopen(const char* path, const char* mode) {
  auto handle = std::make_unique<PAKFILE>();
  if (gLibraryFileMode && gUseLibraries) {
    // A path that fails this check ends the call; there is no second try on disk, and mode is
    // ignored in this branch.
    if (!cFile::FileExist(path, 1)) return nullptr;
    cFile file;
    if (!file.ReadFile(path, -1, 1)) return nullptr;
    handle->mode = PakMode::kLibrary;
    handle->size = std::int32_t(file.size);
    handle->capacity = std::int32_t(file.capacity);
    handle->data = std::move(file.data);
    return handle.release();
  }
  handle->mode = PakMode::kDisk;
  handle->stream = win32::OpenStream(path, mode);
  if (!handle->stream) return nullptr;
  return handle.release();
}

int pakfclose(PAKFILE* file) {
  std::unique_ptr<PAKFILE> owned(file);
  if (owned && owned->mode == PakMode::kDisk && owned->stream) std::fclose(owned->stream);
  return 0;
}

std::size_t pakfread(void* dest, std::size_t elementSize, std::size_t count, PAKFILE* file) {
  if (!file || elementSize == 0 || count == 0) return 0;
  if (file->mode == PakMode::kDisk) return std::fread(dest, elementSize, count, file->stream);
  if (file->position < 0 || file->position >= file->size) return 0;
  // Only whole elements are copied: with size 10, position 3 and 4-byte elements, one element is
  // read and the position becomes 7.
  const std::size_t available = std::size_t(file->size - file->position) / elementSize;
  const std::size_t n = count < available ? count : available;
  std::memcpy(dest, file->data.get() + file->position, n * elementSize);
  file->position += std::int64_t(n * elementSize);
  return n;
}

std::size_t pakfwrite(const void* source, std::size_t elementSize, std::size_t count, PAKFILE* file) {
  if (!file || file->mode == PakMode::kLibrary) return 0;
  return std::fwrite(source, elementSize, count, file->stream);
}

int pakfseek(PAKFILE* file, long offset, int origin) {
  if (!file) return -1;
  if (file->mode == PakMode::kDisk) return std::fseek(file->stream, offset, origin) == 0 ? 0 : -1;
  std::int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = file->position;
      break;
    case 2:
      base = file->size;
      break;
    default:
      return -1;
  }
  // Kept far outside any file but bounded, so repeated refused seeks cannot overflow.
  constexpr std::int64_t kFar = std::int64_t(1) << 40;
  std::int64_t target = base + (offset < -kFar ? -kFar : offset > kFar ? kFar : std::int64_t(offset));
  // The position is stored even when -1 is returned, and a later relative seek starts from it: in
  // a 100-byte file, -120 from the end gives -20, and +30 from there succeeds at 10.
  file->position = target < -kFar ? -kFar : target > kFar ? kFar : target;
  return (file->position < 0 || file->position > file->size) ? -1 : 0;
}

long pakftell(PAKFILE* file) {
  if (!file) return -1;
  if (file->mode == PakMode::kDisk) return std::ftell(file->stream);
  return long(file->position);
}
