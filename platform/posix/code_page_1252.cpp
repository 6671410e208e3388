#include "platform/posix/code_page_1252.h"

#include <cstdint>

#include "support/text.h"
#include "support/utf8.h"

namespace zet::platform::posix {
namespace {

// The characters of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char ToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

// Text in ASCII is the same in both encodings: most files the loader reads are, so they are
// passed on without a conversion character by character.
std::string Cp1252ToUtf8(const std::string& bytes) {
  if (IsAscii(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b);
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& utf8) {
  if (IsAscii(utf8)) return utf8;
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t c = 0;
    const auto length = DecodeUtf8(utf8, at, c);
    out += length > 0 ? ToCp1252(c) : '?';
    at += length > 0 ? length : 1;
  }
  return out;
}

}  // namespace zet::platform::posix
