/*
 * Drives the in-game steering code one poll at a time: a test fakes a key by writing the frame
 * counters, calls PhysicSteer or AskGlobalKeys, then reads the result back from globals. The
 * fixture ties the player car, the camera, the level, a new cGameSteer and the hooks together,
 * because the tested code reaches them as globals, and TearDown resets much of that shared state.
 * The last two tests walk two recorders, the driving line and the camera path, through their
 * states, which show in gGlobalKeysIntValue and gGlobalKeysFloatValue. Those steps depend on
 * order, since a request made between polls takes effect in the next one.
 */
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
#include "vehicles/steer_tools.h"
#include "vehicles/steering_panel.h"
#include "world/path.h"

namespace {

// Selects which modifier's counters a faked press raises besides gKeyFrames; kPlain stands for no
// modifier held.
enum View { kPlain, kCtrl, kCtrlAlt };

// Clears all four counter arrays, since a key counts as down for as long as its entry is not zero.
void ReleaseKeys() {
  for (std::int32_t* counters : {gKeyFrames, gPlainKeyFrames, gCtrlKeyFrames, gCtrlAltKeyFrames})
    for (int k = 0; k < kKeyCount; ++k) counters[k] = 0;
}

// One poll in which the key went down, seen through the given modifier view.
void Press(int key, View view = kPlain) {
  // Clearing first leaves exactly one key down, so two presses in a row never act as a
  // combination.
  ReleaseKeys();
  // This counter rises whatever the view, while only one of the three below does. The value stays
  // at 1 until the next Press or ReleaseKeys, so a second poll without a new Press sees the same
  // key going down again.
  gKeyFrames[key] = 1;
  if (view == kPlain) gPlainKeyFrames[key] = 1;
  if (view == kCtrl) gCtrlKeyFrames[key] = 1;
  if (view == kCtrlAlt) gCtrlAltKeyFrames[key] = 1;
}

// Answer of the overlayActive hook. It lives at namespace scope so that a lambda without captures
// can read it.
int gOverlay = 0;

class GameSteerTest : public PlayerCarTest {
 protected:
  void SetUp() override {
    PlayerCarTest::SetUp();
    gGameState = kGameStateGame;
    gCamera = cCamera();
    // The camera writes into the fixture's own matrix, which the tests then read. TearDown must
    // replace gCamera before the fixture is destroyed, or this pointer would dangle.
    gCamera.SetViewMatrix(&view);
    // A fatal failure here skips the test body but not TearDown. The delete there then meets the
    // null pointer that the previous TearDown left, and does nothing.
    ASSERT_EQ(gPlayerCar.Init(kCarDriving, &cell, 0), 1);
    gCamera.SetTarget(&cell);
    Game.level.playerCell = &cell;
    steer = new cGameSteer;
    gSteerHooks = cSteerHooks{};
    gSteerHooks.overlayActive = [] { return gOverlay; };
    gOverlay = 0;
    gTuningSequenceState = 0;
    // Gives the recover action a key of its own, so that Press(KEY_R) reaches it through the
    // mapper.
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
    ResetDrivingAidRecorder("");
    ResetCameraPathTool();
    ReleaseKeys();
    PlayerCarTest::TearDown();
  }
  // Reads the physics body and not the cell, so a test sees what the simulation step itself did.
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
    // Gravity is off and the velocity is set anew in each case, so the distance covered comes from
    // the step length alone.
    TAMotion_ClearFlags(cell.body, kBodyGravity);
    TAMotion_SetVelocity(cell.body, {0, 0, -10000});
    const cVector before = Position();
    // A marker value: an AI frame overwrites it with the car's position, otherwise z is still 3
    // afterwards.
    gPlayerCarState.position = {1, 2, 3};
    const float dt = 0.05f;
    PhysicSteer(dt);
    const cVector moved = Position().Minus(before);
    if (c.moves) {
      // 2 x 0.05 s x 10000 gives 1000 units along -z. A step of the plain frame time would give
      // 500, far outside the tolerance of 50.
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
  // A quarter turn, so an offset that is added without being turned shows at once: z would come
  // out as 3500.
  at.RotateY(1.5707964f);
  at.t = {1000, 2000, 3000};
  cell.SetMatrix(at);
  gCamera.matrix.SetIdentity();
  gCamera.matrix.t = {0, 0, 500};
  const cMatrix m = SteerCameraMatrix();
  // The expected offset is computed with the same matrix, which spares the test any assumption
  // about the direction of the rotation.
  const cVector offset = at.TransformVector(0, 0, 500);
  EXPECT_NEAR(m.t.x, 1000 + offset.x, 0.01f);
  EXPECT_NEAR(m.t.z, 3000 + offset.z, 0.01f);
  // The offset matrix has no rotation here, so the nine rotation values must be the target's own.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], at.m[i], 1e-6f);

  gCamera.target = nullptr;  // no car: the level's start
  Game.level.playerStart = at;
  EXPECT_NEAR(SteerCameraMatrix().t.x, 1000 + offset.x, 0.01f);
  // TearDown does not touch playerStart, so the test puts it back itself.
  Game.level.playerStart = gIdentityMatrix;
}

TEST_F(GameSteerTest, RecoverActsOnlyWhileDrivingAndItsEndRestoresTheCarAndTheView) {
  cGameCell marker;
  cMatrix at = gIdentityMatrix;
  at.t = {5000, 10000, -20000};
  marker.SetMatrix(at);
  gPlayerCarWorld.recoverMarker = &marker;
  // In either state the key must leave both the state and the countdown alone.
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
  // Changed after the chase view was saved, so the end of the recovery has something to restore:
  // the check below wants chase, not inside.
  gCamera.type = kCameraInside;
  // 30 steps of 0.05 s are 1.5 s, less than the 1.9 s checked above, so the recovery is still
  // running throughout. The 15 steps further down add 0.75 s and carry it past its end.
  for (int i = 0; i < 30; ++i) {
    PhysicSteer(0.05f);
    EXPECT_FALSE(cell.flags & kCellHidden);
  }
  // Cleared by hand, so that the camera key flag found below can only come from the end of the
  // recovery.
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
    // The camera is turned and moved away first, so the checks below prove that the key also
    // resets both. After a turn of 0.5 the first matrix value would be about 0.88, not 1.
    gCamera.matrix.RotateY(0.5f);
    gCamera.distance = 20000;
    Press(c.key);
    AskGlobalKeys(steer, 0.02f);
    EXPECT_EQ(gCamera.type, c.after) << c.key;
    EXPECT_FLOAT_EQ(gCamera.matrix.m[0], 1.0f);
    EXPECT_FLOAT_EQ(gCamera.distance, kChaseDistanceDefault);
  }
  gCamera.type = 0;
  // This press raises the general and the Ctrl counter but not the plain one.
  Press(KEY_F3, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not with Ctrl";
  steer->flags = 0;
  Press(KEY_F3);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gCamera.type, 0) << "not during a recovery";
  // F3 still counts as down from the last Press. Each block restores the previous condition before
  // it breaks the next, so only one thing at a time can hold the key back.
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
  // One press serves both polls: the first runs with the switch off, the second with it on.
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
      // A key outside the sequence goes between every two steps, and the sequence must still
      // complete.
      Press(KEY_Q);
      AskGlobalKeys(steer, 0.02f);
    }
    // The sequence toggles the panel: the first round opens it and the second closes it.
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
  // The help page shows only while its key is down, so a poll with no key takes it away.
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(steer->helpPage, 0);
}

