// The contact scenes pinned by a hash of every body's state after every step,
// on the FPU kernel family: a change to what the step computes shows here at
// once. A new value is taken only in a commit that says why the results moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/math_kernels.h"
#include "physcene/scenes.h"
#include "physics/tamotion.h"

namespace {

// FNV-1a over the bytes of the floats, in the order given.
struct StateHash {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void Add(const float* f, int n) {
    for (int i = 0; i < n; ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &f[i], sizeof bits);
      for (int b = 0; b < 4; ++b) value = (value ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    }
  }
};

std::uint64_t RunPinned(const scenes::Setup& setup) {
  const I3D_math_kernels* previous = I3D_kernels;
  I3D_kernels = &I3D_fpu_kernels;
  StateHash hash;
  {
    scenes::OurScene scene(setup);
    EXPECT_TRUE(scene.ok());
    for (int n = 0; n < setup.steps; ++n) {
      scene.Step();
      for (TAMotion_body h : scene.bodies()) {
        cMatrix m;
        cVector v, w;
        TAMotion_GetMatrix(h, m);
        TAMotion_GetVelocity(h, v);
        TAMotion_GetAngularVelocity(h, w);
        hash.Add(m.m, 9);
        hash.Add(&m.t.x, 1), hash.Add(&m.t.y, 1), hash.Add(&m.t.z, 1);
        hash.Add(&v.x, 1), hash.Add(&v.y, 1), hash.Add(&v.z, 1);
        hash.Add(&w.x, 1), hash.Add(&w.y, 1), hash.Add(&w.z, 1);
      }
    }
  }
  I3D_kernels = previous;
  return hash.value;
}

TEST(PinnedScenes, EachSceneKindGivesItsRecordedStates) {
  struct Case {
    const char* name;
    scenes::Setup setup;
    std::uint64_t pinned;
  } cases[] = {
      {"drop", {scenes::Kind::kDrop, 9, 3, 20, 150}, 0x5cbf39f2439dc8c6ull},
      {"stack", {scenes::Kind::kStack, 16, 3, 20, 300}, 0xde83ec17fe6c12ffull},
      {"slide", {scenes::Kind::kSlide, 16, 3, 20, 150}, 0x3f547e33bc298494ull},
  };
  for (const Case& c : cases) {
    const std::uint64_t got = RunPinned(c.setup);
    EXPECT_EQ(got, c.pinned) << c.name << " now hashes to 0x" << std::hex << got
                             << ": if the step was meant to change, record it with a commit that says why";
  }
}

}  // namespace
