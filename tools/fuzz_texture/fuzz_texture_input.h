#pragma once
// One fuzz input for the texture file reader, and the seed files.
#include <cstddef>
#include <cstdint>
#include <vector>

// Parses the bytes at two detail and limit settings and fills every chosen
// level into plain memory (a stand-in decoder serves the picture types).
void fuzz_texture_one(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> fuzz_texture_seeds();
