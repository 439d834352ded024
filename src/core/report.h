#pragma once
// Reports: message boxes, the in-game dialogs, protocol files and the
// last-step log. Formats follow crt::snprintf ("%ld" is 32 bits) and are
// bounded: 511 characters in boxes and dialogs, 255 in log lines; longer
// texts are cut.
#include <cstdint>

#include "core/crt.h"

constexpr int kReportTextSize = 512;
constexpr int kLogLineSize = 256;

// The last-step log named by config.ini's Logfile; start-up sets both.
struct LastStepLog {
  char name[32];    // at most 31 characters used
  std::int32_t on;  // 0: LogMessage writes nothing
};
extern LastStepLog gLogfile;

// 1 while the frame step has a 3D scene open; the in-game dialogs read it.
extern std::int32_t gSceneOpen;

// Message box owned by the active window, caption "Error:", error icon, OK.
void ErrorBox(const char* format, ...);
// In-game modal dialogs: an "Error:" box with one "ok" button, and an
// information box shown until a key is pressed. They run on the widget kit
// once it has installed them; before that they report through ErrorBox.
void ErrorDialog(const char* format, ...);
void InfoDialog(const char* format, ...);
// Edits the caller's buffer in place: it holds at most maxLength characters
// and the NUL (maxLength + 1 bytes). The text is upper-cased first and stays
// so however the dialog ends; until the kit has installed the dialog that
// is all it does.
void InputDialog(const char* label, char* buffer, int maxLength);

// The in-game forms of the three dialogs, installed from above by the widget
// kit. Texts arrive formatted; the buffer arrives upper-cased.
struct ReportDialogs {
  void (*errorDialog)(const char* text) = nullptr;
  void (*infoDialog)(const char* text) = nullptr;
  void (*inputDialog)(const char* label, char* buffer, int maxLength) = nullptr;
};
// Null: the boxes again.
void SetReportDialogs(const ReportDialogs* dialogs);

// Appends the line and a line feed to the file; nothing when it cannot be opened.
void AppendLog(const char* fileName, const char* format, ...);
// Replaces the file's content with the line and a line feed; 0 when the file
// cannot be written. The new content is written beside the file and renamed
// over it, so the file always holds a whole line.
int WriteLogLine(const char* fileName, const char* format, ...);

// When gLogfile is on, the log file then holds exactly this text and a line
// feed. The text is written as it is, not used as a format.
void LogMessage(const char* message);
// The same with a formatted text (at most 255 characters).
template <class... A>
requires(sizeof...(A) > 0) void LogMessage(const char* format, A... args) {
  char line[kLogLineSize];
  crt::snprintf(line, sizeof line, format, args...);
  LogMessage(static_cast<const char*>(line));
}
