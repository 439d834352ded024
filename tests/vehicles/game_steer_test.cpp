#include <gtest/gtest.h>

#include <cmath>

#include "base/config.h"
#include "base/game_state.h"
#include "base/input.h"
#include "base/mapper.h"
#include "core/timer.h"
#include "player_car_fixture.h"
#include "vehicles/game_steer.h"
#include "vehicles/replay.h"
#include "vehicles/steering_panel.h"

namespace {

enum View { kPlain, kCtrl, kCtrlAlt };

void ReleaseKeys() {
  for (std::int32_t* counters : {gKeyFrames, gPlainKeyFrames, gCtrlKeyFrames, gCtrlAltKeyFrames})
    for (int k = 0; k < kKeyCount; ++k) counters[k] = 0;
}

// One poll in which the key went down, seen through the given modifier view.
void Press(int key, View view = kPlain) {
  ReleaseKeys();
  gKeyFrames[key] = 1;
  if (view == kPlain) gPlainKeyFrames[key] = 1;
  if (view == kCtrl) gCtrlKeyFrames[key] = 1;
  if (view == kCtrlAlt) gCtrlAltKeyFrames[key] = 1;
}

int gOverlay = 0;

class GameSteerTest : public PlayerCarTest {
 protected:
  void SetUp() override {
    PlayerCarTest::SetUp();
    gGameState = kGameStateGame;
    gCamera = cCamera();
    gCamera.SetViewMatrix(&view);
    ASSERT_EQ(gPlayerCar.Init(kCarDriving, &cell, 0), 1);
    gCamera.SetTarget(&cell);
    Game.level.playerCell = &cell;
    steer = new cGameSteer;
    gSteerHooks = cSteerHooks{};
    gSteerHooks.overlayActive = [] { return gOverlay; };
    gOverlay = 0;
    gTuningSequenceState = 0;
    gMapper.actions[cMapper::RECOVER].slots[0] = {1, 0, KEY_R};
    ReleaseKeys();
  }
  void TearDown() override {
    delete steer;
    steer = nullptr;
    gSteerHooks = cSteerHooks{};
    CloseSteeringPanel();
    gMapper.actions[cMapper::RECOVER].slots[0] = {};
    gConfig.ActivateCheatDebugKeys = 0;
    gTimeScale = 0;
    Game.screenshotRequest = 0;
    Game.level.playerCell = nullptr;
    Game.level.arrows.shown = 0;
    gReplay = nullptr;
    gReplayMode = 0;
    gCamera = cCamera();
    ReleaseKeys();
    PlayerCarTest::TearDown();
  }
  cVector Position() const {
    cVector p;
    TAMotion_GetPosition(cell.body, p);
    return p;
  }
  cMatrix view = gIdentityMatrix;
};

TEST_F(GameSteerTest, TheWorldAdvancesByTwiceTheFrameTimeExceptInAReplayOrBehindAnOverlay) {
  cReplay* replay = new cReplay;
  struct Case {
    const char* what;
    int overlay;
    bool playback;
    bool moves;
  } cases[] = {{"driving", 0, false, true}, {"pause menu", 1, false, false}, {"replay playback", 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gOverlay = c.overlay;
    gReplay = c.playback ? replay : nullptr;
    gReplayMode = c.playback ? 1 : 0;
    // A coasting car under no forces of its own: only the step moves it.
    gPlayerCar.state = kCarWrecked;
    gPlayerCar.turboFuel = 100.0f;
    TAMotion_ClearFlags(cell.body, kBodyGravity);
    TAMotion_SetVelocity(cell.body, {0, 0, -10000});
    const cVector before = Position();
    gPlayerCarState.position = {1, 2, 3};
    const float dt = 0.05f;
    PhysicSteer(dt);
    const cVector moved = Position().Minus(before);
    if (c.moves) {
      EXPECT_NEAR(-moved.z, 2.0f * dt * 10000.0f, 50.0f);
      EXPECT_FLOAT_EQ(gPlayerCarState.position.z, Position().z) << "the AI frame refreshed the player";
    } else {
      EXPECT_FLOAT_EQ(moved.z, 0.0f);
      EXPECT_FLOAT_EQ(gPlayerCarState.position.z, 3.0f) << "no AI frame";
    }
    // The camera follows in every case: the inside view sits in the car.
    EXPECT_NEAR(view.t.z, cell.Position().z - 400.0f, 1.0f);
    EXPECT_NEAR(view.t.y, cell.Position().y + 400.0f, 1.0f);
  }
  delete replay;
}

TEST_F(GameSteerTest, TheCameraFollowsTheTargetTurnedByTheOffsetMatrix) {
  cMatrix at;
  at.SetIdentity();
  at.RotateY(1.5707964f);
  at.t = {1000, 2000, 3000};
  cell.SetMatrix(at);
  gCamera.matrix.SetIdentity();
  gCamera.matrix.t = {0, 0, 500};
  const cMatrix m = SteerCameraMatrix();
  const cVector offset = at.TransformVector(0, 0, 500);
  EXPECT_NEAR(m.t.x, 1000 + offset.x, 0.01f);
  EXPECT_NEAR(m.t.z, 3000 + offset.z, 0.01f);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], at.m[i], 1e-6f);

