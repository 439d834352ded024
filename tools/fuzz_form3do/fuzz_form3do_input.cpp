#include "fuzz_form3do_input.h"

#include <cmath>
#include <cstring>

#include "core/little_endian.h"
#include "world/form3do_layout.h"
#include "world/object_lists_3do.h"
#include "writers/write_form3do.h"

namespace {

writers::Form3doRecord ToSpec(const cForm3doRecord& r) {
  writers::Form3doRecord w;
  w.groupBits = r.groupBits;
  w.templateName = r.templateName;
  w.nr = r.Nr;
  w.radius = r.radius;
  std::memcpy(w.rotation, r.matrix.m, sizeof w.rotation);
  w.position[0] = r.matrix.t.x;
  w.position[1] = r.matrix.t.y;
  w.position[2] = r.matrix.t.z;
  return w;
}

}  // namespace

bool fuzz_form3do_one(const uint8_t* data, size_t size) {
  std::vector<cForm3doRecord> records;
  if (ReadForm3doBytes({data, size}, records) != Form3doError::kNone) {
    if (!records.empty()) __builtin_trap();
    return false;
  }
  // A magic equal to "FORM3DO" in any case takes 8 bytes with its NUL.
  if (size < 8 + kForm3doHeadNumbers) __builtin_trap();
  const std::int32_t count = std::int32_t(LoadLe32(data + 8 + kForm3doCountField));
  if (records.size() != size_t(count)) __builtin_trap();
  writers::Form3doSpec spec;
  for (const cForm3doRecord& r : records) {
    if (std::strlen(r.templateName) >= sizeof r.templateName) __builtin_trap();
    for (float f : r.matrix.m)
      if (!std::isfinite(f)) __builtin_trap();
    spec.records.push_back(ToSpec(r));
  }
  const std::vector<uint8_t> again = writers::form3do_bytes(spec);
  std::vector<cForm3doRecord> reread;
  if (ReadForm3doBytes(again, reread) != Form3doError::kNone || reread.size() != records.size()) __builtin_trap();
  for (size_t k = 0; k < records.size(); ++k)
    if (std::strcmp(reread[k].templateName, records[k].templateName) != 0 || reread[k].Nr != records[k].Nr ||
        std::memcmp(&reread[k].matrix, &records[k].matrix, sizeof(cMatrix)) != 0)
      __builtin_trap();
  return true;
}

std::vector<std::vector<uint8_t>> fuzz_form3do_seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(writers::form3do_bytes({}));
  // Names of odd and even length (with and without the pad byte), one past
  // the kept length, and a type name longer than any kept.
  const char* names[] = {"A", "AB", "Crate", "StreetLamp", "NAME_OF_EXACTLY_THIRTY_ONE_CHRS",
                         "NAME_OF_THIRTY_TWO_CHARACTERS_XY"};
  for (int n : {1, 3, 6}) {
    writers::Form3doSpec spec;
    spec.magic = n == 3 ? "form3do" : "FORM3DO";
    for (int k = 0; k < n; ++k) {
      writers::Form3doRecord r;
      r.groupBits = k;
      r.templateName = names[k % 6];
      r.typeName = std::string(size_t(5 + 9 * k), 'T');
      r.nr = k - 1;
      r.radius = 100.0f * float(k);
      r.position[0] = 1000.0f * float(k);
      r.position[2] = -500.0f * float(k);
      seeds.push_back(writers::form3do_bytes(spec));
      spec.records.push_back(r);
    }
    seeds.push_back(writers::form3do_bytes(spec));
  }
  return seeds;
}
