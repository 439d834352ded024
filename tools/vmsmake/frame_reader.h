#pragma once
// Frames for a movie: 24- or 32-bit TGA (plain or run-length coded) and PNG.
#include <string>

#include "writers/write_image.h"

// Reads one picture; false with a message in *error when it cannot.
bool ReadFrame(const std::string& path, writers::Image* image, std::string* error);
