#pragma once

// Paths as the W file functions take them.

#include <string>

namespace zet::platform::win32 {

// The path as the W file functions take it: made absolute and normalised, and in the "\\?\"
// form when it is too long for the classic limit, so that long paths work whatever the
// system's long-path setting. A path already in that form is kept.
std::wstring ExtendedPath(const std::string& path);

}  // namespace zet::platform::win32
