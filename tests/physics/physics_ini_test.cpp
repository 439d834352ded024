#include <cmath>
#include <cstring>

#include "physics_fixture.h"

using tamotion::PhysicsIni;

namespace {

std::string Lookup(const std::string& text, const char* section, const char* key, int index = 1) {
  PhysicsIni ini;
  ini.SetText(text);
  char out[256];
  ini.GetIniValue(section, key, "dflt", out, index);
  return out;
}

}  // namespace

TEST(PhysicsIniParser, GrammarCases) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    int index;
    const char* want;
  };
  const Case cases[] = {
      {"[Default]\r\ncf=0.5\r\n", "default", "cf", 1, "0.5"},        // section names ignore case
      {"[ default ]\r\ncf=0.5\r\n", "default", "cf", 1, "dflt"},     // blanks are part of the name
      {"[d]\r\ncf=0.5,7\r\n", "d", "cf", 1, "0.5"},
      {"[d]\r\ncf=0.5,7\r\n", "d", "cf", 2, "7"},
      {"[d]\r\ncf=0.5,7\r\n", "d", "cf", 3, "dflt"},                 // too few values
      {"[d]\r\nCF   0.25\r\n", "d", "cf", 1, "0.25"},                // blanks alone, key ignores case
      {"[d]\r\n\tgravity = 0 , -9.81, 0\r\n", "d", "gravity", 2, "-9.81"},
      {"[d]\r\ncf=1\r\n[d]\r\ncf=2\r\nx=3\r\n", "d", "x", 1, "dflt"},  // a repeated header is never read
      {"[d]\r\ncf=1\r\ncf=2\r\n", "d", "cf", 1, "1"},                 // first line with the key wins
      {"[a]\r\nk=1\r\n[b]\r\nj=2\r\n", "a", "j", 1, "dflt"},          // the next header ends the section
      {"[a]\r\n  [b]\r\nj=2\r\n", "a", "j", 1, "2"},                  // a blank-indented header does not
      {"[a]\r\n\t[b]\r\nj=2\r\n", "a", "j", 1, "dflt"},               // a tab-indented one does
      {"[d]\r\n\r\n\r\ncf=3\r\n", "d", "cf", 1, "3"},                 // empty lines are skipped
      {"[d]\ncf=4", "d", "cf", 1, "dflt"},                            // last line without line end is lost
      {"[d]\ncf=4\n", "d", "cf", 1, "4"},                             // a final lone LF still ends it
      {"[d]\r\ncf=5\r\n", "d", "cf", 1, "5"},
      {"[d]\r\r\n\ncf=6\r\n", "d", "cf", 1, "6"},
  };
  for (const Case& c : cases) {
    tamotion::ClearShownBoxes();
    EXPECT_EQ(Lookup(c.text, c.section, c.key, c.index), c.want) << c.text;
  }
}

TEST(PhysicsIniParser, LinesAreCutAndTrimmed) {
  std::string long_line = "[d]\r\nk=" + std::string(600, 'x') + "\r\n";
  PhysicsIni ini;
  ini.SetText(long_line);
  ASSERT_STREQ(ini.NextIniLine(), "[d]");
  EXPECT_EQ(std::strlen(ini.NextIniLine()), 512u);
  ini.SetText(" \t a b \t\r\n   \r\n");
  EXPECT_STREQ(ini.NextIniLine(), "a b");
  EXPECT_STREQ(ini.NextIniLine(), "");
  EXPECT_EQ(ini.NextIniLine(), nullptr);
}

TEST(PhysicsIniParser, FloatsAndMissingSections) {
  PhysicsIni ini;
  ini.SetText("[d]\r\nv=abc\r\nw=2.5xyz\r\n");
  tamotion::ClearShownBoxes();
  EXPECT_EQ(ini.GetIniFloat("d", "v", 7, 1), 0.0f);  // not a number
  EXPECT_EQ(ini.GetIniFloat("d", "w", 7, 1), 2.5f);
  EXPECT_EQ(ini.GetIniFloat("d", "none", 7, 1), 7.0f);
  EXPECT_TRUE(tamotion::ShownBoxes().empty());  // a missing key is silent
  // A missing section warns once per reader, not once per lookup.
  EXPECT_EQ(ini.GetIniFloat("gone", "a", 1, 1), 1.0f);
  EXPECT_EQ(ini.GetIniFloat("gone", "b", 2, 1), 2.0f);
  ASSERT_EQ(tamotion::ShownBoxes().size(), 1u);
  EXPECT_EQ(tamotion::ShownBoxes()[0].caption, "TAMotion Warnung");
  EXPECT_EQ(tamotion::ShownBoxes()[0].text, "gone nicht in Physics.ini gefunden! Verwende default Werte!");
}

TEST(PhysicsIniReaders, GlobalSectionsAndClassMatrix) {
  PhysicsIni ini;
  ini.SetText(
      "[global]\r\ngravity = 0, -9.81, 0\r\nradius_factor = 2\r\n"
      "[deactivation]\r\nenabled = 0.9\r\ntime_intervall = 0.5\r\n"
      "[collision]\r\nhulls_scaling = 2.7\r\ncollinear_divergence = 0\r\ncollinear_slope = 60\r\n"
      "A = 1\r\nB = 0, 1\r\nC = 0, 1, 0\r\nE = 1, 0, 0, 0, 1\r\n");
  tamotion::PhysicsGlobals g;
  tamotion::ClearShownBoxes();
  tamotion::ReadGlobalSectionsFrom(ini, g);
  EXPECT_FLOAT_EQ(g.gravity[1], -9.81f);
  EXPECT_EQ(g.radius_factor, 2.0f);
  EXPECT_EQ(g.deactivation_enabled, 0);  // whole part
  EXPECT_EQ(g.hulls_scaling, 2);
  EXPECT_EQ(g.collinear_divergence, 1.0f);  // 0 degrees: the pruning is off
  EXPECT_NEAR(g.collinear_slope, 0.5f, 1e-6);
  EXPECT_EQ(g.dist_threshold, 1000.0f);  // key default with the file present
  EXPECT_EQ(g.collision_eps, 1.0f);
  EXPECT_EQ(g.max_fragments, 10);
  const int want[5][5] = {{1, 0, 0, 0, 1}, {0, 1, 1, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}};
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(g.class_matrix[r][c], want[r][c]) << r << "," << c;
  }
  EXPECT_EQ(tamotion::ShownBoxes().size(), 1u);  // [integration] is missing: one box
}

