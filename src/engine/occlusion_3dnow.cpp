#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/occlusion_buffer.h"
#include "engine/occlusion_set.h"

// Processors with 3DNow! are gone, so this set is portable code keeping the
// instructions' arithmetic: saturating truncation, a 14-bit reciprocal
// estimate (refined to full precision where the set refines it) and a 15-bit
// reciprocal square root estimate.

namespace {

float Truncated(float exact, int bits) {
  const std::uint32_t dropped = (1u << (23 - bits)) - 1;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(exact) & ~dropped);
}

struct Amd3dnow {
  static int ToInt(float v) {
    if (v != v) return INT_MIN;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return int(v);
  }
  static float Div(float a, float b) { return a / b; }
  static float Rcp(float b) {
    if (b == 0) return std::copysign(INFINITY, b);
    return Truncated(float(1.0 / double(b)), 14);
  }
  static float Fast(float a, float b) { return a * Rcp(b); }
  static float InvSqrt(float v) {
    if (!(v > 0)) return INFINITY;
    return Truncated(float(1.0 / std::sqrt(double(v))), 15);
  }
  // Two lanes per store.
  static void Zero(float* cells, int n) {
    for (int i = 0; i < n; i += 2) cells[i] = 0, cells[i + 1] = 0;
  }
};

using Set3dnow = I3D_occlusion_impl::Set<Amd3dnow>;

}  // namespace

const I3D_occlusion_kernels I3D_occlusion_3dnow = Set3dnow::kTable;
I3D_occlusion_view I3D_occlusion_3dnow_view() { return Set3dnow::View(); }
