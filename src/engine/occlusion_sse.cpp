#include <xmmintrin.h>

#include "engine/occlusion_buffer.h"
#include "engine/occlusion_set.h"

namespace {

// The SSE set: truncating conversions, the 12-bit reciprocal estimate
// (refined by one Newton-Raphson step in clipping and edge set-up) and the
// reciprocal square root estimate.
struct Sse {
  static int ToInt(float v) { return _mm_cvttss_si32(_mm_set_ss(v)); }
  static float Div(float a, float b) {
    const __m128 vb = _mm_set_ss(b);
    const __m128 r = _mm_rcp_ss(vb);
    // r (2 - b r)
    const __m128 refined = _mm_sub_ss(_mm_add_ss(r, r), _mm_mul_ss(vb, _mm_mul_ss(r, r)));
    return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), refined));
  }
  static float Fast(float a, float b) {
    return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(a), _mm_rcp_ss(_mm_set_ss(b))));
  }
  static float InvSqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }
  static void Zero(float* cells, int n) {
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < n; i += 4) _mm_store_ps(cells + i, zero);
  }
};

using SseSet = I3D_occlusion_impl::Set<Sse>;

}  // namespace

const I3D_occlusion_kernels I3D_occlusion_sse = SseSet::kTable;
I3D_occlusion_view I3D_occlusion_sse_view() { return SseSet::View(); }
