// Level.ini: the level's object lists and scenes, its height limits, its
// traffic, and the weather that missions read through the same reader.
#include "world/level_ini.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/game_state.h"
#include "core/crt.h"
#include "core/parse_text.h"
#include "core/report.h"
#include "core/utils.h"
#include "world/world_state.h"

namespace {

// Turns the text of Level.ini, or of a mission's weather file, into keyframes, sun and wind
// globals and the level's lists. LoadLevelIni parses the file once and hands the same buffer to
// LoadWeather, FillNames, ReadLimits and, on request, ReadTraffic. Defaults have to be set before
// these run, because the weather and limit readers leave a value as it was when its key is
// missing. Fog and rain keyframes are gathered in a local vector first and then replace the list
// in the weather, together with a start keyframe and matching clocks.
constexpr std::size_t kValueSize = 128;

// Components that cannot be parsed stay 0, and each is cut to its low 8 bits, so 300 becomes 44.
// "64,80,64" with alpha 0xFF gives 0xFF405040.
std::uint32_t Colour(const char* text, std::uint32_t alpha) {
  std::int32_t r = 0, g = 0, b = 0;
  crt::sscanf(text, "%ld,%ld,%ld", &r, &g, &b);
  return alpha << 24 | std::uint32_t(r & 0xFF) << 16 | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF);
}

// Reads key k of [section] number index into *value when present; 1 found,
// -1 key missing, -2 no such section.
int Key(cParseText& ini, const char* section, int index, const char* key, char (&value)[kValueSize]) {
  return ini.ReadScriptWinStyle(section, index, key, 0, "", value);
}

// The r-th keyframe (r drawn from those that may start the sequence), or 0.
template <class K, class F>
int RandomStart(const std::vector<K>& keys, F mayStart) {
  // Holds indices into keys, not keys: if keyframes 0, 2 and 5 may start, the draw is among
  // positions 0 to 2 of this vector and position 1 returns 2.
  std::vector<int> candidates;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (mayStart(keys[i])) candidates.push_back(int(i));
  if (candidates.empty()) return 0;
  return candidates[std::size_t(RandomInt(0, int(candidates.size()) - 1))];
}

// Without FogColor in the first section the fog stays as it was. Past this check the loop stores
// at least one keyframe, so keys[start] exists.
void ReadFog(cLevelWeather& w, cParseText& ini) {
  char value[kValueSize];
  if (Key(ini, "Fog", 0, "FogColor", value) != 1) return;
  std::vector<cFogKey> keys;
  // Declared outside the loop so that a later section inherits what it does not give from the
  // section before it.
  cFogKey key;  // a key missing from the first section counts as 0
  for (int k = 0;; ++k) {
    const int found = Key(ini, "Fog", k, "FogColor", value);
    // Only a missing section ends the sequence; a section that merely lacks FogColor still makes a
    // keyframe.
    if (found == -2) break;
    if (found == 1) key.fogColor = Colour(value, 0xFF);
    if (Key(ini, "Fog", k, "FogBegin", value) == 1) key.fogBegin = crt::atoi(value);
    if (Key(ini, "Fog", k, "FogEnd", value) == 1) key.fogEnd = crt::atoi(value);
    if (Key(ini, "Fog", k, "FogTime", value) == 1) key.fogTime = float(crt::atof(value));
    if (Key(ini, "Fog", k, "CloudFogColor", value) == 1) key.cloudFogColor = Colour(value, 0xFF);
    if (Key(ini, "Fog", k, "CloudFogBegin", value) == 1) key.cloudFogBegin = crt::atoi(value);
    if (Key(ini, "Fog", k, "CloudFogEnd", value) == 1) key.cloudFogEnd = crt::atoi(value);
    if (Key(ini, "Fog", k, "CloudFogTime", value) == 1) key.cloudFogTime = float(crt::atof(value));
    // Unlike the other fields this one is not inherited, so a section has to ask for a random
    // start itself.
    key.randomize = Key(ini, "Fog", k, "RandomizeFog", value) == 1 ? crt::atoi(value) : 0;
    keys.push_back(key);
  }
  w.fogKeys.Free();
  for (const cFogKey& k : keys) w.fogKeys.Push(k);
  const int start = RandomStart(keys, [](const cFogKey& k) { return k.randomize != 0; });
  w.fog = keys[std::size_t(start)];
  w.fogClock = w.cloudFogClock = 0;
  // The clocks are moved to where the sequence would stand on reaching the start keyframe. With
  // fog times 10, 20 and 30 and start 2, fogClock becomes 10 + 20 = 30.
  for (int i = 0; i < start; ++i) {
    w.fogClock += keys[std::size_t(i)].fogTime;
    w.cloudFogClock += keys[std::size_t(i)].cloudFogTime;
  }
}

