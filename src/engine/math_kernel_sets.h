#pragma once
// The three families of the math kernel table and the choice between them.
// All three give every slot the same meaning; they differ only in rounding,
// precision and the zero-vector guard.

#include "core/math_kernels.h"
#include "engine/cpu_features.h"

enum I3D_kernel_set : int {
  I3D_KERNELS_FPU = 0,
  I3D_KERNELS_SSE = 1,
  I3D_KERNELS_3DNOW = 2,
};

// SSE intrinsics; square roots and reciprocals from the approximate
// instructions (LU reciprocals refined by one Newton-Raphson step).
extern const I3D_math_kernels I3D_sse_kernels;
// Portable two-lane code with the arithmetic of the 3DNow! instructions:
// single precision, unrefined reciprocal square root of 15 bits; LU and
// length from the FPU family.
extern const I3D_math_kernels I3D_3dnow_kernels;

const I3D_math_kernels& I3D_kernels_of(int set);

// Installs a family into I3D_kernels. A family the processor cannot run, or
// an unknown value, installs the FPU family. Returns the family installed.
int I3D_select_math_kernels(int set);
// The family installed last (FPU before any selection).
int I3D_selected_math_kernels();

// Which families the processor flags choose: SSE2 gets the FPU math set but
// the SSE occlusion set; SSE alone both SSE; 3DNow! without SSE both 3DNow!.
int I3D_math_set_for(const I3D_cpu_flags& flags);
int I3D_occlusion_set_for(const I3D_cpu_flags& flags);

// The math step of the device-objects set-up: installs the set the flags
// choose and returns it.
int I3D_choose_math_kernels(const I3D_cpu_flags& flags);
