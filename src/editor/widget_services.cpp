// Stand-in: widgets are neither kept nor drawn; a modal box answers as its first button.
#include "editor/editor_services.h"

// Borrowed, not owned: RemoveWidget clears it when the focused widget goes, so it does not outlive
// that widget's storage.
cWidget* gFocusedWidget = nullptr;

void cWidget::Frame(cWidget* widget, float x, float y, float w, float h, cWidget* parent) {
  *widget = cWidget{};
  widget->x = x, widget->y = y, widget->w = w, widget->h = h;
  widget->type = 3;
  widget->parent = parent;
}

void cWidget::Label(cWidget* widget, float x, float y, const char* text, int, cWidget* parent) {
  *widget = cWidget{};
  widget->x = x, widget->y = y;
  widget->parent = parent;
  // Keeps the pointer, not a copy, so text must outlive the widget. The cast only fits the field's
  // type; a label's text must not be written through it.
  widget->text = const_cast<char*>(text);
}

void cWidget::TextEdit(cWidget* widget, float x, float y, char* buffer, int n, cWidget* parent) {
  *widget = cWidget{};
  widget->x = x, widget->y = y;
  // 8 units per character plus 4: n = 10 gives 84.
  widget->w = n > 0 ? static_cast<float>(n * 8 + 4) : 4.0f;
  widget->h = 18;
  widget->type = 8;
  widget->parent = parent;
  widget->text = buffer;
}

void RemoveWidget(cWidget* widget) {
  if (gFocusedWidget == widget) gFocusedWidget = nullptr;
}

cWidget* UpdateWidgets() {
  gFocusedWidget = nullptr;
  return nullptr;
}

int WidgetMessageBox(const char*, const char*, const char*, const char*, const char*, int) { return 1; }
void WidgetInfoBox(const char*) {}
