/*
 * Runs the modal dialogs to their end without a person at the keyboard. With DROVANE_HEADLESS at
 * 0, a script set by Play feeds the input and CountingPump stands in for the game's frame, so a
 * test can check the answer, the number of frames waited and the boxes queued. With it at 1, the
 * dialogs return at once and BoxLog collects what they would have shown. Play and
 * CountingPump::Install come before the dialog they serve, and tests that call
 * InstallInGameDialogs take the hooks out again with SetReportDialogs(nullptr).
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/report.h"
#include "engine/e3d.h"
#include "engine/e3d_device.h"
#include "engine/render_queue.h"
#include "platform/d3d8/recording.h"
#include "platform/win32/messagebox.h"
#include "widgets/in_game_dialogs.h"
#include "widgets/kit_fixture.h"

namespace {

// DROVANE_HEADLESS for the length of a test, then back as it was.
class HeadlessSwitch {
 public:
  explicit HeadlessSwitch(bool on) {
    // The value is copied into a string because the setenv that follows may invalidate the pointer
    // from getenv. had_ keeps a variable that was set but empty apart from one that was not set.
    if (const char* v = std::getenv("DROVANE_HEADLESS")) old_ = v, had_ = true;
    setenv("DROVANE_HEADLESS", on ? "1" : "0", 1);
  }
  ~HeadlessSwitch() {
    if (had_)
      setenv("DROVANE_HEADLESS", old_.c_str(), 1);
    else
      unsetenv("DROVANE_HEADLESS");
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct BoxLog {
  std::vector<std::string> lines;  // "caption|text"
  BoxLog() {
    // The observer holds this object's address, so the destructor has to remove it before the
    // object goes.
    win32::SetMessageBoxObserver([this](const std::string& caption, const std::string& text, win32::UINT) {
      lines.push_back(caption + "|" + text);
    });
  }
  ~BoxLog() { win32::SetMessageBoxObserver({}); }
};

// The message box's frame stands at (120, 190), 400 x 100; its buttons at y 250.
class Dialogs : public WidgetKit {
 protected:
  void SetUp() override {
    WidgetKit::SetUp();
    CountingPump::Install();
  }
};

// Each case pairs a script with the answer and the exact frame it must come on. A click takes two
// frames and answers on the release, so "frame 2" plus a click gives 4; a key answers in the frame
// it goes down, so Return alone gives 1.
TEST_F(Dialogs, MessageBoxAnswersByButtonReturnAndEscape) {
  HeadlessSwitch display(false);
  const char* yes = "yes";
  const char* no = "no";
  const char* later = "later";
  const struct {
    const char* what;
    const char *c1, *c2, *c3;
    std::string script;
    int answer, frames;
  } cases[] = {
      {"one button", yes, nullptr, nullptr, "frame 2\n" + Click(320, 260), 1, 4},
      {"second of two", yes, no, nullptr, Click(420, 260), 2, 2},
      {"first of two", yes, no, nullptr, Click(200, 260), 1, 2},
      {"third of three", yes, no, later, Click(420, 260), 3, 2},
      {"Return", yes, no, nullptr, Tap(KEY_ENTER), 1, 1},
      {"Escape", yes, no, nullptr, "frame\n" + Tap(KEY_ESC), 0, 2},
      // Captions 1 and 3 without 2 show no buttons: only the keys leave it.
      {"no second caption", yes, nullptr, later, Click(320, 260) + Click(420, 260) + Tap(KEY_ENTER), 1, 5},
      {"no buttons", nullptr, nullptr, nullptr, Click(320, 260) + Tap(KEY_ESC), 0, 3},
      // Shift steps the box aside: Return under it is not seen.
      {"under Shift", yes, nullptr, nullptr,
       Down(KEY_LSHIFT) + Tap(KEY_ENTER) + Up(KEY_LSHIFT) + "frame\n" + Tap(KEY_ENTER), 1, 3},
  };
  cWidget window{};
  cWidget::Frame(&window, 0, 0, 50, 50, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.script + "frame 50\n");
    // Restarts the frame count for this case. The default limit of 1000 also ends a dialog that
    // never gets its answer, so a failure cannot hang the run.
    CountingPump::Install();
    EXPECT_EQ(WidgetMessageBox("Save level?", "DEMO1", c.c1, c.c2, c.c3, kPumpBoxesOnly), c.answer);
    EXPECT_EQ(CountingPump::frames, c.frames);
    ASSERT_EQ(gWidgets.count, 1);  // its own widgets popped, the window below kept
    EXPECT_EQ(gWidgets[0], &window);
  }
  // The end of the message loop ends it with 0.
  Play("frame 50\n");
  // The pump returns 1 for three frames and 0 on the fourth, hence the count of 4 below.
  CountingPump::Install(3);
  EXPECT_EQ(WidgetMessageBox("a", "b", yes, nullptr, nullptr, kPumpFullFrame), 0);
  EXPECT_EQ(CountingPump::frames, 4);
}

TEST_F(Dialogs, MessageBoxLaysOutItsLinesAndButtons) {
  HeadlessSwitch display(false);
  Play("frame 2\n" + Tap(KEY_ESC));
  WidgetMessageBox("Save level?", "DEMO1", "yes", "no", nullptr, kPumpBoxesOnly);
  // The last frame's boxes: the frame's fill, both lines centred on x 320, the buttons.
  EXPECT_TRUE(HasBox(121, 191, 398, 98));
  // Fills lie one pixel inside their outline: a button of 132 x 20 at (154, 250) has a fill of 130
  // x 18 at (155, 251).
  EXPECT_TRUE(HasBox(120 + 34 + 1, 190 + 60 + 1, 130, 18));
  EXPECT_TRUE(HasBox(120 + 234 + 1, 190 + 60 + 1, 130, 18));
  int texts = 0;
  for (const Box2D& b : g2DStuff.boxes) {
    if (!b.hasText) continue;
    ++texts;
    if (std::strcmp(b.text, "DEMO1") == 0) {
      EXPECT_EQ(b.x, 320);
      EXPECT_EQ(b.y, 230);
      EXPECT_EQ(b.width, 1);
    }
  }
  // Two lines of text and two captions.
  EXPECT_EQ(texts, 4);
}

TEST_F(Dialogs, HeadlessDialogsLogAndAnswerAtOnce) {
  HeadlessSwitch headless(true);
  BoxLog boxes;
  InstallInGameDialogs();
  testing::internal::CaptureStderr();
  EXPECT_EQ(InGameErrorDialog("Disk full"), 1);
  ErrorDialog("LoadSoundFile:: %s", "Error");
  InfoDialog("Text %ld", 435);
  char path[16] = "saves\\rec";
  InputDialog("Enter Path for RecordPlayer", path, 15);
  // Headless, the first button counts as pressed, even with a cancel button present.
  EXPECT_EQ(WidgetMessageBox("Delete?", "CRATE01", "yes", "no", "cancel", kPumpBoxesOnly), 1);
  WidgetTextWindow("F1 help\nF2 save", kPumpBoxesOnly);
  const std::string err = testing::internal::GetCapturedStderr();
  SetReportDialogs(nullptr);
  EXPECT_EQ(CountingPump::frames, 0);  // nobody waited
  const std::vector<std::string> want = {"Error:|Disk full", "Error:|LoadSoundFile:: Error",
                                         "Info|Text 435",    "Enter Path for RecordPlayer|SAVES\\REC",
                                         "Delete?|CRATE01",  "Text|F1 help\nF2 save"};
  EXPECT_EQ(boxes.lines, want);
  EXPECT_NE(err.find("[Error:] Disk full"), std::string::npos);
  // The path is upper-cased in the caller's buffer even though nothing could be typed.
  EXPECT_STREQ(path, "SAVES\\REC");
  EXPECT_EQ(gWidgets.count, 0);
}

TEST_F(Dialogs, ErrorDialogClosesAnOpenSceneAndLeavesAFreshOne) {
  HeadlessSwitch headless(true);
  BoxLog boxes;
  d3d8::RecordingSetup setup;
  // Chosen before E3D_init, so that the device is created on the recording backend and its calls
  // land in the log.
  d3d8::UseRecordingBackend(setup);
  ASSERT_EQ(E3D_init(nullptr, nullptr), 0);
  E3D_device_properties p{};
  ASSERT_EQ(E3D_get_device_properties(&p), 0);
  E3D_device_settings s{};
  s.width = 640, s.height = 480, s.bits = 32;
  ASSERT_EQ(E3D_set_device_properties(&s), 0);
  InstallInGameDialogs();

  ASSERT_EQ(E3D_start_scene(), 0);
  E3D_start_objects();
  // Puts an entry in the render queue, so that the zero count checked after the dialog shows it
  // was dropped.
  ASSERT_NE(I3D_queue_append(), nullptr);
  gSceneOpen = 1;
  // Cleared after the scene was opened, so the log holds only the calls the dialog causes.
  setup.log->Clear();
  ErrorDialog("cEffects::LoadIniFile: %s", "Effect.ini");
  EXPECT_EQ(setup.log->lines, (std::vector<std::string>{"EndScene", "BeginScene"}));
  EXPECT_EQ(gI3DQueue.count, 0);

  // Without a scene (the menu, loading) the scene is left alone.
  E3D_end_scene();
  gSceneOpen = 0;
  setup.log->Clear();
  ErrorDialog("again");
  EXPECT_EQ(setup.log->Count("BeginScene") + setup.log->Count("EndScene"), 0);
  EXPECT_EQ(boxes.lines.size(), 2u);

  SetReportDialogs(nullptr);
  // The device is shut down while its own backend is still selected; only then is the OpenGL one
  // put back.
  E3D_exit();
  d3d8::UseOpenGLBackend();
}

TEST_F(Dialogs, InfoBoxIsDrawnOnceAndWaitsForAKey) {
  HeadlessSwitch display(false);
  Play("frame 2\n" + Tap(KEY_SPACE) + "frame\n");
  WidgetInfoBox("Textures missing");
  EXPECT_EQ(CountingPump::frames, 3);
  EXPECT_EQ(CountingPump::lastMode, kPumpBoxesOnly);
  EXPECT_EQ(CountingPump::lastClear, 0);  // the first frame's boxes stay on the screen
  // Centred on half the screen width, vertically too: c = 320.
  const int a = WidgetTextWidth("Textures missing") * 130 / 100 + 64;
  const std::vector<Box2D>& b = CountingPump::firstDrawn;
  // The indices below follow drawing order: the panel's fill comes first, its text is box 5 and
  // the OK caption is the last, box 11.
  ASSERT_EQ(b.size(), 12u);
  // With a text 100 pixels wide, a would be 130 + 64 = 194, and the fill would start at 320 - 97 +
  // 4 = 227 and be 186 wide.
  EXPECT_EQ(b[0].x, 320 - a / 2 + 4);
  EXPECT_EQ(b[0].y, 280 + 4);
  EXPECT_EQ(b[0].width, a - 8);
  EXPECT_EQ(b[0].fillColour, 0xFF2A3A61u);
  EXPECT_EQ(b[1].fillColour, 0xFFFFFFFFu);  // the border
  EXPECT_STREQ(b[5].text, "Textures missing");
  EXPECT_EQ(b[5].x, 320);
  EXPECT_EQ(b[5].textColour, 0xFFFFFFFFu);
  EXPECT_EQ(b[6].x, 320 - 24 + 2);
  EXPECT_EQ(b[6].y, 320 + 2);
  EXPECT_STREQ(b[11].text, "OK");
  EXPECT_EQ(b[11].x, 320 - WidgetTextWidth("OK") / 2 + 4);
}

TEST_F(Dialogs, TextWindowShowsItsLinesUntilAKeyOrAClick) {
  HeadlessSwitch display(false);
  // With the loop below this makes 74 lines, one of 300 characters and one empty, to pass both
  // limits.
  std::string text = "F1 help\n" + std::string(300, 'W') + "\n\nend";
  for (int i = 0; i < 70; ++i) text += "\nmore";
  Play("frame\n" + Tap(KEY_F5) + "frame\n");
  WidgetTextWindow(text.c_str(), kPumpBoxesOnly);
  EXPECT_EQ(CountingPump::frames, 2);
  // F5 was down for a single frame, yet reads 2: the window marks the press as used, so code
  // behind it does not take it as new.
  EXPECT_EQ(gKeyFrames[KEY_F5], 2);
  EXPECT_EQ(gWidgets.count, 0);
  // 64 lines at most, each of at most 255 characters, in a frame around the widest.
  const int w = 255 * WidgetTextWidth("W") + 8, h = 14 * 64 + 8;
  // The height is 14 * 64 + 8 = 904, more than the screen's 480, so the frame starts above it, at
  // y -212.
  EXPECT_TRUE(HasBox((640 - w) / 2 + 1, (480 - h) / 2 + 1, w - 2, h - 2));
  int labels = 0;
  for (const Box2D& b : g2DStuff.boxes)
    if (b.hasText) {
      ++labels;
      EXPECT_LE(std::strlen(b.text), 255u);
    }
  EXPECT_EQ(labels, 64);

  Play("frame\nbutton 0 down\nframe\n");
  CountingPump::Install();
  WidgetTextWindow("one line", kPumpBoxesOnly);
  // The press itself closes the window; it does not wait for the release as a message box button
  // does.
  EXPECT_EQ(CountingPump::frames, 2);
  EXPECT_EQ(gMouseButtons[0], 2);
}

TEST_F(Dialogs, InputDialogEditsTheBufferUntilReturnOrEscape) {
  HeadlessSwitch display(false);
  InstallInGameDialogs();
  const struct {
    const char* what;
    std::string script;
    const char* result;
  } cases[] = {
      {"typed to its length and confirmed",
       Tap(KEY_X) + "frame\n" + Tap(KEY_Y) + "frame\n" + Tap(KEY_Z) + Tap(KEY_ENTER), "RECXY"},
      {"Escape at once", Tap(KEY_ESC), "REC"},
      {"a click ends it", Tap(KEY_1) + Click(10, 10), "REC1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.script + "frame 20\n");
    CountingPump::Install();
    // Room for five characters and the terminator. It is declared inside the loop because the
    // dialog edits it in place.
    char buffer[6] = "rec";
    InputDialog("Enter Path for RecordPlayer", buffer, 5);
    EXPECT_STREQ(buffer, c.result);  // upper-cased first, five characters at most
    EXPECT_EQ(gWidgets.count, 0);
    EXPECT_EQ(gWidgetFocus, nullptr);
    EXPECT_EQ(CountingPump::lastClear, 1);
  }
  // Its panel: n x 8 + 12 wide, centred; the field n x 8 + 4 at (4, 20) in it.
  Play("frame\n" + Tap(KEY_ESC));
  CountingPump::Install();
  char buffer[6] = "";
  InputDialog("Name", buffer, 5);
  // For n = 5 the panel is 52 wide and the field 44; their fills are two less, 50 and 42.
  EXPECT_TRUE(HasBox(320 - 22 + 1, 240 - 20 + 1, 50, 38));
  EXPECT_TRUE(HasBox(320 - 22 + 4 + 1, 240 + 1, 42, 16));
  SetReportDialogs(nullptr);
}

}  // namespace