// No Time in the first section means no rain to read, which counts as success. False is returned
// before w is touched, so a bad section leaves the previous rain whole.
bool ReadRain(cLevelWeather& w, cParseText& ini) {
  char value[kValueSize];
  if (Key(ini, "Rain", 0, "Time", value) != 1) return true;
  std::vector<cRainKey> keys;
  cRainKey key;
  for (int k = 0;; ++k) {
    const int found = Key(ini, "Rain", k, "Time", value);
    if (found == -2) break;
    if (found == 1) key.time = float(crt::atof(value));
    // Density is required in every section, while a missing Time is inherited from the section
    // before.
    if (Key(ini, "Rain", k, "Density", value) != 1) {
      ErrorDialog("rain: Density not found");
      return false;
    }
    key.density = crt::atoi(value);
    key.randomize = Key(ini, "Rain", k, "Randomize", value) == 1 ? crt::atoi(value) : 0;
    keys.push_back(key);
  }
  w.rainKeys.Free();
  for (const cRainKey& k : keys) w.rainKeys.Push(k);
  const int start = RandomStart(keys, [](const cRainKey& k) { return k.randomize != 0; });
  w.rain = keys[std::size_t(start)];
  w.rainClock = 0;
  for (int i = 0; i < start; ++i) w.rainClock += keys[std::size_t(i)].time;
  return true;
}

void ReadSunAndWind(cParseText& ini) {
  char value[kValueSize];
  if (Key(ini, "Sun", 0, "position", value) == 1)
    crt::sscanf(value, "%f,%f,%f", &gSunPosition.x, &gSunPosition.y, &gSunPosition.z);
  // The result code is not needed for the two light colours: the call brings its own default text,
  // which Colour then parses.
  ini.ReadScriptWinStyle("Sun", 0, "AmbientLight", 0, "48,48,48", value);
  gAmbientLight = Colour(value, 0);
  ini.ReadScriptWinStyle("Sun", 0, "Light", 0, "160,160,128", value);
  gSunLight = Colour(value, 0);
  // An unknown or missing mode leaves gSunMode alone. LoadLevelIni sets it to day beforehand; a
  // direct call of LoadWeather keeps the mode already in force.
  if (Key(ini, "Sun", 0, "mode", value) == 1) {
    if (crt::stricmp(value, "day") == 0)
      gSunMode = kSunDay;
    else if (crt::stricmp(value, "evening") == 0)
      gSunMode = kSunEvening;
    else if (crt::stricmp(value, "night") == 0)
      gSunMode = kSunNight;
  }
  if (Key(ini, "Wind", 0, "strength", value) == 1) gWindStrength = float(crt::atof(value));
  if (Key(ini, "Wind", 0, "gusts", value) == 1) gWindGusts = crt::atoi(value);
}

// Emptying the list first keeps a second load from appending to the names of the first. Reading
// stops at the first line index for which the reader does not return 1.
void FillNames(cGrowArray<cLevelName>& list, cParseText& ini, const char* section) {
  list.Free();
  char line[kParseLineSize];
  for (int i = 0; ini.ReadLineScriptWinStyle(section, 0, line, i) == 1; ++i) {
    cLevelName entry{};
    CopyName(entry.name, line);
    list.Push(entry);
  }
}

