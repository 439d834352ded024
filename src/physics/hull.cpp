/*
 * Turns .ch files into hull topologies owned by the world and copies their properties into bodies.
 * FindHull asks FindLoadedHull first and falls back to LoadHull, which searches the folders,
 * registers a topology and has ReadHullFile fill it. ReadHullFile validates the whole file before
 * it touches the topology, and sets loaded last. BindBodyToHull acts only on topologies with that
 * mark.
 */
#include "physics/hull.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/crt.h"
#include "physics/body.h"
#include "physics/physics_io.h"

namespace tamotion {
namespace {

uint32_t U32(const unsigned char* p) {
  // Assembling single bytes works at any alignment and host byte order: 01 02 00 00 gives 1 + 2 *
  // 256 = 513. The cast before the shift keeps a high top byte out of the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const unsigned char* p) { return static_cast<int32_t>(U32(p)); }
float F32(const unsigned char* p) {
  uint32_t u = U32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

const char* FaceFault(const cVector* p, std::size_t n) {
  // Directions and normals are normalised: their squares must not vanish.
  for (std::size_t i = 0; i < n; ++i) {
    // The modulo closes the ring: four points also check the edge from 3 back to 0.
    const cVector d = Sub(p[(i + 1) % n], p[i]);
    // The negated comparison refuses NaN as well as zero.
    if (!(Dot(d, d) > 0)) return "face edge of zero length";
  }
  // The face's normal comes from its first three vertices, as the topology makes it.
  const cVector c = Cross(Sub(p[1], p[0]), Sub(p[2], p[1]));
  // Reads p[2], so callers must pass at least three points; ParseHullFile checks the run length
  // before calling.
  if (!(Dot(c, c) > 0)) return "face whose first three vertices are collinear";
  return nullptr;
}

bool ParseHullFile(const unsigned char* data, std::size_t size, HullFileData& out, const char** why) {
  const char* dummy;
  if (!why) why = &dummy;
  // Clears results of an earlier parse. After a refusal the output may be partly filled and must
  // not be used.
  out = HullFileData{};
  if (size < kHullVertexOffset) {
    *why = "file shorter than its header";
    return false;
  }
  for (int i = 0; i < kHullInertiaFloats; ++i) {
    out.inverse_inertia[i] = F32(data + kHullInertiaOffset + 4 * static_cast<std::size_t>(i));
    if (!std::isfinite(out.inverse_inertia[i])) {
      *why = "inverse inertia not finite";
      return false;
    }
  }
  int32_t n = I32(data + kHullCountOffset);
  if (n < 1) {
    *why = "no vertex";
    return false;
  }
  // Dividing the remaining bytes avoids overflow from a huge count, and the header check above
  // keeps the subtraction from wrapping. A file of 136 bytes has room for (136 - 100) / 12 = 3
  // vertices.
  if (static_cast<std::size_t>(n) > (size - kHullVertexOffset) / kHullVertexSize) {
    *why = "file shorter than its vertex count";
    return false;
  }
  out.vertices.resize(static_cast<std::size_t>(n) * 3);
  for (std::size_t i = 0; i < out.vertices.size(); ++i) {
    const float c = F32(data + kHullVertexOffset + 4 * i);
    if (!(std::fabs(c) <= kHullCoordinateMaxMm)) {  // NaN fails too
      *why = std::isfinite(c) ? "vertex beyond the coordinate range" : "vertex not finite";
      return false;
    }
    out.vertices[i] = c;
  }

  std::vector<int32_t> face;
  std::vector<cVector> ring;
  const std::size_t faces_at = kHullVertexOffset + kHullVertexSize * static_cast<std::size_t>(n);
  // One to three stray bytes at the end are ignored.
  for (std::size_t p = faces_at; p + 4 <= size; p += 4) {
    int32_t index = I32(data + p);
    if (index >= 0) {
      if (index >= n) {
        *why = "face index beyond the vertices";
        return false;
      }
      face.push_back(index);
      continue;
    }
    // Any negative index ends a run, and an empty run ends the list: 0 1 2 -1 0 2 3 -1 -1 yields
    // two faces.
    if (face.empty()) break;
    if (face.size() < 3) {
      *why = "face of fewer than three vertices";
      return false;
    }
    // A face that passes a vertex twice meets itself across an edge.
    std::vector<int32_t> sorted = face;
    // Sorts a copy, because the order in the face itself defines its edges and normal.
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      *why = "face repeats a vertex";
      return false;
    }
    ring.clear();
    for (int32_t i : face) {
      const float* v = &out.vertices[3 * static_cast<std::size_t>(i)];
      ring.push_back(V(v[0], v[1], v[2]));
    }
    if (const char* fault = FaceFault(ring.data(), ring.size())) {
      *why = fault;
      return false;
    }
    out.faces.push_back(std::move(face));
    face.clear();
  }
  // A run the end of the file cuts off is no face.
  return true;
}

int ReadHullFile(const char* name, TAMotion_HullTopology* t, const char* path, const char** why) {
  TAMotion_PhysicsWorld& w = World();
  const char* dummy;
  if (!why) why = &dummy;
  *why = "file not readable";
  std::vector<unsigned char> data;
  HullFileData file;
  // The reason set above stands when reading fails; the parser replaces it when it refuses.
  if (!ReadWholeFile(path, data) || !ParseHullFile(data.data(), data.size(), file, why)) return 0;
  const float scaling = static_cast<float>(w.globals.hulls_scaling);
  std::vector<cVector> points;
  for (std::size_t i = 0; i + 2 < file.vertices.size(); i += 3) {
    points.push_back(Scale(scaling, MmToM(V(file.vertices[i], file.vertices[i + 1], file.vertices[i + 2]))));
  }
  // Sound in millimetres, a face may still fall flat in metres.
  std::vector<cVector> ring;
  for (const std::vector<int32_t>& f : file.faces) {
    ring.clear();
    for (int32_t i : f) ring.push_back(points[static_cast<std::size_t>(i)]);
    // Returning here leaves the topology unchanged. A face that passes sets the reason back to
    // null.
    if ((*why = FaceFault(ring.data(), ring.size()))) return 0;
  }

  TAMotion_HullRecord& h = *t->hull;
  std::snprintf(h.name, sizeof h.name, "%s", name);
  h.radius = 0;
  std::memcpy(h.inverse_inertia, file.inverse_inertia, sizeof h.inverse_inertia);
  for (const cVector& p : points) {
    // Faces below look vertices up by file index, so the topology must start empty and gain its
    // vertices in file order.
    AddHullVertex(t, p);
    float d = Length(p);
    if (d > h.radius) h.radius = d;
  }
  // The radius is measured from the hull's origin, not from the centre of its vertices: a farthest
  // vertex at 3 m and a factor of 1.1 give 3.3 m.
  h.radius *= w.globals.radius_factor;
  std::vector<TAMotion_Vertex*> vertices;
  for (const std::vector<int32_t>& f : file.faces) {
    vertices.clear();
    for (int32_t i : f) vertices.push_back(t->vertices[static_cast<std::size_t>(i)].get());
    AddHullFace(t, vertices.data(), static_cast<int>(vertices.size()));
    // A running maximum over all hulls loaded into this world.
    if (static_cast<int32_t>(vertices.size()) > w.largest_face) {
      w.largest_face = static_cast<int32_t>(vertices.size());
    }
  }
  ReadHullSection(h, w.defaults, w.ini_missing_reported);
  t->loaded = 1;
  return 1;
}

void BindBodyToHull(TAMotion_BodyRecord* b, TAMotion_HullTopology* t) {
  // A hull that failed to load changes nothing in the body.
  if (!t->loaded) return;
  const TAMotion_HullRecord& h = *t->hull;
  b->topology = t;
  b->cls = h.cls;
  b->radius = h.radius;
  std::memcpy(b->body_inverse_inertia, h.inverse_inertia, sizeof b->body_inverse_inertia);
  b->coeffR = h.coeffR;
  b->M = h.M;
  // Zero mass yields a zero inverse, so linear impulses do not move the body; a mass of 4 gives
  // 0.25.
  b->inverse_mass = h.M != 0 ? 1.0f / h.M : 0.0f;
  b->T = h.T;
  b->flags = h.flags;
  b->cf = h.cf;
  b->cd_lin = h.cd_lin;
  b->cd_ang = h.cd_ang;
  b->unlock = h.unlock;
  b->vmax = h.vmax;
  b->fragment_activation = h.fragment_activation;
  b->fragment_lifetime = h.fragment_lifetime;
  // Scales the body's copy only. The shared record stays unscaled, so binding again does not apply
  // T twice.
  for (int i = 0; i < 9; ++i) b->body_inverse_inertia[i] *= h.T;
}

TAMotion_HullTopology* LoadHull(const char* name, TAMotion_BodyRecord* body) {
  TAMotion_PhysicsWorld& w = World();
  char msg[512];
  // Folder order is priority: the first folder holding the file decides, even if that file is then
  // refused. Each folder string must bring its own trailing separator.
  for (const std::string& folder : w.hull_folders) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s%s.ch", folder.c_str(), name);
    // Detaches the old hull before each try, so a missing or refused file leaves the body without
    // a topology.
    if (body) body->topology = nullptr;
    if (!FileExists(path)) continue;
    auto owned = std::make_unique<TAMotion_HullTopology>();
    owned->hull_storage = std::make_unique<TAMotion_HullRecord>();
    owned->hull = owned->hull_storage.get();
    // The name stays the lookup key even when the file fails, so a bad hull is reported once.
    std::snprintf(owned->hull->name, sizeof owned->hull->name, "%s", name);
    TAMotion_HullTopology* t = owned.get();
    // The world takes ownership here; t stays valid because only the pointer to the topology
    // moves.
    w.hulls.push_back(std::move(owned));
    // A long name only warns. Loading goes on with the full name in the path and a shortened one
    // in the record.
    if (std::strlen(name) > static_cast<std::size_t>(kHullNameMax)) {
      std::snprintf(msg, sizeof msg, "Physikname %s zu lang. Max. 23 Zeichen erlaubt!", name);
      ShowBox(kErrorCaption, msg);
    }
    const char* why = nullptr;
    if (!ReadHullFile(name, t, path, &why)) {
      ClearTopology(t);
      std::snprintf(msg, sizeof msg, "Konnte H\xFClle %s nicht laden!\n%.300s: %s", name, path, why);
      ShowBox(kErrorCaption, msg);
      // Not null although loading failed, so callers must test loaded before using the hull.
      return t;
    }
    if (body) BindBodyToHull(body, t);
    return t;
  }
  std::snprintf(msg, sizeof msg, "Konnte H\xFClle %s nicht finden!", name);
  ShowBox(kErrorCaption, msg);
  return nullptr;
}

TAMotion_HullTopology* FindLoadedHull(const char* name) {
  // Records keep 23 characters of a longer name; look it up the same way.
  char key[kHullNameMax + 1];
  // Names that agree in their first 23 characters, ignoring case, therefore share one entry.
  std::snprintf(key, sizeof key, "%s", name);
  for (const auto& t : World().hulls) {
    if (0 == crt::stricmp(t->hull->name, key)) return t.get();
  }
  return nullptr;
}

void FindHull(TAMotion_BodyRecord* body, const char* name) {
  // A refused hull is found here too, which prevents another load attempt; binding then does
  // nothing.
  if (TAMotion_HullTopology* t = FindLoadedHull(name)) {
    BindBodyToHull(body, t);
  } else {
    LoadHull(name, body);
  }
  body->velocity_before_contacts = V(0, 0, 0);
}

}  // namespace tamotion
