#pragma once
// One fuzz input for the picture decoder, and the seed pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes the bytes as one picture in a 16-bit, the 32-bit and the parse-only
// mode into destinations of exactly the room the picture needs; true when it
// decoded.
bool fuzz_vision_one(const uint8_t* data, size_t size);

std::vector<std::vector<uint8_t>> fuzz_vision_seeds();
