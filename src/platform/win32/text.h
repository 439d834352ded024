#pragma once
// Game text is Windows-1252 bytes; the host speaks UTF-8. These convert at
// the boundary (window title, message boxes, file names on disk).
#include <string>
#include <string_view>

namespace win32 {

std::string Cp1252ToUtf8(std::string_view text);

// Characters with no Windows-1252 form become '?'; *exact (when given) tells
// whether every character survived, so callers can refuse names that would
// not round-trip.
std::string Utf8ToCp1252(std::string_view text, bool* exact = nullptr);

}  // namespace win32
