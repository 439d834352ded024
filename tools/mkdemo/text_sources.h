#pragma once
// The text files of data/: ini files, object types, texts. The tree under
// data/ mirrors the install folder; mkdemo writes each file with CR LF line
// ends (the physics reader loses a last line ended by a lone LF).
#include <string>

#include "mkdemo/demo_output.h"

namespace mkdemo {

// Where a file of the install folder goes: the level data under Data\ into
// the archives; loose are the paths (the level loader finds them by directory
// search), the 3DI scenes (the engine opens them through the pak streams,
// which serve only textures from the libraries) and everything outside Data\.
void Place(DemoOutput& out, const std::string& gamePath, Bytes bytes);

// Adds every file below dataFolder except its README.md. False with error set.
bool AddTextSources(DemoOutput& out, const std::string& dataFolder, std::string* error);

}  // namespace mkdemo
