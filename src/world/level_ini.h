#pragma once
// cLevel fields: rain keyframes, current rain, rain clock, fog keyframes,
// current fog, fog clock, cloud fog clock (cLevelWeather); max height, min
// height, traffic car count, people count and the Level.ini lists:
// TrafficCar, TrafficPath, TransportCar, PeoplePath, 3DO, MISC, MISCINTERN
// (cLevelIniLists). Part of the population's own list is not here.
//
// Level.ini in the level folder, and the weather sections it shares with the
// missions' weather files. Distances are millimetres, times seconds. The sun
// and wind values are globals of the world (world_state.h).
#include <cstdint>

#include "core/containers.h"

class cParseText;

constexpr std::int32_t kMaxNofTrafficCars = 600;  // except in the benchmark
constexpr std::int32_t kMaxNofPeople = 200;

constexpr float kDefaultMaxHeight = 1000000.0f;
constexpr float kDefaultMinHeight = -1000000.0f;

constexpr std::uint32_t kDefaultFogColor = 0xFF405040;
constexpr std::int32_t kDefaultFogBegin = 512;
constexpr std::int32_t kDefaultFogEnd = 800000;
constexpr std::uint32_t kDefaultCloudFogColor = 0xFF808080;
constexpr std::int32_t kDefaultCloudFogBegin = 1800000;
constexpr std::int32_t kDefaultCloudFogEnd = 2800000;

// gSunMode values.
constexpr std::int32_t kSunDay = 0;
constexpr std::int32_t kSunEvening = 1;
constexpr std::int32_t kSunNight = 2;

// Colours are 0xAARRGGBB: fog colours with alpha 255, light colours with alpha 0.
struct cFogKey {
  std::uint32_t fogColor = 0;
  std::int32_t fogBegin = 0;
  std::int32_t fogEnd = 0;
  float fogTime = 0;  // seconds from the keyframe before
  std::uint32_t cloudFogColor = 0;
  std::int32_t cloudFogBegin = 0;
  std::int32_t cloudFogEnd = 0;
  float cloudFogTime = 0;
  std::int32_t randomize = 0;  // non-zero: the sequence may start here
};

struct cRainKey {
  float time = 0;  // seconds from the keyframe before
  std::int32_t density = 0;
  std::int32_t randomize = 0;
};

struct cLevelWeather {
  cGrowArray<cRainKey> rainKeys;
  cRainKey rain;
  float rainClock = 0;
  cGrowArray<cFogKey> fogKeys;
  cFogKey fog;
  float fogClock = 0;
  float cloudFogClock = 0;

  // The values Level.ini starts from: the default fog, no rain, no keyframes.
  void SetDefaults();
};

struct cLevelName {
  char name[32];  // at most 31 characters
};
struct cTrafficCarEntry {
  char carName[32];
  std::int32_t percent;  // share of NofTrafficCars
  std::int32_t count;    // cars worked out by the population
};
struct cTransportCarEntry {
  char carName[32];
  char pathName[32];
};

struct cLevelIniLists {
  float maxHeight = kDefaultMaxHeight;
  float minHeight = kDefaultMinHeight;
  std::int32_t NofTrafficCars = 0;
  std::int32_t NofPeople = 0;
  cGrowArray<cTrafficCarEntry> TrafficCar;
  cGrowArray<cLevelName> TrafficPath;  // name prefixes
  cGrowArray<cTransportCarEntry> TransportCar;
  cGrowArray<cLevelName> PeoplePath;        // name prefixes
  cGrowArray<cLevelName> objectLists;       // [3DO]
  cGrowArray<cLevelName> miscScenes;        // [MISC]
  cGrowArray<cLevelName> miscInternScenes;  // [MISCINTERN]
};

// Who reads Level.ini: the game state (kGameStateBenchmark lifts the traffic
// limit) and the active player profile's difficulty, -1 without a profile.
struct cLevelIniReader {
  std::int32_t gameState = 0;
  std::int32_t profileDifficulty = -1;
};

// cLevel::LoadLevelIni(levelFolder, withTraffic): 1, or 0 when the file is
// missing ("No Level.ini found"); then the lists it would fill are emptied
// and the weather is the default, so nothing of the previous level stays.
// Without withTraffic the traffic, transport and people parts are left alone.
int LoadLevelIni(cLevelIniLists& lists, cLevelWeather& weather, const char* levelFolder, int withTraffic,
                 const cLevelIniReader& reader);

// cLevel::LoadWeather: fog, rain, sun and wind from a parsed ini buffer
// (Level.ini or a mission's weather file). 0 when a [Rain] section lacks its
// Density ("rain: Density not found"): the fog is then as read, the rain as
// it was, and sun and wind are not read.
int LoadWeather(cLevelWeather& weather, cParseText& ini);