// What the path dialog's stand-in answers.
const char* gDialogAnswer = "";
// maxLength does not count the terminator, so the buffer must hold maxLength + 1 characters; a
// longer answer is cut.
void AnswerDialog(const char*, char* buffer, int maxLength) {
  std::snprintf(buffer, std::size_t(maxLength) + 1, "%s", gDialogAnswer);
}

TEST_F(GameSteerTest, TheDrivingLineBecomesAPathFileOnlyWithAName) {
  folder.MakeFolder("LEVEL/Mission");
  std::snprintf(Game.level.levelFolder, sizeof Game.level.levelFolder, "LEVEL\\");
  // No name: the race's start and end record nothing.
  ResetDrivingAidRecorder("");
  StartDrivingAidRecording();
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gGlobalKeysIntValue, kAidPathIdle);

  ResetDrivingAidRecorder("AIDTEST");
  StartDrivingAidRecording();
  // The start is only a request until a poll takes it up, and an end that arrives before that poll
  // leaves the state as it was.
  EndDrivingAidRecording();  // not recording yet: no save
  EXPECT_EQ(gGlobalKeysIntValue, kAidPathStart);
  AskGlobalKeys(steer, 0.02f);
  ASSERT_EQ(gGlobalKeysIntValue, kAidPathRecording);
  // A point each time the car is more than 10 m from the last one.
  const cVector start = gPlayerCarState.position;
  // From the start, 5000 is too near and 10001 counts; 15000 is 4999 further and does not, 20002
  // is 10001 further and does, and so does 31000. That makes three points, with none for the start
  // itself.
  for (float z : {-5000.0f, -10001.0f, -15000.0f, -20002.0f, -31000.0f}) {
    gPlayerCarState.position = start.Plus({0, 0, z});
    AskGlobalKeys(steer, 0.02f);
  }
  EXPECT_EQ(gDrivingAidRecorder.path.control.count, 3);
  EndDrivingAidRecording();
  // The file is written in the poll after the end was asked for, not by the call above.
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gGlobalKeysIntValue, kAidPathSaved);
  EXPECT_STREQ(gDrivingAidRecorder.fileName, "LEVEL\\Mission\\AIDTEST.pth");
  // Reading the file into a fresh path proves that the points reached the disk, not just that the
  // state changed.
  cPath saved;
  ASSERT_EQ(saved.LoadPath(gDrivingAidRecorder.fileName), 1);
  ASSERT_EQ(saved.control.count, 3);
  EXPECT_FLOAT_EQ(saved.control.At(2)->position.z, start.z - 31000.0f);
  EXPECT_EQ(saved.flags & kPathOpen, kPathOpen);
  // A new mission's start puts it back to idle.
  IdleDrivingAidRecording();
  EXPECT_EQ(gGlobalKeysIntValue, kAidPathIdle);

  // Names, not paths: the file goes beside the level's missions.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"DrivingAidPath", true}, {"race_2.b", true}, {"", false}, {"..\\..\\x", false},
               {"a/b", false}, {"a\\b", false}, {"x..y", false}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", false}};
  // Single dots and underscores pass, while two dots in a row and either slash do not. The last
  // name has 33 plain characters and fails by its length alone.
  for (const Case& c : cases) EXPECT_EQ(IsDrivingAidPathName(c.name), c.ok) << c.name;
  Messages().clear();
  ResetDrivingAidRecorder("..\\evil");
  // A refused name leaves the recorder with an empty one, which, as shown above, records nothing.
  EXPECT_EQ(gDrivingAidRecorder.name[0], '\0');
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(GameSteerTest, TheCameraPathIsRecordedSavedLoadedAndPlaysToItsEnd) {
  // Static, because only its address is handed over and the test does not take it back.
  static const ReportDialogs dialogs{[](const char* text) { Messages().push_back(text); }, nullptr, AnswerDialog};
  SetReportDialogs(&dialogs);
  static int logToggles = 0;
  // A static is initialised once per process, so a repeated run of the test needs this reset.
  logToggles = 0;
  gSteerHooks.toggleScreenLog = [] { ++logToggles; };
  gConfig.ActivateCheatDebugKeys = 1;
  // Before the recorder runs, Ctrl+L is the screen log's.
  Press(KEY_L, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(logToggles, 1);

  Press(KEY_I, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  ASSERT_EQ(gCameraPathTool.initialised, 1);
  EXPECT_EQ(gCameraPathTool.panel.open, 1);
  EXPECT_EQ(gCameraPathTool.panel.rows.count, 2);
  for (float x : {0.0f, 20000.0f, 40000.0f}) {
    gCameraMatrix = gIdentityMatrix;
    gCameraMatrix.t = {x, 5000, 0};
    Press(KEY_R, kCtrl);
    AskGlobalKeys(steer, 0.02f);
  }
  ASSERT_EQ(gCameraPathTool.path.control.count, 3);

  gDialogAnswer = "campath";
  Press(KEY_S, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  // The answer had no extension, so one was added. Both spellings are accepted because file
  // systems differ in how they treat case.
  EXPECT_TRUE(folder.Exists("CAMPATH.PTH") || folder.Exists("campath.PTH")) << "the default extension";
  // Emptied, so the three points found after loading can only come from the file.
  gCameraPathTool.path.Reset();
  Press(KEY_L, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(logToggles, 1) << "Ctrl+L loads the path now";
  ASSERT_EQ(gCameraPathTool.path.control.count, 3);

  // Play: the panel goes, the camera runs along the path and stops at its end.
  Press(KEY_O, kCtrl);
  AskGlobalKeys(steer, 0.02f);
  EXPECT_EQ(gGlobalKeysFloatValue, 0.0f);
  EXPECT_EQ(gCameraPathTool.panel.open, 0);
  cMatrix camera = gIdentityMatrix;
  // Below the first point's x of 0, so the first comparison passes.
  float lastX = -1.0f;
  int frames = 0;
  // The value is -1 once the play has ended. The limit of 1000 keeps a play that never ends from
  // hanging the test.
  while (gGlobalKeysFloatValue != -1.0f && frames < 1000) {
    StepCameraPathTool(0.1f, camera);
    if (gGlobalKeysFloatValue != -1.0f) {
      EXPECT_GE(camera.t.x, lastX);
      lastX = camera.t.x;
    }
    ++frames;
  }
  // 40 m at 50 m/s: about eight frames of 0.1 s.
  EXPECT_GE(frames, 7);
  EXPECT_LE(frames, 10);
  EXPECT_EQ(gCameraPathTool.panel.open, 1) << "the panel comes back at the end";

  // An empty dialog answer saves and loads nothing.
  gDialogAnswer = "";
  EXPECT_EQ(SaveCameraPath(), 0);
  EXPECT_EQ(LoadCameraPath(), 0);
  // A cancelled load must leave the path in memory as it was.
  EXPECT_EQ(gCameraPathTool.path.control.count, 3);
}

}  // namespace
