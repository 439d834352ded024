#pragma once
// KI.ini of a level: the computer cars' constants and the machine types,
// every key written.
#include <string>

namespace mkdemo {

// The object type names of the demo's machines, by machine section.
inline const char* const kSpinningMachine = "windwheel";
inline const char* const kSwingingMachine = "swingpost";

std::string KIIniText();

}  // namespace mkdemo
