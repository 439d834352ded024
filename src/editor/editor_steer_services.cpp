// Stand-in: the editor steer edits nothing.
#include "editor/editor_services.h"

std::int32_t gEditorKeyCapture = 0;
std::int32_t gEditorTextCapture = 0;

void cMenuSteer::Init() {}
void cMenuSteer::Compute(float) {}
void ResetChangedList() {}
