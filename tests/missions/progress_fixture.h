/*
 * Keeps tests of saved progress apart although the code they test works on globals and relative
 * paths. Each test runs in its own scratch folder, and the same reset runs before and after it. A
 * typical test builds bytes with Put32 and PutText, stores them with WriteBytes, calls the game's
 * loader and then searches the collected message boxes with Saw.
 */
#pragma once
// A fresh working folder per test, the boxes shown meanwhile, and the
// progress, the campaign tables and the menu mode as before start-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/scratch_folder.h"
#include "missions/campaign.h"
#include "missions/missions_state.h"
#include "platform/win32/messagebox.h"
#include "world/game.h"

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<fixtures::WorkingFolder>("drovane-progress");
    folder_ = scratch_->path();
    win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
      // Error boxes are kept as bare text; other boxes get their caption and a bar in front.
      boxes.push_back(caption == "Error:" ? text : caption + "|" + text);
    });
    Clean();
  }
  void TearDown() override {
    // The observer holds this, so it must go before the fixture does.
    win32::SetMessageBoxObserver({});
    Clean();
    scratch_.reset();
  }
  static void Clean() {
    ResetProgress();
    ClearCampaignTables();
    gProgressHooks = {};
    std::memset(Game.menuMode, 0, sizeof Game.menuMode);
    std::strcpy(gSavegameExtension, "sav");
    std::strcpy(gLastSelectedPlayer, "-");
  }

  void WriteBytes(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path p = folder_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes(const std::string& relative) const {
    std::ifstream in(folder_ / relative, std::ios::binary);
    // A missing file also gives an empty result; use Exists to tell it from an empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(folder_ / relative); }
  bool Saw(const std::string& text) const {
    for (const std::string& b : boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }
  std::string AllBoxes() const {
    std::string all;
    for (const std::string& b : boxes) all += b + "\n";
    return all;
  }

  // Little-endian fields of a hand-made file.
  static void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  static void PutFloat(std::vector<std::uint8_t>& bytes, std::size_t at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    Put32(bytes, at, v);
  }
  static void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const char* text) {
    // No terminator is written, so the bytes behind the text must already be zero.
    std::memcpy(bytes.data() + at, text, std::strlen(text));
  }

  std::unique_ptr<fixtures::WorkingFolder> scratch_;
  std::filesystem::path folder_;
  std::vector<std::string> boxes;
};
