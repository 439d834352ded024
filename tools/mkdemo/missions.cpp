/*
 * Writes the mission scripts as text and the goals they refer to as lists of placements.
 * AddMissions drives it: it places a free flying script for each city, then takes the missions
 * from TypeMissions, where script and goals are put together side by side. Positions come from a
 * Course measured off the city layout, so they move with the layout. Goal reads the same sign
 * table that AddMissionSignTemplates builds meshes from, which keeps placed copies and templates
 * matched in name, type and size. Texts are composed with bare line feeds and converted once, on
 * writing.
 */
#include "mkdemo/missions.h"

#include <cmath>
#include <cstring>
#include <string>

#include "mkdemo/object_list.h"
#include "mkdemo/scene_mesh.h"
#include "mkdemo/text_sources.h"

namespace mkdemo {
namespace {

struct SignTemplate {
  const char* name;
  const char* type;
  Vec3 size;
  bool glow;  // additive, drawn as light
};

// Serves two purposes: the shapes of the goals scene and the height at which Goal places a copy.
// The order sets the template slots, and the first entry is also what Sign returns for a name it
// can't find.
const SignTemplate kSignTemplates[] = {
    {"StartSign", "STARTSIGN", {9000, 1500, 300}, false},
    {"StartGlow", "STARTGLOW", {9400, 1900, 200}, true},
    {"CheckpointSign", "CHECKPOINTSIGN", {10000, 1500, 400}, false},
    {"CheckPointGlow", "CHECKPOINTGLOW", {10400, 1900, 200}, true},
    {"DestinationSign", "DESTINATIONSIGN", {4000, 4000, 4000}, false},
    {"AlarmSign", "ALARMSIGN", {1500, 3000, 1500}, false},
    {"AlarmSignOff", "ALARMSIGNOFF", {1500, 3000, 1500}, true},
    {"CopReplaceSign", "COPREPLACESIGN", {2000, 1500, 4500}, false},
    {"EdgeArrow", "EDGEARROW", {1500, 1500, 300}, false},
    {"Turbosign", "TURBOSIGN", {1500, 1500, 1500}, false},
    {"Turbosign_innen", "TURBOSIGN_INNEN", {800, 800, 800}, true},
    {"Repairsign", "REPAIRSIGN", {1500, 1500, 1500}, false},
    {"Repairsign_innen", "REPAIRSIGN_INNEN", {800, 800, 800}, true},
    {"Shieldsign", "SHIELDSIGN", {1500, 1500, 1500}, false},
    {"Shieldsign_innen", "SHIELDSIGN_INNEN", {800, 800, 800}, true},
    {"Anticopsign", "ANTICOPSIGN", {1500, 1500, 1500}, false},
    {"Anticopsign_innen", "ANTICOPSIGN_INNEN", {800, 800, 800}, true},
    {"DrivingAid", "DRIVINGAID", {600, 600, 600}, false},
    {"DrivingAidGlow", "DRIVINGAIDGLOW", {400, 400, 400}, true},
    {"AntiCopArea", "ANTICOPAREA", {1000, 1000, 1000}, false},
    {"TargetArea", "TARGETAREA", {1000, 1000, 1000}, false},
    {"PizzaBox", "PIZZABOX", {500, 100, 500}, false},
    {"Pizzagun", "PIZZAGUN", {400, 400, 1200}, false},
};

// An unknown name yields StartSign rather than an error, so a misspelt template turns up as a
// start sign in the goals list.
const SignTemplate& Sign(const std::string& name) {
  for (const SignTemplate& t : kSignTemplates)
    if (name == t.name) return t;
  return kSignTemplates[0];
}

// A goal object: the template at a place on the ground (y: the lift above it).
Placement Goal(const std::string& templ, float x, float z, float lift, float radius, int nr = -1,
               float yawDegrees = 0) {
  // The matrix turns about the y axis only: 0 degrees gives the identity, 180 flips x and z. The
  // template's half height is added to the lift, so lift is the clearance under the sign:
  // StartSign, 1500 high with lift 5000, has its centre at y = 5750 and its lower edge at 5000.
  // Goals without a number of their own keep nr = -1.
  const SignTemplate& t = Sign(templ);
  Placement p;
  const float a = yawDegrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  std::memcpy(p.rotation, r, sizeof r);
  p.templ = t.name;
  p.type = t.type;
  p.nr = nr;
  p.radius = radius;
  p.position = {x, t.size.y / 2 + lift, z};
  return p;
}

// Expects bare line feeds. Text that already has carriage returns would get a second one, so
// convert each text just once.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Where every demo mission starts: the crossing of street 0 and street 1,
// nose toward the city's near edge (local -z).
struct Course {
  float x, z;       // start
  float cx, cz;     // the near crossing the course turns at
  float crateX, crateZ;
};

// The start and the turning point share the x of street 0, so the course first runs straight along
// that street from street 1 to the near crossing. The crate spot lies 10000 past the start of
// block 0 in x, and in z half of city.street below the centre line of street 1, moved back by
// 2500.
Course CourseOf(const CityLayout& city) {
  Course c;
  c.x = city.StreetCentre(0);
  c.z = city.StreetCentre(1);
  c.cx = city.StreetCentre(0);
  c.cz = city.StreetCentre(0);
  c.crateX = city.BlockStart(0) + 10000;
  c.crateZ = city.StreetCentre(1) - city.street / 2 + 2500;
  return c;
}

// The casts drop the fraction, since to_string on a float would write six decimals. Only x and z
// of the course are read.
std::string PlayerSection(const Course& c) {
  return "[Player]\nCar=BViper\nExtras=-\nStartPos=" + std::to_string(int(c.x)) + ",1500," +
         std::to_string(int(c.z)) + "\nStartRot=0,0,0\n";
}

// The extra keys are appended without a section line of their own, so they belong to
// [MissionParameter]. They must therefore come before any other section and end with a line feed.
// An empty goalsFile leaves the Goals3DOFile key out, as free flying does.
std::string Header(const std::string& type, const std::string& goalsFile, const std::string& more) {
  std::string s = "// Demo mission, written by mkdemo.\n[MissionParameter]\nMissionTyp=" + type +
                  "\nWinLooseDefinition=standard\nExtraDefinition=standard\nusePlayerScriptCar=1\nTurboFuel=100\n"
                  "Damage=0\nKI=standard\nNofTrafficCars=6\n";
  if (!goalsFile.empty()) s += "Goals3DOFile=" + goalsFile + "\n";
  return s + more;
}

// Free flying starts at the central crossing, looking down the street toward +z.
std::string FreeFlying(const CityLayout& city) {
  Course c = CourseOf(city);
  // Moves just the start; the other course fields keep their values, which does no harm because
  // PlayerSection ignores them.
  c.x = c.z = city.StreetCentre(city.blocks / 2);
  return Header("FreeFlying", "", "") + "\n" + PlayerSection(c);
}

// The extras every demo course offers, at the side of street 0.
void AddExtras(std::vector<Placement>& goals, const Course& c) {
  const char* extras[4] = {"Turbosign", "Repairsign", "Shieldsign", "Anticopsign"};
  // The four stand in a row along the way to the near crossing, at 15000, 23000, 31000 and 39000
  // from the start, with their undersides 1000 above the ground.
  for (int i = 0; i < 4; ++i) goals.push_back(Goal(extras[i], c.x + 6000, c.z - 15000 - 8000 * i, 1000, 2500));
}

struct DemoMission {
  // Names both output files. The Goals3DOFile passed to Header must be this id plus ".3do",
  // because AddMissions writes the list under that name.
  std::string id;
  std::string city;
  std::string title;
  std::string type;
  std::string text;               // the mission file
  std::vector<Placement> goals;   // its goals object list
};

std::vector<DemoMission> TypeMissions(const std::vector<CityLayout>& cities) {
  std::vector<DemoMission> list;
  const CityLayout& one = cities[0];
  const CityLayout& two = cities.size() > 1 ? cities[1] : cities[0];
  const Course a = CourseOf(one), b = CourseOf(two);
  const std::string signs = "\n[MissionSigns]\nStartSign=StartSign\nCheckpointSign=CheckpointSign\n"
                            "DestinationSign=DestinationSign\nAlarmSign=AlarmSign\n";
  // Start and checkpoint signs are banners over the street, high enough to fly under.
  auto start = [](const Course& c) { return Goal("StartSign", c.x, c.z - 8000, 5000, 6000, 0); };
  // A cop on guard over the course's street, waiting for the alarm.
  auto guard = [](const Course& c, float dx, float dz) { return Goal("CopReplaceSign", c.x + dx, c.z + dz, 2000, 3000); };
  // A count of 0 still writes the whole section, with NofCopCars=0.
  auto cops = [](int n) {
    // The CopCar numbers are the models' shares of NofCopCars in percent.
    return "\n[Cops]\nNofCopCars=" + std::to_string(n) +
           "\nCopCar=traffic_cop1,50\nCopCar=traffic_cop2,50\nMaxActive=2\nSpeed=90\n";
  };
  {
    DemoMission m{"demo1_race", one.name, "Street Race", "CheckpointRace", "", {}};
    // Two laps of the ring street on the racers' line, anticlockwise seen
    // from above: down the west street (-z) over the line 8 m ahead of the
    // start, round the four sides through five gates facing the way the race
    // goes, and back over the line. The first gate lies beyond the line's
    // reach of 100 m.
    const float lo = one.StreetCentre(0), hi = one.StreetCentre(one.blocks);
    m.text = Header("CheckpointRace", "demo1_race.3do",
                    "Description=101\nGoal=Race\nCheckpointConquer=AllInOrder\nLaps=2\nTimeLimit=3:0:0\n"
                    "EnemySpeech=1\nDrivingAidPath=raceaid01\n") +
             signs + "\n" + PlayerSection(a) +
             "\n[Enemy1]\nCar=Racer01\nStartPos=StartSign,5000,0,-8000\nPath=race01\nSpeed=85\n"
             "\n[Enemy2]\nCar=Gangsta01\nStartPos=StartSign,-5000,0,-8000\nPath=race01\nSpeed=85\n"
             "\n[Enemy3]\nCar=Racer01\nStartPos=StartSign,0,0,-16000\nPath=race01\nSpeed=85\n" + cops(0);
    // Built directly instead of through start(), which can't turn the sign; here it has to face -z
    // like the race.
    m.goals.push_back(Goal("StartSign", a.x, a.z - 8000, 5000, 6000, 0, 180));
    m.goals.push_back(Goal("CheckpointSign", one.StreetCentre(2) - 60000, lo, 5000, 7000, 0, 90));
    m.goals.push_back(Goal("CheckpointSign", one.StreetCentre(3), lo, 5000, 7000, 1, 90));
    m.goals.push_back(Goal("CheckpointSign", hi, one.StreetCentre(2), 5000, 7000, 2, 0));
    m.goals.push_back(Goal("CheckpointSign", one.StreetCentre(3), hi, 5000, 7000, 3, -90));
    m.goals.push_back(Goal("CheckpointSign", lo, one.StreetCentre(3), 5000, 7000, 4, 180));
    m.goals.push_back(Goal("EdgeArrow", a.cx - 5000, a.cz - 5000, 2000, 1000));
    list.push_back(m);
  }
  {
    DemoMission m{"demo1_reach", one.name, "Special Delivery Run", "ReachDestination", "", {}};
    m.text = Header("ReachDestination", "demo1_reach.3do",
                    "Description=101\nGoal=TimeLimit\nTimeLimit=2:0:0\nExtraRespawn=5\nDescriptionMissedDoor=102\n"
                    "Description0=101\n") +
             signs + "\n" + PlayerSection(a) + cops(2);
    m.goals.push_back(start(a));
    m.goals.push_back(Goal("DestinationSign", a.cx + 60000, a.cz, 0, 5000, 0));
    AddExtras(m.goals, a);
    list.push_back(m);
  }
  {
    DemoMission m{"demo1_deliver", one.name, "Pizza Express", "Deliver", "", {}};
    m.text = Header("Deliver", "demo1_deliver.3do",
                    "Description=101\nGoal=TimeLimit\nTimeLimit=3:0:0\nDeliverTyp=PIZZA\nDeliverContainer=10\n"
                    "ContainerEmptyDescription=102\n") +
             signs + "\n" + PlayerSection(a) + cops(0);
    m.goals.push_back(start(a));
    // Three drop points at 30000, 60000 and 90000 past the crossing, numbered 0 to 2.
    for (int i = 0; i < 3; ++i) m.goals.push_back(Goal("DestinationSign", a.cx + 30000 + 30000 * i, a.cz, 0, 6000, i));
    m.goals.push_back(guard(a, -5000, -50000));
    list.push_back(m);
  }
  {
    DemoMission m{"demo1_destruction", one.name, "Crate Smasher", "Destruction", "", {}};
    m.text = Header("Destruction", "demo1_destruction.3do",
                    "Description=101\nGoal=TimeLimit\nTimeLimit=2:0:0\nMaxDamage=50\n") +
             signs + "\n" + PlayerSection(a) + cops(0);
    m.goals.push_back(start(a));
    // The area and its sign share one spot and radius. The sign is lifted by 5000, so it hangs
    // above the crates instead of standing among them.
    m.goals.push_back(Goal("TargetArea", a.crateX + 2500, a.crateZ, 0, 9000));
    m.goals.push_back(Goal("DestinationSign", a.crateX + 2500, a.crateZ, 5000, 9000, 0));
    m.goals.push_back(guard(a, 5000, -40000));
    list.push_back(m);
  }
  {
    DemoMission m{"demo2_chase", two.name, "Follow That Truck", "Chasing", "", {}};
    m.text = Header("Chasing", "demo2_chase.3do",
                    "Description=101\nGoal=TimeLimit\nTimeLimit=2:30:0\nChaseCar=TRANSPORT01\n") +
             signs + "\n" + PlayerSection(b) +
             "\n[ChasedCar]\nCar=TRANSPORT01\nPath=transport01\nSpeed=80\nDamageFactor=1.0\n" + cops(0);
    m.goals.push_back(start(b));
    m.goals.push_back(Goal("DestinationSign", b.cx + 40000, b.cz, 0, 6000, 0));
    m.goals.push_back(Goal("DestinationSign", b.cx + 80000, b.cz, 0, 6000, 1));
    m.goals.push_back(guard(b, 5000, -45000));
    list.push_back(m);
  }
  {
    DemoMission m{"demo2_survival", two.name, "Hot Pursuit", "Survival", "", {}};
    m.text = Header("Survival", "demo2_survival.3do", "Description=101\nGoal=Survival\nTimeLimit=1:0:0\n") + signs +
             "\n" + PlayerSection(b) + cops(4);
    m.goals.push_back(start(b));
    m.goals.push_back(Goal("CopReplaceSign", b.cx + 20000, b.cz, 0, 3000));
    m.goals.push_back(Goal("AntiCopArea", b.cx + 60000, b.cz, 0, 8000));
    AddExtras(m.goals, b);
    list.push_back(m);
  }
  {
    DemoMission m{"demo2_thief", two.name, "Grand Theft Hover", "Thief", "", {}};
    m.text = Header("Thief", "demo2_thief.3do",
                    "Description=101\nDescription0=101\nGoal=DeactivateAlarm\nTimeLimit=2:0:0\nStealCar=TRANSPORT01\n"
                    "AlarmDescription=102\nAntiCopAreaDescription=102\n") +
             signs + "\n" + PlayerSection(b) + cops(2);
    m.goals.push_back(start(b));
    m.goals.push_back(Goal("AlarmSign", b.cx + 30000, b.cz + 4000, 0, 2000, 0));
    // 0: where the van waits, 1: where it stands, 2: the drop-off point.
    m.goals.push_back(Goal("DestinationSign", b.cx + 70000, b.cz, 0, 6000, 0));
    m.goals.push_back(Goal("DestinationSign", b.cx + 70000, b.cz + 6000, 0, 3000, 1));
    m.goals.push_back(Goal("DestinationSign", b.cx - 40000, b.cz, 0, 6000, 2));
    // Centred on destination 0 with radius 10000, so destination 1, which is 6000 away, lies
    // inside it too.
    m.goals.push_back(Goal("AntiCopArea", b.cx + 70000, b.cz, 0, 10000));
    m.goals.push_back(guard(b, -5000, -40000));
    list.push_back(m);
  }
  return list;
}

}  // namespace

// Sign number i goes to slot first + i, in a row at z = -60000, apart from the -50000 row of the
// other templates. With first = 7, StartSign stands at x = 70000. Signs marked glow take the flare
// material, the rest the solid one.
void AddMissionSignTemplates(writers::Scene3di& goals, int first) {
  const int solid = AddMaterial(goals, "missionsign_mat", "warn");
  const int glow = AddMaterial(goals, "missionglow_mat", "flare001", 0x1 | 0x4);
  int index = first;
  for (const SignTemplate& t : kSignTemplates) {
    Mesh m;
    m.Box({-t.size.x / 2, -t.size.y / 2, -t.size.z / 2}, {t.size.x / 2, t.size.y / 2, t.size.z / 2}, 1000, true,
          true);
    Vec3 at = {float(index++) * 10000.0f, t.size.y / 2, -60000};
    AddObject(goals, t.name, AddLeaf(goals, m, t.glow ? glow : solid, std::string("#") + t.type, &at));
  }
}

// The list of cities must not be empty, since the direct start uses the first one.
void AddMissions(DemoOutput& out, const std::vector<CityLayout>& cities) {
  for (const CityLayout& city : cities) {
    const std::string folder = "Data\\Levels\\" + city.name + "\\Mission\\";
    Place(out, folder + "Freeflying.scr", ToBytes(CrLf(FreeFlying(city))));
  }
  // The direct start's mission, in the internal folder and in the chapter.
  const std::string direct = CrLf(FreeFlying(cities[0]));
  Place(out, "Data\\Missions\\Intern\\demo1_m1.scr", ToBytes(direct));
  Place(out, "Data\\Missions\\Intern\\Freeflying.scr", ToBytes(direct));
  Place(out, "Missions\\Chapter1\\demo1_m1.scr", ToBytes(direct));
  for (const DemoMission& m : TypeMissions(cities)) {
    // The script goes to the chapter's folder, but its goals list goes to the folder of the city
    // it plays in, which is why a mission carries its city's name.
    Place(out, "Missions\\Chapter1\\" + m.id + ".scr", ToBytes(CrLf(m.text)));
    Place(out, "Data\\Levels\\" + m.city + "\\Mission\\" + m.id + ".3do", ObjectListBytes(m.goals));
  }
}

}  // namespace mkdemo
