// libFuzzer entry for the network message reader.
#include "fuzz_common/seeded_input.h"
#include "fuzz_netmsg_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz_netmsg_seeds();
  FuzzSeededInput(data, size, seeds, fuzz_netmsg_one);
  return 0;
}
