/*
 * Shows message boxes in headless mode, where the text goes to stderr as UTF-8, an observer sees
 * each call and the first button is the answer.
 */
#include "platform/win32/messagebox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MessageBox, HeadlessWritesUtf8ToStderrAndAnswersTheFirstButton) {
  setenv("DROVANE_HEADLESS", "1", 1);
  std::string seenCaption, seenText;
  win32::SetMessageBoxObserver([&](const std::string& caption, const std::string& text, win32::UINT) {
    seenCaption = caption;
    seenText = text;
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(
      win32::MessageBox(nullptr, "Datei nicht gefunden: \xE4", "FEHLER", win32::MB_OK | win32::MB_ICONERROR),
      win32::IDOK);
  EXPECT_EQ(win32::MessageBox(nullptr, "Sure?", "Q", win32::MB_YESNO), win32::IDYES);
  const std::string err = testing::internal::GetCapturedStderr();
  // The observer holds references to this test's local strings, so it is removed before they go
  // out of scope.
  win32::SetMessageBoxObserver({});
  EXPECT_NE(err.find("FEHLER"), std::string::npos);
  EXPECT_NE(err.find("Datei nicht gefunden: \xC3\xA4"), std::string::npos);
  // The second call overwrote what the first had stored.
  EXPECT_EQ(seenCaption, "Q");
  EXPECT_EQ(seenText, "Sure?");
}

}  // namespace
