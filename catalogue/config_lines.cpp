#include "catalogue/config_lines.h"

#include <utility>

#include "support/text.h"

namespace zet::catalogue {

ConfigLines SplitConfigLines(const std::string& text) {
  ConfigLines result;
  result.lines.reserve(16);  // room for a usual configuration's lines
  const std::string_view all = text;
  const auto next = [&all](char c, std::size_t from) {
    return from < all.size() ? all.find(c, from) : std::string_view::npos;
  };
  int editor_line = 1;
  // A line runs up to the next CR (or CR LF); a lone LF stays inside it.
  std::size_t line_start = 0;
  int line_editor_line = 1;
  auto carriage_return = next('\r', 0);
  auto line_feed = next('\n', 0);
  while (carriage_return != std::string_view::npos || line_feed != std::string_view::npos) {
    if (line_feed < carriage_return) {
      result.lone_line_feeds.push_back(editor_line++);
      line_feed = next('\n', line_feed + 1);
      continue;
    }
    result.lines.push_back(
        {all.substr(line_start, carriage_return - line_start), line_editor_line});
    auto at = carriage_return + 1;
    if (line_feed == at) {
      ++at;
      line_feed = next('\n', at);
    }
    ++result.carriage_returns;
    line_start = at;
    line_editor_line = ++editor_line;
    carriage_return = next('\r', at);
  }
  if (line_start < all.size()) result.lines.push_back({all.substr(line_start), line_editor_line});
  return result;
}

ConfigLineReading ReadConfigLine(std::string_view line) {
  ConfigLineReading reading;
  reading.trimmed = TrimmedView(line);
  const auto trimmed = reading.trimmed;
  if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '\'') return reading;
  // Only whether there are none, one or more "=" matters.
  const auto first_equals = trimmed.find('=');
  if (first_equals == std::string_view::npos) {
    reading.form = ConfigLineReading::Form::NoEquals;
    return reading;
  }
  if (trimmed.find('=', first_equals + 1) != std::string_view::npos) {
    reading.form = ConfigLineReading::Form::SeveralEquals;
    return reading;
  }
  reading.form = ConfigLineReading::Form::Setting;
  // The same cuts as GetField (text before the first "'", then either side of the "="), on
  // views of the line: this runs for every line of every configuration at every start-up.
  const auto cut = trimmed.substr(0, trimmed.find('\''));
  const auto equals_at = first_equals < cut.size() ? first_equals : std::string_view::npos;
  reading.written_key = TrimmedView(cut.substr(0, equals_at));
  reading.key = UpperCase(reading.written_key);
  if (equals_at != std::string_view::npos) reading.value = TrimmedView(cut.substr(equals_at + 1));
  reading.equals_in_comment = equals_at == std::string_view::npos;
  return reading;
}

}  // namespace zet::catalogue
