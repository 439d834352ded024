#include "engine/engine_file.h"

#include <new>

#include "core/pak.h"

// Texture and scene files come through the pak stream family, so that they
// are served from the library archives when the game asks for that.
I3D_read_result I3D_read_whole_file(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  if (path == nullptr) return I3D_read_result::cannot_open;
  PAKFILE* f = pakfopen(path, "rb");
  if (f == nullptr) return I3D_read_result::cannot_open;
  struct Closer {
    PAKFILE* f;
    ~Closer() { pakfclose(f); }
  } closer{f};
  if (pakfseek(f, 0, 2) != 0) return I3D_read_result::read_error;
  long length = pakftell(f);
  if (length < 0 || pakfseek(f, 0, 0) != 0) return I3D_read_result::read_error;
  try {
    out->resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return I3D_read_result::out_of_memory;
  }
  if (length > 0 && pakfread(out->data(), 1, out->size(), f) != out->size()) {
    out->clear();
    return I3D_read_result::read_error;
  }
  return I3D_read_result::ok;
}