// A line of [Traffic], [Transport] or [People] split at blanks, '=' and ','.
struct Tokens {
  // Takes up to three words and ignores the rest: "TrafficCar = taxi, 25" gives "TrafficCar",
  // "taxi" and "25" with count 3. Since blanks separate words, a name cannot contain one.
  explicit Tokens(const char* line) {
    std::size_t at = 0;
    const std::size_t n = std::strlen(line);
    while (at < n && count < 3) {
      while (at < n && IsCharInSet(line[at], " \t=,")) ++at;
      const std::size_t from = at;
      while (at < n && !IsCharInSet(line[at], " \t=,")) ++at;
      // Reached when the line ends in separators; without it an empty word would be counted.
      if (at == from) break;
      // Longer words are cut to leave room for the terminating zero.
      const std::size_t length = std::min(at - from, sizeof word[0] - 1);
      std::memcpy(word[count], line + from, length);
      word[count][length] = 0;
      ++count;
    }
  }
  // The caller passes how many words it will use, so a line with too few is skipped instead of
  // yielding empty names.
  bool Is(const char* key, int needed) const { return count >= needed && crt::stricmp(word[0], key) == 0; }
  char word[3][kNameSize] = {};
  int count = 0;
};

// Collects the three sections first and limits the counts afterwards, so the order of lines does
// not matter. If a count is given twice, the last one holds.
void ReadTraffic(cLevelIniLists& lists, cParseText& ini, const cLevelIniReader& reader) {
  lists.NofTrafficCars = 0;
  lists.TrafficCar.Free();
  lists.TrafficPath.Free();
  lists.TransportCar.Free();
  lists.PeoplePath.Free();
  char line[kParseLineSize];
  for (int i = 0; ini.ReadLineScriptWinStyle("Traffic", 0, line, i) == 1; ++i) {
    const Tokens t(line);
    if (t.Is("NofTrafficCars", 2)) {
      lists.NofTrafficCars = crt::atoi(t.word[1]);
    } else if (t.Is("TrafficCar", 3)) {
      cTrafficCarEntry entry{};
      CopyName(entry.carName, t.word[1]);
      entry.percent = crt::atoi(t.word[2]);
      lists.TrafficCar.Push(entry);
    } else if (t.Is("TrafficPath", 2)) {
      cLevelName entry{};
      CopyName(entry.name, t.word[1]);
      lists.TrafficPath.Push(entry);
    }
  }
  for (int i = 0; ini.ReadLineScriptWinStyle("Transport", 0, line, i) == 1; ++i) {
    const Tokens t(line);
    if (!t.Is("TransportCar", 3)) continue;
    cTransportCarEntry entry{};
    CopyName(entry.carName, t.word[1]);
    CopyName(entry.pathName, t.word[2]);
    lists.TransportCar.Push(entry);
  }
  lists.NofPeople = 0;
  for (int i = 0; ini.ReadLineScriptWinStyle("People", 0, line, i) == 1; ++i) {
    const Tokens t(line);
    if (t.Is("NofPeople", 2)) {
      lists.NofPeople = crt::atoi(t.word[1]);
    } else if (t.Is("PeoplePath", 2)) {
      cLevelName entry{};
      CopyName(entry.name, t.word[1]);
      lists.PeoplePath.Push(entry);
    }
  }
  // A negative count is no count.
  lists.NofTrafficCars = std::max(lists.NofTrafficCars, 0);
  // The people count is limited in the benchmark too, and difficulty does not scale it.
  lists.NofPeople = std::clamp(lists.NofPeople, 0, kMaxNofPeople);
  if (reader.gameState != kGameStateBenchmark)
    lists.NofTrafficCars = std::min(lists.NofTrafficCars, kMaxNofTrafficCars);
  // The benchmark's count is not limited: scale in 64 bits.
  const std::int64_t n = lists.NofTrafficCars;
  // Scaling follows the limit: 900 cars become 600, then 300 at difficulty 0 or 450 at difficulty
  // 1. Other values, such as -1 for no profile, keep the full count. The division rounds down, so
  // a single car becomes none.
  if (reader.profileDifficulty == 0) lists.NofTrafficCars = std::int32_t(n * 50 / 100);
  if (reader.profileDifficulty == 1) lists.NofTrafficCars = std::int32_t(n * 75 / 100);
  if (lists.NofTrafficCars == 0) lists.TrafficCar.Free();
}

