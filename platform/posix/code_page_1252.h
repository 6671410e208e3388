#pragma once

// Windows-1252, the ANSI code page of a German or Western Windows, which the POSIX adapter
// stands in for the system's code page.

#include <string>

namespace zet::platform::posix {

// Every byte has a character; the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+0081 ... as Windows converts them.
std::string Cp1252ToUtf8(const std::string& bytes);

// Characters that Windows-1252 lacks, and every byte that is not part of valid UTF-8, become "?".
std::string Utf8ToCp1252(const std::string& utf8);

}  // namespace zet::platform::posix
