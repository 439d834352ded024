#pragma once
// One fuzz input for the NavPoints.dat reader, and the seed files.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as NavPoints.dat; a graph it takes must answer route
// queries between its nodes with steps along its own links. Returns true
// when the file was taken.
bool fuzz_navpoints_one(const uint8_t* data, size_t size);

// Grids, chains, rings and graphs with links to missing and repeated ids.
std::vector<std::vector<uint8_t>> fuzz_navpoints_seeds();
