#pragma once

// UTF-8 sequences, one code point at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace zet {

// Decodes the sequence starting at `pos`: returns its length in bytes, or 0 when the bytes there
// are not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& code_point);

void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace zet
