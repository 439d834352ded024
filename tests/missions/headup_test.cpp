// The HUD of one frame: what it queues, where, and in which colour.
#include <cmath>
#include <string>

#include "hud_fixture.h"
#include "missions/headup.h"
#include "missions/headup_layout.h"
#include "vehicles/player_car.h"

namespace {

TEST(RaceTime, RoundsTheWholeClockSoTheCarryReachesSecondsAndMinutes) {
  // The time is rounded once, as a whole number of hundredths, and only then split. 59.994 s is
  // 5999 hundredths and stays 00:59:99; 59.996 s is 6000 and carries to 01:00:00. Minutes run on
  // past 59, and a negative time reads as zero.
  const struct {
    float seconds;
    const char* text;
  } cases[] = {
      {0.0f, "00:00:00"},     {59.6f, "00:59:60"},     {59.994f, "00:59:99"}, {59.996f, "01:00:00"},
      {61.25f, "01:01:25"},   {119.999f, "02:00:00"},  {3599.999f, "60:00:00"}, {-3.0f, "00:00:00"},
  };
  for (const auto& c : cases) EXPECT_STREQ(FormatRaceTime(c.seconds), c.text) << c.seconds;
}

class Headup : public HudTest {
 protected:
  // The HUD reads its input from globals, so this points them at the fixture's own mission and
  // player. The clock of 83.456 s rounds to the 01:23:46 the panel tests look for.
  void SetUp() override {
    HudTest::SetUp();
    ResetHeadup();
    mission_.type = kMissionCheckpointRace;
    mission_.flags = kMfRunning | 0x482;
    mission_.checkpointCount = 4;
    mission_.laps = 3;
    mission_.clock = 83.456f;
    gMission = &mission_;
    gGameState = kGameStateGame;
    player_.node.centre[1] = 0;
    Game.level.playerCell = &player_;
    Game.rotatingMapState = 0;
  }
  // gMission points at a member of the fixture and must be cleared before that member goes. The
  // goal, car and map states are put back to defaults so that a shield, say, cannot tint the next
  // test's HUD.
  void TearDown() override {
    gMission = nullptr;
    Game.level.playerCell = nullptr;
    Game.level.map = cMovingMap();
    gGoalState = MissionGoalState();
    gPlayerCarState = cPlayerCarState();
    ResetHeadup();
    HudTest::TearDown();
  }
  static void Draw() {
    // The queue is emptied first, so the checks see the elements of this one frame.
    g2DStuff.ClearElements();
    Game.DrawHeadup(0.02f);
  }
  // The HUD texture's elements at a place of the virtual screen.
  static std::vector<const Element2D*> HudAt(float x, float y) {
    // An element is found by its first corner, to within half a unit. The pointers lead into the
    // element queue and are of use only until the next Draw.
    std::vector<const Element2D*> out;
    for (const Element2D& e : g2DStuff.elements)
      if (e.material == &gHudMaterials.nHeadup && std::abs(e.x[0] - x) < 0.5f && std::abs(e.y[0] - y) < 0.5f)
        out.push_back(&e);
    return out;
  }
  static void ExpectTextAt(const std::string& text, float x, float y) {
    const QueuedText* t = FindText(text);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(t, nullptr) << text << " in " << AllTexts();
    EXPECT_NEAR(t->x, x, 3.0f) << text;
    EXPECT_NEAR(t->y, y, 3.0f) << text;
  }
  StandingMission mission_;
};

TEST_F(Headup, NothingIsDrawnInTheDemoCameraTheAttractDemoTheBenchmarkOrTheEditor) {
  for (int state : {kGameStateDemoCamera, kGameStateAttract, kGameStateBenchmark, kGameStateEditor}) {
    gGameState = state;
    Draw();
    EXPECT_EQ(g2DStuff.elements.count, 0) << state;
  }
  gGameState = kGameStateGame;
  // The same mission does draw in the game state, which shows that the empty frames above come
  // from the state and not from missing input.
  Draw();
  EXPECT_GT(g2DStuff.elements.count, 0);
}

TEST_F(Headup, TheRacePanelShowsClockGatesAndLapsNeverPastTheLastLap) {
  mission_.gatesPassedInLap = 2;
  // More laps than the race has: the panel must hold at 03/03.
  mission_.racerLaps[0] = 5;
  Draw();
  ExpectTextAt("01:23:46", 566, 10);
  ExpectTextAt("00:00:00", 566, 28);  // no record yet
  ExpectTextAt("02/04", 582, 46);
  ExpectTextAt("03/03", 582, 64);
  EXPECT_EQ(FindText("02/04")->alpha, 240);
  ASSERT_EQ(HudAt(476, 6).size(), 1u);  // the panel's frame starts there
  // The position alone is not enough to identify the labels, so their texture cell is compared as
  // well.
  int labels = 0;  // and its labels' cell lies beside the values
  for (const Element2D* e : HudAt(480, 10))
    labels += e->u[0] == hud::U(hud::kRaceLabels) && e->v[0] == hud::V(hud::kRaceLabels);
  EXPECT_EQ(labels, 1);
  // The missed gates colour the gate counter: one miss solid red.
  mission_.missedGates = 1;
  Draw();
  // The gate counter's characters are picked out by font material, row and column, because other
  // texts use the same font.
  for (const Element2D& e : g2DStuff.elements)
    if (e.material == &gHudMaterials.fonts[0].materials[0] && std::abs(e.y[0] - 46) < 3 && e.x[0] > 580 &&
        e.x[0] < 640)
      EXPECT_EQ(e.colour[0].argb, 0xF0FF0000u);  // red in the HUD's alpha
  // The other types show clock and record on the smaller panel, the clock while they run.
  mission_.type = kMissionDeliver;
  Draw();
  ExpectTextAt("01:23:46", 559, 10);
  mission_.flags &= ~kMfRunning;
  Draw();
  EXPECT_EQ(FindText("01:23:46"), nullptr);
}

TEST_F(Headup, TheRankingRowShowsOnePortraitPerPlaceNarrowerFromSixRacers) {
  // Up to five racers' pictures would follow one spacing and six another; the rows tried are three
  // and six racers. With three the pictures start at 483, 507 and 531; with six the last starts at
  // 590.
  const struct {
    int enemies;
    float x0, step, w;
  } cases[] = {{2, 483, 24, 28}, {5, 485, 21, 23}};
  for (const auto& c : cases) {
    mission_.enemyCount = c.enemies;
    // With two enemies the places of racers 0, 1 and 2 are 3, 2 and 1, so the order on screen is
    // the reverse of the racer index and cannot match by accident.
    for (int r = 0; r <= c.enemies; ++r) mission_.livePlaces[r] = c.enemies + 1 - r;  // the player last
    Draw();
    int portraits = 0;
    for (const Element2D& e : g2DStuff.elements) {
      if (std::abs(e.y[0] - 90) > 0.5f) continue;
      ++portraits;
      // Turns the x position back into a place counted from 0: 531 with three racers gives (531 -
      // 483) / 24 = 2, the player's.
      const int place = int(std::lround((e.x[0] - c.x0) / c.step));
      EXPECT_NEAR(e.x[0], c.x0 + c.step * float(place), 0.5f);
      EXPECT_FLOAT_EQ(e.x[1] - e.x[0], c.w);
      // The player's own picture is the HUD texture's cell of its place.
      if (place == c.enemies) {
        EXPECT_EQ(e.material, &gHudMaterials.nHeadup);
        EXPECT_FLOAT_EQ(e.u[0], hud::U(hud::Nth(hud::kPlace, c.enemies)));
      } else {
        // The heads are indexed by racer and not by place: of three racers the leader is racer 2,
        // so the first picture is enemyHeads[2].
        EXPECT_EQ(e.material, &mission_.enemyHeads[c.enemies - place]);
      }
    }
    EXPECT_EQ(portraits, c.enemies + 1);
  }
}

TEST_F(Headup, ADamageAboveNinetyPercentTurnsTheDamageBarRed) {
  // A full bar stands for 15000. 13000 is 86.7 percent and gives a bar 104 wide, still not red;
  // 13600 is 90.7 percent, 108.8 wide and red.
  for (const auto& [damage, red] : {std::pair{13000.0f, false}, std::pair{13600.0f, true}}) {
    player_.damage = damage;
    Draw();
    const auto bar = HudAt(10, 454);
    ASSERT_EQ(bar.size(), 1u) << damage;
    EXPECT_NEAR(bar[0]->x[1] - bar[0]->x[0], 120.0f * damage / 15000.0f, 0.01f);
    EXPECT_EQ(bar[0]->colour[0].Green() == 0, red) << damage;
  }
}

TEST_F(Headup, AShieldTintsTheHudForItsWholeTimeAndFadesBackOverItsLastTwoSeconds) {
  // The panel's frame serves as the sample for the HUD's tint. If it is not drawn, the default
  // colour comes back and the comparison fails without reading an empty list.
  auto frameColour = [] {
    Draw();
    const auto panel = HudAt(476, 6);
    return panel.empty() ? cColor{} : panel[0]->colour[0];
  };
  gGoalState.shieldTimer = 0;
  EXPECT_EQ(frameColour().argb, kMissionFadeColour);
  // Far outside the last two seconds, so the tint is at full strength.
  gGoalState.shieldTimer = 20.0f;
  cColor c = frameColour();
  EXPECT_EQ(c.Alpha(), 255);
  EXPECT_GT(c.Blue(), c.Green());  // the shield's blue
  gGoalState.shieldTimer = 0.001f;  // all but back
  c = frameColour();
  // With 1 ms left the fade is almost complete, and alpha and green are within one step of the
  // untinted colour.
  EXPECT_NEAR(c.Alpha(), 240, 1);
  EXPECT_NEAR(c.Green(), 255, 1);
}

TEST_F(Headup, TheWrongWayWarningIsCentredAndItsSpeechSoundsOncePerTurn) {
  mission_.wrongWay = 1;
  Draw();
  const QueuedText* t = FindText("TX<19>");
  ASSERT_NE(t, nullptr) << AllTexts();
  // The warning is drawn at 1.25 times the font's size, so the measured width is scaled before
  // half of it is taken from the middle at 320.
  const float width = 1.25f * float(gHudMaterials.fonts[0].GetTextWidth("TX<19>"));
  EXPECT_NEAR(t->x, 320 - width / 2, 4.0f);
  // Drawing the warning marks its speech as spoken, which keeps later frames silent. The mark goes
  // when the player faces the right way, so the next wrong turn speaks again.
  EXPECT_EQ(mission_.wrongWaySpoken, 1);
  mission_.wrongWay = 0;
  Draw();
  EXPECT_EQ(FindText("TX<19>"), nullptr);
  EXPECT_EQ(mission_.wrongWaySpoken, 0);
}

TEST_F(Headup, TheCountdownGrowsFromTheScreensMiddle) {
  mission_.flags |= kMfCountdownShown;
  mission_.countdown = 3;  // "2"
  mission_.countdownStep = 1.0f;
  // Halfway through a step of 1 s: the scale is 2, which makes the 64 wide cell 128, and the alpha
  // is half of 255, cut to 127.
  mission_.countdownTimer = 0.5f;
  Draw();
  // The cells start with the digit 1, so the digit 2 is at index 1.
  const hud::Cell two = hud::Nth(hud::kCountdown, 1);
  bool found = false;
  for (const Element2D& e : g2DStuff.elements)
    if (e.material == &gHudMaterials.nHeadup && e.u[0] == hud::U(two) && e.v[0] == hud::V(two)) {
      found = true;
      EXPECT_FLOAT_EQ(e.x[1] - e.x[0], 128.0f);  // (1 - 0.5 + 0.5) x 2
      EXPECT_FLOAT_EQ((e.x[0] + e.x[1]) / 2, 320.0f);
      EXPECT_EQ(e.colour[0].Alpha(), 127);
    }
  EXPECT_TRUE(found);
}

class MovingMapTest : public Headup {
 protected:
  void SetUp() override {
    Headup::SetUp();
    mission_.type = kMissionFreeFlying;
    cLevel& level = Game.level;
    // The world is a square of 200 m about the origin, and the scale below maps its 200000 mm onto
    // the whole width of the picture.
    level.navPoints.mapMinimum = {-100000, 0, -100000};
    level.navPoints.mapMaximum = {100000, 0, 100000};
    level.map.scaleX = level.map.scaleZ = 1.0f / 200000;
    // The panel is left, top, width and height. Its centre follows from them: 10 + 165 / 2 = 92.5
    // and 10 + 140 / 2 = 80.
    level.map.panel[0] = 10, level.map.panel[1] = 10, level.map.panel[2] = 165, level.map.panel[3] = 140;
    level.map.centre[0] = 92.5f, level.map.centre[1] = 80;
    level.map.pixelFactors[0] = 165.0f / 100000;  // the small map spans 100 m
    level.map.on = 0;
    gCameraMatrix = gIdentityMatrix;  // looking along +z
  }
  void TearDown() override {
    mission_.signs.Free();
    Headup::TearDown();
  }
  // The centre of the first blip of the HUD texture drawn with a colour.
  static bool BlipOf(std::uint32_t rgb, float& x, float& y) {
    // Alpha is masked out, so a blip is found whatever its transparency. When none matches, x and
    // y stay unset; callers must check the result before using them.
    for (const Element2D& e : g2DStuff.elements)
      if (e.material == &gHudMaterials.nHeadup && (e.colour[0].argb & 0xFFFFFF) == rgb) {
        x = (e.x[0] + e.x[2]) / 2, y = (e.y[0] + e.y[2]) / 2;
        return true;
      }
    return false;
  }
  // All alarms share one cell, so a second call also moves the first. The tests set the sign count
  // to 0 before adding another.
  void AddAlarm(float x, float z) {
    alarm_.node.centre[0] = x, alarm_.node.centre[2] = z;
    cMissionSign s;
    s.kind = kSignAlarm;
    s.cell = &alarm_;
    mission_.signs.Push(s);
  }
  cGameCell alarm_;
};

TEST_F(MovingMapTest, ThePictureCentresOnThePlayerAndBlipsSitWhereTheWorldPutsThem) {
  player_.node.centre[0] = 20000, player_.node.centre[2] = -40000;
  AddAlarm(20000 + 30000, -40000);  // 30 m along +x
  Draw();
  const Element2D* picture = nullptr;
  for (const Element2D& e : g2DStuff.elements)
    if (e.material == &gHudMaterials.movingMap) picture = &e;
  ASSERT_NE(picture, nullptr);
  EXPECT_FLOAT_EQ(picture->x[0], 10);
  EXPECT_FLOAT_EQ(picture->y[2], 150);
  // The picture's middle is the player's place: x mirrored, z downwards.
  EXPECT_NEAR((picture->u[0] + picture->u[2]) / 2, 1.0f - 120000.0f / 200000, 1e-5f);
  // The picture's v runs with z: (-40000 + 100000) / 200000 = 0.3. Its u is turned round: 1 - 0.6
  // = 0.4.
  EXPECT_NEAR((picture->v[0] + picture->v[2]) / 2, 60000.0f / 200000, 1e-5f);
  float x, y;
  ASSERT_TRUE(BlipOf(0xFF8000, x, y));
  // 30 m are 49.5 units on this map. As x is mirrored, the blip lies to the left of the centre, at
  // 43.
  EXPECT_NEAR(x, 92.5f - 30000 * 165.0f / 100000, 0.01f);
  EXPECT_NEAR(y, 80, 0.01f);
  // An alarm far outside stays on the map's edge.
  mission_.signs.count = 0;
  AddAlarm(20000 - 500000, -40000);
  Draw();
  ASSERT_TRUE(BlipOf(0xFF8000, x, y));
  // Unclamped, the 500 m would put the blip 825 units to the right. It is held 2.5 short of the
  // panel's right edge at 175.
  EXPECT_NEAR(x, 92.5f + 82.5f - 2.5f, 0.01f);
}

TEST_F(MovingMapTest, TheTurningMapPutsWhatLiesAheadAbove) {
  Game.rotatingMapState = 1;
  // The direction ahead is (sin yaw, cos yaw): at 90 degrees the camera looks along +x.
  const struct {
    float yawDegrees;  // of the camera, about +y
    float aheadX, aheadZ;
  } cases[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {-90, -1, 0}};
  for (const auto& c : cases) {
    const float a = c.yawDegrees * 3.14159265f / 180;
    gCameraMatrix = gIdentityMatrix;
    gCameraMatrix.SetRotationXYZ(0, a, 0);
    mission_.signs.count = 0;
    // The alarm is placed 30 m ahead of the camera in each case, so its blip must come out at the
    // same spot, 49.5 above the centre, for all four headings.
    AddAlarm(30000 * c.aheadX, 30000 * c.aheadZ);
    Draw();
    float x, y;
    ASSERT_TRUE(BlipOf(0xFF8000, x, y)) << c.yawDegrees;
    EXPECT_NEAR(x, 92.5f, 0.05f) << c.yawDegrees;
    EXPECT_NEAR(y, 80 - 30000 * 165.0f / 100000, 0.05f) << c.yawDegrees;
  }
}

}  // namespace
