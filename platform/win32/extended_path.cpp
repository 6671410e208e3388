/*
 * Makes the path absolute first and adds the long-path prefix last, because Windows takes prefixed
 * paths literally and no longer resolves "..", "/" or a relative start in them.
 */
#include "platform/win32/extended_path.h"

#include <vector>

#include "win32/system_error.h"
#include "win32/text.h"
#include "win32/windows_api.h"

namespace zet::platform::win32 {
namespace {

constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;  // what CreateDirectoryW allows
const wchar_t kExtendedPrefix[] = L"\\\\?\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::wstring ExtendedPath(const std::string& path) {
  auto wide = zet::win32::Widen(path);
  if (StartsWith(wide, kExtendedPrefix)) return wide;
  std::vector<wchar_t> full(wide.size() + MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) zet::win32::ThrowLastError("Cannot resolve the path", path);
    // On success the length excludes the closing zero; for a short buffer it is the needed size
    // including it, so only a smaller length means the text is complete.
    if (length < full.size()) {
      wide.assign(full.data(), length);
      break;
    }
    full.resize(length + 1);
  }
  // With MAX_PATH at 260, 247 characters stay classic and 248 get the prefix.
  if (wide.size() < kClassicPathLimit) return wide;
  if (StartsWith(wide, L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);  // \\server\share
  return kExtendedPrefix + wide;
}

}  // namespace zet::platform::win32
