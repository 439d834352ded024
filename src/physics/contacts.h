#pragma once
// Contacts: two bodies, or a body and the level, touching or nearly touching at
// one point. The list lives from step to step; tracking follows each contact's
// two features as the bodies move.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/tamath.h"

struct TAMotion_BodyRecord;
struct TAMotion_Feature;
struct TAMotion_TriangleTopology;

enum : uint32_t {
  kContactExtraRestitution = 0x1,
  kContactLevelPenetration = 0x2,
  kContactRemove = 0x4,
};

enum : int32_t {
  kContactLevelPenetrationType = 10,
  kContactUnusedType = 11,
  // Made by AddSphereContact and AddFaceContact, which have no features; never tracked.
  kContactNoFeatures = 12,
};

struct TAMotion_Contact {
  TAMotion_BodyRecord* body_a = nullptr;
  TAMotion_BodyRecord* body_b = nullptr;  // null: the level
  cVector point_a{0, 0, 0};
  cVector point_b{0, 0, 0};
  cVector reference_normal{0, 0, 0};
  cVector normal{0, 0, 0};  // unit, world, from B towards A
  cVector face_normal{0, 0, 0};
  TAMotion_Feature* feature_a = nullptr;
  TAMotion_Feature* feature_b = nullptr;
  int32_t type = 0;
  float distance = 0;
  uint32_t flags = 0;
  cVector tangential_velocity{0, 0, 0};
  TAMotion_TriangleTopology* slot = nullptr;
  cVector triangle[3] = {};
  int32_t reported = 0;  // the contact pass told the game of it in this step
};

inline constexpr int kMaxContacts = 98;

namespace tamotion {

struct FeaturePair;

using ContactList = std::vector<std::unique_ptr<TAMotion_Contact>>;

ContactList& Contacts();

// Each refuses (returns null) at the 98-contact limit: step error bit 0 and
// the refusal counter.
TAMotion_Contact* AddObjectContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, const FeaturePair& pair,
                                   const cVector& reference_normal, const cVector& normal, float distance,
                                   const cVector& pa, const cVector& pb);
TAMotion_Contact* AddWorldContact(TAMotion_BodyRecord* a, const FeaturePair& pair, const cVector& reference_normal,
                                  const cVector& normal, const cVector& ta, const cVector& tb, const cVector& tc,
                                  const cVector& triangle_normal, float distance, const cVector& pa,
                                  const cVector& pb, const TAMotion_TriangleTopology* query);
TAMotion_Contact* AddSphereContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b);
TAMotion_Contact* AddFaceContact(TAMotion_BodyRecord* a, TAMotion_BodyRecord* b, const cVector& pa,
                                 const cVector& pb, const cVector& normal);
// No limit check of its own: its callers stop at the limit.
TAMotion_Contact* AppendContact(const TAMotion_Contact& c);
int ContactExists(const TAMotion_BodyRecord* a, const TAMotion_BodyRecord* b, const TAMotion_Feature* fa,
                  const TAMotion_Feature* fb);
int TrackContact(TAMotion_Contact* c);
// Drops every contact marked for removal, releasing its triangle slot; while
// a ContactWalk lives (a pass walks the list and calls the game) it leaves
// them marked for the pass to drop.
void RemoveMarkedContacts();
struct ContactWalk {
  ContactWalk();
  ~ContactWalk();
  ContactWalk(const ContactWalk&) = delete;
  ContactWalk& operator=(const ContactWalk&) = delete;
};

}  // namespace tamotion
