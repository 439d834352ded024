#pragma once
// One fuzz input for the movie container, and the seed movies.
#include <cstddef>
#include <cstdint>
#include <vector>

// Checks the bytes as a .vms file the way the player does, then reads every
// chunk into a buffer of the header's largest chunk and decodes its sound
// block and picture; true when the movie was accepted.
bool fuzz_vms_one(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> fuzz_vms_seeds();
