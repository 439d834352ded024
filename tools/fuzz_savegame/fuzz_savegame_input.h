#pragma once
// One fuzz input for the savegame reader, and the seed savegames.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a savegame. Whatever loads must write back as bytes
// that load as the same record, and stay loadable after the career
// operations have run on it. Returns true when it loaded.
bool fuzz_savegame_one(const uint8_t* data, size_t size);

// A new player, a full career, and careers at the record's limits.
std::vector<std::vector<uint8_t>> fuzz_savegame_seeds();
