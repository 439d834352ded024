#pragma once
// Whole-file reads of the engine's texture and scene files.
#include <cstdint>
#include <vector>

enum class I3D_read_result { ok, cannot_open, read_error, out_of_memory };

// Reads the whole file into *out.
I3D_read_result I3D_read_whole_file(const char* path, std::vector<uint8_t>* out);
