// libFuzzer entry for the FORM3DO reader.
#include "fuzz_common/seeded_input.h"
#include "fuzz_form3do_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_form3do_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_form3do_one);
  return 0;
}
