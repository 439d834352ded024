// Stand-in: the editor steer edits nothing.
#include "editor/editor_services.h"

void cMenuSteer::Init() {}
void cMenuSteer::Compute(float) {}
void ResetChangedList() {}
