#pragma once
// The software occlusion buffer: a small depth buffer of q = W f / z values
// that occluder boxes are rasterised into and that the culler tests nodes
// against. Three kernel sets (FPU, SSE, 3DNow!) each keep their own buffer;
// the installed one answers through the forwarders below.

// 1 hidden, 0 in front (stop testing below), -1 undecided.
using I3D_occlusion_test_box_fn = int (*)(const float centre[3], const float half_extents[3], float radius,
                                          const float rotation[9]);

struct I3D_occlusion_kernels {
  // Writes at most width x height pixels (the destination's size).
  void (*copy_out)(void* bits, int pitch, int bits_per_pixel, int width, int height);
  I3D_occlusion_test_box_fn test_box;
  int (*test_sphere)(const float centre[3], float radius);
  void (*draw_occluder)(const float centre[3], const float half_extents[3], const float rotation[9]);
  void (*clear)();
  void (*free)();
  void (*resize)(int width, int height, float factor);
};

// What a set shows of its state, for the debug view and the tests.
struct I3D_occlusion_view {
  const float* cells;  // width x height, row by row; null without a buffer
  int width, height;
  float factor;
  int occluders_drawn;
};

constexpr int kI3DOcclusionMaxRows = 240;

extern const I3D_occlusion_kernels I3D_occlusion_fpu;
extern const I3D_occlusion_kernels I3D_occlusion_sse;
extern const I3D_occlusion_kernels I3D_occlusion_3dnow;
I3D_occlusion_view I3D_occlusion_fpu_view();
I3D_occlusion_view I3D_occlusion_sse_view();
I3D_occlusion_view I3D_occlusion_3dnow_view();

// The installed set (FPU until a selection).
extern I3D_occlusion_kernels gI3DOcclusion;

// 0 FPU, 1 SSE, 2 3DNow!; any other value installs nothing.
void I3D_select_occlusion_kernels(int set);
int I3D_selected_occlusion_kernels();
I3D_occlusion_view I3D_occlusion_state();

// The culler's calls, through the installed set.
void I3D_occlusion_draw_occluder(const float centre[3], const float half_extents[3], const float rotation[9]);
int I3D_occlusion_test_box(const float centre[3], const float half_extents[3], float radius,
                           const float rotation[9]);
int I3D_occlusion_test_sphere(const float centre[3], float radius);
void I3D_occlusion_clear();
void I3D_occlusion_resize(int width, int height, float factor);
void I3D_occlusion_free();
// Writes at most width x height pixels of the buffer into a destination of
// that size; depths other than 16 and 32 receive nothing.
void I3D_occlusion_copy_out(void* bits, int pitch, int bits_per_pixel, int width, int height);
