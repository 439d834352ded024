#include "core/report.h"

#include "platform/win32/handle.h"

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

namespace {

// The last-step log stays open: it is written about ten times a frame, and
// replacing the file each time (a new file renamed over it) costs more than
// the frame can spare.
struct OpenLastStepLog {
  win32::HANDLE file = win32::INVALID_HANDLE_VALUE;
  char name[sizeof gLogfile.name + 1] = {};
  std::uint32_t length = 0;  // bytes the file holds
};
OpenLastStepLog gOpenLog;

bool WriteAt0(win32::HANDLE file, const char* data, std::size_t size) {
  win32::DWORD written = 0;
  return win32::SetFilePointer(file, 0, nullptr, win32::FILE_BEGIN) == 0 &&
         win32::WriteFile(file, data, static_cast<win32::DWORD>(size), &written, nullptr) && written == size;
}

// The file holds one whole line at every moment: a line at least as long as
// the old one replaces it in one write; a shorter one first overwrites it
// padded with blanks, then goes in exactly, and the rest is cut off.
bool ReplaceOpenLine(OpenLastStepLog& log, const char* message) {
  std::string line = std::string(message) + '\n';
  if (line.size() < log.length && log.length <= kLogLineSize + 1) {
    std::string padded(message);
    padded.append(log.length - line.size(), ' ');
    padded += '\n';
    if (!WriteAt0(log.file, padded.data(), padded.size())) return false;
  }
  if (!WriteAt0(log.file, line.data(), line.size())) return false;
  if (line.size() < log.length && !win32::SetEndOfFile(log.file)) return false;
  log.length = static_cast<std::uint32_t>(line.size());
  return true;
}

}  // namespace

void LogMessage(const char* message) {
  if (!gLogfile.on) return;
  char name[sizeof gLogfile.name + 1] = {};
  std::memcpy(name, gLogfile.name, sizeof gLogfile.name);  // terminated even if the field is full
  if (!message) message = "";
  OpenLastStepLog& log = gOpenLog;
  if (log.file == win32::INVALID_HANDLE_VALUE || std::strcmp(log.name, name) != 0) {
    if (log.file != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(log.file);
    std::memcpy(log.name, name, sizeof log.name);
    log.file = name[0] != '\0' ? win32::CreateFile(name, win32::GENERIC_WRITE, win32::FILE_SHARE_READ, nullptr,
                                                   win32::OPEN_ALWAYS, 0, nullptr)
                                : win32::INVALID_HANDLE_VALUE;
    const win32::DWORD size = log.file != win32::INVALID_HANDLE_VALUE ? win32::GetFileSize(log.file, nullptr) : 0;
    log.length = size;  // unknown (INVALID_FILE_SIZE): cut after the first write
  }
  if (log.file != win32::INVALID_HANDLE_VALUE && ReplaceOpenLine(log, message)) return;
  // A file that cannot be kept open is replaced whole, as before.
  if (log.file != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(log.file);
  log.file = win32::INVALID_HANDLE_VALUE;
  ReplaceWithLine(name, message);
}
