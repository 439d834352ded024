#pragma once
// What the shell and the reports use of the level editor and its in-game widget kit.
#include <cstdint>

#include "vehicles/vehicle_services.h"

// The editor's steer object; steer kind 0, so no flares and a still level.
class cMenuSteer : public cSteer {
 public:
  cMenuSteer() { steerKind = 0; }
  void Init() override;
  void Compute(float frameTime) override;
};

// Takes all level cells as the unchanged baseline.
void ResetChangedList();

// While either is set a widget owns the keyboard and global keys are skipped.
extern std::int32_t gEditorKeyCapture;
extern std::int32_t gEditorTextCapture;

struct cWidget {
  float x = 0, y = 0, w = 0, h = 0;
  std::int32_t type = 0;
  std::int32_t value = 0;
  cWidget* parent = nullptr;
  char* text = nullptr;

  static void Frame(cWidget* widget, float x, float y, float w, float h, cWidget* parent);
  static void Label(cWidget* widget, float x, float y, const char* text, int alignment, cWidget* parent);
  static void TextEdit(cWidget* widget, float x, float y, char* buffer, int n, cWidget* parent);
};

extern cWidget* gFocusedWidget;
void RemoveWidget(cWidget* widget);
// One pass of the kit; the button clicked in this frame, or none.
cWidget* UpdateWidgets();

// Modal box: 1-3 for the button, 1 for Enter, 0 for Escape or the end of the pump.
int WidgetMessageBox(const char* title, const char* text, const char* button1, const char* button2,
                     const char* button3, int pumpMode);
void WidgetInfoBox(const char* text);
