#pragma once
// The kit's own working state beside its named globals (widget.h); all of it
// is emptied by ResetWidgets.
#include <cstdint>

struct WidgetsState {
  // The cursor position kept while left Shift steps the kit aside.
  std::int32_t cursorStored = 0;
  std::int32_t storedX = 0, storedY = 0;
};
extern WidgetsState gWidgetsState;
