/*
 * Checks what reports and logs leave behind: message boxes are caught by an observer, and log
 * files are written into a working folder and read back. A BoxCapture must exist before a box is
 * raised, since its constructor installs the observer. The file tests create their folder first so
 * that relative names land in it. The last test also switches the global gLogfile on and empties
 * it again at its end.
 */
#include "core/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/utils.h"
#include "fixtures/scratch_folder.h"
#include "platform/win32/messagebox.h"

namespace {

struct BoxCapture {
  std::string caption, text;
  int count = 0;
  BoxCapture() {
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver([this](const std::string& c, const std::string& t, win32::UINT) {
      caption = c;
      text = t;
      ++count;
    });
  }
  // The observer holds this object's address, so it is removed before the strings and the counter
  // go away.
  ~BoxCapture() { win32::SetMessageBoxObserver({}); }
};

TEST(Reports, BoxesAndDialogsFormatWithinTheirBound) {
  BoxCapture boxes;
  testing::internal::CaptureStderr();
  ErrorBox("Engine_Set_Device_Properties: %s %ld", "E3D_set_device_properties Error", 7);
  EXPECT_EQ(boxes.caption, "Error:");
  EXPECT_EQ(boxes.text, "Engine_Set_Device_Properties: E3D_set_device_properties Error 7");
  ErrorDialog("%s", std::string(2000, 'x').c_str());
  // The 2000 characters are cut to 511, and the box still counts towards the three expected at the
  // end.
  EXPECT_EQ(boxes.text.size(), 511u);
  InfoDialog("Text %ld", 435);
  EXPECT_EQ(boxes.text, "Text 435");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.count, 3);
}

TEST(Reports, InputDialogUpperCasesWithinTheMaximumLength) {
  char buffer[16] = "path\\replay";
  InputDialog("Enter Path for RecordPlayer", buffer, 15);
  EXPECT_STREQ(buffer, "PATH\\REPLAY");
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  InputDialog("label", unterminated, 2);  // never reads or writes past the length
  // Two letters change case and the other two bytes stay, so no terminator is written over them.
  EXPECT_EQ(std::string(unterminated, 4), "ABcd");
}

TEST(Reports, ProtocolFilesAppendAndLogLinesReplace) {
  fixtures::WorkingFolder tmp;
  AppendLog("Proto.txt", "texture %s", "a.vis");
  // The other letter case reaches the same file, and the 400 characters are cut to 255 before the
  // line end is added.
  AppendLog("proto.TXT", "%s", std::string(400, 'z').c_str());
  EXPECT_EQ(tmp.Read("Proto.txt"), "texture a.vis\n" + std::string(255, 'z') + "\n");
  AppendLog("nofolder\\x.txt", "nothing");  // skipped without a report

  EXPECT_EQ(WriteLogLine("step.txt", "first %ld", 1), 1);
  EXPECT_EQ(WriteLogLine("STEP.txt", "second"), 1);
  EXPECT_EQ(tmp.Read("step.txt"), "second\n");
  EXPECT_EQ(WriteLogLine("nofolder\\step.txt", "x"), 0);
}

TEST(Reports, LastStepLogHoldsOnlyTheLastStepAndNothingWhenOff) {
  fixtures::WorkingFolder tmp;
  gLogfile = {};
  LogMessage("WinMain: Start ");
  EXPECT_FALSE(std::filesystem::exists(tmp / "log.txt"));

  CopyName(gLogfile.name, "log.txt");
  gLogfile.on = 1;
  LogMessage("WinMain: Start ");
  LogMessage("InitOnce: %s 100%%");  // a single text is not a format
  EXPECT_EQ(tmp.Read("log.txt"), "InitOnce: %s 100%%\n");
  // With an argument the text is a format, and the shorter line leaves no tail of the longer one.
  LogMessage("InitOnce: step %ld", 4);
  EXPECT_EQ(tmp.Read("log.txt"), "InitOnce: step 4\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // no temporary file
  gLogfile = {};
}

}  // namespace
