/*
 * Sets up a small physics world on disk and in memory, binds one box body to a player car and lets
 * tests read what the car does to it. SetUp writes the settings and hull, starts the engine, fills
 * gPlayerCarState by hand and then calls Init. A test calls methods of the car and reads Force and
 * Torque. TearDown resets the engine and the globals, so derived fixtures run SetUp of this class
 * first and its TearDown last.
 */
#pragma once
// A world of one free-floating box body bound as the player's car: the
// forces the car applies are read back from the engine's accumulators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report.h"
#include "fixtures/scratch_folder.h"
#include "physics/body.h"
#include "physics/forces.h"
#include "physics/tamotion.h"
#include "vehicles/engine_sound.h"
#include "vehicles/player_car.h"
#include "vehicles/vehicle_services.h"
#include "vehicles/vehicles_state.h"
#include "world/game.h"
#include "world/level.h"
#include "writers/write_hull.h"

class PlayerCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, because the report code is given its address and uses it after SetUp has returned.
    static const ReportDialogs dialogs{[](const char* text) { Messages().push_back(text); }, nullptr, nullptr};
    SetReportDialogs(&dialogs);
    Messages().clear();
    folder.Write("Physics.ini",
                 "[global]\r\ngravity = 0, -9810, 0\r\n[default]\r\nactive = 1\r\nM = 1000\r\nvmax = 100000\r\n"
                 "[car]\r\n");
    ASSERT_TRUE(writers::write_hull_file(folder / "car.ch", writers::box_hull(2000, 1000, 4000, 1000)));
    TAMotion_Init(".", folder.Folder().c_str(), 200000, 1000000, 1000000);
    Game.level.ini.minHeight = -50000.0f;
    Game.level.ini.maxHeight = 200000.0f;
    cMatrix at = gIdentityMatrix;
    at.t = {0, 10000, 0};
    Bind(cell, type, "BVIPER", at);
    car = cPlayerCar{};
    gPlayerCarState = cPlayerCarState{};
    // Set before Init, which copies the position into its ring of samples.
    gPlayerCarState.position = at.t;
    gPlayerCarState.rotation = gIdentityMatrix;
    gPlayerCarState.right = {1, 0, 0};
    gPlayerCarState.forward = {0, 0, -1};
    ASSERT_EQ(car.Init(kCarDriving, &cell, 0), 1);
    // Drops whatever the setup has added, so a test reads only its own forces.
    tamotion::ClearForceArrays();
  }
  void TearDown() override {
    TAMotion_ResetPhysics();
    SetReportDialogs(nullptr);
    ResetPlayerCarWorld();
    ResetVehiclesState();
    gPositionRingLength = 6;
    gPlayerTiltCommand = 0;
    gPlayerHorizontalSpeed = 0;
  }
  // The model name selects the car settings, while the hull is the same box for every model. The
  // cell keeps a pointer to the type and the body is created with the cell's address, so both must
  // outlive their use.
  static void Bind(cGameCell& c, cObjectTyp& t, const char* model, const cMatrix& at) {
    std::snprintf(t.name, sizeof t.name, "%s", model);
    c.type = 0;
    c.typeRecord = &t;
    c.SetMatrix(at);
    c.body = TAMotion_CreateBody(&c, at, "car", -1);
  }
  // A function static, since a lambda without captures cannot reach the fixture's members.
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  // Moving along the nose (local -Z) at the given speed, or backwards when negative.
  void Moving(float speed) {
    gPlayerCarState.velocity = {0, 0, -speed};
    gPlayerCarState.speed = std::abs(speed);
    gPlayerHorizontalSpeed = std::abs(speed);
  }
  cVector Force() const { return tamotion::World().game_force[cell.body]; }
  cVector Torque() const { return tamotion::World().game_torque[cell.body]; }
  float P(int k) const { return car.parameters[k]; }
  bool Flag(std::uint32_t bit) const { return TAMotion_TestFlags(cell.body, bit) != 0; }

  fixtures::WorkingFolder folder{"player_car"};
  cObjectTyp type;
  cGameCell cell;
  cPlayerCar car;
};