  gCamera.target = nullptr;  // no car: the level's start
  Game.level.playerStart = at;
  EXPECT_NEAR(SteerCameraMatrix().t.x, 1000 + offset.x, 0.01f);
  Game.level.playerStart = gIdentityMatrix;
}

TEST_F(GameSteerTest, RecoverActsOnlyWhileDrivingAndItsEndRestoresTheCarAndTheView) {
  cGameCell marker;
  cMatrix at = gIdentityMatrix;
  at.t = {5000, 10000, -20000};
  marker.SetMatrix(at);
  gPlayerCarWorld.recoverMarker = &marker;
  for (int state : {kCarRecovering, kCarWrecked}) {
    gPlayerCar.state = state;
    Press(KEY_R);
    PhysicSteer(0.01f);
    EXPECT_EQ(gPlayerCar.state, state);
    EXPECT_EQ(steer->recoverCountdown, 0.0f);
  }
  gPlayerCar.state = kCarDriving;
  gCamera.SetType(kCameraChase);
  Press(KEY_R);
  PhysicSteer(0.01f);
  EXPECT_EQ(gPlayerCar.state, kCarRecovering);
  EXPECT_EQ(gPlayerCarState.savedCameraType, kCameraChase);
  EXPECT_GT(steer->recoverCountdown, 1.9f);
  EXPECT_FALSE(Flag(kBodyObjectCollision));

  // Seen from inside the car is never blinked away.
  ReleaseKeys();
  gCamera.type = kCameraInside;
  for (int i = 0; i < 30; ++i) {
    PhysicSteer(0.05f);
    EXPECT_FALSE(cell.flags & kCellHidden);
  }
  steer->flags = 0;
  for (int i = 0; i < 15; ++i) PhysicSteer(0.05f);
  EXPECT_EQ(steer->recoverCountdown, 0.0f);
  EXPECT_EQ(gPlayerCar.state, kCarDriving);
  EXPECT_TRUE(Flag(kBodyObjectCollision));
  EXPECT_EQ(gCamera.type, kCameraChase);
  EXPECT_EQ(steer->flags & kSteerCameraKeys, kSteerCameraKeys);
  EXPECT_EQ(Game.level.arrows.shown, 1);
  EXPECT_FALSE(cell.flags & kCellHidden);
}

TEST_F(GameSteerTest, CameraKeysSwitchTheViewOnlyUnmodifiedAndWhileActive) {
  struct Case {
    int key;
    int before;
    int after;
  } cases[] = {{KEY_F2, 2, 0}, {KEY_F3, 0, 1}, {KEY_F3, 1, 2}, {KEY_F3, 2, 1}, {KEY_F4, 0, 5}, {KEY_F5, 0, 7}};
  for (const Case& c : cases) {
    gCamera.type = c.before;
    gCamera.matrix.RotateY(0.5f);
    gCamera.distance = 20000;
    Press(c.key);
    AskGlobalKeys(steer, 0.02f);
    EXPECT_EQ(gCamera.type, c.after) << c.key;
    EXPECT_FLOAT_EQ(gCamera.matrix.m[0], 1.0f);
    EXPECT_FLOAT_EQ(gCamera.distance, kChaseDistanceDefault);
  }
  gCamera.type = 0;
  Press(KEY_F3, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not with Ctrl";
  steer->flags = 0;
  Press(KEY_F3);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not during a recovery";
  steer->flags = 1;
  steer->steerKind = 0;
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not in the editor";
  steer->steerKind = 1;
  gOverlay = 1;
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not behind an overlay";
}

TEST_F(GameSteerTest, DeveloperKeysNeedTheDebugSwitch) {
  Press(KEY_E, kCtrlAlt);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(Game.screenshotRequest, 0);
  gConfig.ActivateCheatDebugKeys = 1;
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(Game.screenshotRequest, 1);

  // Time acceleration wraps from 3 to 0.
  for (int expected : {1, 2, 3, 0}) {
    Press(KEY_PERIOD);
    AskGlobalKeys(steer, 0.02f);
    EXPECT_EQ(gTimeScale, expected);
  }

  // The panel's sequence: other keys in between neither advance nor reset it.
  for (int round = 1; round <= 2; ++round) {
    for (int key : kTuningSequenceKeys) {
      Press(key);
      AskGlobalKeys(steer, 0.02f);
      Press(KEY_Q);
      AskGlobalKeys(steer, 0.02f);
    }
    EXPECT_EQ(SteeringPanelOpen(), round == 1);
    EXPECT_EQ(gTuningSequenceState, 100);
  }
  Press(kTuningSequenceKeys[1]);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gTuningSequenceState, 100) << "only the first key starts it again";

  Press(KEY_F1);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(steer->helpPage, 1);
  ReleaseKeys();
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(steer->helpPage, 0);
}

}  // namespace
