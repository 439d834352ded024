#pragma once
// One fuzz input for the hull reader, and the seed files.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a .ch hull. A hull the reader takes must build a
// topology whose edges have two distinct ends and faces, whose faces have a
// unit normal and a cone entry per vertex, and a few steps of two such
// bodies and a box falling on a ground must end and keep every position the
// world query and the move reports see finite. Returns true when the hull
// was taken.
bool fuzz_hull_one(const uint8_t* data, size_t size);

// Boxes, tetrahedra, convex hulls of scattered points and a one-face sheet.
std::vector<std::vector<uint8_t>> fuzz_hull_seeds();
