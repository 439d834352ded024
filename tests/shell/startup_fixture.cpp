#include "startup_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/win32/messagebox.h"

namespace shell_test {

TempFolder::TempFolder() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("drovane-shell-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

std::string TempFolder::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

BoxRecorder::BoxRecorder() {
  win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
    boxes_.push_back(caption + "|" + text);
  });
}

BoxRecorder::~BoxRecorder() { win32::SetMessageBoxObserver({}); }

bool BoxRecorder::Saw(const std::string& text) const {
  for (const std::string& box : boxes_) {
    if (box.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace shell_test
