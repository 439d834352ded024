#pragma once
// One fuzz input for the FORM3DO reader, and the seed files.
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes as a FORM3DO list; a list it takes must hold as many
// records as it counts, each with a bounded name and a finite matrix, and
// write back to bytes that read as the same records; placed into cell lists
// (groups expanded or not) it keeps every list within 2000 cells and every
// group chain inside its list. Returns true when the file was taken.
bool fuzz_form3do_one(const uint8_t* data, size_t size);

// Empty lists, names of every padding, long names, many records.
std::vector<std::vector<uint8_t>> fuzz_form3do_seeds();
