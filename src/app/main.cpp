// The game is written against a Windows entry point; this hands it the
// command line the way the system would: one text, arguments joined by blanks.
#include <string>

#include "platform/win32/types.h"

int WinMain(win32::HINSTANCE instance, win32::HINSTANCE previous, char* commandLine, int show);

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return WinMain(win32::GetModuleHandle(nullptr), nullptr, line.data(), win32::SW_SHOWMAXIMIZED);
}
