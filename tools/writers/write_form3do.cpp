/*
 * Serialises an object list in a single forward pass: magic string, version, record count, then
 * the records. Nothing is patched afterwards, so the order of the append calls is the file layout.
 */
#include "writers/write_form3do.h"

#include "core/little_endian.h"
#include "world/form3do_layout.h"

namespace writers {
namespace {

void PutString(std::vector<std::uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
  // Keeps the length even: "FORM3DO" takes 7 + 1 bytes, a six-letter name 6 + 1 + 1.
  if ((s.size() + 1) % 2) out.push_back(0);
}

}  // namespace

std::vector<std::uint8_t> form3do_bytes(const Form3doSpec& spec) {
  std::vector<std::uint8_t> out;
  PutString(out, spec.magic);
  AppendLe32(out, std::uint32_t(spec.version));
  AppendLe32(out, std::uint32_t(spec.records.size()));
  for (const Form3doRecord& r : spec.records) {
    AppendLe32(out, std::uint32_t(r.groupBits));
    PutString(out, r.templateName);
    PutString(out, r.typeName);
    // From here a record is 16 four-byte numbers, the 64 bytes of kForm3doTailSize.
    AppendLe32(out, std::uint32_t(r.nr));
    AppendLeFloat(out, r.radius);
    AppendLeFloat(out, 0);
    AppendLeFloat(out, 0);
    for (float f : r.rotation) AppendLeFloat(out, f);
    for (float f : r.position) AppendLeFloat(out, f);
  }
  static_assert(kForm3doTailSize == 64 && kForm3doHeadNumbers == 8);
  return out;
}

}  // namespace writers
