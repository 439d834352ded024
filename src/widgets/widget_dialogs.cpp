// The modal dialogs: each brackets its widgets with a modal marker (the info
// box queues plain boxes instead) and runs frames through the installed pump.
#include "widgets/widget_dialogs.h"

#include <algorithm>
#include <cstring>

#include "base/game_state.h"
#include "base/input.h"
#include "base/two_d_stuff.h"
#include "platform/win32/messagebox.h"
#include "widgets/widget.h"

namespace {

WidgetPump gPump = nullptr;

constexpr std::uint32_t kInfoFill = 0xFF2A3A61u;
constexpr std::uint32_t kInfoWhite = 0xFFFFFFFFu;

constexpr int kTextWindowLines = 64;
constexpr int kTextWindowLineSize = 256;  // 255 characters and the NUL

// A count of 1 is a press nobody has taken yet. Raising it to 2 keeps a later test for 1 from
// acting on the same press; 0 and longer holds are left alone.
bool TakePress(std::int32_t& counter) {
  if (counter != 1) return false;
  counter = 2;
  return true;
}

// Reads gPump on each frame, so a pump removed while a dialog runs gives 0 and ends it like a
// finished message loop.
int Pump(int frameMode, int clear) { return gPump != nullptr ? gPump(frameMode, clear) : 0; }

}  // namespace

void SetWidgetPump(WidgetPump pump) { gPump = pump; }
WidgetPump GetWidgetPump() { return gPump; }

bool DialogsOutsideTheGame() { return win32::IsHeadless() || gPump == nullptr; }

void ReportAsMessageBox(const char* caption, const char* text) {
  win32::MessageBox(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "", win32::MB_OK);
}

void WidgetInfoBox(const char* text) {
  if (DialogsOutsideTheGame()) {
    ReportAsMessageBox("Info", text);
    return;
  }
  // Placed on half the screen width vertically too.
  const int c = gScreenWidth / 2;
  // Multiplying before dividing keeps the integer result exact to a pixel: a text 150 wide gives
  // 195 + 64 = 259.
  const int a = WidgetTextWidth(text) * 130 / 100 + 64;
  DrawBorderBox(c - a / 2, c - 40, a, 80, 4, nullptr, kInfoFill, kInfoWhite);
  g2DStuff.AddBox(c, c - 32, 2, 2, text, kInfoFill, kInfoWhite);
  DrawBorderBox(c - 24, c, 48, 24, 2, nullptr, kInfoFill, kInfoWhite);
  g2DStuff.AddBox(c - WidgetTextWidth("OK") / 2 + 4, c + 4, 2, 2, "OK", kInfoFill, kInfoWhite);
  while (Pump(kPumpBoxesOnly, 0) != 0)
    if (IsAnyKeyPressed()) return;
}

int WidgetMessageBox(const char* line1, const char* line2, const char* caption1, const char* caption2,
                     const char* caption3, int frameMode) {
  if (DialogsOutsideTheGame()) {
    ReportAsMessageBox(line1, line2);
    // The button captions are not shown here, and 1 is returned even when the captions would have
    // produced no button.
    return 1;
  }
  // The kit keeps pointers to these local records, so every way out of the loop must pass
  // PopWidgets, which removes them down to this marker.
  cWidget marker{}, frame{}, label1{}, label2{}, buttons[3]{};
  cWidget::ModalMarker(&marker, nullptr);
  cWidget::Frame(&frame, (gScreenWidth - 400) / 2, (gScreenHeight - 100) / 2, 400, 100, nullptr);
  cWidget::Label(&label1, 200, 20, line1, 0, &frame);
  cWidget::Label(&label2, 200, 40, line2, 0, &frame);
  int count = 0;
  // The button rows are symmetric in the 400 pixel frame: one leaves 134 on both sides, two leave
  // 34, three leave 56 with gaps of 12.
  if (caption1 != nullptr && caption2 == nullptr && caption3 == nullptr) {
    cWidget::Button(&buttons[0], 134, 60, 132, 20, caption1, &frame);
    count = 1;
  } else if (caption1 != nullptr && caption2 != nullptr && caption3 == nullptr) {
    cWidget::Button(&buttons[0], 34, 60, 132, 20, caption1, &frame);
    cWidget::Button(&buttons[1], 234, 60, 132, 20, caption2, &frame);
    count = 2;
  } else if (caption1 != nullptr && caption2 != nullptr) {
    cWidget::Button(&buttons[0], 56, 60, 88, 20, caption1, &frame);
    cWidget::Button(&buttons[1], 156, 60, 88, 20, caption2, &frame);
    cWidget::Button(&buttons[2], 256, 60, 88, 20, caption3, &frame);
    count = 3;
  }
  for (;;) {
    int answer = -1;
    if (Pump(frameMode, 1) == 0) {
      answer = 0;
    } else {
      const cWidget* released = UpdateWidgets();
      // While left Shift is held the frame gives no answer: a released button is dropped, and
      // Return and Escape are not taken.
      if (gKeyFrames[KEY_LSHIFT] != 0) continue;
      for (int k = 0; k < count; ++k)
        if (released == &buttons[k]) answer = k + 1;
      // A released button wins over Return, and Return over Escape. The test of answer comes
      // first, so a key that loses keeps its count of 1.
      if (answer < 0 && TakePress(gKeyFrames[KEY_ENTER])) answer = 1;
      if (answer < 0 && TakePress(gKeyFrames[KEY_ESC])) answer = 0;
    }
    if (answer >= 0) {
      PopWidgets();
      return answer;
    }
  }
}

void WidgetTextWindow(const char* text, int frameMode) {
  if (DialogsOutsideTheGame()) {
    ReportAsMessageBox("Text", text);
    return;
  }
  char lines[kTextWindowLines][kTextWindowLineSize] = {};
  int lineCount = 1;
  for (const char* p = text != nullptr ? text : ""; *p; ++p) {
    if (*p == '\n') {
      // A 65th line ends the copying; a newline at the very end of the text still counts as an
      // empty line.
      if (lineCount == kTextWindowLines) break;
      ++lineCount;
      continue;
    }
    char* line = lines[lineCount - 1];
    const std::size_t n = std::strlen(line);
    // The last byte of a line is never written, so the zeroed buffer stays terminated for strlen
    // and the labels.
    if (n < kTextWindowLineSize - 1) line[n] = *p;
  }
  int maxWidth = 0;
  for (int i = 0; i < lineCount; ++i) maxWidth = std::max(maxWidth, WidgetTextWidth(lines[i]));

  cWidget marker{}, frame{}, labels[kTextWindowLines]{};
  cWidget::ModalMarker(&marker, nullptr);
  const int w = maxWidth + 8, h = 14 * lineCount + 8;
  cWidget::Frame(&frame, (gScreenWidth - w) / 2, (gScreenHeight - h) / 2, w, h, nullptr);
  for (int i = 0; i < lineCount; ++i) cWidget::Label(&labels[i], 4, 4 + 14 * i, lines[i], 1, &frame);
  for (bool done = false; !done;) {
    if (Pump(frameMode, 1) == 0) break;
    UpdateWidgets();
    // Stops at the first new key and takes only that one.
    for (int k = 0; k < kKeyCount && !done; ++k)
      if (gKeyFrames[k] == 1) ++gKeyFrames[k], done = true;
    if (TakePress(gMouseButtons[0])) done = true;
  }
  PopWidgets();
}
