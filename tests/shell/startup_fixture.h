#pragma once
// Test helpers of the shell: a temporary install folder written file by file,
// and a recorder of the message boxes shown meanwhile.
#include <filesystem>
#include <string>
#include <vector>

namespace shell_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder (creating its folders) and returns its host path.
  std::string Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Every box shown while it lives, as "caption|text".
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  const std::vector<std::string>& boxes() const { return boxes_; }
  bool Saw(const std::string& text) const;

 private:
  std::vector<std::string> boxes_;
};

}  // namespace shell_test
