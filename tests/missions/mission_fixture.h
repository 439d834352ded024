/*
 * Files go in on disc and come out as a running mission: tests write goals lists and mission files
 * into a working folder, and Start sends a file through the real InitMission. Message boxes are
 * caught in a list instead of being shown, and tests search that list for the expected text.
 * Nearly all state is global, so set-up fills it and tear-down empties it again. Files must be
 * written before the start that reads them, and a mission has to be left before the next one
 * starts.
 */
#pragma once
// A level made by hand for mission starts: object types, the goals scene's
// templates, a "Mission\" folder for goals lists and mission files, and the
// text records missions name. The player's car is a plain cell of the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/game_state.h"
#include "core/crt.h"
#include "fixtures/scratch_folder.h"
#include "missions/campaign.h"
#include "missions/mission.h"
#include "missions/mission_links.h"
#include "missions/mission_services.h"
#include "missions/missions_state.h"
#include "platform/win32/messagebox.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicles_state.h"
#include "world/game.h"
#include "world/world_state.h"
#include "writers/write_form3do.h"

class MissionTest : public ::testing::Test {
 protected:
  struct TypeSpec {
    const char* name;  // template and type
    std::int32_t behaviour;
  };

  void SetUp() override {
    folder_ = std::make_unique<fixtures::WorkingFolder>("drovane-mission");
    // A box captioned "Error:" is kept as its bare text, any other as caption, bar and text. Tests
    // search for parts of a text, so the prefix does not disturb them.
    win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
      boxes.push_back(caption == "Error:" ? text : caption + "|" + text);
    });
    ResetProgress();
    ClearCampaignTables();
    gTextTable.Reset();
    // The mission files name "standard", so a definition of that name must exist or their start is
    // refused.
    std::snprintf(gTextTable.winLooseDefinitions[0].name, 32, "standard");
    gTextTable.winLooseDefinitions[0].wonMission.Push(206);
    gTextTable.winLooseCount = 1;
    std::snprintf(gTextTable.extraDefinitions[0].name, 32, "standard");
    std::snprintf(gTextTable.extraDefinitions[0].head, 32, "ignore");
    gTextTable.extraCount = 1;
    gGameState = kGameStateGame;
    std::snprintf(Game.level.levelFolder, sizeof Game.level.levelFolder, "lvl\\");
    std::snprintf(Game.DRIVERsceneloadpath, sizeof Game.DRIVERsceneloadpath, "cars\\");
    std::snprintf(Game.weatherloadpath, sizeof Game.weatherloadpath, "weather\\");
    BuildTemplates();
    // The room for cars is fixed here, and the test of the car limit counts on it.
    Game.level.cars.cells.SetCapacity(1000);
    player_.radius = 1000.0f;
  }
  void TearDown() override {
    // The mission is left first, while the level cells it works with still exist.
    ExitMission();
    // The observer holds a pointer to this fixture and must not outlive it.
    win32::SetMessageBoxObserver({});
    Game.level.miscTemplates.cells.Free();
    Game.level.objectTyps.Free();
    Game.level.cells.cells.Free();
    Game.level.cellsAtStart.cells.Free();
    // The pointer may refer to the fixture's own car cell, which is about to go.
    Game.level.playerCell = nullptr;
    gMenuResult = 0;
    gGameState = 0;
    ResetVehiclesState();
    ClearCampaignTables();
    ResetProgress();
    folder_.reset();
  }

  // Each name gives one type and one template at the same index. Tests pick templates by index, so
  // the order of the table matters.
  void BuildTemplates() {
    static const TypeSpec kTypes[] = {
        {"STARTSIGN", kBehaviourMissionSign},      {"STARTGLOW", kBehaviourDummy},
        {"CHECKPOINTSIGN", kBehaviourDetectSphereVisible}, {"CHECKPOINTGLOW", kBehaviourDummy},
        {"ALARMSIGN", kBehaviourMissionSign},      {"ALARMSIGNOFF", kBehaviourDummy},
        {"TURBOSIGN", kBehaviourMissionSign},      {"TURBOSIGN_INNEN", kBehaviourDummy},
        {"SHIELDSIGN", kBehaviourMissionSign},     {"SHIELDSIGN_INNEN", kBehaviourDummy},
        {"DESTINATIONSIGN", kBehaviourMissionSign}, {"COLLECTBOX", kBehaviourCollectBox},
        {"BLOCK", kBehaviourDummy},
    };
    cLevel& level = Game.level;
    level.objectTyps.Free();
    // Room is made before the loop because templates keep pointers to their type records, which
    // must not move as the list grows.
    level.objectTyps.SetCapacity(32);
    level.miscTemplates.cells.Free();
    level.miscTemplates.cells.SetCapacity(32);
    level.miscTemplates.DropHash();
    for (const TypeSpec& t : kTypes) {
      cObjectTyp* typ = level.objectTyps.PushBlank();
      std::snprintf(typ->name, sizeof typ->name, "%s", t.name);
      typ->behaviour = t.behaviour;
      cGameCell* c = level.miscTemplates.cells.PushBlank();
      std::snprintf(c->name, sizeof c->name, "%s", t.name);
      c->type = level.objectTyps.count - 1;
      c->typeRecord = typ;
      c->radius = 1000.0f;
    }
  }

  // A goals list in the level's "Mission\" folder.
  struct GoalSpec {
    const char* templ;
    float x, z;
    std::int32_t nr = -1;
    float radius = 1000.0f;
    float yawDegrees = 0;
  };
  void WriteGoals(const std::string& name, const std::vector<GoalSpec>& goals) {
    writers::Form3doSpec spec;
    for (const GoalSpec& g : goals) {
      writers::Form3doRecord r;
      r.templateName = g.templ;
      r.typeName = g.templ;
      r.nr = g.nr;
      r.radius = g.radius;
      const float a = g.yawDegrees * 3.14159265f / 180.0f;
      // At 90 degrees the rows are (0,0,1), (0,1,0) and (-1,0,0), so the object's z axis, the
      // third column, points along world x.
      const float rows[9] = {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
      std::memcpy(r.rotation, rows, sizeof rows);
      r.position[0] = g.x;
      r.position[2] = g.z;
      spec.records.push_back(r);
    }
    const std::vector<std::uint8_t> bytes = writers::form3do_bytes(spec);
    // The length is passed along because the bytes are binary and may contain zeros.
    folder_->Write("lvl/Mission/" + name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // A mission file in the level's own folder (chapter -1).
  void WriteMission(const std::string& name, const std::string& text) { folder_->Write("lvl/Mission/" + name, text); }

  // A mission of the level's folder; the test's cell stands in for the player's car.
  int Start(const std::string& name) {
    // The car cell is attached only after a successful start. A test that needs damage or a
    // position on it has to set them afterwards.
    const int ok = InitMission(-1, name.c_str());
    if (ok) {
      Game.level.playerCell = &player_;
      gPlayerCar.object = &player_;
    }
    return ok;
  }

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

  // The first argument adds lines to the mission parameters, the second to the player section at
  // the end.
  static std::string FreeFlying(const std::string& extraParams = "", const std::string& player = "") {
    return "[MissionParameter]\nMissionTyp=FreeFlying\nWinLooseDefinition=standard\nusePlayerScriptCar=1\n" +
           extraParams + "\n[Player]\nCar=nocar\nStartPos=100,200,300\nStartRot=0,90,0\n" + player;
  }

  std::unique_ptr<fixtures::WorkingFolder> folder_;
  std::vector<std::string> boxes;
  cCarCell player_;
};
