/*
 * Keeps one table of occlusion kernels installed and sends the engine's calls through it. A static
 * initialiser registers the device hooks: one picks the set that suits the processor and sizes its
 * buffer, the other frees the buffer at exit. gI3DOcclusion and gSelected describe the same choice
 * and must change together, since calls go by the table and the state view goes by the number.
 */
#include "engine/occlusion_buffer.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/e3d_device.h"
#include "engine/frame.h"
#include "engine/math_kernel_sets.h"
#include "engine/occlusion_set.h"

namespace {

// The x87 set: exact divisions and square roots, rounding to nearest even.
struct Fpu {
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. NaN fails the range test and
  // so gives INT_MIN as well.
  static int ToInt(float v) {
    // Out of range the conversion gives the integer indefinite value.
    if (!(std::fabs(v) < 2147483648.0f)) return INT_MIN;
    return int(std::nearbyint(v));
  }
  static float Div(float a, float b) { return a / b; }
  static float Fast(float a, float b) { return a / b; }
  static float InvSqrt(float v) { return 1.0f / std::sqrt(v); }
  static void Zero(float* cells, int n) { std::memset(cells, 0, std::size_t(n) * sizeof(float)); }
};

using FpuSet = I3D_occlusion_impl::Set<Fpu>;

int gSelected = I3D_KERNELS_FPU;

void CopyOutSeam(void* bits, int pitch, int depth, int width, int height) {
  gI3DOcclusion.copy_out(bits, pitch, depth, width, height);
}

win32::HRESULT ChooseKernels() {
  const I3D_cpu_flags flags{gE3D.cpu_mmx, gE3D.cpu_3dnow, gE3D.cpu_sse, gE3D.cpu_sse2, gE3D.cpu_cmov};
  I3D_select_occlusion_kernels(I3D_occlusion_set_for(flags));
  // A newly chosen set has no buffer until this call; with occlusion off it stays that way and its
  // tests answer 0.
  if (gE3D.occlusion) gI3DOcclusion.resize(120, 90, 0.8f);
  return 0;
}

win32::HRESULT ExitRelease() {
  gI3DOcclusion.free();
  return 0;
}

}  // namespace

const I3D_occlusion_kernels I3D_occlusion_fpu = FpuSet::kTable;
I3D_occlusion_view I3D_occlusion_fpu_view() { return FpuSet::View(); }

// A constant initialiser, so the table can be used before dynamic initialisers run.
I3D_occlusion_kernels gI3DOcclusion = FpuSet::kTable;

// Installers in the order of the choice: each acts only on its own number.
static void InstallSse(int set) {
  // On a refusal the previous table and gSelected stay as they were.
  if (set != I3D_KERNELS_SSE || I3D_get_cpu_caps(29) == 0) return;
  gI3DOcclusion = I3D_occlusion_sse;
  gSelected = set;
}
static void Install3dnow(int set) {
  if (set != I3D_KERNELS_3DNOW) return;
  gI3DOcclusion = I3D_occlusion_3dnow;
  gSelected = set;
}

void I3D_select_occlusion_kernels(int set) {
  // Each set has its own free function, so a changed pointer means a changed set. It must be read
  // before the installers overwrite the table, or the old block could no longer be given back.
  void (*const previous_free)() = gI3DOcclusion.free;
  InstallSse(set);
  Install3dnow(set);
  if (set == I3D_KERNELS_FPU) {
    gI3DOcclusion = I3D_occlusion_fpu;
    gSelected = set;
  }
  // The buffer does not carry over; the set left behind gives its block back.
  if (gI3DOcclusion.free != previous_free) previous_free();
}

int I3D_selected_occlusion_kernels() { return gSelected; }

I3D_occlusion_view I3D_occlusion_state() {
  switch (gSelected) {
    case I3D_KERNELS_SSE:
      return I3D_occlusion_sse_view();
    case I3D_KERNELS_3DNOW:
      return I3D_occlusion_3dnow_view();
    default:
      return I3D_occlusion_fpu_view();
  }
}

void I3D_occlusion_draw_occluder(const float centre[3], const float half_extents[3],
                                 const float rotation[9]) {
  gI3DOcclusion.draw_occluder(centre, half_extents, rotation);
}
int I3D_occlusion_test_box(const float centre[3], const float half_extents[3], float radius,
                           const float rotation[9]) {
  return gI3DOcclusion.test_box(centre, half_extents, radius, rotation);
}
int I3D_occlusion_test_sphere(const float centre[3], float radius) {
  return gI3DOcclusion.test_sphere(centre, radius);
}
void I3D_occlusion_clear() { gI3DOcclusion.clear(); }
void I3D_occlusion_resize(int width, int height, float factor) {
  gI3DOcclusion.resize(width, height, factor);
}
void I3D_occlusion_free() { gI3DOcclusion.free(); }
void I3D_occlusion_copy_out(void* bits, int pitch, int bits_per_pixel, int width, int height) {
  gI3DOcclusion.copy_out(bits, pitch, bits_per_pixel, width, height);
}

namespace {
// The buffer takes part in the device's life and the frame as soon as it is linked in.
[[maybe_unused]] const int gInstalled = [] {
  I3D_add_device_hook(I3D_device_step::kChooseKernels, ChooseKernels);
  I3D_add_device_hook(I3D_device_step::kExitRelease, ExitRelease);
  // The seams get forwarders, which look up the table at each call, so a later selection needs no
  // new registration.
  gI3DFrameSeams.occlusion_resize = I3D_occlusion_resize;
  gI3DFrameSeams.occlusion_clear = I3D_occlusion_clear;
  gI3DFrameSeams.occlusion_write = CopyOutSeam;
  return 0;
}();
}  // namespace
