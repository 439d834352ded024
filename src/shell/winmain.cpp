#include "platform/win32/types.h"

// Start-up proper arrives with the shell; until then the program starts and ends cleanly.
int WinMain(win32::HINSTANCE, win32::HINSTANCE, char*, int) { return 0; }
