/*
 * Builds the template scenes out of plain boxes. Each Build function starts from an empty scene,
 * adds its materials first because a leaf needs a material index, then adds objects at spots
 * handed out by TemplateSpot, and returns the finished scene. BuildMiscScene walks the same table
 * that FindTemplate searches, so both work with the same names, types and sizes. BuildGoalsScene
 * also hands its scene to AddMissionSignTemplates, which continues the slot numbering.
 */
#include "mkdemo/misc_scenes.h"

#include "mkdemo/missions.h"

#include <stdexcept>

namespace mkdemo {
namespace {

// Templates sit in a row of their own scene; only their shape matters.
Vec3 TemplateSpot(int index) { return {float(index) * 10000.0f, 0, -50000}; }

// The box is centred on its own origin and then raised by half its height, so its underside rests
// on y = 0: a fence 1200 high gets at.y = 600. The caller must hand out a different index for each
// object, or two templates land on the same spot.
int AddBoxObject(writers::Scene3di& s, const std::string& name, const std::string& type, Vec3 size, int material,
                 int index, float texel) {
  Mesh m;
  m.Box({-size.x / 2, -size.y / 2, -size.z / 2}, {size.x / 2, size.y / 2, size.z / 2}, texel, true, true);
  Vec3 at = TemplateSpot(index);
  at.y = size.y / 2;
  int leaf = AddLeaf(s, m, material, "#" + type, &at);
  AddObject(s, name, leaf);
  return leaf;
}

// An arrow pointing along +z: a shaft and a wider head.
Mesh ArrowMesh() {
  Mesh m;
  m.Box({-200, -100, -1000}, {200, 100, 400}, 1000, true, true);
  m.Box({-600, -100, 400}, {600, 100, 1000}, 1000, true, true);
  return m;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so references into it stay
// valid. A template's position here is also its slot in the scene: inserting one in the middle
// moves all later ones by 10000.
const std::vector<TemplateInfo>& MiscTemplates() {
  static const std::vector<TemplateInfo> list = {
      {"Crate", "CRATE", {1000, 1000, 1000}},
      {"Fence", "FENCE", {3000, 1200, 100}},
      {"StreetLamp", "EASTVILLAGE_STREETLIGHT", {800, 6300, 400}},
      {"RotSign", "ROTSIGN", {2000, 2000, 200}},
      {"WarnLight", "WARNLIGHT", {400, 400, 400}},
      {"Blimp", "BLIMP", {4000, 4000, 14000}},
      {"LampGlow", "LAMPGLOW", {200, 200, 200}},
      {"SmokeSource", "SMOKESTACK", {300, 300, 300}},
      {"FirePit", "FIREPIT", {300, 300, 300}},
      {"ObjectNotFound", "OBJECTNOTFOUND", {1000, 1000, 1000}},
      // Machines of KI.ini: a vane that spins about its post, and a post that swings back home.
      {"WindWheel", "WINDWHEEL", {300, 3000, 4000}},
      {"SwingPost", "SWINGPOST", {600, 3000, 600}},
  };
  return list;
}

// Matches the object name exactly, not the type, and throws for an unknown name instead of falling
// back to some default.
const TemplateInfo& FindTemplate(const std::string& name) {
  for (const TemplateInfo& t : MiscTemplates())
    if (t.name == name) return t;
  throw std::invalid_argument("no Misc template " + name);
}

writers::Scene3di BuildMiscScene() {
  writers::Scene3di s;
  const int crate = AddMaterial(s, "crate_mat", "crate");
  const int fence = AddMaterial(s, "fence_mat", "fence", 0, 0x1 | 0x2);
  const int metal = AddMaterial(s, "metal_mat", "metal");
  const int sign = AddMaterial(s, "rotsign_mat", "rotsign");
  const int notFound = AddMaterial(s, "notfound_mat", "checker");
  const int warn = AddMaterial(s, "warn_mat", "warn");
  const int marker = AddMaterial(s, "marker_mat", "flare001", 0x1 | 0x4);
  int index = 0;
  for (const TemplateInfo& t : MiscTemplates()) {
    // Metal is the default for types without a test below, such as BLIMP or WINDWHEEL.
    int material = metal;
    if (t.type == "CRATE") material = crate;
    if (t.type == "FENCE") material = fence;
    if (t.type == "ROTSIGN") material = sign;
    if (t.type == "OBJECTNOTFOUND") material = notFound;
    if (t.type == "WARNLIGHT") material = warn;
    if (t.type == "LAMPGLOW" || t.type == "SMOKESTACK" || t.type == "FIREPIT") material = marker;
    // The lamp is the one template not made as a single box. With size.y = 6300, h is 3150: the
    // pole runs from -3150 to 2850 and the head from there to 3150, so both together fill the
    // listed size. The continue keeps a plain box from being added under the same name, and index
    // still advances by one.
    if (t.type == "EASTVILLAGE_STREETLIGHT") {
      // A pole with a head, centred on its box like every template.
      Mesh m;
      const float h = t.size.y / 2;
      m.Box({-100, -h, -100}, {100, h - 300, 100}, 1000, true, true);
      m.Box({-400, h - 300, -200}, {400, h, 200}, 1000, true, true);
      Vec3 at = TemplateSpot(index++);
      at.y = h;
      AddObject(s, t.name, AddLeaf(s, m, metal, "#" + t.type, &at));
      continue;
    }
    AddBoxObject(s, t.name, t.type, t.size, material, index++, 1000);
  }
  return s;
}

writers::Scene3di BuildSmokeScene() {
  writers::Scene3di s;
  AddBoxObject(s, "SmokePuff", "SMOKEPUFF", {1000, 1000, 1000}, AddMaterial(s, "smokepuff_mat", "smoke001", 0x1 | 0x4), 0,
               1000);
  return s;
}

writers::Scene3di BuildEditorScene() {
  writers::Scene3di s;
  const int arrow = AddMaterial(s, "editorarrow_mat", "arrow");
  Vec3 at = TemplateSpot(0);
  // The arrow mesh reaches from -100 to 100 in y, so this lifts it just onto the ground.
  at.y = 100;
  AddObject(s, "Arrow", AddLeaf(s, ArrowMesh(), arrow, "#ARROW", &at));
  AddBoxObject(s, "EditorCross", "EDITORCROSS", {500, 500, 500}, arrow, 1, 500);
  return s;
}

writers::Scene3di BuildGoalsScene() {
  writers::Scene3di s;
  const int arrow = AddMaterial(s, "missionarrow_mat", "arrow");
  // The five arrows share one material, so their colour has to go into the vertices of each mesh.
  for (int i = 0; i < 5; ++i) {
    Mesh m = ArrowMesh();
    // Nearer targets get warmer arrows: 4 is used for the nearest.
    const std::uint32_t tint[5] = {0xFF4060FF, 0xFF40A0FF, 0xFF40FF80, 0xFFFFD040, 0xFFFF5040};
    for (auto& v : m.vertices) v.diffuse = tint[i];
    Vec3 at = TemplateSpot(i);
    at.y = 100;
    AddObject(s, "MissionArrow" + std::to_string(i), AddLeaf(s, m, arrow, "#MISSIONARROW" + std::to_string(i), &at));
  }
  AddBoxObject(s, "MissionSign", "MISSIONSIGN", {3000, 6000, 300}, arrow, 5, 3000);
  AddBoxObject(s, "CollectBox", "COLLECTBOX", {1500, 1500, 1500}, AddMaterial(s, "collectbox_mat", "crate"), 6, 1500);
  // Slots 0 to 4 hold the arrows, 5 the sign and 6 the box, so the sign templates start at 7.
  // Another object added above needs this number raised.
  AddMissionSignTemplates(s, 7);
  return s;
}

writers::Scene3di BuildPeopleScene() {
  writers::Scene3di s;
  const int people = AddMaterial(s, "people_mat", "people");
  const char* types[8] = {"MAN1_WALK1_DETAIL1", "MAN1_WALK2_DETAIL1", "WOMAN1_WALK1_DETAIL1", "WOMAN1_WALK2_DETAIL1",
                          "MAN1_JUMP1_DETAIL1", "MAN1_UP1_DETAIL1",   "WOMAN1_DUCK1_DETAIL1", "WOMAN1_UP1_DETAIL1"};
  for (int i = 0; i < 8; ++i) {
    Mesh m;
    // Body and head; the second walking frame leans a little forward. A
    // jump lifts the figure, a duck squats it, getting up stands it half.
    const float lean = (i % 2) ? 80.0f : 0.0f;
    // The indices follow the order of types: 4 is the jump, 5 and 7 the getting up, 6 the duck.
    // Reordering the names means changing these tests too.
    const float lift = i == 4 ? 600.0f : 0.0f;
    const float squat = i == 6 ? 700.0f : (i == 5 || i == 7) ? 300.0f : 0.0f;
    // Standing, the body spans -900 to 500 and the head 500 to 900. The duck takes 700 off the
    // body's top, which leaves -900 to -200 with the head up to 200; the jump shifts both boxes up
    // by 600. The lean moves the head alone.
    m.Box({-250, -900 + lift, -150}, {250, 500 + lift - squat, 150}, 1000, true, true);
    m.Box({-150, 500 + lift - squat, -150 + lean}, {150, 900 + lift - squat, 150 + lean}, 1000, true, true);
    Vec3 at = TemplateSpot(i);
    // Half the standing height for every pose, so feet at -900 touch the ground and the jumping
    // figure hangs 600 above it.
    at.y = 900;
    AddObject(s, types[i], AddLeaf(s, m, people, std::string("#") + types[i], &at));
  }
  return s;
}

}  // namespace mkdemo
