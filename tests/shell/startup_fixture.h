#pragma once
// Test helpers of the shell: a temporary install folder (the shared scratch
// folder), and a recorder of the message boxes shown meanwhile.
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"

namespace shell_test {

using TempFolder = fixtures::ScratchFolder;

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
