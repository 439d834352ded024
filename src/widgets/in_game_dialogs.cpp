/*
 * Shows the report dialogs with the widget kit, each under a SceneSuspended guard that lasts for
 * the whole call. Error and info texts go to the ready-made boxes; the input dialog builds three
 * widgets on the stack and runs its own loop until the field loses the focus, Escape is pressed or
 * the pump ends.
 */
#include "widgets/in_game_dialogs.h"

#include "base/game_state.h"
#include "base/input.h"
#include "core/report.h"
#include "engine/e3d.h"
#include "engine/render_queue.h"
#include "widgets/widget.h"
#include "widgets/widget_dialogs.h"

namespace {

// The dialogs draw frames of their own; the scene of the frame they
// interrupt is closed around them.
class SceneSuspended {
 public:
  SceneSuspended() : wasOpen_(gSceneOpen != 0) {
    if (wasOpen_) E3D_end_scene();
  }
  // Reopens only what the constructor closed, on every return path.
  ~SceneSuspended() {
    if (!wasOpen_) return;
    E3D_start_scene();
    E3D_start_objects();
  }
  SceneSuspended(const SceneSuspended&) = delete;
  SceneSuspended& operator=(const SceneSuspended&) = delete;

 private:
  bool wasOpen_;
};

void ErrorDialogHook(const char* text) { InGameErrorDialog(text); }

}  // namespace

void InstallInGameDialogs() {
  static const ReportDialogs dialogs{ErrorDialogHook, InGameInfoDialog, InGameInputDialog};
  SetReportDialogs(&dialogs);
}

int InGameErrorDialog(const char* text) {
  SceneSuspended scene;
  return WidgetMessageBox("Error:", text, "ok", nullptr, nullptr, kPumpBoxesOnly);
}

void InGameInfoDialog(const char* text) {
  SceneSuspended scene;
  WidgetInfoBox(text);
}

void InGameInputDialog(const char* label, char* buffer, int maxLength) {
  if (buffer == nullptr || maxLength <= 0) return;
  SceneSuspended scene;
  if (DialogsOutsideTheGame()) {
    ReportAsMessageBox(label, buffer);
    return;
  }
  const int n = maxLength;
  cWidget panel{}, caption{}, field{};
  // For n = 10 the field is 84 wide and starts at 4, so a panel of 92 leaves 4 on both sides.
  cWidget::Frame(&panel, gScreenWidth / 2 - (n * 4 + 2), gScreenHeight / 2 - 20, n * 8 + 12, 40, nullptr);
  cWidget::Label(&caption, n * 4 + 6, 2, label, 0, &panel);
  cWidget::TextEdit(&field, 4, 20, buffer, n, &panel);
  gWidgetFocus = &field;
  for (;;) {
    if (GetWidgetPump()(kPumpBoxesOnly, 1) == 0) break;
    UpdateWidgets();
    if (gKeyFrames[KEY_ESC] == 1) {
      // Marks the press as used, so later readers don't take it as fresh.
      gKeyFrames[KEY_ESC] = 2;
      break;
    }
    // UpdateWidgets drops the focus when the editing ends.
    if (gWidgetFocus == nullptr) break;
  }
  // The widgets are locals, so the kit's list must let go of them before the return.
  RemoveWidget(&field);
  RemoveWidget(&caption);
  RemoveWidget(&panel);
}
