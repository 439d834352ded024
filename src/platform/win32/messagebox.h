#pragma once
// Message boxes. Texts are Windows-1252 and are shown as UTF-8. With
// DROVANE_HEADLESS=1 in the environment, or when no box can be shown (no
// display), the caption and text go to stderr and the box answers its first
// button (IDOK, or IDYES for a yes/no box) at once.
#include <functional>
#include <string>

#include "platform/win32/types.h"

namespace win32 {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// True when boxes and modal dialogs must not wait for a user (DROVANE_HEADLESS=1).
bool IsHeadless();

// Sees every box (caption and text in Windows-1252) before it is shown; for
// tests and for the game's log. Pass an empty function to remove it.
using MessageBoxObserver =
    std::function<void(const std::string& caption, const std::string& text, UINT type)>;
void SetMessageBoxObserver(MessageBoxObserver observer);

}  // namespace win32
