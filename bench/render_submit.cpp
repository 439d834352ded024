// Frame submission cost on the recording device: the cull of 2000 placed
// objects, their queueing and the pipeline's material set-up and binding for
// what is visible. The device records nothing, so the time is the engine's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "engine/scene_3di.h"
#include "fixtures/scratch_folder.h"
#include "platform/d3d8/recording.h"
#include "writers/write_3di.h"
#include "writers/write_dds.h"

namespace {

// The grid in Engine takes 50 boxes to a row and centres 40 rows by subtracting 20, so another
// count here shifts the grid off the eye unless that offset changes too.
constexpr int kObjects = 2000;
constexpr int kMaterials = 16;

// A box of 24 vertices and 12 triangles around its node centre.
int AddBox(writers::Scene3di& s, float cx, float cy, float cz, float half, int material) {
  std::vector<writers::Scene3diVertex> v;
  std::vector<std::uint16_t> idx;
  for (int axis = 0; axis < 3; ++axis)
    for (int sign = -1; sign <= 1; sign += 2) {
      // Taken before the face's four corners are pushed, so its indices start at its own vertices.
      // Faces share no corners: 6 x 4 gives the 24 vertices.
      const int base = int(v.size());
      for (int k = 0; k < 4; ++k) {
        float p[3];
        p[axis] = float(sign) * half;
        p[(axis + 1) % 3] = (k & 1 ? 1.0f : -1.0f) * half;
        p[(axis + 2) % 3] = (k & 2 ? 1.0f : -1.0f) * half;
        writers::Scene3diVertex x;
        x.x = p[0], x.y = p[1], x.z = p[2];
        x.u = k & 1 ? 1.0f : 0.0f, x.v = k & 2 ? 1.0f : 0.0f;
        v.push_back(x);
      }
      for (int t : {0, 1, 3, 0, 3, 2}) idx.push_back(std::uint16_t(base + t));
    }
  int leaf = writers::add_mesh_leaf(s, v, idx, material);
  // The vertices lie around the origin and the node's centre alone places the box.
  s.nodes[leaf].centre[0] = cx, s.nodes[leaf].centre[1] = cy, s.nodes[leaf].centre[2] = cz;
  return leaf;
}

// The order matters: the recording backend is chosen before E3D_init, and the scene is written to
// disk before it is loaded. The folder is a member with an initialiser, so it exists when the
// constructor body runs and goes after the destructor body.
struct Engine {
  Engine() {
    d3d8::RecordingSetup setup;
    setup.log = nullptr;
    d3d8::UseRecordingBackend(setup);
    E3D_init(nullptr, nullptr);
    E3D_device_properties p{};
    E3D_get_device_properties(&p);
    E3D_device_settings set{};
    set.width = 640, set.height = 480, set.bits = 32, set.use_hw_tnl = 1;
    E3D_set_device_properties(&set);
    E3D_set_view(0, 0, 640, 480, 0.7f, 20000.0f);

    // Boxes on a 50 x 40 grid around the eye, so that the frustum keeps some and rejects the rest.
    writers::Scene3di s;
    for (int m = 0; m < kMaterials; ++m) {
      writers::Scene3diMaterial mat;
      mat.name = "M" + std::to_string(m);
      // Materials 3, 7, 11 and 15 get two more flag bits than the other twelve.
      mat.flags = 0x20 | (m % 4 == 3 ? 0x1 | 0x4 : 0);
      // The index points into s.textures, so the texture has to be pushed in the same pass.
      mat.stage_textures[0] = m;
      s.textures.push_back("T" + std::to_string(m));
      s.materials.push_back(mat);
    }
    for (int i = 0; i < kObjects; ++i) {
      // Box 0 lands at x = -10000, z = -8000 and box 1999 at x = 9600, z = 7600. Neighbours in the
      // list differ in material, since that cycles through i % 16.
      float x = float(i % 50 - 25) * 400, z = float(i / 50 - 20) * 400;
      s.objects.push_back({"B" + std::to_string(i), AddBox(s, x, 0, z, 100, i % kMaterials)});
    }
    std::string path = dir / "boxes.3di";
    writers::write_file_atomic(path, writers::write_3di(s));
    E3D_load_3di(path.c_str(), &handle);
    // The first frame makes the static buffers.
    E3D_start_scene();
    E3D_end_scene();
  }
  ~Engine() {
    // The scene is released while the engine is still up; E3D_exit comes last.
    E3D_unload_3di(&handle);
    E3D_exit();
  }
  fixtures::ScratchFolder dir{"render_submit"};
  E3D_3di_handle handle;
};

void SubmitFrame(benchmark::State& state) {
  Engine engine;
  // Box 1025 stands at the origin and reaches up to y = 100, so an eye at 150 is outside it.
  const float eye[3] = {0, 150, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int queued = 0, objects = 0, triangles = 0, changes = 0;
  for (auto _ : state) {
    E3D_set_camera(eye, axes);
    // Without the reset the counters would not be those of a single frame.
    E3D_reset_statistics();
    E3D_start_scene();
    E3D_start_objects();
    for (int i = 0; i < engine.handle.object_count; ++i)
      E3D_draw_object(engine.handle.objects[i].root, gE3DRenderFlags);
    // Read between submitting and drawing, so it counts what the loop above has queued.
    queued = gI3DQueue.count;
    E3D_draw_objects();
    E3D_end_scene();
    E3D_get_statistics(&objects, &triangles, nullptr, nullptr, nullptr, nullptr, nullptr, &changes);
  }
  // The counters show the last frame. Eye and scene do not move, so it stands for the others.
  state.counters["submitted"] = double(engine.handle.object_count);
  state.counters["queued"] = double(queued);
  state.counters["drawn"] = double(objects);
  state.counters["triangles"] = double(triangles);
  state.counters["material_changes"] = double(changes);
}
BENCHMARK(SubmitFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
