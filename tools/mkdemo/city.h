#pragma once
// A small city: a square of blocks between streets, buildings on the blocks,
// and everything placed on it (3DO objects, NavPoints, paths), all derived
// from one layout so that the map texture, the scene and the guidance agree.
#include <cstdint>
#include <string>
#include <vector>

#include "mkdemo/scene_mesh.h"
#include "writers/write_3di.h"
#include "writers/write_image.h"

namespace mkdemo {

struct Building {
  float x0, z0, x1, z1;  // footprint, mm
  float height;
  bool glass;
  int block;  // index bz * blocks + bx
};

struct CityLayout {
  std::string name;  // the city (level) name, also the scene's file name
  int blocks = 4;    // blocks per side
  float block = 80000;
  float street = 30000;
  std::vector<Building> buildings;

  float Size() const { return blocks * block + (blocks + 1) * street; }
  float Half() const { return Size() / 2; }
  // Centre line of street i (0 .. blocks), on either axis.
  float StreetCentre(int i) const { return -Half() + street / 2 + i * (block + street); }
  // Lower edge of block i.
  float BlockStart(int i) const { return -Half() + street + i * (block + street); }
};

// Deterministic for a given seed.
CityLayout MakeCityLayout(const std::string& name, int blocks, std::uint32_t seed);

// The level scene: object 0 the ground with its streets (the collision
// landscape), one object per block of buildings, a sign carrying the
// animated material, and the sky box last.
writers::Scene3di BuildLevelScene(const CityLayout& city);

// The occluder scene ("<city>_ocl.3di"): one box a little inside each
// building, which the engine draws into its occlusion buffer only.
writers::Scene3di BuildOccluderScene(const CityLayout& city);

// Top view for the HUD's moving map.
writers::Image CityMapImage(const CityLayout& city, int size);

// Small deterministic generator (no global state).
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 1) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  float Unit() { return float(Next() & 0xFFFF) / 65535.0f; }
  int Range(int lo, int hi) { return lo + int(Next() % std::uint32_t(hi - lo + 1)); }

 private:
  std::uint32_t state_;
};

}  // namespace mkdemo
