#include "catalogue/config_lines.h"

#include <utility>

#include "support/text.h"

namespace zet::catalogue {

ConfigLines SplitConfigLines(const std::string& text) {
  ConfigLines result;
  result.lines.reserve(16);  // room for a usual configuration's lines
  const std::string_view all = text;
  int editor_line = 1;
  // A line runs up to the next CR (or CR LF); a lone LF stays inside it.
  std::size_t line_start = 0;
  int line_editor_line = 1;
  for (std::size_t at = 0; at < all.size();) {
    auto end = at;
    while (end < all.size() && all[end] != '\r' && all[end] != '\n') ++end;
    if (end == all.size()) break;
    at = end + 1;
    if (all[end] == '\n') {
      result.lone_line_feeds.push_back(editor_line++);
      continue;
    }
    result.lines.push_back({all.substr(line_start, end - line_start), line_editor_line});
    if (at < all.size() && all[at] == '\n') ++at;
    ++result.carriage_returns;
    line_start = at;
    line_editor_line = ++editor_line;
  }
  if (line_start < all.size()) result.lines.push_back({all.substr(line_start), line_editor_line});
  return result;
}

namespace {

// Trim on a view: the blanks at both ends left out.
std::string_view TrimmedView(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

ConfigLineReading ReadConfigLine(std::string_view line) {
  ConfigLineReading reading;
  reading.trimmed = TrimmedView(line);
  const auto trimmed = reading.trimmed;
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '\'') return reading;
  const auto equals = CountDelimiters(trimmed, "=");
  if (equals != 1) {
    reading.form =
        equals == 0 ? ConfigLineReading::Form::NoEquals : ConfigLineReading::Form::SeveralEquals;
    return reading;
  }
  reading.form = ConfigLineReading::Form::Setting;
  // The same cuts as GetField (text before the first "'", then either side of the "="), on
  // views of the line: this runs for every line of every configuration at every start-up.
  const auto cut = trimmed.substr(0, trimmed.find('\''));
  const auto equals_at = cut.find('=');
  reading.written_key = TrimmedView(cut.substr(0, equals_at));
  reading.key = UpperCase(reading.written_key);
  if (equals_at != std::string_view::npos) reading.value = TrimmedView(cut.substr(equals_at + 1));
  reading.equals_in_comment = equals_at == std::string_view::npos;
  return reading;
}

}  // namespace zet::catalogue
