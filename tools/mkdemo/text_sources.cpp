/*
 * Collects the plain text files of a folder tree and hands them to the demo output under their
 * game paths. AddTextSources walks the tree, turns each path into the game's backslash form, gives
 * the text CR LF ends through WithCrLf and passes it to Place. Place picks seed, archive or loose
 * file from the path alone, so other producers of game files can call it with binary data too.
 */
#include "mkdemo/text_sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace mkdemo {
namespace {

// compare clamps the length to what s holds, so a string shorter than the prefix compares unequal
// and needs no size check of its own.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Existing CRs are dropped first, so a file that already has CR LF ends is not given doubled ones:
// "a\r\nb" becomes "a\r\nb\r\n". An empty text stays empty.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  if (!out.empty() && !EndsWith(out, "\r\n")) out += "\r\n";
  return out;
}

}  // namespace

void Place(DemoOutput& out, const std::string& gamePath, Bytes bytes) {
  // The game writes the player's settings back into config.ini: a seed, never overwritten once changed.
  if (gamePath == "config.ini") {
    out.AddSeed(gamePath, std::move(bytes));
    return;
  }
  // The level loader asks the libraries whether an occluder scene exists, and
  // the engine then reads it from disk: it goes to both.
  if (EndsWith(gamePath, "_ocl.3di")) out.AddPacked("Data\\Levels.lib", gamePath, bytes);
  // An occluder scene passes here as well, since it also ends in .3di. That is why the archive
  // call above takes a copy of the bytes and the move happens here.
  if (EndsWith(gamePath, ".pth") || EndsWith(gamePath, ".3di") || !StartsWith(gamePath, "Data\\"))
    out.AddLoose(gamePath, std::move(bytes));
  else if (StartsWith(gamePath, "Data\\Textures\\"))
    out.AddPacked("Data\\Textures.lib", gamePath, std::move(bytes));
  else
    out.AddPacked("Data\\Levels.lib", gamePath, std::move(bytes));
}

bool AddTextSources(DemoOutput& out, const std::string& dataFolder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(dataFolder, ec)) {
    *error = "no data folder " + dataFolder;
    return false;
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dataFolder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // The loop also ends when the iterator fails, so a half-finished listing can be told from a
  // complete one only by checking ec afterwards.
  if (ec) {
    *error = dataFolder + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified; sorting makes the order of the Place calls repeatable.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string rel = fs::relative(file, dataFolder).generic_string();
    if (rel == "README.md") continue;
    // Must come before Place, whose prefix tests are written with backslashes.
    std::replace(rel.begin(), rel.end(), '/', '\\');
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // An unopened file leaves in failed. An empty one sets the fail bit on text instead, so it is
    // accepted.
    if (!in) {
      *error = "cannot read " + file.string();
      return false;
    }
    Place(out, rel, ToBytes(WithCrLf(text.str())));
  }
  return true;
}

}  // namespace mkdemo
