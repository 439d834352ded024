/*
 * Runs a table of names through IsSafePlayerName, which has to refuse path separators, drive
 * prefixes, parent folders, control characters and an empty name; 31 characters still pass and 32
 * do not.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlayerName, OnlyPlainNamesBecomeSavegamePaths) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"Max Mustermann", true},  // blanks are allowed
      {"Gr\xFCn", true},
      {std::string(31, 'a'), true},
      {std::string(32, 'a'), false},
      {"-", false},
      {"", false},
      {"..\\config", false},
      {"..", false},
      {"saves\\other", false},
      {"a/b", false},
      {"C:\\autoexec", false},
      {"tab\there", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafePlayerName(c.name.c_str()), c.safe) << c.name;
}

}  // namespace
