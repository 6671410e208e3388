#pragma once

// The one include of <windows.h>. Every Windows source includes this header instead, so that
// the Unicode and the min/max settings (defined by the zet_win32 library for every module that
// links it) are the same everywhere; the headers of the window toolkit and of COM (commctrl.h,
// oaidl.h, ...) may follow it.

#if !defined(UNICODE) || !defined(_UNICODE) || !defined(NOMINMAX)
#error "Link zet_win32: it defines UNICODE, _UNICODE and NOMINMAX for <windows.h>"
#endif

#include <windows.h>
