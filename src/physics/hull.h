#pragma once
// Hull records and the .ch hull file reader. A hull is loaded once per world
// and shared by every body created with its name.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/hull_layout.h"
#include "physics/tamath.h"

inline constexpr int kHullNameMax = 23;

struct TAMotion_HullRecord {
  char name[kHullNameMax + 1] = {};
  int32_t cls = 0;
  // 3x3 inverse inertia in body axes, row by row, then three further floats
  // kept as the file gives them.
  float inverse_inertia[tamotion::kHullInertiaFloats] = {};
  float radius = 0;
  float coeffR = 0;
  float M = 0;
  float T = 0;
  uint32_t flags = 0;
  float cf = 0;
  float cd_lin = 0;
  float cd_ang = 0;
  float unlock = 0;
  float fragment_activation = 0;
  float fragment_lifetime = 0;
  float vmax = 0;
};

struct TAMotion_HullTopology;
struct TAMotion_BodyRecord;

namespace tamotion {

// Raw content of a .ch file, vertices still in millimetres.
struct HullFileData {
  float inverse_inertia[kHullInertiaFloats] = {};
  std::vector<float> vertices;             // x, y, z per vertex
  std::vector<std::vector<int32_t>> faces;  // vertex indices per face
};

// Coordinates beyond this (10 km) are no hull of a game object.
inline constexpr float kHullCoordinateMaxMm = 1e7f;

// Parses a .ch image. Refuses (false, with a reason) a file too short for its
// header or its vertex count, no vertex, an inverse inertia that is not
// finite, a vertex that is not finite or beyond kHullCoordinateMaxMm, a face
// index outside the vertices, and faces of fewer than three vertices, that
// repeat a vertex, or that FaceFault refuses.
bool ParseHullFile(const unsigned char* data, std::size_t size, HullFileData& out, const char** why);
// Why a face with these boundary points cannot be built (an edge of zero
// length, or first three points without a normal), or null.
const char* FaceFault(const cVector* points, std::size_t count);

// The loaded hull of that name (case-insensitive), or null.
TAMotion_HullTopology* FindLoadedHull(const char* name);
// Binds a body to the loaded hull of that name, loading it first when needed.
void FindHull(TAMotion_BodyRecord* body, const char* name);
// Loads a hull (no body: the preload of a group object's fragment hulls).
TAMotion_HullTopology* LoadHull(const char* name, TAMotion_BodyRecord* body);
// Reads the file into the topology; 1 on success, else 0 with the reason.
int ReadHullFile(const char* name, TAMotion_HullTopology* topology, const char* path, const char** why = nullptr);
void BindBodyToHull(TAMotion_BodyRecord* body, TAMotion_HullTopology* topology);

}  // namespace tamotion
