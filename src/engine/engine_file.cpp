#include "engine/engine_file.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>

I3D_read_result I3D_read_whole_file(const char* path, std::vector<uint8_t>* out) {
  out->clear();
  if (path == nullptr) return I3D_read_result::cannot_open;
  std::string host(path);
  for (char& c : host)
    if (c == '\\') c = '/';
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(host.c_str(), "rb"), std::fclose);
  if (!f) return I3D_read_result::cannot_open;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return I3D_read_result::read_error;
  long length = std::ftell(f.get());
  if (length < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return I3D_read_result::read_error;
  try {
    out->resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return I3D_read_result::out_of_memory;
  }
  if (length > 0 && std::fread(out->data(), 1, out->size(), f.get()) != out->size()) {
    out->clear();
    return I3D_read_result::read_error;
  }
  return I3D_read_result::ok;
}
