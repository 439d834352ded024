#include "world/object_lists_3do.h"

#include <cmath>
#include <cstring>

#include "core/crt.h"
#include "core/little_endian.h"
#include "world/form3do_layout.h"

namespace {

// A bounded cursor over the file: every read checks the bytes left.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  bool I32(std::int32_t& v) {
    if (Left() < 4) return false;
    v = std::int32_t(LoadLe32(bytes_.data() + at_));
    at_ += 4;
    return true;
  }
  // A string and its padding; its characters are kept up to size - 1.
  bool String(char* out, std::size_t size) {
    if (Left() == 0) return false;
    const std::uint8_t* begin = bytes_.data() + at_;
    const void* nul = std::memchr(begin, 0, Left());
    if (!nul) return false;
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(nul) - begin);
    const std::size_t taken = (length + 1) % 2 ? length + 2 : length + 1;
    if (taken > Left()) return false;
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(out, begin, kept);
    out[kept] = 0;
    at_ += taken;
    return true;
  }
  const std::uint8_t* Take(std::size_t n) {
    if (Left() < n) return nullptr;
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

float F32(const std::uint8_t* p) {
  const std::uint32_t u = LoadLe32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

const char* Form3doErrorText(Form3doError error) {
  switch (error) {
    case Form3doError::kNone:
      return "no error";
    case Form3doError::kNoMagic:
      return "not a 3DO Format File";
    case Form3doError::kHeadCut:
      return "file shorter than its version and count";
    case Form3doError::kBadCount:
      return "negative object count";
    case Form3doError::kRecordsCut:
      return "file shorter than its objects";
    case Form3doError::kNotFinite:
      return "an object's matrix holds a value that is no number";
  }
  return "unknown error";
}

Form3doError ReadForm3doBytes(std::span<const std::uint8_t> bytes, std::vector<cForm3doRecord>& records) {
  records.clear();
  Reader in(bytes);
  char magic[16];
  if (!in.String(magic, sizeof magic) || crt::stricmp(magic, kForm3doMagic) != 0) return Form3doError::kNoMagic;
  std::int32_t version = 0, count = 0;
  if (!in.I32(version) || !in.I32(count)) return Form3doError::kHeadCut;
  if (count < 0) return Form3doError::kBadCount;
  if (std::size_t(count) > in.Left() / kForm3doMinRecordSize) return Form3doError::kRecordsCut;
  records.reserve(std::size_t(count));
  for (std::int32_t i = 0; i < count; ++i) {
    cForm3doRecord r;
    char typeName[kForm3doNameSize];
    if (!in.I32(r.groupBits) || !in.String(r.templateName, sizeof r.templateName) ||
        !in.String(typeName, sizeof typeName)) {
      records.clear();
      return Form3doError::kRecordsCut;
    }
    const std::uint8_t* tail = in.Take(kForm3doTailSize);
    if (!tail) {
      records.clear();
      return Form3doError::kRecordsCut;
    }
    r.Nr = std::int32_t(LoadLe32(tail + kForm3doNr));
    r.radius = F32(tail + kForm3doRadius);
    for (int k = 0; k < 9; ++k) r.matrix.m[k] = F32(tail + kForm3doRotation + 4 * k);
    r.matrix.t = {F32(tail + kForm3doPosition), F32(tail + kForm3doPosition + 4), F32(tail + kForm3doPosition + 8)};
    bool finite = true;
    for (float f : r.matrix.m) finite = finite && std::isfinite(f);
    finite = finite && std::isfinite(r.matrix.t.x) && std::isfinite(r.matrix.t.y) && std::isfinite(r.matrix.t.z);
    if (!finite) {
      records.clear();
      return Form3doError::kNotFinite;
    }
    records.push_back(r);
  }
  return Form3doError::kNone;
}
