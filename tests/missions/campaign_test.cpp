// What the campaign tables answer once the catalogue has filled them.
#include "missions/campaign.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Campaign : public ::testing::Test {
 protected:
  // The tables are global, so cities and redirects left behind would shift the numbers and matches
  // of the next test.
  void TearDown() override { ClearCampaignTables(); }
  static void AddCity(const char* name) {
    CityRecord city;
    std::strcpy(city.name, name);
    gCities.Push(city);
  }
  static void AddRedirect(const char* from, const char* to) {
    RedirectRecord r;
    std::strcpy(r.from, from);
    std::strcpy(r.to, to);
    gRedirects.Push(r);
  }
};

TEST_F(Campaign, CitiesAreNumberedFromOneByName) {
  AddCity("EAST1");
  AddCity("EAST2");
  // Case is ignored but the whole name must match, so "EAST" finds nothing. Zero means not found,
  // which is why numbering starts at one.
  EXPECT_EQ(FindCityNumber("east2"), 2);
  EXPECT_EQ(FindCityNumber("EAST1"), 1);
  EXPECT_EQ(FindCityNumber("EAST"), 0);
  EXPECT_EQ(FindCityNumber(nullptr), 0);
}

TEST_F(Campaign, TheLastRedirectWhosePrefixBeginsTheNameWins) {
  AddRedirect("intern_", "intern missions\\");
  AddRedirect("INTERN_TEST", "tests\\");
  AddRedirect("", "everything\\");  // an empty prefix matches every name
  ASSERT_NE(FindMissionRedirect("x"), nullptr);
  EXPECT_STREQ(FindMissionRedirect("x")->to, "everything\\");
  // Drops the catch-all entry, leaving the two real prefixes.
  gRedirects.count = 2;
  EXPECT_STREQ(FindMissionRedirect("Intern_Race")->to, "intern missions\\");
  EXPECT_STREQ(FindMissionRedirect("intern_test3")->to, "tests\\");
  // The name is one character shorter than the prefix "intern_", so it can't begin with it.
  EXPECT_EQ(FindMissionRedirect("intern"), nullptr);
  EXPECT_EQ(FindMissionRedirect("chase1"), nullptr);
}

}  // namespace
