#pragma once
// The install folder as mkdemo builds it: every file is collected first under
// its game path (backslashes, as Zul.ini and Lib.ini name it) and written in
// one ordered pass, so two runs give the same bytes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mkdemo {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text);

class DemoOutput {
 public:
  // A file on disk in the install folder.
  void AddLoose(const std::string& gamePath, Bytes bytes);
  void AddLoose(const std::string& gamePath, const std::string& text) { AddLoose(gamePath, ToBytes(text)); }
  // A file on disk that the player or the game changes afterwards (config.ini):
  // written when missing, and refreshed only while it still holds what mkdemo
  // wrote last time (kSeedRecord keeps that); a changed one is the player's and stays.
  void AddSeed(const std::string& gamePath, Bytes bytes);
  // An entry of the library archive at libraryPath; gamePath lies below the
  // archive's folder and becomes the entry's name relative to it.
  void AddPacked(const std::string& libraryPath, const std::string& gamePath, Bytes bytes);
  void AddPacked(const std::string& libraryPath, const std::string& gamePath, const std::string& text) {
    AddPacked(libraryPath, gamePath, ToBytes(text));
  }

  // Library paths in the order Lib.ini lists them.
  std::vector<std::string> Libraries() const;

  // Writes everything below hostFolder (created when missing); every file
  // there that mkdemo does not make (savegames, high scores, screenshots,
  // logs) is left alone. False with error set. Seeds kept as the player
  // changed them are named in kept.
  bool Write(const std::string& hostFolder, std::string* error,
             std::vector<std::string>* kept = nullptr) const;

  const std::map<std::string, Bytes>& loose() const { return loose_; }
  const std::map<std::string, std::map<std::string, Bytes>>& packed() const { return packed_; }

 private:
  std::map<std::string, Bytes> loose_;
  std::map<std::string, Bytes> seeds_;
  std::map<std::string, std::map<std::string, Bytes>> packed_;  // library -> entry name -> bytes
};

// Beside the seeds: "<fnv-1a 64 of the bytes written, hex> <game path>" per line.
constexpr const char* kSeedRecord = "mkdemo-seeds.txt";

// "a\\b\\c.ini" -> "a/b/c.ini"
std::string HostPath(const std::string& gamePath);
// Folder part of a game path with its trailing backslash ("" for none).
std::string GameFolder(const std::string& gamePath);

}  // namespace mkdemo
