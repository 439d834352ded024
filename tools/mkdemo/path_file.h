#pragma once
// The paths of a city, as .pth files (writers/write_path.h).
#include <string>
#include <vector>

#include "mkdemo/city.h"
#include "writers/write_path.h"

namespace mkdemo {

struct CityPath {
  std::string name;  // file name without extension
  writers::PathFileSpec file;
};

// Of the level folder: two traffic loops on the ring street (medium and
// fast), a pedestrian walk round the first block (slow, straight lines), a
// transport round the centre with two halt points, and the blimp's round
// above the city.
std::vector<CityPath> CityPaths(const CityLayout& city);

// The benchmark's camera flights ("DemoPath0" ...): down the streets at
// roof height, across the city, and a low run along the ring.
std::vector<CityPath> DemoPaths(const CityLayout& city);

// Of the level's "Mission\" folder: an open camera flight over the city.
CityPath CameraFlight(const CityLayout& city);
// Of the level's "Mission\" folder: the driving aid of the street race, the
// racers' line round the ring street a little lower.
CityPath RaceAid(const CityLayout& city);

}  // namespace mkdemo
