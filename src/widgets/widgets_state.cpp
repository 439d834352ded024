// Every global of the widget kit, and its one reset.
#include "widgets/widgets_state.h"

#include "widgets/widget.h"

cGrowArray<cWidget*> gWidgets;
cWidget* gWidgetFocus = nullptr;
std::int32_t gWidgetMouseTaken = 0;
std::int32_t gWidgetMouseOver = 0;
WidgetsState gWidgetsState;

void ResetWidgets() {
  gWidgets.Free();
  gWidgetFocus = nullptr;
  gWidgetMouseTaken = 0;
  gWidgetMouseOver = 0;
  gWidgetsState = WidgetsState{};
}
