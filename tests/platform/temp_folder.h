/*
 * Creates a uniquely named folder, enters it, and on destruction returns to the previous directory
 * and deletes the folder with its contents. The current directory belongs to the whole process, so
 * overlapping instances must end in reverse order of creation.
 */
#pragma once
// A fresh folder per test, made the current directory for the test's length.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drovane-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    // Leaving comes first, so the process is not standing in the folder being deleted. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Creates a file (and its folders) relative to the folder, with host spelling.
  void Write(const std::string& rel, const std::string& content = "") const {
    const std::filesystem::path p = path_ + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void MakeFolder(const std::string& rel) const { std::filesystem::create_directories(path_ + "/" + rel); }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& rel) const {
    std::ifstream in(path_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};
