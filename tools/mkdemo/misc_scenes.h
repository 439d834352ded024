#pragma once
// The scenes besides the level itself: the Misc templates that 3DO lists and
// animations copy, the three fixed scenes Smoke, Editor and Goals, and the
// pedestrian models.
#include <string>
#include <vector>

#include "mkdemo/scene_mesh.h"
#include "writers/write_3di.h"

namespace mkdemo {

// A template of a Misc scene: its object name, type and size (full extents,
// mm). Placed copies stand on the ground when their position's y is half the
// height.
struct TemplateInfo {
  std::string name;
  std::string type;
  Vec3 size;
};

const std::vector<TemplateInfo>& MiscTemplates();
const TemplateInfo& FindTemplate(const std::string& name);

writers::Scene3di BuildMiscScene();
writers::Scene3di BuildSmokeScene();
writers::Scene3di BuildEditorScene();
writers::Scene3di BuildGoalsScene();
writers::Scene3di BuildPeopleScene();

}  // namespace mkdemo
