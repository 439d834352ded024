#pragma once
// Values of the Windows multimedia programming model: our own definitions with
// the documented numbers.
#include <cstdint>

#include "platform/win32/types.h"

namespace winmm {

using win32::BOOL;
using win32::DWORD;
using win32::HWND;
using win32::UINT;
using win32::WORD;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

}  // namespace winmm
