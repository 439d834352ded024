#include "physics/hull.h"

#include <cstdio>
#include <cstring>

#include "core/crt.h"
#include "physics/body.h"
#include "physics/physics_io.h"

namespace tamotion {
namespace {

uint32_t U32(const unsigned char* p) {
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

bool ParseHullFile(const unsigned char* data, std::size_t size, HullFileData& out, const char** why) {
  const char* dummy;
  if (!why) why = &dummy;
  out = HullFileData{};
  if (size < kHullVertexOffset) {
    *why = "file shorter than its header";
    return false;
  }
  for (int i = 0; i < 12; ++i) out.inverse_inertia[i] = F32(data + kHullInertiaOffset + 4 * i);
  int32_t n = I32(data + kHullCountOffset);
  if (n < 1) {
    *why = "no vertex";
    return false;
  }
  if (static_cast<std::size_t>(n) > (size - kHullVertexOffset) / 12) {
    *why = "file shorter than its vertex count";
    return false;
  }
  out.vertices.resize(static_cast<std::size_t>(n) * 3);
  for (std::size_t i = 0; i < out.vertices.size(); ++i) out.vertices[i] = F32(data + kHullVertexOffset + 4 * i);

  std::vector<int32_t> face;
  for (std::size_t p = kHullVertexOffset + 12 * static_cast<std::size_t>(n); p + 4 <= size; p += 4) {
    int32_t index = I32(data + p);
    if (index >= 0) {
      if (index >= n) {
        *why = "face index beyond the vertices";
        return false;
      }
      face.push_back(index);
      continue;
    }
    if (face.empty()) break;
    if (face.size() < 3) {
      *why = "face of fewer than three vertices";
      return false;
    }
    out.faces.push_back(std::move(face));
    face.clear();
  }
  // A run the end of the file cuts off is no face.
  return true;
}

int ReadHullFile(const char* name, TAMotion_HullTopology* t, const char* path) {
  TAMotion_PhysicsWorld& w = World();
  std::vector<unsigned char> data;
  HullFileData file;
  if (!ReadWholeFile(path, data) || !ParseHullFile(data.data(), data.size(), file, nullptr)) return 0;

  TAMotion_HullRecord& h = *t->hull;
  std::snprintf(h.name, sizeof h.name, "%s", name);
  h.radius = 0;
  std::memcpy(h.inverse_inertia, file.inverse_inertia, sizeof h.inverse_inertia);
  const float scaling = static_cast<float>(w.globals.hulls_scaling);
  for (std::size_t i = 0; i + 2 < file.vertices.size(); i += 3) {
    cVector p = Scale(scaling, MmToM(V(file.vertices[i], file.vertices[i + 1], file.vertices[i + 2])));
    AddHullVertex(t, p);
    float d = Length(p);
    if (d > h.radius) h.radius = d;
  }
  h.radius *= w.globals.radius_factor;
  std::vector<TAMotion_Vertex*> ring;
  for (const std::vector<int32_t>& f : file.faces) {
    ring.clear();
    for (int32_t i : f) ring.push_back(t->vertices[static_cast<std::size_t>(i)].get());
    AddHullFace(t, ring.data(), static_cast<int>(ring.size()));
    if (static_cast<int32_t>(ring.size()) > w.largest_face) w.largest_face = static_cast<int32_t>(ring.size());
  }
  ReadHullSection(h, w.defaults, w.ini_missing_reported);
  t->loaded = 1;
  return 1;
}

void BindBodyToHull(TAMotion_BodyRecord* b, TAMotion_HullTopology* t) {
  if (!t->loaded) return;
  const TAMotion_HullRecord& h = *t->hull;
  b->topology = t;
  b->cls = h.cls;
  b->radius = h.radius;
  std::memcpy(b->body_inverse_inertia, h.inverse_inertia, sizeof b->body_inverse_inertia);
  b->coeffR = h.coeffR;
  b->M = h.M;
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
  for (int i = 0; i < 9; ++i) b->body_inverse_inertia[i] *= h.T;
}

TAMotion_HullTopology* LoadHull(const char* name, TAMotion_BodyRecord* body) {
  TAMotion_PhysicsWorld& w = World();
  char msg[512];
  for (const std::string& folder : w.hull_folders) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s%s.ch", folder.c_str(), name);
    if (body) body->topology = nullptr;
    if (!FileExists(path)) continue;
    auto owned = std::make_unique<TAMotion_HullTopology>();
    owned->hull_storage = std::make_unique<TAMotion_HullRecord>();
    owned->hull = owned->hull_storage.get();
    // The name stays the lookup key even when the file fails, so a bad hull is reported once.
    std::snprintf(owned->hull->name, sizeof owned->hull->name, "%s", name);
    TAMotion_HullTopology* t = owned.get();
    w.hulls.push_back(std::move(owned));
    if (std::strlen(name) > static_cast<std::size_t>(kHullNameMax)) {
      std::snprintf(msg, sizeof msg, "Physikname %s zu lang. Max. 23 Zeichen erlaubt!", name);
      ShowBox(kErrorCaption, msg);
    }
    if (!ReadHullFile(name, t, path)) {
      ClearTopology(t);
      std::snprintf(msg, sizeof msg, "Konnte H\xFClle %s nicht laden!", name);
      ShowBox(kErrorCaption, msg);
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
  std::snprintf(key, sizeof key, "%s", name);
  for (const auto& t : World().hulls) {
    if (0 == crt::stricmp(t->hull->name, key)) return t.get();
  }
  return nullptr;
}

void FindHull(TAMotion_BodyRecord* body, const char* name) {
  if (TAMotion_HullTopology* t = FindLoadedHull(name)) {
    BindBodyToHull(body, t);
  } else {
    LoadHull(name, body);
  }
  body->velocity_before_contacts = V(0, 0, 0);
}

}  // namespace tamotion
