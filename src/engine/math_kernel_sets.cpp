#include "engine/math_kernel_sets.h"

namespace {
int gSelected = I3D_KERNELS_FPU;
}

const I3D_math_kernels& I3D_kernels_of(int set) {
  switch (set) {
    case I3D_KERNELS_SSE: return I3D_sse_kernels;
    case I3D_KERNELS_3DNOW: return I3D_3dnow_kernels;
    default: return I3D_fpu_kernels;
  }
}

int I3D_select_math_kernels(int set) {
  // The SSE family executes SSE instructions; the 3DNow! family is portable
  // here but is only installed where the processor reports it, as a real
  // 3DNow! set would have to be.
  const bool runs = (set == I3D_KERNELS_SSE && I3D_get_cpu_caps(29) != 0) ||
                    (set == I3D_KERNELS_3DNOW && I3D_get_cpu_caps(26) != 0);
  gSelected = runs ? set : I3D_KERNELS_FPU;
  I3D_kernels = &I3D_kernels_of(gSelected);
  return gSelected;
}

int I3D_selected_math_kernels() { return gSelected; }

int I3D_math_set_for(const I3D_cpu_flags& flags) {
  if (flags.sse) return flags.sse2 ? I3D_KERNELS_FPU : I3D_KERNELS_SSE;
  return flags.amd3dnow ? I3D_KERNELS_3DNOW : I3D_KERNELS_FPU;
}

int I3D_occlusion_set_for(const I3D_cpu_flags& flags) {
  if (flags.sse) return I3D_KERNELS_SSE;
  return flags.amd3dnow ? I3D_KERNELS_3DNOW : I3D_KERNELS_FPU;
}

int I3D_choose_math_kernels(const I3D_cpu_flags& flags) { return I3D_select_math_kernels(I3D_math_set_for(flags)); }
