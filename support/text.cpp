#include "support/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "support/utf8.h"

namespace zet {
namespace {

struct CaseMapping {
  std::uint32_t from;
  std::uint32_t to;
};

constexpr CaseMapping kUpperCase[] = {
#include "support/upper_case_table.inc"
};

std::uint32_t SimpleUpper(std::uint32_t code_point) {
  const auto* end = std::end(kUpperCase);
  const auto* at = std::lower_bound(
      std::begin(kUpperCase), end, code_point,
      [](const CaseMapping& mapping, std::uint32_t cp) { return mapping.from < cp; });
  return at != end && at->from == code_point ? at->to : code_point;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

std::string_view TrimmedView(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time, then the rest.
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (word & 0x8080808080808080) return false;
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  }
  return true;
}

std::string UpperCase(std::string_view text) {
  // Paths and keys are mostly ASCII: those are copied and changed in place, and only from the
  // first other character on is the text decoded.
  std::string out(text);
  std::size_t pos = 0;
  // Eight ASCII characters at a time: a byte's high bit marks a-z after the two additions, and
  // the bit 0x20 of each such byte is cleared.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  for (; pos + 8 <= out.size(); pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, out.data() + pos, 8);
    if (word & kHigh) break;
    const auto from_a = word + kOnes * (0x80 - 'a');
    const auto past_z = word + kOnes * (0x80 - 'z' - 1);
    word ^= ((from_a & ~past_z) & kHigh) >> 2;
    std::memcpy(out.data() + pos, &word, 8);
  }
  for (; pos < out.size(); ++pos) {
    const auto c = static_cast<unsigned char>(out[pos]);
    if (c >= 0x80) break;
    if (c >= 'a' && c <= 'z') out[pos] = static_cast<char>(c - 'a' + 'A');
  }
  if (pos == out.size()) return out;
  out.resize(pos);
  while (pos < text.size()) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      ++pos;
      continue;
    }
    char32_t code_point = 0;
    const auto length = DecodeUtf8(text, pos, code_point);
    if (length == 0) {
      out += c;
      ++pos;
      continue;
    }
    AppendUtf8(out, SimpleUpper(code_point));
    pos += length;
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, pos)) {
    out.append(text, pos, at - pos);
    out.append(with);
    pos = at + what.size();
  }
  out.append(text, pos);
  return out;
}

void ReplaceAllInPlace(std::string& text, std::string_view what, std::string_view with) {
  if (what.size() != with.size()) {
    text = ReplaceAll(text, what, with);
    return;
  }
  if (what.empty()) return;
  // The text after a match is unchanged, so searching on from there finds what ReplaceAll finds.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
    text.replace(at, with.size(), with);
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::vector<std::string> Split(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> fields;
  if (delimiter.empty()) {
    fields.emplace_back(text);
    return fields;
  }
  std::size_t pos = 0;
  for (auto at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, pos)) {
    fields.emplace_back(text.substr(pos, at - pos));
    pos = at + delimiter.size();
  }
  fields.emplace_back(text.substr(pos));
  return fields;
}

double NumericReading(std::string_view text) {
  // Collect the characters that form the leading number, skipping blanks wherever they stand
  // ("1 2" reads as 12), then convert with the full stop as the decimal separator whatever
  // the locale.
  std::string number;
  std::size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  skip_blanks();
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    if (text[pos] == '-') number += '-';
    ++pos;
  }
  bool has_digits = false;
  auto take_digits = [&] {
    for (skip_blanks(); pos < text.size() && IsDigit(text[pos]); skip_blanks()) {
      number += text[pos++];
      has_digits = true;
    }
  };
  take_digits();
  if (pos < text.size() && text[pos] == '.') {
    number += '.';
    ++pos;
    take_digits();
  }
  if (!has_digits) return 0.0;
  // An exponent counts only when digits follow it.
  if (pos < text.size() &&
      (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
    std::size_t look = pos + 1;
    std::string exponent = "e";
    if (look < text.size() && (text[look] == '-' || text[look] == '+')) exponent += text[look++];
    const std::size_t digits_start = look;
    while (look < text.size() && IsDigit(text[look])) exponent += text[look++];
    if (look > digits_start) number += exponent;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error != std::errc()) return 0.0;
  return value;
}

// Both walk the text as Split cuts it (left to right, matches not overlapping) without making
// the fields: they run for every line of every configuration file.
std::int32_t CountDelimiters(std::string_view text, std::string_view delimiter) {
  if (text.empty() || delimiter.empty()) return 0;
  std::int32_t count = 0;
  for (auto at = text.find(delimiter); at != std::string_view::npos;
       at = text.find(delimiter, at + delimiter.size())) {
    ++count;
  }
  return count;
}

std::string GetField(std::string_view text, std::int32_t index, std::string_view delimiter) {
  if (text.empty() || delimiter.empty()) return {};
  if (index == -1) {
    // The last field starts after the last match that Split would find.
    std::size_t start = 0;
    for (auto at = text.find(delimiter); at != std::string_view::npos;
         at = text.find(delimiter, start)) {
      start = at + delimiter.size();
    }
    return std::string(text.substr(start));
  }
  if (index < 0) return {};
  std::size_t start = 0;
  for (std::int32_t field = 0; field < index; ++field) {
    const auto at = text.find(delimiter, start);
    if (at == std::string_view::npos) return {};
    start = at + delimiter.size();
  }
  return std::string(text.substr(start, text.find(delimiter, start) - start));
}

std::string GetIntegerPart(std::string_view value) {
  const auto end = value.find_first_of(",.");
  std::string result(value.substr(0, end));
  return result.empty() ? "0" : result;
}

}  // namespace zet
