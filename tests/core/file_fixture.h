#pragma once
// A scratch install folder as the current directory, and a record of the
// message boxes shown meanwhile, for the file, archive and config tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/library_archive.h"
#include "platform/win32/messagebox.h"

namespace files_test {

class ScratchFolder {
 public:
  ScratchFolder() {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "drovane_files_XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::current_path(root_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Host path relative to the folder (slashes).
  std::filesystem::path Host(const std::string& relative) const { return root_ / relative; }
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = Host(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream f(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Host(relative)); }
  void EnterSubfolder(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
    std::filesystem::current_path(Host(relative));
  }

 private:
  std::filesystem::path old_, root_;
};

struct Box {
  std::string caption, text;
};

class BoxRecorder {
 public:
  BoxRecorder() {
    win32::SetMessageBoxObserver([this](const std::string& c, const std::string& t, win32::UINT) {
      boxes.push_back({c, t});
    });
  }
  ~BoxRecorder() { win32::SetMessageBoxObserver({}); }
  // True when some box's caption or text contains the part.
  bool Saw(const std::string& part) const {
    for (const Box& b : boxes)
      if (b.caption.find(part) != std::string::npos || b.text.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<Box> boxes;
};

// Libraries are process-wide; each test starts and ends without any.
struct NoLibraries {
  NoLibraries() {
    CloseLibraries();
    gUseLibraries = 1;
  }
  ~NoLibraries() {
    CloseLibraries();
    gUseLibraries = 1;
  }
};

}  // namespace files_test
