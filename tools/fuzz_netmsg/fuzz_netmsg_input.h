#pragma once
// One fuzz input for the network message reader, and the seed messages.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as received by the server and by a client; whatever one
// accepts must write back to a buffer that reads as the same message.
// Returns true when either side accepted it.
bool fuzz_netmsg_one(const uint8_t* data, size_t size);

// Every message kind as each side that sends it writes it.
std::vector<std::vector<uint8_t>> fuzz_netmsg_seeds();
