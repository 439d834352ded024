#pragma once
// The demo's mission files: free flying in every city (the attract loop and
// the benchmark fly it), the direct start's mission, and one mission of each
// type in the campaign's first chapter, with the goals object lists they
// place and the sign templates those lists copy.
#include <vector>

#include "mkdemo/city.h"
#include "mkdemo/demo_output.h"
#include "writers/write_3di.h"

namespace mkdemo {

// The sign and marker templates of the goals scene, from template slot first on.
void AddMissionSignTemplates(writers::Scene3di& goals, int first);

void AddMissions(DemoOutput& out, const std::vector<CityLayout>& cities);

}  // namespace mkdemo
