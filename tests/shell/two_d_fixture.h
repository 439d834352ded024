/*
 * RecordingEngine brings the engine up on a back end that logs device calls into setup.log, and
 * DialogCapture gathers dialog texts while it lives. A test calls StartEngine itself, since there
 * is no SetUp; TearDown shuts the engine down only if that call got as far as setting started.
 */
#pragma once
// Shared by the 2D layer's tests: the engine on the recording device at a
// chosen screen size, and the error dialogs collected instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/messagebox.h"
#include "shell/user_textures.h"

struct DialogCapture {
  std::vector<std::string> texts;
  DialogCapture() {
    // The variable stays set after the destructor, which removes just the observer.
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { texts.push_back(text); });
  }
  ~DialogCapture() { win32::SetMessageBoxObserver({}); }
};

class RecordingEngine : public ::testing::Test {
 protected:
  void StartEngine(int width = 640, int height = 480) {
    d3d8::UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), d3d8::S_OK);
    E3D_device_settings s{};
    s.width = width, s.height = height, s.bits = 32;
    ASSERT_EQ(E3D_set_device_properties(&s), d3d8::S_OK);
    E3D_set_view(0, 0, width, height, 0.7f, 1e5f);
    started = true;
    // Dropping the calls made during start-up leaves the test with its own.
    setup.log->Clear();
  }
  void TearDown() override {
    ClearMaterials();
    ClearUserTextures();
    if (started) {
      E3D_delete_all_user_textures();
      E3D_exit();
      d3d8::UseOpenGLBackend();
    }
  }
  d3d8::RecordingSetup setup;
  bool started = false;
};
