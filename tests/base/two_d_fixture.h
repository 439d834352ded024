/*
 * Gives tests three ways to watch the 2D layer: the texts of message boxes, the calls that reach a
 * recording device, and the batches handed over before any device is involved. DialogCapture and
 * CaptureBatch hook themselves into global state for as long as they live, so only one of each
 * should exist at a time.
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
#include "base/user_textures.h"

struct DialogCapture {
  std::vector<std::string> texts;
  DialogCapture() {
    setenv("DROVANE_HEADLESS", "1", 1);
    win32::SetMessageBoxObserver(
        [this](const std::string&, const std::string& text, win32::UINT) { texts.push_back(text); });
  }
  // The observer holds this object's address, so it must be removed before the object goes away.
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
    // Cleared last, so the log starts without the calls made by the setup itself.
    setup.log->Clear();
  }
  void TearDown() override {
    ClearMaterials();
    ClearUserTextures();
    // If start-up failed half way, the engine is not shut down and the backend is not switched
    // back.
    if (started) {
      E3D_delete_all_user_textures();
      E3D_exit();
      d3d8::UseOpenGLBackend();
    }
  }
  d3d8::RecordingSetup setup;
  bool started = false;
};

#include "base/two_d_batch.h"
#include "base/two_d_stuff.h"

// Records what the 2D layer hands to the batch interface.
class CaptureBatch final : public c2DBatch {
 public:
  struct Draw {
    E3D_material* material;
    std::vector<c2DVertex> vertices;
    std::vector<std::uint16_t> indices;
  };
  std::vector<Draw> draws;
  int starts = 0;
  // The flags stay set until the test resets them, so every lock in between fails.
  bool failIndices = false, failVertices = false;

  CaptureBatch() { Set2DBatch(this); }
  ~CaptureBatch() override { Set2DBatch(nullptr); }
  void StartObjects() override { ++starts; }
  std::uint16_t* LockIndices(int count) override {
    if (failIndices || count > 4096) return nullptr;
    // The fill value makes an index that the caller forgot to write stand out.
    indices_.assign(size_t(count), 0xDEAD);
    return indices_.data();
  }
  c2DVertex* LockVertices(int count) override {
    if (failVertices) return nullptr;
    vertices_.assign(size_t(count), c2DVertex{});
    return vertices_.data();
  }
  void UnlockIndices() override {}
  void UnlockVertices() override {}
  void Draw(int vertexCount, int indexCount, E3D_material* material) override {
    // Copies just the used part, because the next lock overwrites both buffers.
    draws.push_back({material, std::vector<c2DVertex>(vertices_.begin(), vertices_.begin() + vertexCount),
                     std::vector<std::uint16_t>(indices_.begin(), indices_.begin() + indexCount)});
  }

 private:
  std::vector<c2DVertex> vertices_;
  std::vector<std::uint16_t> indices_;
};
