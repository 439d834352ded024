#pragma once
// A scratch install folder as the current directory, and a record of the
// message boxes shown meanwhile, for the file, archive and config tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/library_archive.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"

namespace files_test {

using fixtures::WorkingFolder;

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
