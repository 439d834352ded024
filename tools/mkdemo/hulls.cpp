/*
 * Makes box hulls for a fixed list of object types by looking up each type's size among the Misc
 * templates and pairing it with the mass listed here.
 */
#include "mkdemo/hulls.h"

#include "mkdemo/misc_scenes.h"
#include "writers/write_hull.h"

namespace mkdemo {

void AddHulls(DemoOutput& out) {
  struct PhysicsType {
    const char* type;
    float mass;  // as Physics.ini's section of the type says
  };
  const PhysicsType types[] = {{"CRATE", 40}, {"FENCE", 80}, {"EASTVILLAGE_STREETLIGHT", 250},
                               {"WINDWHEEL", 200}, {"SWINGPOST", 200}};
  for (const PhysicsType& p : types)
    for (const TemplateInfo& t : MiscTemplates()) {
      if (t.type != p.type) continue;
      writers::HullData hull = writers::box_hull(t.size.x, t.size.y, t.size.z, p.mass);
      std::vector<unsigned char> bytes = writers::hull_bytes(hull);
      // Templates sharing a type share this path, so the last one's hull remains.
      out.AddLoose("Hulls\\" + t.type + ".ch", Bytes(bytes.begin(), bytes.end()));
    }
}

}  // namespace mkdemo
