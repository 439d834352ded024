#pragma once
// The car models of the demo: the player's car, the racers, the level's
// traffic and transport cars and the two cop cars every mission loads. Each
// is a scene "Data\Cars\<name>.3di" holding the model, its two detail
// levels "<name>_D1" and "<name>_D2" and its parked look "<name>_nf" (lamps
// off; what the menus show and the thief mission swaps in), a box hull "Hulls\<name>.ch", the
// textures its materials name and, for a car a driver races in, the
// driver's portrait. The nose points along -z; the model's origin is the
// centre of its hull.
#include <string>
#include <vector>

#include "mkdemo/demo_output.h"
#include "mkdemo/scene_mesh.h"
#include "writers/write_3di.h"

namespace mkdemo {

enum class CarShape { kRacer, kSaloon, kVan, kCop };

struct CarDesign {
  std::string name;  // file, object and type name
  CarShape shape = CarShape::kRacer;
  Vec3 size;  // full extents of the hull, mm
  std::uint32_t paint = 0xFFC02020, stripe = 0xFFF0F0F0;
  // The light offsets Object.Typ gives the type (the right-hand one of each pair).
  Vec3 frontLight, backLight;
  // A cop's flashing lights sit on the roof at +-x of this point.
  Vec3 roofLight;
  bool hasRoofLight = false;
  // A row of the car table: the player or a racer may drive it, and the race
  // screens show its driver's portrait "Textures\k<name>".
  bool drivable = false;
};

const std::vector<CarDesign>& DemoCars();

writers::Scene3di BuildCarScene(const CarDesign& car);

// Every car's scene, hull and textures.
void AddCars(DemoOutput& out);
// A car that only the menus show (scene and paint, no hull or portrait).
void AddShowroomCar(DemoOutput& out, const CarDesign& car);

}  // namespace mkdemo
