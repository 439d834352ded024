#pragma once
// A panel of labelled number fields bound to floats, for tuning values while
// the game runs. The panel owns its widgets; it must stay at its address
// while open.
#include <cstdint>

#include "core/containers.h"
#include "widgets/widget.h"

constexpr int kParamRows = 100;  // the rows' block never moves: the kit holds their widgets
constexpr int kParamTextSize = 64;
constexpr int kParamFieldLength = 16;

struct cParamRow {
  cWidget label;
  cWidget field;  // text field of at most 16 characters
  float* value;
  float previous;  // the value before the last update
  char text[kParamTextSize];
};

class cParamPanel {
 public:
  cParamPanel() = default;
  // Takes its widgets out of the list when still open.
  ~cParamPanel();
  cParamPanel(const cParamPanel&) = delete;
  cParamPanel& operator=(const cParamPanel&) = delete;

  // When not open: a frame 196 wide at x, y with room for 100 rows.
  void Open(int x, int y, int height);
  // A label at x, y and an 80 x 18 field at x + 96 showing the float ("%6.0f"
  // when whole, else "%f"). 0 when the panel is closed or its rows are full.
  int AddRow(int x, int y, const char* label, float* value, cWidget* parent);
  // Runs UpdateWidgets and reads every row's text back into its float (a text
  // that does not parse leaves it); the row count, 0 when not open.
  int Update();
  void Close();

  cWidget frame{};
  cGrowArray<cParamRow> rows;
  std::int32_t open = 0;
};
