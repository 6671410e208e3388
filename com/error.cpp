#include "com/error.h"

#include <cstdio>

#include "win32/system_error.h"
#include "win32/text.h"

namespace zet::com {

std::string HresultText(HRESULT hr) {
  const auto text = win32::SystemText(static_cast<DWORD>(hr));
  if (!text.empty()) return win32::Narrow(text);
  char fallback[40];
  std::snprintf(fallback, sizeof fallback, "Automation error 0x%08lX",
                static_cast<unsigned long>(hr));
  return fallback;
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Error(hr, std::string(what) + ": " + HresultText(hr));
}

}  // namespace zet::com
