#pragma once
// NavPoints.dat of a city (writers/write_nav_points.h).
#include "mkdemo/city.h"
#include "writers/write_nav_points.h"

namespace mkdemo {

// One node per crossing, linked to the neighbouring crossings both ways; the
// map frame is the ground square between the height limits.
writers::NavPointsSpec CityNavPoints(const CityLayout& city);

}  // namespace mkdemo
