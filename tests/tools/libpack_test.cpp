// libpack end to end: a folder in, each file back out byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "fixtures/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Returns the tool's standard output unchanged, which for cat is the file itself, and drops its
// error text. The status is the raw value from pclose; zero means success.
std::string RunLibpack(const std::string& args, int* status) {
  const std::string command = std::string(LIBPACK_PATH) + " " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = pclose(p);
  return out;
}

// Lets the shell take paths and backslashes literally. The text must not contain a single quote
// itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class Libpack : public ::testing::Test {
 protected:
  // Input goes below in/, so the archive written beside that folder does not become part of its
  // own input.
  void Write(const std::string& relative, const std::string& bytes) { scratch_.Write("in/" + relative, bytes); }
  fixtures::ScratchFolder scratch_{"drovane_libpack"};
  const fs::path root_ = scratch_.path();
};

TEST_F(Libpack, CatGivesBackEveryFileAsItWas) {
  // The fixed seed gives the same input on every run.
  std::mt19937 rng(3);
  std::string random(40000, '\0'), repetitive, text;
  for (char& c : random) c = char(rng());
  while (repetitive.size() < 50000) repetitive += "abcab";
  while (text.size() < 60000)
    text += "[Settings]\r\nLevel=EAST" + std::to_string(rng() % 7) + "\r\nMission=Chase" +
            std::to_string(rng() % 50) + "\r\nCarViewDistance " + std::to_string(rng() % 900000) + "\r\n";
  struct File {
    // The disk path and the requested name differ in case and in slashes, so cat has to ignore
    // both differences.
    std::string path;  // on disk below the folder
    std::string name;  // as asked for
    std::string bytes;
  } files[] = {
      {"Sub/Random.BIN", "SUB\\random.bin", random},
      {"repeat.txt", "Repeat.TXT", repetitive},
      {"levels/east1/Level.ini", "levels\\EAST1\\level.ini", text},
      {"one.txt", "one.txt", "x"},
      {"empty.dat", "EMPTY.DAT", ""},
  };
  for (const File& f : files) Write(f.path, f.bytes);
  const std::string archive = (root_ / "data.lib").string();
  int status = 0;
  RunLibpack("make " + Quote(archive) + " " + Quote((root_ / "in").string()), &status);
  ASSERT_EQ(status, 0);
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(RunLibpack("cat " + Quote(archive) + " " + Quote(f.name), &status), f.bytes);
    // Needed beside the comparison: for the empty file, a failed run would print the same nothing.
    EXPECT_EQ(status, 0);
  }
  const std::string list = RunLibpack("list " + Quote(archive), &status);
  ASSERT_EQ(status, 0);
  // Text packs to less than half; noise and one-byte files stay stored.
  std::istringstream lines(list);
  std::string line;
  std::getline(lines, line);  // heading
  int entries = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, form;
    long stored = 0, unpacked = 0;
    // Splits on blanks, which works because none of the names used here contains one.
    fields >> name >> stored >> unpacked >> form;
    ++entries;
    if (name == "LEVELS\\EAST1\\LEVEL.INI") {
      // A packed size of 25000 for 60000 bytes passes, since 50000 is smaller; 30000 would not.
      EXPECT_LT(stored * 2, unpacked) << line;
    } else if (name == "SUB\\RANDOM.BIN" || name == "ONE.TXT") {
      EXPECT_EQ(form, "stored") << line;
    } else if (name == "REPEAT.TXT") {
      EXPECT_EQ(form, "lzrw3") << line;
    }
  }
  // The empty file matches no branch above but still has to have its own entry.
  EXPECT_EQ(entries, 5);
  // A name not in the archive and an archive that does not exist both have to give a failing
  // status.
  RunLibpack("cat " + Quote(archive) + " missing.txt", &status);
  EXPECT_NE(status, 0);
  RunLibpack("cat " + Quote((root_ / "nothing.lib").string()) + " x", &status);
  EXPECT_NE(status, 0);
}

}  // namespace
