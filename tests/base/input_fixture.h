/*
 * Starts the input layer on a script instead of real devices and resets the mapper, the message
 * box observer and the full-screen flag after each test. Message boxes are collected as
 * caption|text in boxes.
 */
#pragma once
// Runs the input layer on a scripted source; one PollInput per frame of the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput8/source.h"
#include "platform/win32/messagebox.h"
#include "base/input.h"
#include "base/mapper.h"

class InputTest : public ::testing::Test {
 protected:
  void Start(const char* script, int fullScreen = 0) {
    std::string err;
    auto src = dinput8::MakeScriptedSource(script, &err);
    ASSERT_TRUE(src) << err;
    dinput8::SetInputSource(src);
    gInputFullScreen = fullScreen;
    ASSERT_EQ(InitDirectInput(nullptr, nullptr, 640, 480), 1);
    // The source is needed only while InitDirectInput runs.
    dinput8::SetInputSource(nullptr);
    AcquireInput(1);
  }
  void SetUp() override {
    gMapper = cMapper();
    win32::SetMessageBoxObserver(
        [this](const std::string& caption, const std::string& text, win32::UINT) { boxes.push_back(caption + "|" + text); });
  }
  void TearDown() override {
    ReleaseDirectInput();
    // The observer captures this, so it must go before the fixture does.
    win32::SetMessageBoxObserver({});
    gMapper = cMapper();
    gInputFullScreen = 0;
  }
  std::vector<std::string> boxes;
};
