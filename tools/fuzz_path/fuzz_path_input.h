#pragma once
// One fuzz input for the .pth reader, and the seed files.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a path file; a path it takes must build, be evaluated
// along its whole length, and write back to a file that reads as the same
// path. Returns true when the file was taken.
bool fuzz_path_one(const uint8_t* data, size_t size);

// Every version, open and closed, spline and plain paths.
std::vector<std::vector<uint8_t>> fuzz_path_seeds();
