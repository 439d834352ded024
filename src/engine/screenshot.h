#pragma once
// Screenshots: the back buffer as an uncompressed 24-bit TGA under the first
// free name of a pattern with a running number.
#include <cstdint>
#include <string>

#include "platform/d3d8/d3d8_types.h"

// The running number; never reset within a run.
extern int gE3DPictureCounter;

// The name for `number`: the pattern's last integer conversion (%d, %04d,
// %ld, %i, %u) takes the number, "%%" is a percent sign and every other '%'
// stands for itself, so a '%' in a directory name is never read as a format.
// False when the result would not fit 255 characters or there is no conversion.
bool I3D_format_picture_name(const char* pattern, int number, std::string* out);

// The same picture written under exactly this name (tools).
d3d8::HRESULT I3D_save_screenshot_as(const char* path);

// One pixel row of the back-buffer format to blue, green, red bytes; false
// for a format without a conversion.
bool I3D_convert_row_bgr(d3d8::D3DFORMAT format, const std::uint8_t* row, int width, std::uint8_t* out);
