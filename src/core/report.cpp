#include "core/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/file.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

LastStepLog gLogfile = {};
std::int32_t gSceneOpen = 0;

namespace {

ReportDialogs gDialogs;

void ShowErrorBox(const char* format, va_list args) {
  char text[kReportTextSize];
  crt::vsnprintf(text, sizeof text, format, args);
  win32::MessageBox(win32::GetActiveWindow(), text, "Error:", win32::MB_OK | win32::MB_ICONERROR);
}

int ReplaceWithLine(const char* fileName, const char* line) {
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  const std::string content = std::string(line) + '\n';
  return win32::ReplaceFileContents(fileName, content.data(), static_cast<win32::DWORD>(content.size())) ? 1
                                                                                                         : 0;
}

}  // namespace

void ErrorBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ShowErrorBox(format, args);
  va_end(args);
}

void SetReportDialogs(const ReportDialogs* dialogs) { gDialogs = dialogs ? *dialogs : ReportDialogs{}; }

void ErrorDialog(const char* format, ...) {
  char text[kReportTextSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gDialogs.errorDialog)
    gDialogs.errorDialog(text);
  else
    ErrorBox("%s", text);
}

void InfoDialog(const char* format, ...) {
  char text[kReportTextSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gDialogs.infoDialog)
    gDialogs.infoDialog(text);
  else
    ErrorBox("%s", text);
}

void InputDialog(const char* label, char* buffer, int maxLength) {
  if (buffer == nullptr || maxLength <= 0) return;
  const std::size_t n = strnlen(buffer, static_cast<std::size_t>(maxLength));
  for (std::size_t i = 0; i < n; ++i)
    buffer[i] = static_cast<char>(crt::toupper(static_cast<unsigned char>(buffer[i])));
  if (gDialogs.inputDialog) gDialogs.inputDialog(label, buffer, maxLength);
}

void AppendLog(const char* fileName, const char* format, ...) {
  if (fileName == nullptr) return;
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::FILE* f = win32::OpenStream(fileName, "a");
  if (f == nullptr) return;
  std::fputs(line, f);
  std::fputc('\n', f);
  std::fclose(f);
}

int WriteLogLine(const char* fileName, const char* format, ...) {
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  crt::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return ReplaceWithLine(fileName, line);
}

void LogMessage(const char* message) {
  if (!gLogfile.on) return;
  char name[sizeof gLogfile.name + 1] = {};
  std::memcpy(name, gLogfile.name, sizeof gLogfile.name);  // terminated even if the field is full
  ReplaceWithLine(name, message ? message : "");
}
