#include "platform/win32/messagebox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win32 {

namespace {

std::mutex gObserverLock;
MessageBoxObserver& Observer() {
  static auto* observer = new MessageBoxObserver;
  return *observer;
}

int FirstButton(UINT type) {
  return (type & 0xF) == MB_YESNO || (type & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
}

Uint32 SdlKind(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION:
      return SDL_MESSAGEBOX_WARNING;
    default:
      return SDL_MESSAGEBOX_INFORMATION;
  }
}

int ShowWithSdl(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  auto add = [&](int id, const char* label, Uint32 flags) { buttons[count++] = {flags, id, label}; };
  switch (type & 0xF) {
    case MB_OKCANCEL:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_YESNO:
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    case MB_YESNOCANCEL:
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", 0);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
    default:
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
      break;
  }
  SDL_MessageBoxData box{};
  box.flags = SdlKind(type);
  box.window = owner ? GetSdlWindow(owner) : nullptr;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = count;
  box.buttons = buttons;
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
  return pressed < 0 ? (count > 1 ? buttons[count - 1].buttonid : IDOK) : pressed;
}

}  // namespace

bool IsHeadless() {
  const char* v = std::getenv("DROVANE_HEADLESS");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

void SetMessageBoxObserver(MessageBoxObserver observer) {
  std::lock_guard guard(gObserverLock);
  Observer() = std::move(observer);
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  const std::string text1252 = text ? text : "";
  const std::string caption1252 = caption ? caption : "Error";
  {
    std::lock_guard guard(gObserverLock);
    if (Observer()) Observer()(caption1252, text1252, type);
  }
  const std::string utf8Text = Cp1252ToUtf8(text1252);
  const std::string utf8Caption = Cp1252ToUtf8(caption1252);
  if (!IsHeadless()) {
    const int answer = ShowWithSdl(owner, utf8Text, utf8Caption, type);
    if (answer >= 0) return answer;
  }
  std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
  std::fflush(stderr);
  return FirstButton(type);
}

}  // namespace win32
