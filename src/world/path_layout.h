#pragma once
// Byte layout of .pth path files, shared by cPath's reader and writer and by
// the fixture writer. Little-endian; every field is 4 bytes. The game writes
// version 1003 only; it reads 1001 to 1003.
#include <cstddef>
#include <cstdint>

constexpr std::int32_t kPathVersion1001 = 1001;
constexpr std::int32_t kPathVersion1002 = 1002;
constexpr std::int32_t kPathVersion1003 = 1003;

constexpr std::size_t kPathFileVersion = 0;
constexpr std::size_t kPathFileTag = 4;  // "*PATH*", NUL-padded, ignored when read
constexpr std::size_t kPathTagSize = 32;
constexpr std::size_t kPathFileFlags = 36;
constexpr std::size_t kPathFileSpeed = 40;

// Version 1003: the speed class (stored as a float) follows the speed.
constexpr std::size_t kPath1003SpeedClass = 44;
constexpr std::size_t kPath1003RotationSmoothing = 48;
constexpr std::size_t kPath1003FourthParameter = 52;
constexpr std::size_t kPath1003Count = 56;
constexpr std::size_t kPath1003Points = 60;

// Versions 1001 and 1002 have no speed class.
constexpr std::size_t kPath1002RotationSmoothing = 44;
constexpr std::size_t kPath1002FourthParameter = 48;
constexpr std::size_t kPath1002Count = 52;
constexpr std::size_t kPath1002Points = 56;

// Control point of versions 1002 and 1003.
constexpr std::size_t kPathPointSize = 44;
constexpr std::size_t kPathPointFlags = 0;
constexpr std::size_t kPathPointOrientation = 4;  // quaternion x, y, z, w
constexpr std::size_t kPathPointPosition = 20;    // x, y, z in mm
constexpr std::size_t kPathPointSpeed = 32;
constexpr std::size_t kPathPointParameterA = 36;
constexpr std::size_t kPathPointParameterB = 40;

// Control point of version 1001: a matrix instead of flags and quaternion.
constexpr std::size_t kPath1001PointSize = 60;
constexpr std::size_t kPath1001PointRotation = 0;   // 9 floats row by row
constexpr std::size_t kPath1001PointPosition = 36;  // the matrix's translation
constexpr std::size_t kPath1001PointSpeed = 48;
constexpr std::size_t kPath1001PointParameterA = 52;
constexpr std::size_t kPath1001PointParameterB = 56;

// cPath::SavePath writes through a buffer of this size: the head and at most
// kPathMaxSavedPoints control points.
constexpr std::size_t kPathSaveBufferSize = 131072;
constexpr std::size_t kPathMaxSavedPoints = (kPathSaveBufferSize - kPath1003Points) / kPathPointSize;
static_assert(kPathMaxSavedPoints == 2977);
