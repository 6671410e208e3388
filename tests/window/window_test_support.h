#pragma once

// What the window tests share: texts of native controls as the model holds them, and waiting
// for what another thread or process shows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>

namespace zet::dialog::win32 {

inline std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(size > 0 ? static_cast<std::size_t>(size - 1) : 0);
  return wide;
}

inline std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

// A caption as a person reads it from the text of its native control: without the mark of the
// access key, a doubled "&" single again.
inline std::wstring WithoutAccessKey(const std::wstring& text) {
  std::wstring plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

// Waits until `ready` holds; false once the time is up.
inline bool WaitFor(const std::function<bool()>& ready, int milliseconds = 5000) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (ready()) return true;
    Sleep(10);
  }
  return ready();
}

}  // namespace zet::dialog::win32
