/*
 * Binds text fields to floats: AddRow prints the float into the row's buffer, the widget kit edits
 * that buffer, and Update parses it back after the kit has run, so typing counts in the same
 * frame.
 */
#include "widgets/param_panel.h"

#include <cmath>

#include "core/crt.h"

cParamPanel::~cParamPanel() { Close(); }

void cParamPanel::Open(int x, int y, int height) {
  // A failed allocation leaves open at 0, which callers can test.
  if (open || !rows.AllocateExactly(kParamRows)) return;
  cWidget::Frame(&frame, x, y, 196, height, nullptr);
  open = 1;
}

int cParamPanel::AddRow(int x, int y, const char* label, float* value, cWidget* parent) {
  if (!open || rows.count >= kParamRows || rows.count >= rows.capacity) return 0;
  // Built in place: the widget list points into the block.
  cParamRow& row = rows.data[rows.count++];
  row = cParamRow{};
  row.value = value;
  row.previous = *value;
  // 30 shows as "    30" and 0.5 as "0.500000".
  crt::snprintf(row.text, sizeof row.text, *value == std::trunc(*value) ? "%6.0f" : "%f", double(*value));
  cWidget::Label(&row.label, x, y, label, 1, parent);
  cWidget::TextEditBox(&row.field, x + 96, y, 80, 18, row.text, kParamFieldLength, parent);
  return 1;
}

int cParamPanel::Update() {
  if (!open) return 0;
  UpdateWidgets();
  for (cParamRow& row : rows) {
    row.previous = *row.value;
    float parsed = 0.0f;
    // Text that is no number, or not a finite one, leaves the value.
    if (crt::sscanf(row.text, "%f", &parsed) == 1 && std::isfinite(parsed)) *row.value = parsed;
  }
  return rows.count;
}

void cParamPanel::Close() {
  if (!open) return;
  RemoveWidget(&frame);
  // The rows are walked before the count goes to 0, or their widgets would stay in the kit's list.
  for (cParamRow& row : rows) {
    RemoveWidget(&row.label);
    RemoveWidget(&row.field);
  }
  rows.count = 0;
  open = 0;
}
