#pragma once
// Byte layout of a .ch hull file, little-endian: 48 bytes the engine does not
// read, twelve inverse-inertia floats, the vertex count, the vertices in
// millimetres (x, y, z floats), then the faces as runs of s32 vertex indices
// each ended by -1, and a second -1 that ends the list.
#include <cstddef>
#include <cstdint>

namespace tamotion {

inline constexpr std::size_t kHullInertiaOffset = 48;  // 12 floats
inline constexpr int kHullInertiaFloats = 12;
inline constexpr std::size_t kHullCountOffset = 96;
inline constexpr std::size_t kHullVertexOffset = 100;
inline constexpr std::size_t kHullVertexSize = 12;
inline constexpr std::int32_t kHullRunEnd = -1;
static_assert(kHullInertiaOffset + 4 * kHullInertiaFloats == kHullCountOffset);
static_assert(kHullCountOffset + 4 == kHullVertexOffset);

}  // namespace tamotion
