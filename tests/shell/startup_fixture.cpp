#include "startup_fixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "platform/win32/messagebox.h"

namespace shell_test {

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