void ReadLimits(cLevelIniLists& lists, cParseText& ini, const char* path) {
  char value[kValueSize];
  // Work on copies, so a rejected pair leaves both stored limits alone. A file that gives one
  // limit is checked against the default of the other.
  float maxHeight = lists.maxHeight, minHeight = lists.minHeight;
  if (Key(ini, "Limits", 0, "maxHeight", value) == 1) maxHeight = float(crt::atof(value));
  if (Key(ini, "Limits", 0, "minHeight", value) == 1) minHeight = float(crt::atof(value));
  // The level's height scale divides by their difference.
  if (!(maxHeight > minHeight) || !std::isfinite(maxHeight - minHeight)) {
    // The test is written as "not above" so that it also catches NaN, for which any comparison is
    // false.
    ErrorDialog("cLevel::LoadLevelIni: %s: maxHeight %f is not above minHeight %f", path, double(maxHeight),
                double(minHeight));
    return;
  }
  lists.maxHeight = maxHeight;
  lists.minHeight = minHeight;
}

}  // namespace

// Assigning {} first also clears the keyframe times and randomize, which have no default constant.
void cLevelWeather::SetDefaults() {
  fog = {};
  fog.fogColor = kDefaultFogColor;
  fog.fogBegin = kDefaultFogBegin;
  fog.fogEnd = kDefaultFogEnd;
  fog.cloudFogColor = kDefaultCloudFogColor;
  fog.cloudFogBegin = kDefaultCloudFogBegin;
  fog.cloudFogEnd = kDefaultCloudFogEnd;
  fogClock = cloudFogClock = 0;
  fogKeys.Free();
  rain = {};
  rainClock = 0;
  rainKeys.Free();
}

// Does not reset the weather first: fog or rain that the buffer does not mention stays as the
// caller left it.
int LoadWeather(cLevelWeather& weather, cParseText& ini) {
  ReadFog(weather, ini);
  if (!ReadRain(weather, ini)) return 0;
  ReadSunAndWind(ini);
  return 1;
}

int LoadLevelIni(cLevelIniLists& lists, cLevelWeather& weather, const char* levelFolder, int withTraffic,
                 const cLevelIniReader& reader) {
  // Set before the file is opened, so the limits are also valid when it is missing.
  lists.maxHeight = kDefaultMaxHeight;
  lists.minHeight = kDefaultMinHeight;
  char path[kPathSize];
  // The folder is joined as it is and must end with a path separator.
  crt::snprintf(path, sizeof path, "%sLevel.ini", levelFolder);
  cParseText ini;
  if (!cFile::FileExist(path, 1) || !ini.ReadFile(path, -1, 1)) {
    ErrorDialog("No Level.ini found");
    // What this file would have filled must not stay from the level before.
    weather.SetDefaults();
    gSunMode = kSunDay;
    lists.objectLists.Free();
    lists.miscScenes.Free();
    lists.miscInternScenes.Free();
    if (withTraffic) {
      lists.NofTrafficCars = lists.NofPeople = 0;
      lists.TrafficCar.Free();
      lists.TrafficPath.Free();
      lists.TransportCar.Free();
      lists.PeoplePath.Free();
    }
    return 0;
  }
  weather.SetDefaults();
  gSunMode = kSunDay;
  // The result is not used: a [Rain] section without Density is reported, but the lists below are
  // still read.
  LoadWeather(weather, ini);
  FillNames(lists.objectLists, ini, "3DO");
  FillNames(lists.miscScenes, ini, "MISC");
  FillNames(lists.miscInternScenes, ini, "MISCINTERN");
  ReadLimits(lists, ini, path);
  if (withTraffic) ReadTraffic(lists, ini, reader);
  return 1;
}
