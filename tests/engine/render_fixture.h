#pragma once
// An engine on the recording device with a view and a camera, for the render
// units' tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/pipeline.h"
#include "engine/render_queue.h"
#include "engine/state_cache.h"
#include "platform/d3d8/recording.h"

class RenderDevice : public ::testing::Test {
 protected:
  void TearDown() override {
    if (gE3DDevice) E3D_end_scene();
    E3D_fog_off();  // the stored fog would reach the next test's device
    E3D_exit();
    d3d8::UseOpenGLBackend();
    gE3DTintOn = 0;
  }
  // hw: the hardware transform path; otherwise the FPU path.
  void Start(bool hw = true, d3d8::RecordingSetup s = d3d8::RecordingSetup()) {
    setup = s;
    d3d8::UseRecordingBackend(setup);
    ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
    E3D_device_properties p{};
    ASSERT_EQ(E3D_get_device_properties(&p), 0);
    E3D_device_settings set{};
    set.width = 640, set.height = 480, set.bits = 32;
    set.use_hw_tnl = hw ? 1 : 0;
    set.dynamic_lighting = 1;
    ASSERT_EQ(E3D_set_device_properties(&set), 0);
    E3D_set_view(0, 0, 640, 480, 1.0f, 10000.0f);
    const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    E3D_set_camera(eye, axes);
    ASSERT_EQ(E3D_start_scene(), 0);
    E3D_reset_statistics();
    setup.log->Clear();
  }
  int Count(const std::string& prefix) const { return setup.log->Count(prefix); }
  bool Has(const std::string& line) const { return setup.log->Contains(line); }
  d3d8::RecordingSetup setup;
};

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/scene_3di.h"
#include "fixtures/scratch_folder.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

// Scenes written by the 3DI writer and loaded through E3D_load_3di; unloaded at the end.
class LoadedScenes {
 public:
  ~LoadedScenes() {
    for (auto& h : handles_) E3D_unload_3di(h.get());
  }
  E3D_3di_handle* Load(const writers::Scene3di& scene) {
    std::string path = dir_ / ("s" + std::to_string(handles_.size()) + ".3di");
    EXPECT_TRUE(writers::write_file_atomic(path, writers::write_3di(scene)));
    handles_.push_back(std::make_unique<E3D_3di_handle>());
    EXPECT_EQ(E3D_load_3di(path.c_str(), handles_.back().get()), 0);
    return handles_.back().get();
  }

 private:
  fixtures::ScratchFolder dir_{"render_test"};
  std::vector<std::unique_ptr<E3D_3di_handle>> handles_;
};
