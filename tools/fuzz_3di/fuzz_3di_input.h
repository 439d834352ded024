#pragma once
// One fuzz input for the 3DI loader, and the seed scenes.
#include <cstddef>
#include <cstdint>
#include <vector>

// Parses the bytes; when they load, reads every record a consumer may touch
// and frees the scene. Returns the loader's result.
int fuzz_3di_one(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> fuzz_3di_seeds();