TEST(PhysicsIniReaders, HullSectionStartsFromDefault) {
  PhysicsIni ini;
  ini.SetText(
      "[default]\r\nclass = C\r\nM = 50\r\ncol_world = 1, 1, 1\r\nactive = 1\r\n"
      "[crate]\r\nclass = b\r\ncol_world = 0\r\ncf = 0.5\r\n"
      "[pillar]\r\npermanent = 1\r\ncol_object = 0, 1, 0\r\n");
  tamotion::HullDefaults d;
  tamotion::ClearShownBoxes();
  tamotion::ReadDefaultSectionFrom(ini, d);
  EXPECT_EQ(d.class_letter, 'C');
  EXPECT_EQ(d.M, 50.0f);
  EXPECT_EQ(d.col_object, 1);  // key default with the file present
  EXPECT_EQ(d.deactivate, 0);

  TAMotion_HullRecord crate{};
  std::strcpy(crate.name, "Crate");
  tamotion::ReadHullSectionFrom(ini, crate, d);
  EXPECT_EQ(crate.cls, 4);  // lower-case b is no class letter
  EXPECT_EQ(crate.M, 50.0f);
  EXPECT_EQ(crate.cf, 0.5f);
  EXPECT_EQ(crate.flags, 0x1u | 0x2u | 0x4u | 0x40u | 0x80u);  // col_world 0 clears only 0x20

  TAMotion_HullRecord pillar{};
  std::strcpy(pillar.name, "pillar");
  tamotion::ReadHullSectionFrom(ini, pillar, d);
  EXPECT_EQ(pillar.cls, 2);
  EXPECT_EQ(pillar.flags & 0x21Cu, 0x200u | 0x8u);  // permanent reads col_object values 2 and 3
  EXPECT_TRUE(tamotion::ShownBoxes().empty());
}

class PhysicsIniFiles : public PhysicsScratch {};

TEST_F(PhysicsIniFiles, MissingFileReportsOnceAndUsesFallbacks) {
  WriteHull("crate", writers::box_hull(1000, 1000, 1000, 10));
  InitWorld();
  const TAMotion_PhysicsWorld& w = tamotion::World();
  EXPECT_EQ(w.globals.dist_threshold, 1.0f);
  EXPECT_FLOAT_EQ(w.globals.collision_eps, 0.1f);
  EXPECT_FLOAT_EQ(w.globals.collinear_slope, 1.1f);
  EXPECT_EQ(w.defaults.deactivate, 1);
  EXPECT_EQ(w.defaults.col_object, 0);
  TAMotion_CreateBody(nullptr, At(0, 0, 0), "crate", -1);
  TAMotion_CreateBody(nullptr, At(0, 0, 0), "other", -1);  // no such hull: its own box
  ASSERT_EQ(tamotion::ShownBoxes().size(), 2u);
  EXPECT_EQ(tamotion::ShownBoxes()[0].text, "Konnte Ini file Physics.ini nicht \xF6""ffnen!");
  EXPECT_EQ(tamotion::ShownBoxes()[1].text, "Konnte H\xFClle other nicht finden!");
  // The hull still gets the default values and flags built from them.
  EXPECT_EQ(TAMotion_TestFlags(0, 0xFFFFFFFFu), 0x2u | 0x100u);
  EXPECT_EQ(TAMotion_GetMass(0), 100.0f);
}

TEST_F(PhysicsIniFiles, EmptyFileAndMissingHullSection) {
  WriteFile("Physics.ini", "");
  InitWorld();
  ASSERT_EQ(tamotion::ShownBoxes().size(), 1u);
  EXPECT_EQ(tamotion::ShownBoxes()[0].text, "Physics.ini ist leer!");

  WriteFile("Physics.ini",
            "[integration]\r\nmethod=rk4\r\n[global]\r\n[deactivation]\r\n[collision]\r\n[default]\r\nM=3\r\n");
  WriteHull("crate", writers::box_hull(1000, 1000, 1000, 10));
  tamotion::ClearShownBoxes();
  InitWorld();
  EXPECT_TRUE(tamotion::ShownBoxes().empty());
  TAMotion_CreateBody(nullptr, At(0, 0, 0), "crate", -1);
  TAMotion_CreateBody(nullptr, At(0, 0, 0), "CRATE", -1);
  // One warning for the hull's missing section, not one per lookup; the second body shares the hull.
  ASSERT_EQ(tamotion::ShownBoxes().size(), 1u);
  EXPECT_EQ(tamotion::ShownBoxes()[0].text, "crate nicht in Physics.ini gefunden! Verwende default Werte!");
  EXPECT_EQ(TAMotion_GetMass(1), 3.0f);
  EXPECT_EQ(tamotion::World().hulls.size(), 1u);
}
