#pragma once
// A scratch folder that is the current directory while a physics test runs:
// the engine reads "Physics.ini" by its plain name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fixtures/scratch_folder.h"
#include "physics/body.h"
#include "physics/physics_io.h"
#include "physics/tamotion.h"
#include "writers/write_hull.h"

class PhysicsScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<fixtures::WorkingFolder>("physics_test");
    tamotion::ClearShownBoxes();
  }
  void TearDown() override { dir_.reset(); }
  void WriteFile(const std::string& name, const std::string& text) { dir_->Write(name, text); }
  void WriteHull(const std::string& name, const writers::HullData& h) {
    ASSERT_TRUE(writers::write_hull_file(*dir_ / (name + ".ch"), h));
  }
  std::string Folder() const { return dir_->Folder(); }
  // A world of 16 x 16 cells of 200 m with the hulls of this folder.
  void InitWorld() { TAMotion_Init(".", Folder().c_str(), 200000, 1000000, 1000000); }
  static cMatrix At(float x, float y, float z) {
    cMatrix m = tamotion::Identity();
    m.t = tamotion::V(x, y, z);
    return m;
  }
  static std::size_t BoxCount(const std::string& caption) {
    std::size_t n = 0;
    for (const auto& b : tamotion::ShownBoxes()) n += b.caption == caption;
    return n;
  }

  std::unique_ptr<fixtures::WorkingFolder> dir_;
};
